#include "ui/logo_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace ui {

namespace {
const QColor kMarkColour(0, 0, 120);
} // namespace

QImage logoImage(QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(kLogoKeyColour);
    QPainter painter(&image);
    // Without antialiasing every pixel is either the mark or the key colour, so the mask
    // leaves no fringe of blended key colour around the letters.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QString word = QStringLiteral("VARNHOLT");
    const int barHeight = std::max(1, image.height() / 8);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 115);
    font.setPixelSize(std::max(1, image.height() - 2 * barHeight));
    // Shrink until the word fits the width, so a narrow marker still shows all of it.
    while (font.pixelSize() > 1 && QFontMetrics(font).horizontalAdvance(word) > image.width())
        font.setPixelSize(font.pixelSize() - 1);

    painter.setFont(font);
    painter.setPen(kMarkColour);
    const QRect textArea(0, 0, image.width(), image.height() - barHeight);
    painter.drawText(textArea, Qt::AlignCenter, word);
    // An underline the full width of the word.
    const int wordWidth = QFontMetrics(font).horizontalAdvance(word);
    const int left = (image.width() - wordWidth) / 2;
    painter.fillRect(QRect(left, image.height() - barHeight, wordWidth, barHeight), kMarkColour);
    return image;
}

} // namespace ui
