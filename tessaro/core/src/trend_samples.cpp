/*
 * Labels trend points and keeps their latest samples in a ring of fixed capacity. Once full, each
 * push replaces the oldest sample. Time lookups share one binary search, which needs samples
 * pushed in order of time.
 */
#include <tessaro/trend_samples.h>

#include <stdexcept>

namespace tessaro {

std::string trendPointLabel(const TrendPointKey& key)
{
    return key.point + " (" + std::to_string(key.model) + ", slave " + std::to_string(key.slaveId) + ")";
}

SampleBuffer::SampleBuffer(size_t capacity) : m_capacity(capacity)
{
    if (capacity == 0)
        throw std::invalid_argument("a sample buffer holds at least one sample");
}

void SampleBuffer::push(const TrendSample& sample)
{
    if (m_samples.size() < m_capacity) {
        m_samples.push_back(sample);
        return;
    }
    // With capacity 3, the fourth sample lands in slot 0 and slot 1 becomes the oldest.
    m_samples[m_oldest] = sample;
    m_oldest = (m_oldest + 1) % m_capacity;
}

void SampleBuffer::clear()
{
    m_samples.clear();
    m_oldest = 0;
}

size_t SampleBuffer::firstAtOrAfter(double time) const
{
    return firstWhere([time](double sampleTime) { return sampleTime >= time; });
}

const TrendSample* SampleBuffer::lastAtOrBefore(double time) const
{
    const size_t later = firstWhere([time](double sampleTime) { return sampleTime > time; });
    // The sample just before the first later one; null when the buffer is empty or starts after
    // the given time.
    return later == 0 ? nullptr : &(*this)[later - 1];
}

// The condition must stay true once it turns true along the buffer. When no sample meets it, the
// result is size().
size_t SampleBuffer::firstWhere(const std::function<bool(double)>& reached) const
{
    size_t low = 0;
    size_t high = size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (reached((*this)[middle].time))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace tessaro
