/*
 * Keeps the time window of a trend plot, which either follows the newest sample or stands at a
 * fixed end, and pads value ranges for its axis.
 */
#include <tessaro/trend_view.h>

#include <algorithm>
#include <cmath>

namespace tessaro {

TimeRange TrendTimeWindow::range(double newest) const
{
    const double end = m_end.value_or(newest);
    return {end - m_span, end};
}

void TrendTimeWindow::pause(double newest)
{
    // A window already standing still keeps its end.
    if (following())
        m_end = newest;
}

void TrendTimeWindow::show(const TimeRange& range)
{
    m_span = std::clamp(range.to - range.from, kShortestSpan, kLongestSpan);
    m_end = range.to;
}

void TrendTimeWindow::zoom(double factor, double anchor, double newest)
{
    const TimeRange shown = range(newest);
    const double span = std::clamp(m_span * factor, kShortestSpan, kLongestSpan);
    // While following, the end stays with the newest sample and just the span changes. Otherwise
    // the anchor keeps its relative place: halving 100 to 200 around 150 gives 125 to 175, if the
    // limits allow that span.
    if (!following()) {
        const double anchorAt = std::clamp((anchor - shown.from) / m_span, 0.0, 1.0);
        m_end = anchor + (1 - anchorAt) * span;
    }
    m_span = span;
}

void TrendTimeWindow::pan(double fraction, double newest)
{
    const double end = range(newest).to + fraction * m_span;
    // Panning up to the newest sample or past it resumes following.
    if (end >= newest)
        m_end.reset();
    else
        m_end = end;
}

ValueRange paddedRange(double low, double high)
{
    if (high < low)
        std::swap(low, high);
    if (high == low) {
        // A flat range still needs height: 5 gives 4.5 to 5.5, and 0 gives -1 to 1.
        const double room = low == 0 ? 1 : std::abs(low) * 0.1;
        return {low - room, high + room};
    }
    const double room = (high - low) * 0.05;
    return {low - room, high + room};
}

} // namespace tessaro
