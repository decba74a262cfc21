// What waits to go to the broker, and the retained state the broker should hold.
//
// Each topic holds only its newest message: while the broker is away a point that changes a
// thousand times still takes one entry, so memory is bounded by the number of topics (the
// configured points, their modules' status, the availability and discovery topics). Retained
// messages are also remembered after they went out, so that after every reconnect the whole
// state is sent again: a broker that restarted without persistence has lost it.
//
//   Outbox outbox;
//   outbox.put({"varnholt/tank/ad1", "{...}", true});
//   while (auto message = outbox.take()) send(*message);   // oldest topic first
//   outbox.resendRetained();                                 // on connecting again
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace gateway::mqtt {

struct Message {
    std::string topic;
    std::string payload;
    bool retain = true;
};

class Outbox {
public:
    // Replaces any message of the same topic that has not gone out; a topic keeps its place in
    // the queue, so a point that changes all the time does not push the others back.
    void put(Message message);
    // The message that has waited longest, if any.
    std::optional<Message> take();
    // A message that could not be sent goes back to the front, unless a newer one of its topic waits.
    void putBack(Message message);
    // Queues every retained topic's newest message again.
    void resendRetained();

    size_t waiting() const;
    // Topics held, and the bytes of their topics and payloads: what the outbox costs.
    size_t topics() const;
    size_t bytes() const;

private:
    struct Entry {
        Message message;
        bool waiting = false;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_queue;  // topics of waiting entries, oldest first
    size_t m_bytes = 0;
};

} // namespace gateway::mqtt
