/*
 * Decides which module answers a Modbus request and in what shape. route describes the PDU, sends
 * unit 0 to broadcast, otherwise finds the module by transport, unit and line settings, and lets
 * takeFault say how this request goes wrong. The Answer it returns is carried out by the
 * transport, which calls settle once the reply has gone. Modules, record and firmware transfers
 * are shared state with no lock here, so callers must take turns.
 */
#include "dispatcher.h"

#include "request_handler.h"

#include <algorithm>

#include <string>

namespace velkorsim {
namespace {

bool hears(const Module& module, const std::optional<Hearing>& heardAt)
{
    return !heardAt || heardAt->hears(module.lineSettings());
}

// A fault that keeps the module from acting at all.
bool deaf(FaultKind kind)
{
    // The other kinds are left out because the module still acts under them and only its reply
    // suffers. Only broadcast asks this; route sorts the same three kinds in its switch.
    return kind == FaultKind::NoReply || kind == FaultKind::DropConnection ||
           kind == FaultKind::Exception;
}

} // namespace

Result<ModuleId> Dispatcher::add(TransportId transport, Module module)
{
    for (const auto& [id, placed] : m_modules)
        if (placed.transport == transport && placed.module.slaveId() == module.slaveId())
            return Error{"slave ID " + std::to_string(module.slaveId()) +
                         " is already taken on this transport"};
    // Ids count up and are not handed out again, so an id kept after its module is gone finds
    // nothing rather than another module.
    ModuleId id{m_nextId++};
    m_modules.emplace(id, Placed{transport, std::move(module)});
    return id;
}

void Dispatcher::removeTransport(TransportId transport)
{
    // Modules go first: a stored transfer knows only its module's id, so the next step finds the
    // ones to drop by their missing module.
    std::erase_if(m_modules, [&](const auto& entry) { return entry.second.transport == transport; });
    std::erase_if(m_firmware, [&](const auto& entry) { return !m_modules.contains(entry.first); });
}

std::optional<ModuleId> Dispatcher::moduleAt(TransportId transport, uint8_t unit, std::optional<Hearing> heardAt) const
{
    for (const auto& [id, placed] : m_modules)
        if (placed.transport == transport && placed.module.slaveId() == unit && hears(placed.module, heardAt))
            return id;
    return std::nullopt;
}

void Dispatcher::recordFirmware(ModuleId id, firmware::ReceivedTransfer transfer)
{
    const Module* module = find(id);
    if (module == nullptr)
        return;
    // The listener is given a reference to the stored transfer, which holds until the module's
    // next transfer replaces it or its transport is removed.
    const firmware::ReceivedTransfer& kept = m_firmware[id] = std::move(transfer);
    if (m_firmwareListener)
        m_firmwareListener({id, m_modules.at(id).transport, module->model(), module->slaveId()}, kept);
}

const firmware::ReceivedTransfer* Dispatcher::firmwareOf(ModuleId id) const
{
    auto found = m_firmware.find(id);
    return found == m_firmware.end() ? nullptr : &found->second;
}

Module* Dispatcher::find(ModuleId id)
{
    auto found = m_modules.find(id);
    return found == m_modules.end() ? nullptr : &found->second.module;
}

const Module* Dispatcher::find(ModuleId id) const
{
    auto found = m_modules.find(id);
    return found == m_modules.end() ? nullptr : &found->second.module;
}

std::vector<ModuleSummary> Dispatcher::summaries() const
{
    std::vector<ModuleSummary> result;
    for (const auto& [id, placed] : m_modules)
        result.push_back({id, placed.transport, placed.module.model(), placed.module.slaveId()});
    return result;
}

// A client that floods a module would otherwise grow the record, and the process, without end.
void Dispatcher::keep(ServedRequest request)
{
    // Dropped plus kept equals heard: after 10003 requests the record holds 10000 and m_dropped is
    // 3, which is also the number of the oldest one kept.
    if (m_record.size() == kKeptRequests) {
        m_record.pop_front();
        ++m_dropped;
    }
    m_record.push_back(std::move(request));
}

void Dispatcher::clearRecord()
{
    m_record.clear();
    m_dropped = 0;
}

void Dispatcher::settle(ModuleId id)
{
    if (Module* module = find(id))
        module->settle();
}

Answer Dispatcher::broadcast(TransportId transport, ServedRequest request,
                             std::span<const uint8_t> pdu, std::optional<Hearing> heardAt)
{
    if (!broadcastable(request.function))
        return {};
    bool heard = false;
    for (auto& [id, placed] : m_modules) {
        if (placed.transport != transport || !hears(placed.module, heardAt) ||
            deaf(placed.module.fault.kind))
            continue;
        handleRequest(placed.module, pdu);
        placed.module.settle();  // nobody answers, so nothing to wait for
        heard = true;
    }
    // One entry stands for the broadcast however many modules acted on it; one that no module
    // acted on is not recorded.
    if (heard)
        keep(std::move(request));
    return {};
}

Fault Dispatcher::takeFault(Module& module)
{
    Fault& set = module.fault;
    // Counts down the wait first, then the fault itself. With servedFirst 2 and faultedRequests 1,
    // two requests pass unharmed, the third meets the fault and clears it, and the fourth passes.
    // A faultedRequests of 0 is not counted, so that fault stays.
    if (set.servedFirst > 0) {
        --set.servedFirst;
        return Fault::none();
    }
    // Copied before the countdown, which may reset the module's fault on this very request.
    const Fault now = set;
    if (set.faultedRequests > 0 && --set.faultedRequests == 0)
        set = Fault::none();
    return now;
}

Answer Dispatcher::route(TransportId transport, uint8_t unit, std::span<const uint8_t> pdu,
                         std::optional<Hearing> heardAt)
{
    std::optional<ServedRequest> request = describeRequest(pdu);
    if (!request)
        return {};
    request->transport = transport;
    request->unit = unit;
    if (unit == 0)
        return broadcast(transport, std::move(*request), pdu, heardAt);

    // The map runs in id order, so should two modules match, the one added first answers.
    auto addressed = std::ranges::find_if(m_modules, [&](const auto& entry) {
        const Placed& placed = entry.second;
        return placed.transport == transport && placed.module.slaveId() == unit &&
               hears(placed.module, heardAt);
    });
    Answer answer;
    answer.unit = unit;
    if (addressed == m_modules.end()) {
        // Silence on a line, where no gateway stands in for an absent unit. On either kind of
        // transport the request stays out of the record, as no module heard it.
        if (heardAt)
            return {};
        answer.kind = Answer::Kind::Reply;
        answer.pdu = exceptionReply(pdu[0], kGatewayTargetFailed);
        return answer;
    }

    auto& [id, placed] = *addressed;
    const Fault fault = takeFault(placed.module);
    request->fault = fault.kind;
    // Kept before the fault is played out, so requests that are refused or left unanswered appear
    // too. The request has been moved from after this.
    keep(std::move(*request));

    switch (fault.kind) {
    case FaultKind::NoReply:
        return {};
    case FaultKind::DropConnection:
        // A line has no connection to close, so there the fault comes down to silence.
        answer.kind = heardAt ? Answer::Kind::Silent : Answer::Kind::DropConnection;
        return answer;
    case FaultKind::Exception:
        answer.kind = Answer::Kind::Reply;
        answer.pdu = exceptionReply(pdu[0], fault.exceptionCode);
        return answer;
    default:
        break;
    }

    answer.kind = Answer::Kind::Reply;
    // The module acts before the reply is spoiled: a write takes effect even when the client gets
    // a damaged or late answer.
    answer.pdu = handleRequest(placed.module, pdu);
    answer.settleAfterSending = id;
    // WrongUnit names a unit within 1-247 that differs from the one asked: 5 gives 6, and 247
    // gives 0 + 1 = 1. TooShort cuts the PDU itself, before the transport frames it.
    if (fault.kind == FaultKind::LateReply)
        answer.delay = std::chrono::milliseconds(fault.delayMs);
    else if (fault.kind == FaultKind::Trickle)
        answer.byteGap = std::chrono::milliseconds(fault.delayMs);
    else if (fault.kind == FaultKind::BadChecksum)
        answer.damageChecksum = true;
    else if (fault.kind == FaultKind::WrongUnit)
        answer.unit = static_cast<uint8_t>(unit % 247 + 1);
    else if (fault.kind == FaultKind::TooShort && !answer.pdu.empty())
        answer.pdu.pop_back();
    return answer;
}

} // namespace velkorsim
