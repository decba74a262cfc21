/*
 * Runs all transports on one thread and offers the calls that set up, steer and inspect the
 * simulation. The thread started by start() loops in Impl::serve: it gathers descriptors and
 * deadlines, polls, then lets the transports read, answer and send. One mutex guards the shared
 * state; the loop gives it up only while polling, so other threads' calls run between rounds.
 * Calls that change what the loop must watch write to an event descriptor, which ends the poll
 * early. Waiters for recorded requests are notified after each round.
 */
#include <velkorsim/simulator.h>

#include "dispatcher.h"
#include "firmware_endpoint.h"
#include "rtu_line.h"
#include "tcp_endpoint.h"
#include "usb_announcement.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace velkorsim {

// The state shared by the serving thread and the callers. The helpers here take no lock: whoever
// calls them already holds the mutex.
struct Simulator::Impl {
    mutable std::mutex mutex;
    // Notified once a round, whether or not a request came in, so waiters must test their
    // condition again.
    mutable std::condition_variable recorded;
    // Declared before the transports, which are given a reference to it, so that it is destroyed
    // after them.
    Dispatcher dispatcher;
    std::map<TransportId, std::unique_ptr<Transport>> transports;
    // Keyed by the id of the line that carries the device.
    std::map<TransportId, std::unique_ptr<UsbAnnouncement>> usbAnnouncements;
    // Counts up and is never wound back, so the id of a closed transport is not given out again.
    int nextTransport = 1;
    int nextUsbDevice = 0;
    int wakeFd = -1;
    bool stopping = false;
    std::thread thread;

    // Ends a poll under way, or the next one if none is: the event stays readable until the loop
    // reads it.
    void wake() const
    {
        // An eventfd takes writes of exactly eight bytes.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd, &one, sizeof one);
    }

    // Null both for an unknown id and for a transport of another kind, so a TCP endpoint's id is
    // no line.
    template <class Kind>
    Kind* transportOf(TransportId id) const
    {
        auto found = transports.find(id);
        return found == transports.end() ? nullptr : dynamic_cast<Kind*>(found->second.get());
    }

    Result<RtuLine*> line(TransportId id) const
    {
        if (RtuLine* found = transportOf<RtuLine>(id))
            return found;
        return Error{"no line " + std::to_string(id.value)};
    }

    Result<Module*> module(ModuleId id)
    {
        if (Module* found = dispatcher.find(id))
            return found;
        return Error{"no module " + std::to_string(id.value)};
    }

    Result<const Module*> module(ModuleId id) const
    {
        if (const Module* found = dispatcher.find(id))
            return found;
        return Error{"no module " + std::to_string(id.value)};
    }

    void serve();
};

// One round is: collect, poll without the mutex, handle ready descriptors, handle what time has
// brought, notify. The lists are built anew each round, since transports and their wishes may have
// changed.
void Simulator::Impl::serve()
{
    std::vector<pollfd> fds;
    std::vector<TransportId> owners;
    std::unique_lock lock(mutex);
    while (!stopping) {
        fds.assign(1, pollfd{wakeFd, POLLIN, 0});
        // owners runs parallel to fds. Slot 0 belongs to the wake-up event, and the loop over
        // ready descriptors starts at 1.
        owners.assign(1, TransportId{});
        std::optional<Clock::time_point> deadline;
        for (const auto& [id, transport] : transports) {
            transport->addPollFds(fds);
            // A transport may add several descriptors; this gives all the new slots its id.
            owners.resize(fds.size(), id);
            if (auto next = transport->nextDeadline(); next && (!deadline || *next < *deadline))
                deadline = next;
        }
        // With no deadline, poll waits until a descriptor is ready.
        int timeoutMs = -1;
        if (deadline) {
            // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the deadline. One
            // already past gives a negative wait, raised to 0 so that it is not taken for an
            // endless one.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeoutMs = static_cast<int>(std::max<int64_t>(wait.count(), 0));
        }

        // Unlocked so that other threads can call in while the loop sleeps. Nothing taken from the
        // maps before this may be relied on afterwards.
        lock.unlock();
        int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        lock.lock();
        if (ready < 0 && errno != EINTR)
            break;

        Clock::time_point now = Clock::now();
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // One read resets the counter however many wakes came in; left unread, it would make
            // every later poll return at once.
            [[maybe_unused]] ssize_t ignored = ::read(wakeFd, &count, sizeof count);
        }
        // A transport closed while poll waited is simply no longer found.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // Looked up again by id rather than kept as a pointer, which a close during the poll
            // would leave dangling.
            if (auto found = transports.find(owners[i]); found != transports.end())
                found->second->onReady(fds[i], now);
        }
        // Asked of every transport, not just the ready ones: a late reply or the silence after a
        // frame makes no descriptor ready.
        for (const auto& [id, transport] : transports)
            transport->onTime(now);
        recorded.notify_all();
    }
}

