#include "ui/app_icon.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <array>
#include <map>

namespace ui {

// A blue tile with a white V: the maker's initial, readable down to 16 pixels. The shape is
// given once, as fractions of the side, for the drawn sizes and the scalable file alike.
namespace {

constexpr int kTileRed = 0, kTileGreen = 0, kTileBlue = 150;
constexpr qreal kCornerRadius = 1.0 / 6;
constexpr std::array<QPointF, 3> kLetterV{QPointF(0.18, 0.2), QPointF(0.5, 0.82), QPointF(0.82, 0.2)};
constexpr qreal kStrokeWidth = 1.0 / 7;
// Thinner than this the V blurs into the tile at the smallest sizes.
constexpr qreal kThinnestStrokePixels = 2.0;

} // namespace

QPixmap drawApplicationIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kTileRed, kTileGreen, kTileBlue));
    painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), kCornerRadius * s, kCornerRadius * s);

    QPainterPath v;
    v.moveTo(kLetterV[0] * s);
    v.lineTo(kLetterV[1] * s);
    v.lineTo(kLetterV[2] * s);
    painter.setPen(QPen(Qt::white, std::max(kThinnestStrokePixels, kStrokeWidth * s), Qt::SolidLine,
                        Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(v);
    return pixmap;
}

QString applicationIconSvg()
{
    constexpr qreal s = 256;
    auto point = [](QPointF p) { return QStringLiteral("%1,%2").arg(p.x() * s).arg(p.y() * s); };
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
               "  <rect x=\"0.5\" y=\"0.5\" width=\"%2\" height=\"%2\" rx=\"%3\" fill=\"rgb(%4,%5,%6)\"/>\n"
               "  <polyline points=\"%7 %8 %9\" fill=\"none\" stroke=\"white\" stroke-width=\"%10\"\n"
               "            stroke-linecap=\"square\" stroke-linejoin=\"miter\"/>\n"
               "</svg>\n")
        .arg(s)
        .arg(s - 1)
        .arg(kCornerRadius * s)
        .arg(kTileRed)
        .arg(kTileGreen)
        .arg(kTileBlue)
        .arg(point(kLetterV[0]), point(kLetterV[1]), point(kLetterV[2]))
        .arg(kStrokeWidth * s);
}

namespace {

constexpr std::array kListedSizes{16, 24, 32, 48, 64, 128};

// Draws the icon at a size when that size is first asked for: a window shows before any
// title bar or task bar wants its icon, and an about box wants one size only.
class DrawnIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        QPixmap& drawn = m_drawn[side];
        if (drawn.isNull())
            drawn = drawApplicationIcon(side);
        return drawn;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap drawn = pixmap(rect.size(), mode, state);
        QRect square(QPoint(), drawn.size());
        square.moveCenter(rect.center());
        painter->drawPixmap(square, drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : kListedSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

    QString key() const override { return QStringLiteral("varnholt-drawn-icon"); }

private:
    std::map<int, QPixmap> m_drawn;  // by side length
};

} // namespace

QIcon applicationIcon()
{
    return QIcon(new DrawnIconEngine);
}

} // namespace ui
