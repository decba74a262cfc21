#pragma once

#include "serialmode/d2xx.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace serialmode {

// Adapters held in memory, for tests and the demonstration mode: the same operations as a real
// adapter, with faults that can be switched on and a count of what was done to each adapter.
class MemoryD2xx : public D2xx {
public:
    struct Adapter {
        std::string serial;               // the adapter's serial, without a port letter
        std::uint32_t chipLocation = 0;   // the lowest byte is replaced per port
        unsigned ports = 1;
        UserArea userArea{};
        // Per port, the tty that stands for it (a test's pseudo-terminal); none when empty.
        std::vector<std::string> ttyPaths;

        std::optional<Error> openFailure;  // what every open fails with, as a chip we cannot write
        bool readComesShort = false;  // the adapter stops answering mid-read
        bool writeFails = false;

        int opens = 0;
        int openNow = 0;
        int writes = 0;
    };

    // The reference stays valid for the life of this object, so a test can change faults later.
    Adapter& addAdapter(Adapter adapter);

    Result<std::uint32_t> deviceCount() override;
    Result<std::uint32_t> locationId(std::uint32_t index) override;
    Result<std::string> serialNumber(std::uint32_t index) override;
    Result<std::unique_ptr<D2xxPort>> openByLocation(std::uint32_t location) override;
    Result<std::string> ttyPath(std::uint32_t location) override;

private:
    struct PortEntry {
        Adapter* adapter;
        unsigned portIndex;
    };
    Result<PortEntry> entry(std::uint32_t index);
    Result<PortEntry> entryAt(std::uint32_t location);

    std::deque<Adapter> m_adapters;
};

}  // namespace serialmode
