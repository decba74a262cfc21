/*
 * Keeps finished polylines and paints each with its own pen; setLines() announces the geometry
 * change before the new plot area replaces the bounding rectangle.
 */
#include "trend_lines.h"

#include <QPainter>

void TrendLines::setLines(const QRectF& plotArea, std::vector<Line> lines)
{
    prepareGeometryChange();
    m_plotArea = plotArea;
    m_lines = std::move(lines);
    update();
}

void TrendLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setClipRect(m_plotArea);
    for (const Line& line : m_lines) {
        painter->setPen(line.pen);
        painter->drawPolyline(line.points);
    }
}
