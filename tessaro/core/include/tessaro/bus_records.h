// What the Bus Monitor window needs that no widget does: the bounded queue the link's thread
// hands records through, and the filter the window shows them by.
//
// The link must never wait for the window: the queue holds at most `capacity` records and
// drops the oldest when it is full, counting them, so a window that cannot keep up shows
// how much it missed instead of slowing the link down.
#pragma once

#include <corvex/bus_record.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaro {

class BusRecordQueue {
public:
    explicit BusRecordQueue(size_t capacity) : m_capacity(capacity) {}

    // From the link's thread, inside an exchange: never waits longer than a push or pop.
    void push(const corvex::BusRecord& record);
    // Everything waiting, oldest first.
    std::vector<corvex::BusRecord> takeAll();
    // Records dropped since the start because the queue was full.
    uint64_t dropped() const;

private:
    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<corvex::BusRecord> m_records;
    uint64_t m_dropped = 0;
};

enum class FrameKind { All, Requests, Replies, Failures };

struct BusFilter {
    std::optional<uint8_t> unit;  // every unit when empty
    FrameKind kind = FrameKind::All;
};

// Failures are replies that are no answer: exceptions, time-outs, damaged or foreign frames.
bool passes(const corvex::BusRecord& record, const BusFilter& filter);

} // namespace tessaro
