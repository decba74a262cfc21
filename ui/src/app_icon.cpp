#include "ui/app_icon.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace ui {

// A blue tile with a white V: the maker's initial, readable down to 16 pixels.
QPixmap drawApplicationIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 150));
    painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 6, s / 6);

    QPainterPath v;
    v.moveTo(0.18 * s, 0.2 * s);
    v.lineTo(0.5 * s, 0.82 * s);
    v.lineTo(0.82 * s, 0.2 * s);
    painter.setPen(QPen(Qt::white, std::max(2.0, s / 7), Qt::SolidLine, Qt::SquareCap,
                        Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(v);
    return pixmap;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(drawApplicationIcon(size));
    return icon;
}

} // namespace ui
