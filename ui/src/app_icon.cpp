#include "ui/app_icon.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <map>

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
