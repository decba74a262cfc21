/*
 * Answers search, settings and wireless datagrams on behalf of a list of simulated modules, from
 * one thread that polls a UDP socket and an eventfd. open() prepares the sockets and hands them to
 * a Segment, whose thread takes each datagram through receiveRequest, answersTo and
 * answerByBroadcast. The module list, the counters and the record of heard settings are shared
 * between that thread and the callers of the public methods, under m_mutex. The lock is held while
 * answers are put together, not while they are sent. Destruction wakes the thread and joins it
 * before the descriptors close.
 */
#include <velkorsim_ethernet/ethernet_modules.h>

#include "descriptor.h"
#include "module_datagrams.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

namespace velkorsim::ethernet {

namespace {

constexpr std::size_t kNameLength = 19;
constexpr int kWirelessType = 3;
constexpr std::chrono::milliseconds kDefaultRestartTime{3000};
// A longer datagram is dropped whole by receiveRequest.
constexpr std::size_t kReceiveRoom = 2048;

// The code is a set of bits that apply() reads: 1 address, 2 DHCP, 4 name. Codes 3 and 7 are
// refused, as they would set a fixed address and turn on DHCP at once; 0 is refused too.
bool codeIsKnown(int code)
{
    return code == 1 || code == 2 || code == 4 || code == 5 || code == 6;
}

// Expects a code that codeIsKnown accepts. Code 5 (4 + 1) sets address and name and turns DHCP
// off; code 6 (4 + 2) turns DHCP on and sets the name; code 4 touches only the name.
void apply(const HeardSettings& heard, EthernetModuleSettings& module)
{
    if ((heard.code & 1) != 0) {
        module.ip = heard.ip;
        module.netmask = heard.netmask;
        module.gateway = heard.gateway;
        module.dhcp = false;
    }
    if ((heard.code & 2) != 0)
        module.dhcp = true;  // it keeps its address until a lease would replace it
    if ((heard.code & 4) != 0)
        module.name = heard.name;
}

class Segment final : public EthernetModules {
public:
    // Takes over the three descriptors. Serving begins in the initialiser of m_thread, so the
    // sockets must be bound and fully set up before they are passed in.
    Segment(Descriptor listening, Descriptor answering, Descriptor wake, std::uint16_t port)
        : m_listening(std::move(listening)), m_answering(std::move(answering)), m_wake(std::move(wake)),
          m_port(port), m_thread([this] { serve(); })
    {
    }

    // The eventfd is never read, so once written it stays readable: a thread busy with a datagram
    // still finds it at its next poll. The join must come before the members go, since the thread
    // uses them.
    ~Segment() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
        m_thread.join();
    }

    std::uint16_t port() const override { return m_port; }

    Status addModule(const EthernetModuleSettings& settings) override
    {
        if (auto problem = checked(settings); !problem)
            return problem;
        // The search and the insertion share one lock, so two callers cannot both add the same
        // MAC.
        std::lock_guard lock(m_mutex);
        if (find(settings.mac) != m_modules.end())
            return Error{"the segment already has a module with this MAC"};
        Module added;
        added.settings = settings;
        m_modules.push_back(added);
        return {};
    }

    Status replaceModule(const EthernetModuleSettings& settings) override
    {
        if (auto problem = checked(settings); !problem)
            return problem;
        std::lock_guard lock(m_mutex);
        const auto found = find(settings.mac);
        if (found == m_modules.end())
            return Error{"no module with this MAC"};
        // Only the settings change. Silence, wireless link, wireless fault and a restart under way
        // stay as they were.
        found->settings = settings;
        return {};
    }

    Result<EthernetModuleSettings> module(const Mac& mac) const override
    {
        std::lock_guard lock(m_mutex);
        const auto found = find(mac);
        if (found == m_modules.end())
            return Error{"no module with this MAC"};
        return found->settings;
    }

    Status setSilent(const Mac& mac, bool silent) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = find(mac);
        if (found == m_modules.end())
            return Error{"no module with this MAC"};
        found->silent = silent;
        return {};
    }