Simulator::Simulator() : m_impl(std::make_unique<Impl>())
{
    // A constructor has no status to return, so a failure stays as a negative descriptor that
    // start() reports.
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Simulator::~Simulator()
{
    // The thread uses the transports and the event descriptor, so it must have ended before they
    // go.
    stop();
    m_impl->usbAnnouncements.clear();
    m_impl->transports.clear();
    if (m_impl->wakeFd >= 0)
        ::close(m_impl->wakeFd);
}

// Transports may be opened before this; they are served once the thread runs. Starting a running
// simulator changes nothing and succeeds.
Status Simulator::start()
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->wakeFd < 0)
        return Error{std::string("cannot create the simulator's wake-up event: ") + std::strerror(errno)};
    if (m_impl->thread.joinable())
        return {};
    // Cleared so that a simulator that was stopped can be started again.
    m_impl->stopping = false;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->serve(); });
    return {};
}

// Does nothing when no thread runs, so it may be called repeatedly, and the destructor can call it
// whatever happened before.
void Simulator::stop()
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->thread.joinable())
            return;
        m_impl->stopping = true;
        // Without this the loop could sleep on in poll and not look at stopping.
        m_impl->wake();
    }
    // Joined outside the lock: the thread needs the mutex to come back from poll and see that it
    // should stop.
    m_impl->thread.join();
}

Result<TransportId> Simulator::openLine()
{
    std::lock_guard lock(m_impl->mutex);
    // The number is used up even when opening fails, which leaves a gap in the ids.
    TransportId id{m_impl->nextTransport++};
    auto line = RtuLine::open(id, m_impl->dispatcher);
    if (!line)
        return Error{line.error()};
    m_impl->transports.emplace(id, std::move(line.value()));
    // A poll under way watches the old set of descriptors and would not notice a client on the new
    // line.
    m_impl->wake();
    return id;
}

Result<std::string> Simulator::linePath(TransportId line) const
{
    std::lock_guard lock(m_impl->mutex);
    if (const RtuLine* found = m_impl->transportOf<RtuLine>(line))
        return found->path();
    return Error{"no line " + std::to_string(line.value)};
}

Result<std::string> Simulator::addListeningPort(TransportId line)
{
    std::lock_guard lock(m_impl->mutex);
    RtuLine* found = m_impl->transportOf<RtuLine>(line);
    if (found == nullptr)
        return Error{"no line " + std::to_string(line.value)};
    // No wake is needed: the loop writes to listening ports but does not poll them.
    return found->addListeningPort();
}

Status Simulator::setWireTime(TransportId line, bool on)
{
    std::lock_guard lock(m_impl->mutex);
    Result<RtuLine*> found = m_impl->line(line);
    if (!found)
        return Error{found.error()};
    (*found)->setWireTime(on);
    return {};
}

Status Simulator::setAnyRate(TransportId line, bool on)
{
    std::lock_guard lock(m_impl->mutex);
    Result<RtuLine*> found = m_impl->line(line);
    if (!found)
        return Error{found.error()};
    (*found)->setAnyRate(on);
    return {};
}

// The endpoint joins the same map as the lines and is served by the same loop.
Result<TransportId> Simulator::openTcp(const std::string& address, uint16_t port)
{
    std::lock_guard lock(m_impl->mutex);
    TransportId id{m_impl->nextTransport++};
    auto endpoint = TcpEndpoint::open(id, m_impl->dispatcher, address, port);
    if (!endpoint)
        return Error{endpoint.error()};
    m_impl->transports.emplace(id, std::move(endpoint.value()));
    m_impl->wake();
    return id;
}

Status Simulator::setIdleTimeout(TransportId endpoint, std::chrono::milliseconds idle)
{
    std::lock_guard lock(m_impl->mutex);
    TcpEndpoint* found = m_impl->transportOf<TcpEndpoint>(endpoint);
    if (found == nullptr)
        return Error{"no TCP endpoint " + std::to_string(endpoint.value)};
    found->setIdleTimeout(idle);
    // The new idle time may bring the next deadline forward, while poll still sleeps until the old
    // one.
    m_impl->wake();
    return {};
}

