/*
 * Holds replies byte by byte until they fall due, then passes them to the descriptor. schedule
 * sorts them into m_scheduled, release moves the due ones to m_unsent and settles their modules,
 * and flush writes what fits, leaving the rest for a later call.
 */
#include "outbox.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace velkorsim {

void Outbox::schedule(std::vector<uint8_t> bytes, Clock::time_point due, std::optional<ModuleId> settle,
                      Clock::duration byteGap)
{
    // Byte by byte, so a gap can part them; bytes due together still go out together. The
    // module settles once its last byte is queued, as after any reply.
    for (size_t i = 0; i < bytes.size(); ++i)
        m_scheduled.push_back({due + i * byteGap, {bytes[i]}, i + 1 == bytes.size() ? settle : std::nullopt});
    // Stable, because bytes of one reply with no gap share a due time and must keep their order.
    std::ranges::stable_sort(m_scheduled, {}, &Scheduled::due);
}

bool Outbox::release(int fd, Clock::time_point now, Dispatcher& dispatcher, bool listened)
{
    // The list is sorted, so everything before this point is due.
    auto due = std::ranges::find_if(m_scheduled, [&](const Scheduled& s) { return s.due > now; });
    for (auto it = m_scheduled.begin(); it != due; ++it) {
        if (listened)
            m_unsent.insert(m_unsent.end(), it->bytes.begin(), it->bytes.end());
        // Called even when nobody listened.
        if (m_overheard)
            m_overheard(it->bytes);
        if (it->settle)
            dispatcher.settle(*it->settle);
    }
    m_scheduled.erase(m_scheduled.begin(), due);
    return flush(fd);
}

bool Outbox::flush(int fd)
{
    while (!m_unsent.empty()) {
        ssize_t written = m_socket ? ::send(fd, m_unsent.data(), m_unsent.size(), MSG_NOSIGNAL)
                                   : ::write(fd, m_unsent.data(), m_unsent.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // A full descriptor is no failure; the bytes stay queued.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_unsent.erase(m_unsent.begin(), m_unsent.begin() + written);
    }
    return true;
}

std::optional<Clock::time_point> Outbox::nextDue() const
{
    if (m_scheduled.empty())
        return std::nullopt;
    return m_scheduled.front().due;
}

} // namespace velkorsim
