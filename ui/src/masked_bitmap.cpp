#include "ui/masked_bitmap.h"

#include <QImage>
#include <QPainter>

namespace ui {

void DrawMaskedBitmap(QPainter& painter, const QImage& image, int x, int y, QColor keyColour)
{
    // The work is done on a copy with an alpha channel, so the caller's image stays as it was.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyColour.rgb() & RGB_MASK;
    for (int row = 0; row < masked.height(); ++row) {
        auto* pixel = reinterpret_cast<QRgb*>(masked.scanLine(row));
        for (int column = 0; column < masked.width(); ++column) {
            if ((pixel[column] & RGB_MASK) == key)
                pixel[column] = 0;
        }
    }
    painter.drawImage(x, y, masked);
}

} // namespace ui