// All or nothing: the receivers are collected first and join the transports only once every port
// has opened. If one fails, those already opened are destroyed on return.
Status Simulator::takeFirmwareOverTcp(TransportId endpoint, std::vector<uint16_t> ports)
{
    std::lock_guard lock(m_impl->mutex);
    const TcpEndpoint* modules = m_impl->transportOf<TcpEndpoint>(endpoint);
    if (modules == nullptr)
        return Error{"no TCP endpoint " + std::to_string(endpoint.value)};
    std::vector<std::unique_ptr<FirmwareEndpoint>> opened;
    for (uint16_t port : ports) {
        // Ids are numbered provisionally: with nextTransport at 5, three ports get 5, 6 and 7. The
        // counter itself moves only after all have succeeded, so a failure uses up no ids.
        auto receiver = FirmwareEndpoint::open(TransportId{m_impl->nextTransport + static_cast<int>(opened.size())},
                                               m_impl->dispatcher, endpoint, modules->address(), port);
        if (!receiver)
            return Error{"firmware receiver: " + receiver.error()};
        opened.push_back(std::move(receiver.value()));
    }
    for (auto& receiver : opened) {
        // Read before the pointer is moved into the map.
        const TransportId id = receiver->id();
        m_impl->transports.emplace(id, std::move(receiver));
    }
    m_impl->nextTransport += static_cast<int>(opened.size());
    m_impl->wake();
    return {};
}

Result<uint16_t> Simulator::tcpPort(TransportId endpoint) const
{
    std::lock_guard lock(m_impl->mutex);
    if (const TcpEndpoint* found = m_impl->transportOf<TcpEndpoint>(endpoint))
        return found->port();
    return Error{"no TCP endpoint " + std::to_string(endpoint.value)};
}

Result<std::string> Simulator::tcpAddress(TransportId endpoint) const
{
    std::lock_guard lock(m_impl->mutex);
    if (const TcpEndpoint* found = m_impl->transportOf<TcpEndpoint>(endpoint))
        return found->address();
    return Error{"no TCP endpoint " + std::to_string(endpoint.value)};
}

// Builds a device from a line of its own, one module on it and an announcement that names the
// line's path. A failure at a later step takes the earlier ones back.
Result<ModuleId> Simulator::addUsbDevice(uint16_t model)
{
    // openLine, addModule and closeTransport each lock the mutex, which one thread cannot lock
    // twice, so this function locks it only after them.
    Result<TransportId> line = openLine();
    if (!line)
        return Error{line.error()};
    Result<ModuleId> module = addModule(*line, model, {.slaveId = 1});
    if (!module) {
        closeTransport(*line);
        return Error{module.error()};
    }
    std::lock_guard lock(m_impl->mutex);
    auto announcement = UsbAnnouncement::make(m_impl->nextUsbDevice++, model,
                                              m_impl->transportOf<RtuLine>(*line)->path());
    if (!announcement) {
        // Undone by hand, because closeTransport would try to lock the mutex already held here.
        m_impl->transports.erase(*line);
        m_impl->dispatcher.removeTransport(*line);
        return Error{announcement.error()};
    }
    m_impl->usbAnnouncements.emplace(*line, std::move(announcement.value()));
    return module;
}

// Works for each kind of transport and takes its announcement, if it has one, and its entry in the
// dispatcher along with it.
Status Simulator::closeTransport(TransportId transport)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->usbAnnouncements.erase(transport);
    if (m_impl->transports.erase(transport) == 0)
        return Error{"no transport " + std::to_string(transport.value)};
    m_impl->dispatcher.removeTransport(transport);
    m_impl->wake();
    return {};
}

// The transport is checked first, so no module is created for a place that does not exist. The
// loop needs no wake, as a module brings no descriptor of its own.
Result<ModuleId> Simulator::addModule(TransportId where, uint16_t model, ModuleOptions options)
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->transports.contains(where))
        return Error{"no transport " + std::to_string(where.value)};
    auto module = Module::create(model, options);
    if (!module)
        return Error{module.error()};
    return m_impl->dispatcher.add(where, *module);
}

std::vector<ModuleSummary> Simulator::modules() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->dispatcher.summaries();
}

// The calls from here on share one shape: lock, find the module, pass the request on, or return
// the lookup's error. Holding the lock keeps the change from falling in the middle of a request
// being served.
Status Simulator::setInputPin(ModuleId module, int point, bool high)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    // The error is wrapped in a Status because both branches of the conditional must have the same
    // type.
    return found ? (*found)->setInputPin(point, high) : Status(Error{found.error()});
}

Result<bool> Simulator::outputPin(ModuleId module, int point) const
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->outputPin(point) : Result<bool>(Error{found.error()});
}

Status Simulator::setAnalogInput(ModuleId module, int channel, uint16_t raw)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->setAnalogInput(channel, raw) : Status(Error{found.error()});
}

Status Simulator::setAnalogRamp(ModuleId module, int channel, uint16_t top, std::chrono::milliseconds period)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->setAnalogRamp(channel, top, period) : Status(Error{found.error()});
}

Status Simulator::setDaConfiguration(ModuleId module, int16_t gain, int16_t rangeChannel1,
                                     int16_t rangeChannel2)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->setDaConfiguration(gain, rangeChannel1, rangeChannel2)
                 : Status(Error{found.error()});
}

