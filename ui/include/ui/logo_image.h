// The maker's word-mark, drawn on a flat kLogoKeyColour background for DrawMaskedBitmap.
// The main window asks for the size of its logo marker (118 x 12 dialog units).
//
//   QRect marker = control<QLabel>(1134)->geometry();
//   ui::DrawMaskedBitmap(painter, ui::logoImage(marker.size()), marker.x(), marker.y(),
//                        ui::kLogoKeyColour);
#pragma once

#include <QColor>
#include <QSize>

class QImage;

namespace ui {

inline constexpr QRgb kLogoKeyColour = qRgb(209, 209, 209);

QImage logoImage(QSize size);

} // namespace ui
