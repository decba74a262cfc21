#include "ui/label.h"

#include <QPainter>

namespace ui {

CLabel::CLabel(QWidget* parent)
    : QLabel(parent), m_textColour(palette().color(QPalette::WindowText))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CLabel::setTextColor(const QColor& colour)
{
    m_textColour = colour;
    repaint();
}

void CLabel::setBold(bool bold)
{
    QFont changed = font();
    changed.setBold(bold);
    applyFont(changed);
}

void CLabel::setFontSize(int pixels)
{
    QFont changed = font();
    changed.setPixelSize(pixels);
    applyFont(changed);
}

void CLabel::setFontName(const QString& face)
{
    QFont changed = font();
    changed.setFamily(face);
    applyFont(changed);
}

void CLabel::applyFont(const QFont& font)
{
    setFont(font);
    repaint();
}

void CLabel::paintEvent(QPaintEvent*)
{
    // No fill: the window's background shows through, as the button face of the system
    // these labels were drawn for was the dialog's own background.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_textColour);
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
}

} // namespace ui
