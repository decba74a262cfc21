// Dialog units turned into pixels from the dialog font, so that a page keeps its layout's
// proportions and grows with the font: one horizontal unit is a quarter of the font's
// average character width, one vertical unit an eighth of its line height.
//
//   ui::DialogUnits units(window->fontMetrics());
//   widget->setGeometry(units.rect(7, 38, 100, 8));
//   int sliderTick = units.x(4);
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>

namespace ui {

class DialogUnits {
public:
    // Measured as the font draws on a widget, whose screen decides its size in pixels.
    explicit DialogUnits(const QFontMetrics& metrics);
    explicit DialogUnits(const QFont& font);

    // The dialogs are laid out for an 8-point sans-serif face; this is the desktop's user
    // interface face, sans-serif on every desktop, at that size.
    static QFont dialogFont();

    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

    // Average character width and line height in pixels: four and eight units.
    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

private:
    int m_baseWidth;
    int m_baseHeight;
};

} // namespace ui
