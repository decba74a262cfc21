/*
 * Fills a buffer by alternating a bounded poll with a read until the count is met, a bound passes
 * or the descriptor fails. The start flag and last-byte time outlive a call, so successive reads
 * of one reply share the same bounds.
 */
#include "reply_reader.h"

#include <corvex/corvex_errors.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvex {

ReplyReader::ReplyReader(int descriptor, Clock::time_point completeBy, std::chrono::microseconds gap,
                         Clock::time_point firstByteBy)
    : m_descriptor(descriptor), m_completeBy(completeBy), m_gap(gap), m_firstByteBy(firstByteBy)
{
}

int ReplyReader::read(uint8_t* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        Clock::time_point waitUntil = m_completeBy;
        if (!m_started)
            waitUntil = std::min(waitUntil, m_firstByteBy);
        else if (m_gap.count() > 0)
            waitUntil = std::min(waitUntil, m_lastByte + m_gap);
        const auto left = waitUntil - Clock::now();
        // Checked before polling, so once the bound has passed even bytes already waiting are not
        // read.
        if (left <= Clock::duration::zero())
            return CORVEX_ERROR_TIMEOUT;
        // Rounded up, so a wait never ends just short of its bound and spins.
        const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd waiting{m_descriptor, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(leftMs));
        if (ready < 0 && errno != EINTR)
            return CORVEX_ERROR_LINK;
        // A poll that timed out or was interrupted loops back, where the clock decides.
        if (ready <= 0)
            continue;
        // EAGAIN or EINTR here only means another round; zero bytes means the peer closed.
        const ssize_t got = ::read(m_descriptor, buffer + done, count - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
            m_started = true;
            m_lastByte = Clock::now();
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return CORVEX_ERROR_LINK;
        }
    }
    return 0;
}

bool bytesWaiting(int descriptor)
{
    pollfd waiting{descriptor, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

} // namespace corvex