    Status setWirelessLink(const Mac& mac, const WirelessLinkSettings& link) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = find(mac);
        if (found == m_modules.end() || !found->wireless())
            return Error{"no wireless module with this MAC"};
        // Takes effect at once. Unlike a link that arrives by datagram, it does not send the
        // module into its restart time.
        found->link = link;
        return {};
    }

    Result<WirelessLinkSettings> wirelessLink(const Mac& mac) const override
    {
        std::lock_guard lock(m_mutex);
        const auto found = find(mac);
        if (found == m_modules.end() || !found->wireless())
            return Error{"no wireless module with this MAC"};
        return found->link;
    }

    Status setWirelessFault(const Mac& mac, WirelessFault fault) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = find(mac);
        if (found == m_modules.end())
            return Error{"no module with this MAC"};
        // Only the wireless requests look at the fault; searches and ordinary settings datagrams
        // are answered as before.
        found->wirelessFault = fault;
        return {};
    }

    void setRestartTime(std::chrono::milliseconds time) override
    {
        std::lock_guard lock(m_mutex);
        // Counts for restarts that begin later. A module already away keeps the return time it was
        // given.
        m_restartTime = time;
    }

    std::size_t wirelessSettingsHeard() const override
    {
        std::lock_guard lock(m_mutex);
        return m_wirelessSettingsHeard;
    }

    std::vector<HeardSettings> heardSettings() const override
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

    bool waitForSettings(std::size_t count, std::chrono::milliseconds timeout) const override
    {
        std::unique_lock lock(m_mutex);
        // `count` is a total since the segment opened, refused datagrams included, not a number of
        // new ones: with two already heard, waiting for the next takes a count of 3. The wait
        // releases the mutex, so the serving thread can add to the list meanwhile.
        return m_changed.wait_for(lock, timeout, [&] { return m_heard.size() >= count; });
    }

    std::size_t searchesHeard() const override
    {
        std::lock_guard lock(m_mutex);
        return m_searches;
    }

