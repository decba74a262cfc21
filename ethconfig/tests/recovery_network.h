// A computer and a module that has lost its address, each in a network namespace of its own,
// joined by a veth pair; the computer's neighbour table holds a permanent entry (one of them
// at the address recovery borrows) and a learned one, so that a test can show all come back
// as they were.
#pragma once

#include "ethconfig/neighbour_table.h"
#include "ethconfig/recovery_interfaces.h"

#include <velkorsim_ethernet/recoverable_module.h>
#include <velkorsim_ethernet/recovery_link.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ethconfig::testing {

inline constexpr Mac kLostModuleMac = {0x02, 0x56, 0x48, 0x30, 0x12, 0x34};

class RecoveryNetwork {
public:
    // Empty when it could not be built; `why` says what failed.
    static std::unique_ptr<RecoveryNetwork> make(bool moduleTakesConnections, std::string& why);

    velkorsim::ethernet::RecoverableModule& module() { return *m_module; }
    // The computer's interface as the dialog lists it, read in the computer's namespace.
    const LocalInterface& pcInterface() const { return m_interface; }
    const std::vector<NeighbourEntry>& tableBefore() const { return m_before; }

    // Runs `work` on a thread of the computer's namespace.
    void onPc(const std::function<void()>& work);
    // Makes the calling thread the computer's until `leave()` (for a test that must drive
    // widgets, which live on the main thread).
    void enterPc();
    void leave();

    std::vector<NeighbourEntry> tableNow();

private:
    std::unique_ptr<velkorsim::ethernet::RecoveryLink> m_link;
    std::unique_ptr<velkorsim::ethernet::RecoverableModule> m_module;
    LocalInterface m_interface;
    std::vector<NeighbourEntry> m_before;
    int m_home = -1;
};

// Why a recovery test cannot run here, or empty when it can.
std::string recoveryTestSkipReason();

} // namespace ethconfig::testing
