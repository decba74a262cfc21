// The Trend window's lines, painted over the chart's plot area. Qt Charts' own line series
// works out an outline of every line for mouse hit-tests whenever its points change, which
// for eight points of 1600 drawn samples each took longer than the painting itself. The
// series stay in the chart, empty, for their legend entries, colours and axes; this item
// paints the decimated samples as plain polylines.
#pragma once

#include <QGraphicsItem>
#include <QPen>
#include <QPolygonF>

#include <vector>

class TrendLines : public QGraphicsItem {
public:
    struct Line {
        QPen pen;
        QPolygonF points;  // in the scene's coordinates
    };

    // The lines to paint, clipped to `plotArea`.
    void setLines(const QRectF& plotArea, std::vector<Line> lines);

    QRectF boundingRect() const override { return m_plotArea; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF m_plotArea;
    std::vector<Line> m_lines;
};
