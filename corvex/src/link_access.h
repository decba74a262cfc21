// What the library's own operations beyond the link object's calls (the line sweep) reach
// inside it: the transport, under the lock that keeps its exchanges in turn.
#pragma once

#include "link.h"

#include <corvex/CorvexW32.h>

#include <mutex>

namespace corvex {

struct LinkAccess {
    static std::recursive_mutex& exchangeLock(CCorvexW32& link) { return link.m_exchange; }
    // Null while no link is open; valid only while exchangeLock is held.
    static Link* transport(CCorvexW32& link) { return link.m_link.get(); }
    // The slave the QX_ functions address; changed only while exchangeLock is held.
    static uint8_t& lastSlave(CCorvexW32& link) { return link.m_lastSlave; }
};

} // namespace corvex