Status Simulator::setGroundOffset(ModuleId module, uint16_t raw)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->setGroundOffset(raw) : Status(Error{found.error()});
}

Status Simulator::setLoopbackError(ModuleId module, int channel, int error, uint16_t fromCode)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->setLoopbackError(channel, error, fromCode) : Status(Error{found.error()});
}

Result<uint16_t> Simulator::holdingRegister(ModuleId module, int number) const
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->registerValue(RegisterTable::Holding, number)
                 : Result<uint16_t>(Error{found.error()});
}

Result<uint16_t> Simulator::inputRegister(ModuleId module, int number) const
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? (*found)->registerValue(RegisterTable::Input, number)
                 : Result<uint16_t>(Error{found.error()});
}

Result<uint8_t> Simulator::slaveId(ModuleId module) const
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    // The plain value is wrapped as well, to match the type of the error branch.
    return found ? Result<uint8_t>((*found)->slaveId()) : Result<uint8_t>(Error{found.error()});
}

Result<LineSettings> Simulator::lineSettings(ModuleId module) const
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    return found ? Result<LineSettings>((*found)->lineSettings()) : Result<LineSettings>(Error{found.error()});
}

// Every check comes before the assignment, so a refused fault leaves the one set earlier in force.
Status Simulator::setFault(ModuleId module, Fault fault)
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    if (!found)
        return Error{found.error()};
    // Zero is allowed here, unlike for a trickle, where a gap of 0 would send the bytes together
    // and show no fault.
    if (fault.kind == FaultKind::LateReply && fault.delayMs < 0)
        return Error{"a late reply needs a delay of 0 ms or more"};
    if (fault.kind == FaultKind::Trickle && fault.delayMs <= 0)
        return Error{"a trickled reply needs a gap of 1 ms or more"};
    if (fault.kind == FaultKind::Exception && fault.exceptionCode == 0)
        return Error{"exception code 0 is no exception"};
    // Zero passes for both counts; only negative numbers are refused.
    if (fault.servedFirst < 0 || fault.faultedRequests < 0)
        return Error{"a fault waits for and lasts a number of requests of 0 or more"};
    (*found)->fault = fault;
    return {};
}

Result<firmware::ReceivedTransfer> Simulator::receivedFirmware(ModuleId module) const
{
    std::lock_guard lock(m_impl->mutex);
    auto found = m_impl->module(module);
    if (!found)
        return Error{found.error()};
    const firmware::ReceivedTransfer* transfer = m_impl->dispatcher.firmwareOf(module);
    if (transfer == nullptr)
        return Error{"module " + std::to_string(module.value) + " has received no firmware"};
    // Returned as a copy made under the lock, since the pointer leads into the dispatcher's own
    // data.
    return *transfer;
}

void Simulator::setFirmwareListener(FirmwareListener listener)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->dispatcher.setFirmwareListener(std::move(listener));
}

// Copies the whole record, so the caller can go through it while the loop adds to it.
std::vector<ServedRequest> Simulator::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    const auto& record = m_impl->dispatcher.record();
    return {record.begin(), record.end()};
}

// Lets a caller follow the record piece by piece. Positions count from the first request heard,
// including those dropped from the front, so they stay valid as old entries go.
RequestRecordPiece Simulator::requests(uint64_t from, size_t most) const
{
    std::lock_guard lock(m_impl->mutex);
    const auto& record = m_impl->dispatcher.record();
    RequestRecordPiece piece;
    piece.dropped = m_impl->dispatcher.dropped();
    piece.heard = piece.dropped + record.size();
    // With 100 dropped and 50 kept, heard is 150: from 90 becomes 100, the oldest still there, and
    // from 200 becomes 150, which gives an empty piece.
    piece.first = std::clamp(from, piece.dropped, piece.heard);
    const auto begin = record.begin() + static_cast<ptrdiff_t>(piece.first - piece.dropped);
    // Takes the difference rather than adding most to first, so a huge most cannot overflow. In
    // the same example, from 140 and most 20 give the last 10.
    const auto end = begin + static_cast<ptrdiff_t>(std::min<uint64_t>(most, piece.heard - piece.first));
    piece.requests.assign(begin, end);
    return piece;
}

void Simulator::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->dispatcher.clearRecord();
}

// Returns true as soon as the count is reached, at once if it already is, and false when the time
// runs out first. Waiting releases the mutex, so the loop can go on serving.
bool Simulator::waitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    // Dropped requests count too; otherwise a count above what the record keeps could never be
    // reached.
    return m_impl->recorded.wait_for(lock, timeout,
                                     [&] { return m_impl->dispatcher.dropped() + m_impl->dispatcher.record().size() >= count; });
}

} // namespace velkorsim

