/*
 * Passes bus records from the code that pushes them to the code that takes them through a queue of
 * limited length, and decides which records a filter lets through. The queue's methods lock the
 * same mutex, so pushing and taking may happen on different threads.
 */
#include <tessaro/bus_records.h>

namespace tessaro {

void BusRecordQueue::push(const corvex::BusRecord& record)
{
    const std::lock_guard lock(m_mutex);
    if (m_records.size() >= m_capacity) {
        // The oldest record makes way for the new one, and the count lets a reader tell that there
        // is a gap.
        m_records.pop_front();
        ++m_dropped;
    }
    m_records.push_back(record);
}

std::vector<corvex::BusRecord> BusRecordQueue::takeAll()
{
    const std::lock_guard lock(m_mutex);
    std::vector<corvex::BusRecord> records(std::make_move_iterator(m_records.begin()),
                                           std::make_move_iterator(m_records.end()));
    m_records.clear();
    return records;
}

uint64_t BusRecordQueue::dropped() const
{
    const std::lock_guard lock(m_mutex);
    return m_dropped;
}

bool passes(const corvex::BusRecord& record, const BusFilter& filter)
{
    if (filter.unit && record.unit != *filter.unit)
        return false;
    switch (filter.kind) {
    case FrameKind::All: return true;
    case FrameKind::Requests: return record.direction == corvex::FrameDirection::Request;
    case FrameKind::Replies: return record.direction == corvex::FrameDirection::Reply;
    case FrameKind::Failures:
        // Failures are defined by exclusion: an outcome other than Sent or Answer counts as one.
        return record.outcome != corvex::FrameOutcome::Sent && record.outcome != corvex::FrameOutcome::Answer;
    }
    return true;
}

} // namespace tessaro
