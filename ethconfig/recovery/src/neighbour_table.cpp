/*
 * Lists, deletes and adds the IPv4 neighbour entries of one interface over a route netlink socket.
 * Each public function opens its own socket through connectRoute and closes it on return, so no
 * connection is shared between calls. The internal list function serves both reading and flushing:
 * it yields plain entries that can be saved and netlink objects that can be deleted. Failures
 * travel as text, and an empty optional means success.
 */
#include "ethconfig/neighbour_table.h"

#include <linux/neighbour.h>
#include <netlink/netlink.h>
#include <netlink/route/neighbour.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ethconfig {

namespace {

// These deleters let unique_ptr release the libnl handles on every return path. Neighbours and
// addresses are reference counted, so "put" drops one reference and the object lives on while
// another holder remains.
struct SocketFree {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
struct CacheFree {
    void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
struct NeighbourPut {
    void operator()(rtnl_neigh* neighbour) const { rtnl_neigh_put(neighbour); }
};
struct AddressPut {
    void operator()(nl_addr* address) const { nl_addr_put(address); }
};

using Socket = std::unique_ptr<nl_sock, SocketFree>;
using Neighbour = std::unique_ptr<rtnl_neigh, NeighbourPut>;
using Address = std::unique_ptr<nl_addr, AddressPut>;

// The code is libnl's own error number, not an errno value, so nl_geterror has to translate it.
std::string failure(const std::string& what, int code)
{
    return what + ": " + nl_geterror(code);
}

std::variant<Socket, std::string> connectRoute()
{
    Socket socket(nl_socket_alloc());
    if (!socket)
        return std::string("netlink: out of memory");
    if (const int code = nl_connect(socket.get(), NETLINK_ROUTE); code < 0)
        return failure("netlink connect", code);
    return socket;
}

constexpr int kLearnedStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE;

// The state is a set of bits, hence the masks instead of comparisons. Nothing is returned for an
// entry that is incomplete or failed.
std::optional<NeighbourEntry::Kind> kindOf(int state)
{
    if ((state & NUD_PERMANENT) != 0)
        return NeighbourEntry::Kind::Permanent;
    if ((state & kLearnedStates) != 0)
        return NeighbourEntry::Kind::Learned;
    return std::nullopt;
}

// The way back from kindOf, with the four learned states folded into one: an entry read as
// reachable is written as stale.
int stateFor(NeighbourEntry::Kind kind)
{
    return kind == NeighbourEntry::Kind::Permanent ? NUD_PERMANENT : NUD_STALE;
}

// The entries of every kind, with the kernel's own objects for deleting them.
struct Listing {
    // Only entries with a usable state and a link address, sorted by address.
    std::vector<NeighbourEntry> entries;
    // All deletable entries in the cache's order, so an index here does not match one in entries.
    // Each element owns a reference.
    std::vector<Neighbour> objects;
};

std::variant<Listing, std::string> list(nl_sock* socket, int interfaceIndex)
{
    nl_cache* raw = nullptr;
    if (const int code = rtnl_neigh_alloc_cache(socket, &raw); code < 0)
        return failure("reading the neighbour table", code);
    std::unique_ptr<nl_cache, CacheFree> cache(raw);
    Listing listing;
    // The cache covers all interfaces and address families, so the filter below has to pick out
    // this interface's IPv4 entries.
    for (nl_object* object = nl_cache_get_first(cache.get()); object != nullptr; object = nl_cache_get_next(object)) {
        auto* neighbour = reinterpret_cast<rtnl_neigh*>(object);
        nl_addr* destination = rtnl_neigh_get_dst(neighbour);
        // The kernel keeps the entries of broadcast and multicast addresses (no ARP) itself.
        if (rtnl_neigh_get_ifindex(neighbour) != interfaceIndex || rtnl_neigh_get_family(neighbour) != AF_INET ||
            destination == nullptr || nl_addr_get_len(destination) != 4 ||
            (rtnl_neigh_get_state(neighbour) & NUD_NOARP) != 0)
            continue;
        // The cache drops its references when it is freed at the end of this function; this extra
        // one keeps the object alive for the later delete, and the Neighbour takes it over.
        nl_object_get(object);
        listing.objects.emplace_back(neighbour);
        const auto kind = kindOf(rtnl_neigh_get_state(neighbour));
        nl_addr* link = rtnl_neigh_get_lladdr(neighbour);
        // Tested after the object is stored: an entry still being resolved can thus be flushed,
        // although it is not reported for saving.
        if (!kind || link == nullptr || nl_addr_get_len(link) == 0)
            continue;
        NeighbourEntry entry;
        entry.kind = *kind;
        std::memcpy(entry.address.data(), nl_addr_get_binary_addr(destination), 4);
        const auto* bytes = static_cast<const std::uint8_t*>(nl_addr_get_binary_addr(link));
        entry.linkAddress.assign(bytes, bytes + nl_addr_get_len(link));
        listing.entries.push_back(std::move(entry));
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const NeighbourEntry& a, const NeighbourEntry& b) { return a.address < b.address; });
    return listing;
}

std::optional<std::string> add(nl_sock* socket, int interfaceIndex, const Ipv4& address,
                               const std::vector<std::uint8_t>& linkAddress, int state)
{
    Neighbour neighbour(rtnl_neigh_alloc());
    Address destination(nl_addr_build(AF_INET, address.data(), address.size()));
    // AF_LLC marks the bytes as a link-layer address; their number comes from the vector, so
    // lengths other than six work too.
    Address link(nl_addr_build(AF_LLC, linkAddress.data(), linkAddress.size()));
    if (!neighbour || !destination || !link)
        return std::string("netlink: out of memory");
    rtnl_neigh_set_ifindex(neighbour.get(), interfaceIndex);
    rtnl_neigh_set_family(neighbour.get(), AF_INET);
    // The neighbour takes its own references to both addresses, so the local owners can release
    // theirs on return.
    rtnl_neigh_set_dst(neighbour.get(), destination.get());
    rtnl_neigh_set_lladdr(neighbour.get(), link.get());
    rtnl_neigh_set_state(neighbour.get(), state);
    // The two flags together create a missing entry and overwrite an existing one for the same
    // address. The call waits for the kernel's answer, so a refusal, such as one for lack of
    // permission, shows up in the code.
    if (const int code = rtnl_neigh_add(socket, neighbour.get(), NLM_F_CREATE | NLM_F_REPLACE); code < 0)
        return failure("adding a neighbour entry", code);
    return std::nullopt;
}

// Stops at the first entry that cannot be deleted; those before it are already gone and those
// after it remain.
std::optional<std::string> flush(nl_sock* socket, int interfaceIndex)
{
    auto listed = list(socket, interfaceIndex);
    if (auto* problem = std::get_if<std::string>(&listed))
        return *problem;
    for (const Neighbour& neighbour : std::get<Listing>(listed).objects)
        // An entry the kernel dropped meanwhile is gone as wanted.
        if (const int code = rtnl_neigh_delete(socket, neighbour.get(), 0); code < 0 && code != -NLE_OBJ_NOTFOUND)
            return failure("deleting a neighbour entry", code);
    return std::nullopt;
}

} // namespace

std::variant<std::vector<NeighbourEntry>, std::string> readNeighbours(int interfaceIndex)
{
    auto socket = connectRoute();
    if (auto* problem = std::get_if<std::string>(&socket))
        return *problem;
    auto listed = list(std::get<Socket>(socket).get(), interfaceIndex);
    if (auto* problem = std::get_if<std::string>(&listed))
        return *problem;
    // Only the plain entries leave; the netlink objects are released with the listing.
    return std::move(std::get<Listing>(listed).entries);
}

std::optional<std::string> flushNeighbours(int interfaceIndex)
{
    auto socket = connectRoute();
    if (auto* problem = std::get_if<std::string>(&socket))
        return *problem;
    return flush(std::get<Socket>(socket).get(), interfaceIndex);
}

std::optional<std::string> addStaticNeighbour(int interfaceIndex, const Ipv4& address, const Mac& mac)
{
    auto socket = connectRoute();
    if (auto* problem = std::get_if<std::string>(&socket))
        return *problem;
    // A permanent entry is neither resolved by ARP nor aged out, so the address keeps leading to
    // this MAC until the entry is replaced or deleted.
    return add(std::get<Socket>(socket).get(), interfaceIndex, address, {mac.begin(), mac.end()}, NUD_PERMANENT);
}

std::optional<std::string> restoreNeighbours(int interfaceIndex, const std::vector<NeighbourEntry>& saved)
{
    auto socket = connectRoute();
    if (auto* problem = std::get_if<std::string>(&socket))
        return *problem;
    nl_sock* route = std::get<Socket>(socket).get();
    // Flushing first removes entries that were added since the reading and are not in the saved
    // list. If it fails, no saved entry is added.
    if (auto problem = flush(route, interfaceIndex))
        return problem;
    // Every entry is tried, so that one refused entry costs no others.
    std::optional<std::string> firstProblem;
    for (const NeighbourEntry& entry : saved)
        if (auto problem = add(route, interfaceIndex, entry.address, entry.linkAddress, stateFor(entry.kind));
            problem && !firstProblem)
            firstProblem = problem;
    return firstProblem;
}

} // namespace ethconfig
