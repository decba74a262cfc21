#include "ui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

namespace ui {

namespace {

// The average width is taken over the 52 Latin letters, rounded half up, as the dialog
// layouts were measured, rather than the font's own figure, which differs between faces.
int averageCharWidth(const QFontMetrics& metrics)
{
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return (letters / 26 + 1) / 2;
}

int scale(int units, int base, int unitsPerBase)
{
    // Rounded to the nearest pixel, half away from zero, so that negative offsets mirror.
    const long long product = static_cast<long long>(units) * base;
    const long long half = unitsPerBase / 2;
    return static_cast<int>(product >= 0 ? (product + half) / unitsPerBase
                                         : (product - half) / unitsPerBase);
}

} // namespace

DialogUnits::DialogUnits(const QFontMetrics& metrics)
    : m_baseWidth(averageCharWidth(metrics)), m_baseHeight(metrics.height())
{
}

DialogUnits::DialogUnits(const QFont& font) : DialogUnits(QFontMetrics(font)) {}

QFont DialogUnits::dialogFont()
{
    // The desktop's own face, hint and all: a face asked for otherwise than the application's
    // default costs a second search through the installed fonts at every start.
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

int DialogUnits::x(int units) const { return scale(units, m_baseWidth, 4); }

int DialogUnits::y(int units) const { return scale(units, m_baseHeight, 8); }

QRect DialogUnits::rect(int x, int y, int width, int height) const
{
    // Both corners are converted, so neighbouring controls meet without a pixel gap.
    const QPoint topLeft(this->x(x), this->y(y));
    const QPoint bottomRight(this->x(x + width), this->y(y + height));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

QSize DialogUnits::size(int width, int height) const { return QSize(x(width), y(height)); }

} // namespace ui
