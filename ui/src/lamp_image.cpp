/*
 * Draws small round lamps in code and hands them out as shared images. drawLamp paints a shaded
 * disc, hatched on request, over the key colour, and lampImage picks the picture for a state.
 */
#include "ui/lamp_image.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

namespace ui {

namespace {

QImage drawLamp(QColor lit, QColor rim, Qt::BrushStyle hatch = Qt::NoBrush)
{
    QImage image(kLampSize, kLampSize, QImage::Format_RGB32);
    image.fill(kLampKeyColour);
    QPainter painter(&image);
    // No antialiasing: a blended edge pixel would be neither lamp nor key colour and show
    // as a grey fringe on any other background.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QRadialGradient shine(QPointF(8.5, 8.0), 12.0);
    // For the green lamp, value 200, a factor of 170 overshoots 255; Qt takes the excess from the
    // saturation, so the centre turns pale.
    shine.setColorAt(0.0, lit.lighter(170));
    shine.setColorAt(0.6, lit);
    shine.setColorAt(1.0, lit.darker(140));
    painter.setPen(QPen(rim, 1));
    painter.setBrush(shine);
    painter.drawEllipse(QRect(2, 2, kLampSize - 5, kLampSize - 5));
    if (hatch != Qt::NoBrush) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(rim, hatch));
        // One pixel further in on each side than the disc above, so the hatching leaves the rim
        // whole.
        painter.drawEllipse(QRect(3, 3, kLampSize - 7, kLampSize - 7));
    }
    return image;
}

} // namespace

const QImage& lampImage(Lamp lamp)
{
    // All four are drawn on the first call and kept until the program ends, so the returned
    // reference stays valid.
    static const QImage off = drawLamp(QColor(128, 128, 128), QColor(64, 64, 64));
    static const QImage on = drawLamp(QColor(0, 200, 0), QColor(0, 90, 0));
    static const QImage fault = drawLamp(QColor(220, 0, 0), QColor(100, 0, 0));
    static const QImage unknown = drawLamp(QColor(224, 228, 238), QColor(140, 140, 150), Qt::BDiagPattern);
    switch (lamp) {
    case Lamp::On: return on;
    case Lamp::Unknown: return unknown;
    case Lamp::Fault: return fault;
    case Lamp::Off: break;
    }
    return off;
}

} // namespace ui
