/*
 * Holds messages until they are taken for sending, at most one per topic, so a newer one replaces
 * an older one still waiting. m_queue keeps the order and m_entries the messages; each queued
 * topic has an entry there, which take() relies on. Retained messages stay stored after take(), so
 * resendRetained() can queue them again. One mutex covers both containers and the byte count.
 */
#include <gateway/mqtt/outbox.h>

namespace gateway::mqtt {

void Outbox::put(Message message)
{
    std::lock_guard lock(m_mutex);
    auto [at, added] = m_entries.try_emplace(message.topic);
    Entry& entry = at->second;
    if (added)
        m_bytes += message.topic.size();
    m_bytes += message.payload.size();
    // A payload of 40 bytes replaced by one of 55 raises the count by 15; a new entry starts with
    // an empty payload.
    m_bytes -= entry.message.payload.size();
    if (!entry.waiting)
        m_queue.push_back(message.topic);
    entry.waiting = true;
    entry.message = std::move(message);
}

std::optional<Message> Outbox::take()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return std::nullopt;
    auto at = m_entries.find(m_queue.front());
    m_queue.pop_front();
    at->second.waiting = false;
    if (at->second.message.retain)
        return at->second.message;
    // Not retained (a command's result): once sent there is nothing to keep.
    Message message = std::move(at->second.message);
    m_bytes -= message.topic.size() + message.payload.size();
    m_entries.erase(at);
    return message;
}

void Outbox::putBack(Message message)
{
    std::lock_guard lock(m_mutex);
    auto [at, added] = m_entries.try_emplace(message.topic);
    Entry& entry = at->second;
    // A newer message on this topic came in meanwhile, so the one put back is dropped.
    if (entry.waiting)
        return;
    if (added)
        m_bytes += message.topic.size() + message.payload.size();
    entry.waiting = true;
    // The topic is copied before the move below takes it away.
    m_queue.push_front(message.topic);
    if (added)
        entry.message = std::move(message);
}

void Outbox::resendRetained()
{
    std::lock_guard lock(m_mutex);
    for (auto& [topic, entry] : m_entries)
        if (entry.message.retain && !entry.waiting) {
            entry.waiting = true;
            m_queue.push_back(topic);
        }
}

size_t Outbox::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

size_t Outbox::topics() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

size_t Outbox::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

} // namespace gateway::mqtt