private:
    struct Module {
        EthernetModuleSettings settings;
        bool silent = false;
        WirelessLinkSettings link;  // a wireless module's only
        WirelessFault wirelessFault = WirelessFault::None;
        std::chrono::steady_clock::time_point backAt{};  // away from the network until then, as it restarts

        // Being switched off and restarting look the same from the network. The steady clock keeps
        // a change of the system time from stretching or cutting the restart.
        bool away() const { return silent || std::chrono::steady_clock::now() < backAt; }
        bool wireless() const { return settings.type == kWirelessType; }
    };

    // Looks only at its argument, so it is called before the lock is taken. A name of 19
    // characters passes, one of 20 is refused, and an empty one passes.
    static Status checked(const EthernetModuleSettings& settings)
    {
        if (settings.type < 1 || settings.type > 255)
            return Error{"module type " + std::to_string(settings.type) + " is outside 1-255"};
        if (settings.name.size() > kNameLength)
            return Error{"module name \"" + settings.name + "\" is longer than 19 characters"};
        return {};
    }

    // The caller holds m_mutex, and uses the iterator only under that same lock, since adding a
    // module may move the whole vector.
    std::vector<Module>::iterator find(const Mac& mac)
    {
        return std::find_if(m_modules.begin(), m_modules.end(),
                            [&](const Module& module) { return module.settings.mac == mac; });
    }
    std::vector<Module>::const_iterator find(const Mac& mac) const
    {
        // The cast only lets both versions share one search; nothing is modified, and the result
        // turns into a const iterator.
        return const_cast<Segment*>(this)->find(mac);
    }

    void serve()
    {
        pollfd waiting[2] = {{m_listening.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        for (;;) {
            // A signal that interrupts the poll is no reason to stop serving, so the wait starts
            // again.
            if (::poll(waiting, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Tested before the socket, so that steady traffic cannot hold up destruction.
            // Datagrams still queued at that moment are not answered.
            if (waiting[1].revents != 0)
                return;
            // One datagram is read each time round. If more are queued, the next poll returns at
            // once.
            auto request = receiveRequest();
            if (!request)
                continue;
            for (const auto& answer : answersTo(request->datagram))
                answerByBroadcast(answer, *request);
        }
    }

    struct Request {
        std::vector<std::uint8_t> datagram;
        std::uint16_t replyPort = 0;  // network order
        in_pktinfo arrival{};         // the interface it came in by and the module's address there
    };

    // Returns nothing when the receive fails or the datagram is too long; serve() then simply
    // waits for the next.
    std::optional<Request> receiveRequest()
    {
        Request request;
        request.datagram.resize(kReceiveRoom);
        sockaddr_in from{};
        iovec payload{request.datagram.data(), request.datagram.size()};
        // The buffer is read through cmsghdr pointers, hence the alignment. CMSG_SPACE counts the
        // header and padding as well as the in_pktinfo.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &payload;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC makes recvmsg return the real length even when the buffer was too small. A
        // datagram of 3000 bytes gives 3000, above 2048, and is dropped rather than parsed as a
        // cut-off request.
        const ssize_t size = ::recvmsg(m_listening.get(), &message, MSG_TRUNC);
        if (size < 0 || static_cast<std::size_t>(size) > request.datagram.size())
            return std::nullopt;
        request.datagram.resize(static_cast<std::size_t>(size));
        request.replyPort = from.sin_port;
        // If the control data holds no IP_PKTINFO, `arrival` stays zero, and the answer then names
        // no interface.
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
                std::memcpy(&request.arrival, CMSG_DATA(header), sizeof request.arrival);
        return request;
    }

    // A module in a foreign subnet has no route back to the searching computer, so it answers
    // as the protocol says: by limited broadcast, on the link the request came by, to the port
    // it came from.
    void answerByBroadcast(const std::vector<std::uint8_t>& answer, const Request& request)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = request.replyPort;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        // iovec has no const form, but sendmsg only reads the bytes.
        iovec payload{const_cast<std::uint8_t*>(answer.data()), answer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &payload;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        // The interface index holds the answer to the link the request came by, where routing
        // might choose another for a limited broadcast. ipi_spec_dst, the local address on
        // arrival, becomes the source address of the answer.
        in_pktinfo departure{};
        departure.ipi_ifindex = request.arrival.ipi_ifindex;
        departure.ipi_spec_dst = request.arrival.ipi_spec_dst;
        std::memcpy(CMSG_DATA(header), &departure, sizeof departure);
        ::sendmsg(m_answering.get(), &message, 0);
    }

    std::vector<std::vector<std::uint8_t>> answersTo(std::span<const std::uint8_t> datagram)
    {
        const auto request = parseRequest(datagram);
        if (!request)
            return {};
        // Held for the whole visit. The answer() overloads and what they call must not lock
        // m_mutex again, as it is not recursive.
        std::lock_guard lock(m_mutex);
        return std::visit([this](const auto& each) { return answer(each); }, *request);
    }

    // Gives one answer for each module that is present: with three modules and one silent, two
    // answers. The search is counted even if nobody answers.
    std::vector<std::vector<std::uint8_t>> answer(const SearchRequest& search)
    {
        ++m_searches;
        std::vector<std::vector<std::uint8_t>> answers;
        for (const Module& module : m_modules)
            if (!module.away())
                answers.push_back(searchAnswer(search.requestId, module.settings));
        return answers;
    }

    std::vector<std::vector<std::uint8_t>> answer(const SettingsRequest& settings)
    {
        const auto target = find(settings.settings.mac);
        // A datagram for an unknown or absent module leaves no trace: it is neither recorded nor
        // answered, and waitForSettings does not count it.
        if (target == m_modules.end() || target->away())
            return {};
        HeardSettings heard = settings.settings;
        // The terminator matters only when the name is to be set. With an unterminated name, code
        // 1 is still taken but code 5 is refused.
        heard.taken = codeIsKnown(heard.code) && ((heard.code & 4) == 0 || settings.nameTerminated);
        if (heard.taken)
            apply(heard, target->settings);
        // Recorded after the settings are applied and under the same lock, so a caller woken by
        // waitForSettings already finds them through module().
        m_heard.push_back(heard);
        m_changed.notify_all();
        return {settingsAnswer(settings.requestId, heard.mac, heard.taken)};
    }

    // A module without a wireless link refuses at once, so that the caller is not left waiting.
    Module* wirelessTarget(const Mac& mac)
    {
        const auto target = find(mac);
        if (target == m_modules.end() || target->away() || target->wirelessFault == WirelessFault::NoAnswer)
            return nullptr;
        return &*target;
    }

    std::vector<std::vector<std::uint8_t>> answer(const WirelessReadRequest& read)
    {
        const Module* target = wirelessTarget(read.mac);
        if (target == nullptr)
            return {};
        // The link goes along only for a wireless module without a fault; otherwise a null pointer
        // takes its place.
        const bool answers = target->wireless() && target->wirelessFault == WirelessFault::None;
        return {wirelessReadAnswer(read.requestId, read.mac, answers ? &target->link : nullptr)};
    }

    std::vector<std::vector<std::uint8_t>> answer(const WirelessSettingsRequest& settings)
    {
        Module* target = wirelessTarget(settings.mac);
        if (target == nullptr)
            return {};
        // Counted once a module is there to respond, before it is decided whether the request is
        // taken.
        ++m_wirelessSettingsHeard;
        const bool taken = target->wireless() && target->wirelessFault == WirelessFault::None && settings.wellFormed;
        if (taken) {
            target->link = settings.link;
            // The module is away from this moment, though the answer to this request still goes
            // out. With the default 3000 ms, a search two seconds later misses it and one four
            // seconds later finds it.
            target->backAt = std::chrono::steady_clock::now() + m_restartTime;
        }
        return {wirelessSettingsAnswer(settings.requestId, settings.mac, taken)};
    }

    Descriptor m_listening;
    Descriptor m_answering;
    Descriptor m_wake;
    std::uint16_t m_port;

    mutable std::mutex m_mutex;
    // Mutable, like the mutex, so that const methods can lock and wait.
    mutable std::condition_variable m_changed;
    std::vector<Module> m_modules;
    std::vector<HeardSettings> m_heard;
    std::size_t m_searches = 0;
    std::size_t m_wirelessSettingsHeard = 0;
    std::chrono::milliseconds m_restartTime = kDefaultRestartTime;

    std::thread m_thread;  // last, so that it starts once everything it reads exists
};

} // namespace

Result<std::unique_ptr<EthernetModules>> EthernetModules::open(const std::string& address, std::uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // Only numeric addresses are accepted; a host name is refused here, before any socket exists.
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        return Error{"\"" + address + "\" is not a dotted IPv4 address"};

    // Descriptor closes what it holds, so each early return below releases the sockets opened so
    // far.
    Descriptor listening(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (listening.get() < 0)
        return Error{systemError("socket")};
    // Segments that share an address and port each hear every broadcast. A segment that asks
    // for a free port shares only once bound, so that it is never handed a port in use.
    const int on = 1;
    if (port != 0 && ::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return Error{systemError("SO_REUSEADDR")};
    if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        return Error{systemError("bind " + address + ":" + std::to_string(port))};
    if (::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return Error{systemError("SO_REUSEADDR")};
    socklen_t size = sizeof where;
    // Overwrites `where` with the bound address, which is how a request for port 0 learns the port
    // it was given.
    if (::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&where), &size) != 0)
        return Error{systemError("getsockname")};

    if (::setsockopt(listening.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return Error{systemError("IP_PKTINFO")};

    // A socket bound to a broadcast address cannot be the source of an answer.
    Descriptor answering(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (answering.get() < 0)
        return Error{systemError("socket")};
    // Without this option the system refuses to send to a broadcast address.
    if (::setsockopt(answering.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return Error{systemError("SO_BROADCAST")};
    Descriptor wake(::eventfd(0, EFD_CLOEXEC));
    if (wake.get() < 0)
        return Error{systemError("eventfd")};
    // Comes last because constructing the Segment starts its thread. The port is turned to host
    // order for port() to return.
    return std::unique_ptr<EthernetModules>(
        new Segment(std::move(listening), std::move(answering), std::move(wake), ntohs(where.sin_port)));
}

} // namespace velkorsim::ethernet
