/*
 * Builds the two-namespace scene for the recovery tests and gives access to its computer side. The
 * making goes in a fixed order: link, module, the computer's interface, then a seeded neighbour
 * table whose read-back becomes the reference for later comparisons. A failure at any stage yields
 * null with the reason in `why`. Work reaches the computer either as a callback run in its
 * namespace or by moving the calling thread there, and the saved descriptor of the home namespace
 * tells which of the two is in force.
 */
#include "recovery_network.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>


namespace ethconfig::testing {


std::string recoveryTestSkipReason()
{
    if (geteuid() != 0)
        return "needs root: the test builds network namespaces joined by a veth pair, so that the "
               "recovery's ARP entry, probe and broadcast cross a real link without touching this "
               "computer's own tables";
    return {};
}

std::unique_ptr<RecoveryNetwork> RecoveryNetwork::make(bool moduleTakesConnections, std::string& why)
{
    auto network = std::unique_ptr<RecoveryNetwork>(new RecoveryNetwork);
    auto link = velkorsim::ethernet::RecoveryLink::make(
        {.moduleMac = kLostModuleMac, .pcAddress = "10.231.7.1/24", .moduleTakesConnections = moduleTakesConnections});
    if (!link) {
        why = "the network namespaces could not be made: " + link.error();
        return nullptr;
    }
    network->m_link = std::move(link.value());
    // A socket belongs to the namespace it was created in, so the module has to be opened from
    // inside its own.
    auto entered = network->m_link->inModuleNamespace([&] {
        auto opened = velkorsim::ethernet::RecoverableModule::open({.mac = kLostModuleMac});
        if (opened)
            network->m_module = std::move(opened.value());
        else
            why = opened.error();
    });
    if (!entered || !network->m_module) {
        why = entered ? why : entered.error();
        return nullptr;
    }
    network->onPc([&] {
        const auto interfaces = recoveryInterfaces();
        if (interfaces.size() != 1) {
            why = "the computer's namespace lists " + std::to_string(interfaces.size()) + " interfaces, not 1";
            return;
        }
        network->m_interface = interfaces.front();
        const std::vector<NeighbourEntry> seeded = {
            {{10, 231, 7, 2}, {0x02, 0, 0, 0, 0, 0x02}, NeighbourEntry::Kind::Permanent},
            {{10, 231, 7, 9}, {0x02, 0, 0, 0, 0, 0x09}, NeighbourEntry::Kind::Permanent},
            {{10, 231, 7, 50}, {0x02, 0, 0, 0, 0, 0x50}, NeighbourEntry::Kind::Learned},
        };
        if (auto problem = restoreNeighbours(network->m_interface.index, seeded)) {
            why = *problem;
            return;
        }
        network->m_before = network->tableNow();
    });
    // Each early return in the callback leaves m_before empty, so this one check catches them all,
    // as well as a seeding that reads back incomplete.
    if (network->m_before.size() != 3) {
        if (why.empty())
            why = "the computer's neighbour table could not be seeded";
        return nullptr;
    }
    return network;
}

void RecoveryNetwork::onPc(const std::function<void()>& work)
{
    m_link->inPcNamespace(work);
}

void RecoveryNetwork::enterPc()
{
    // The descriptor must be taken before the move: afterwards this path would name the computer's
    // namespace and leave() could not find the way home.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    m_link->enterPcNamespace();
}

void RecoveryNetwork::leave()
{
    // Makes leave() do nothing without a matching enterPc(), or when called a second time.
    if (m_home < 0)
        return;
    ::setns(m_home, CLONE_NEWNET);
    ::close(m_home);
    m_home = -1;
}

std::vector<NeighbourEntry> RecoveryNetwork::tableNow()
{
    // A table that cannot be read comes back as an empty list.
    std::vector<NeighbourEntry> entries;
    auto read = [&] {
        auto table = readNeighbours(m_interface.index);
        if (auto* found = std::get_if<std::vector<NeighbourEntry>>(&table))
            entries = std::move(*found);
    };
    // Reads in place when the caller is already the computer.
    if (m_home >= 0)
        read();
    else
        onPc(read);
    return entries;
}

} // namespace ethconfig::testing
