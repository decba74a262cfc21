// Draws an image with one key colour transparent: wherever the image's pixel has the key
// colour, whatever was already painted stays. The image itself is not changed.
//
//   void InputBank::paintEvent(QPaintEvent*)
//   {
//       QPainter painter(this);
//       ui::DrawMaskedBitmap(painter, ui::lampImage(ui::Lamp::On), marker.x(), marker.y(),
//                            ui::kLampKeyColour);
//   }
#pragma once

#include <QColor>

class QImage;
class QPainter;

namespace ui {

// Pixels are compared by their red, green and blue parts; a pixel that is already
// transparent in the image stays so.
void DrawMaskedBitmap(QPainter& painter, const QImage& image, int x, int y, QColor keyColour);

} // namespace ui
