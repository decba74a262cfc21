// The indicator lamps of the bank panels: 22 x 22 pixels, a round lamp on a flat
// kLampKeyColour background, meant to be drawn with DrawMaskedBitmap and that key colour.
//
//   ui::DrawMaskedBitmap(painter, ui::lampImage(on ? ui::Lamp::On : ui::Lamp::Off), x, y,
//                        ui::kLampKeyColour);
#pragma once

#include <QColor>

class QImage;

namespace ui {

inline constexpr QRgb kLampKeyColour = qRgb(217, 217, 217);
inline constexpr int kLampSize = 22;

// Unknown is for a point whose state could not be read: a pale hatched lamp, so a module
// that does not answer never looks as if all its points were off.
enum class Lamp { Off, On, Unknown, Fault }; // grey, green, hatched, red

// Drawn once and kept; the reference stays valid for the program's life.
const QImage& lampImage(Lamp lamp);

} // namespace ui
