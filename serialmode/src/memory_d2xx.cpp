/*
 * Keeps adapters in memory and offers them through the same calls as a real device list, with
 * failures that can be switched on per adapter. An index counts ports across the adapters in the
 * order they were added, while a location is computed from the adapter's chip location and port
 * number. Opening a location gives a MemoryPort that works directly on the stored adapter, so its
 * bytes and counters can be examined afterwards.
 */
#include "serialmode/memory_d2xx.h"

namespace serialmode {

namespace {

// Refers to the adapter without owning it, so the adapter must outlive the port. openNow rises and
// falls with the port's lifetime and is back at 0 once every port is closed.
class MemoryPort : public D2xxPort {
public:
    explicit MemoryPort(MemoryD2xx::Adapter& adapter) : m_adapter(adapter) { ++m_adapter.openNow; }
    ~MemoryPort() override { --m_adapter.openNow; }

    Result<std::string> adapterSerial() override { return m_adapter.serial; }

    Result<UserArea> readUserArea() override
    {
        if (m_adapter.readComesShort)
            return Error{ErrorKind::io, "the adapter returned 17 of 32 bytes of its user area"};
        return m_adapter.userArea;
    }

    Status writeUserArea(const UserArea& contents) override
    {
        // Fails before anything changes: the user area and the write count stay as they were.
        if (m_adapter.writeFails)
            return Error{ErrorKind::io, "the adapter did not accept the write"};
        m_adapter.userArea = contents;
        ++m_adapter.writes;
        return Done{};
    }

private:
    MemoryD2xx::Adapter& m_adapter;
};

}  // namespace

MemoryD2xx::Adapter& MemoryD2xx::addAdapter(Adapter adapter)
{
    return m_adapters.emplace_back(std::move(adapter));
}

Result<MemoryD2xx::PortEntry> MemoryD2xx::entry(std::uint32_t index)
{
    std::uint32_t first = 0;
    for (Adapter& adapter : m_adapters) {
        // With two adapters of two ports each, index 3 fails 3 < 2, first becomes 2, and 3 < 4
        // gives port 1 of the second adapter. An adapter with 0 ports is stepped over.
        if (index < first + adapter.ports)
            return PortEntry{&adapter, index - first};
        first += adapter.ports;
    }
    return Error{ErrorKind::notFound, "there is no device " + std::to_string(index)};
}

Result<std::uint32_t> MemoryD2xx::deviceCount()
{
    std::uint32_t count = 0;
    for (const Adapter& adapter : m_adapters)
        count += adapter.ports;
    return count;
}

Result<std::uint32_t> MemoryD2xx::locationId(std::uint32_t index)
{
    auto found = entry(index);
    if (!found)
        return found.error();
    return portLocation(found.value().adapter->chipLocation, found.value().portIndex);
}

Result<std::string> MemoryD2xx::serialNumber(std::uint32_t index)
{
    auto found = entry(index);
    if (!found)
        return found.error();
    return found.value().adapter->serial + portLetter(found.value().portIndex);
}

Result<MemoryD2xx::PortEntry> MemoryD2xx::entryAt(std::uint32_t location)
{
    for (Adapter& adapter : m_adapters) {
        for (unsigned port = 0; port < adapter.ports; ++port) {
            if (portLocation(adapter.chipLocation, port) == location)
                return PortEntry{&adapter, port};
        }
    }
    return Error{ErrorKind::notFound, "no adapter port at this location"};
}

Result<std::unique_ptr<D2xxPort>> MemoryD2xx::openByLocation(std::uint32_t location)
{
    auto found = entryAt(location);
    if (!found)
        return found.error();
    Adapter& adapter = *found.value().adapter;
    // Returned before the count below, so opens holds successful opens only.
    if (adapter.openFailure)
        return *adapter.openFailure;
    ++adapter.opens;
    return std::unique_ptr<D2xxPort>(std::make_unique<MemoryPort>(adapter));
}

Result<std::string> MemoryD2xx::ttyPath(std::uint32_t location)
{
    auto found = entryAt(location);
    if (!found)
        return found.error();
    const std::vector<std::string>& paths = found.value().adapter->ttyPaths;
    const unsigned port = found.value().portIndex;
    // A port without a listed path reports an empty one, the same answer as a port that no tty
    // serves.
    return port < paths.size() ? paths[port] : std::string();
}

}  // namespace serialmode
