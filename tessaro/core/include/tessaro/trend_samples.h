// What the Trend window keeps of each point it plots: the point's identity and unit, and its
// samples in a buffer of fixed size, so an open window never grows without bound however
// long it runs. When the buffer is full, the oldest sample makes way for the newest.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace tessaro {

// A point of a module, the same on every link and through reopening: the link it was read
// over, the module's slave ID and model, and the point's name ("ad1", "di3").
struct TrendPointKey {
    std::string link;
    int slaveId = 0;
    int model = 0;
    std::string point;

    bool operator==(const TrendPointKey&) const = default;
    bool operator<(const TrendPointKey& other) const
    {
        return std::tie(link, slaveId, model, point) < std::tie(other.link, other.slaveId, other.model, other.point);
    }
};

struct TrendPoint {
    TrendPointKey key;
    std::string unit;      // "V", "mA"; empty for digital points
    bool digital = false;  // 0 or 1, drawn as steps
};

// "ad1 (470, slave 1)"
std::string trendPointLabel(const TrendPointKey& key);

struct TrendSample {
    double time = 0;   // milliseconds since 1970-01-01 UTC
    double value = 0;  // in the point's unit; 0 or 1 for a digital point
};

class SampleBuffer {
public:
    // Enough for an hour of samples at some 36 a second: a point polled back to back on a
    // fast line. Sixteen bytes a sample, 2 MiB a point.
    static constexpr size_t kDefaultCapacity = size_t{1} << 17;

    explicit SampleBuffer(size_t capacity = kDefaultCapacity);

    // Samples come in time order, as the polls that read them.
    void push(const TrendSample& sample);
    void clear();

    size_t size() const { return m_samples.size(); }
    bool empty() const { return m_samples.empty(); }
    size_t capacity() const { return m_capacity; }
    // Oldest first.
    const TrendSample& operator[](size_t index) const
    {
        // Without a division: a frame reads every sample shown.
        const size_t at = m_oldest + index;
        return m_samples[at < m_samples.size() ? at : at - m_samples.size()];
    }
    const TrendSample& newest() const { return (*this)[size() - 1]; }
    // The index of the first sample at or after `time`; size() when there is none.
    size_t firstAtOrAfter(double time) const;
    // The last sample at or before `time`, or nullptr when every sample is later.
    const TrendSample* lastAtOrBefore(double time) const;

private:
    // The first sample whose time has `reached`, which holds from some sample on.
    size_t firstWhere(const std::function<bool(double)>& reached) const;

    size_t m_capacity;
    std::vector<TrendSample> m_samples;
    size_t m_oldest = 0;
};

} // namespace tessaro
