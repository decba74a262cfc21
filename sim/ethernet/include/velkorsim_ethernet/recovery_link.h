// A cable between the computer and a module that has lost its address: a network namespace
// for the module joined to the computer by a veth pair whose module end carries the module's
// MAC. The module's end has no address; a local route for every address makes it take what
// is sent to its MAC, whatever the address. Building it needs root (CAP_SYS_ADMIN and
// CAP_NET_ADMIN) and the iproute2 tools. The namespaces have no names: they, and the veth pair
// with them, go when the link is destroyed or the process ends, however it ends.
//
//   auto link = velkorsim::ethernet::RecoveryLink::make({.moduleMac = mac, .pcAddress = "10.231.7.1/24"});
//   std::unique_ptr<RecoverableModule> module;
//   link.value()->inModuleNamespace([&] { module = std::move(RecoverableModule::open({.mac = mac}).value()); });
#pragma once

#include <velkorsim/result.h>
#include <velkorsim_ethernet/ethernet_modules.h>

#include <functional>
#include <memory>
#include <string>

namespace velkorsim::ethernet {

struct RecoveryLinkOptions {
    Mac moduleMac{};
    std::string pcAddress = "10.231.7.1/24";  // the computer's end, with its prefix length
    // False leaves the computer's end in the caller's namespace (the demonstration); true
    // gives the computer a namespace of its own too (the tests).
    bool pcInOwnNamespace = true;
    // False: the module's side holds no local route, so connections to it go unanswered and
    // only the recovery broadcast reaches it.
    bool moduleTakesConnections = true;
};

class RecoveryLink {
public:
    static Result<std::unique_ptr<RecoveryLink>> make(const RecoveryLinkOptions& options);

    virtual ~RecoveryLink() = default;

    virtual const std::string& pcInterface() const = 0;

    // Runs `work` to its end on a thread of that side's namespace: the sockets it opens
    // belong to that side.
    virtual Status inModuleNamespace(const std::function<void()>& work) = 0;
    virtual Status inPcNamespace(const std::function<void()>& work) = 0;
    // Moves the calling thread into the computer's namespace (for widgets, which live on the
    // main thread); it stays there until it enters another.
    virtual Status enterPcNamespace() = 0;

    // Gives the module's end the address it was recovered to, as the module takes it on
    // restart; 0.0.0.0 leaves it without one.
    virtual Status setModuleAddress(const Ipv4& address, const Ipv4& netmask) = 0;
};

} // namespace velkorsim::ethernet
