// What a QX_HANDLE stands for: the link it belongs to, seen from the QX_ functions.
#pragma once

#include <corvex/CorvexW32.h>

#include "link.h"

struct corvex_qx {
    explicit corvex_qx(CCorvexW32& owner) : owner(owner) {}

    // Null while the owner has no open link.
    corvex::Link* link() const { return owner.m_link.get(); }
    uint8_t slave() const { return owner.m_lastSlave; }
    std::recursive_mutex& exchange() const { return owner.m_exchange; }

    CCorvexW32& owner;
};
