/*
 * Carries out one control request, given as a line of JSON, and returns the reply as JSON text.
 * runControlRequest parses the line, wraps it in Fields for checked access and picks the handler
 * by "cmd"; commands aimed at a module go through runOnModule, which reads the module id first.
 * Handlers check their fields before they touch the simulator, and a failure at any step becomes
 * an {"ok": false} reply with its message. The fault table serves parsing, reporting and the help
 * text alike.
 */
#include "control_requests.h"

#include "flat_json.h"

#include <array>
#include <functional>
#include <limits>

namespace velkorsim {
namespace {

struct FaultName {
    std::string_view name;
    FaultKind kind;
};

// A new fault kind needs an entry here and a larger array size. The name is what clients send,
// what "requests" reports and what the help lists.
constexpr std::array<FaultName, 9> kFaultNames = {{
    {"none", FaultKind::None},
    {"no_reply", FaultKind::NoReply},
    {"late_reply", FaultKind::LateReply},
    {"bad_checksum", FaultKind::BadChecksum},
    {"wrong_unit", FaultKind::WrongUnit},
    {"too_short", FaultKind::TooShort},
    {"exception", FaultKind::Exception},
    {"drop_connection", FaultKind::DropConnection},
    {"trickle", FaultKind::Trickle},
}};

std::string_view faultName(FaultKind kind)
{
    for (const FaultName& entry : kFaultNames)
        if (entry.kind == kind)
            return entry.name;
    // Reached by a kind that has no entry in the table, so a reply can still be written.
    return "unknown";
}

// The message goes through jsonString because it may quote what the client sent. Successful
// replies begin with {"ok": true instead, and velkorsim ctl takes its exit status from that
// beginning.
std::string failed(const std::string& message)
{
    return "{\"ok\": false, \"error\": " + jsonString(message) + "}";
}

std::string done(const Status& status)
{
    return status ? "{\"ok\": true}" : failed(status.error());
}

// Reads the members of a request with their type and range checked, and words the error for the
// client. It keeps only a reference, so the parsed object must outlive it.
class Fields {
public:
    explicit Fields(const FlatObject& object) : m_object(object) {}

    // Both bounds are included. A missing key and a value of another type give the same message.
    // Callers choose bounds that fit the type they cast to afterwards, so widening a bound means
    // checking that cast.
    Result<int64_t> number(std::string_view key, int64_t lowest, int64_t highest) const
    {
        auto found = m_object.find(key);
        if (found == m_object.end() || !std::holds_alternative<int64_t>(found->second))
            return Error{"\"" + std::string(key) + "\" must be a whole number"};
        const int64_t value = std::get<int64_t>(found->second);
        if (value < lowest || value > highest)
            return Error{"\"" + std::string(key) + "\" must be from " + std::to_string(lowest) + " to " +
                         std::to_string(highest)};
        return value;
    }

    // The fallback serves only when the key is absent; a key with a wrong value is still an error.
    // The fallback itself is not held against the bounds.
    Result<int64_t> numberOr(std::string_view key, int64_t fallback, int64_t lowest, int64_t highest) const
    {
        return m_object.contains(key) ? number(key, lowest, highest) : Result<int64_t>(fallback);
    }

    // Numbers are not taken for truth values: "high=1" is refused, "high=true" is accepted.
    Result<bool> boolean(std::string_view key) const
    {
        auto found = m_object.find(key);
        if (found == m_object.end() || !std::holds_alternative<bool>(found->second))
            return Error{"\"" + std::string(key) + "\" must be true or false"};
        return std::get<bool>(found->second);
    }

    Result<std::string> text(std::string_view key) const
    {
        auto found = m_object.find(key);
        if (found == m_object.end() || !std::holds_alternative<std::string>(found->second))
            return Error{"\"" + std::string(key) + "\" must be a string"};
        return std::get<std::string>(found->second);
    }

    // The upper bound keeps the cast to int exact. Only the form of the id is checked here, not
    // whether such a module exists.
    Result<ModuleId> module() const
    {
        auto id = number("module", 0, std::numeric_limits<int>::max());
        if (!id)
            return Error{id.error() + " (an id from \"list\")"};
        return ModuleId{static_cast<int>(*id)};
    }

private:
    const FlatObject& m_object;
};

// The largest 16-bit value, 65535. It bounds raw codes, and also point and channel numbers, where
// it is only a coarse limit and not the number a module really has.
constexpr int64_t kWord = 0xFFFF;
constexpr int64_t kShortLow = std::numeric_limits<int16_t>::min();
constexpr int64_t kShortHigh = std::numeric_limits<int16_t>::max();

// A transport with a line path is named by that path, any other by ADDRESS:PORT. The text is empty
// when the simulator gives neither.
std::string where(Simulator& simulator, TransportId transport)
{
    if (auto path = simulator.linePath(transport))
        return *path;
    auto address = simulator.tcpAddress(transport);
    auto port = simulator.tcpPort(transport);
    return address && port ? *address + ":" + std::to_string(*port) : std::string();
}

std::string listModules(Simulator& simulator)
{
    std::string reply = "{\"ok\": true, \"modules\": [";
    // Empty for the first entry and a comma afterwards, so the list needs no trimming and stays
    // valid JSON when there are no modules.
    const char* separator = "";
    for (const ModuleSummary& module : simulator.modules()) {
        reply += separator;
        separator = ", ";
        reply += "{\"module\": " + std::to_string(module.id.value) + ", \"model\": " + std::to_string(module.model) +
                 ", \"slave_id\": " + std::to_string(module.slaveId) + ", \"transport\": " +
                 jsonString(where(simulator, module.transport)) + "}";
    }
    return reply + "]}";
}

// A reply holds at most this many requests, some 300 kB at most, so that neither the
// simulator nor a client ever has to hold the whole record as one line.
constexpr size_t kRequestsPerReply = 500;

std::string listRequests(Simulator& simulator, const Fields& fields)
{
    // The lower bound of 0 makes the cast to uint64_t below exact.
    auto from = fields.numberOr("from", 0, 0, std::numeric_limits<int64_t>::max());
    if (!from)
        return failed(from.error());
    const RequestRecordPiece piece = simulator.requests(static_cast<uint64_t>(*from), kRequestsPerReply);
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string reply = "{\"ok\": true, \"dropped\": " + std::to_string(piece.dropped) + ", \"requests\": [";
    const char* separator = "";
    for (const ServedRequest& request : piece.requests) {
        std::string data;
        for (uint8_t byte : request.data) {
            // Two digits a byte, high half first, without separators: the bytes 0x01 and 0x2C give
            // "012C".
            data += kHex[byte >> 4];
            data += kHex[byte & 0xF];
        }
        reply += separator;
        separator = ", ";
        reply += "{\"transport\": " + jsonString(where(simulator, request.transport)) +
                 ", \"unit\": " + std::to_string(request.unit) + ", \"function\": " + std::to_string(request.function) +
                 ", \"address\": " + std::to_string(request.address) + ", \"count\": " + std::to_string(request.count) +
                 ", \"data\": " + jsonString(data) + ", \"fault\": " + jsonString(faultName(request.fault)) + "}";
    }
    // Counted from where the piece really begins, not from the number asked for. With first 0, 500
    // requests in the piece and 1200 heard, the reply says next 500 and more true; a client
    // repeats with from=500 and stops when next reaches 1200.
    const uint64_t next = piece.first + piece.requests.size();
    return reply + "], \"next\": " + std::to_string(next) + ", \"more\": " + (next < piece.heard ? "true" : "false") + "}";
}

std::string setFault(Simulator& simulator, const Fields& fields, ModuleId module)
{
    auto name = fields.text("fault");
    if (!name)
        return failed(name.error());
    Fault fault;
    // Needed because a default Fault cannot tell "none", a valid name, from a name that matched
    // nothing.
    bool known = false;
    for (const FaultName& entry : kFaultNames)
        if (entry.name == *name) {
            fault.kind = entry.kind;
            known = true;
        }
    if (!known)
        return failed("unknown fault \"" + *name + "\" (see velkorsim --help)");
    // All four are optional. The bounds keep the casts below exact: code fits a uint8_t, the
    // others an int.
    auto delay = fields.numberOr("delay_ms", 0, 0, 60000);
    auto code = fields.numberOr("code", 4, 1, 255);
    auto after = fields.numberOr("after", 0, 0, std::numeric_limits<int>::max());
    auto times = fields.numberOr("times", 0, 0, std::numeric_limits<int>::max());
    // Every result is tested before any is dereferenced, and the first bad one in this order is
    // reported.
    for (const Result<int64_t>* field : {&delay, &code, &after, &times})
        if (!*field)
            return failed(field->error());
    fault.delayMs = static_cast<int>(*delay);
    fault.exceptionCode = static_cast<uint8_t>(*code);
    // Both calls are made even when the fields were left out, with 0 as the value.
    fault = fault.afterServing(static_cast<int>(*after)).forRequests(static_cast<int>(*times));
    return done(simulator.setFault(module, fault));
}

// Expects one of the module commands that runControlRequest lets through, since whatever matches
// no test here ends as clear_fault. Each branch reads its fields, reports the first bad one, and
// passes the simulator's own refusal on through done.
std::string runOnModule(Simulator& simulator, const std::string& command, const Fields& fields)
{
    auto module = fields.module();
    if (!module)
        return failed(module.error());
    if (command == "set_input") {
        auto point = fields.number("point", 1, kWord);
        auto high = fields.boolean("high");
        if (!point || !high)
            return failed(point ? high.error() : point.error());
        return done(simulator.setInputPin(*module, static_cast<int>(*point), *high));
    }
    if (command == "set_ad") {
        auto channel = fields.number("channel", 1, kWord);
        auto raw = fields.number("raw", 0, kWord);
        if (!channel || !raw)
            return failed(channel ? raw.error() : channel.error());
        return done(simulator.setAnalogInput(*module, static_cast<int>(*channel), static_cast<uint16_t>(*raw)));
    }
    if (command == "set_da_config") {
        // Only the gain must be given; each range is 0 when left out. All three may be negative,
        // from -32768 to 32767.
        auto gain = fields.number("gain", kShortLow, kShortHigh);
        auto range1 = fields.numberOr("range1", 0, kShortLow, kShortHigh);
        auto range2 = fields.numberOr("range2", 0, kShortLow, kShortHigh);
        if (!gain || !range1 || !range2)
            return failed(!gain ? gain.error() : !range1 ? range1.error() : range2.error());
        return done(simulator.setDaConfiguration(*module, static_cast<int16_t>(*gain), static_cast<int16_t>(*range1),
                                                 static_cast<int16_t>(*range2)));
    }
    if (command == "set_ground_offset") {
        auto raw = fields.number("raw", 0, kWord);
        if (!raw)
            return failed(raw.error());
        return done(simulator.setGroundOffset(*module, static_cast<uint16_t>(*raw)));
    }
    if (command == "set_loop_error") {
        auto channel = fields.number("channel", 1, kWord);
        // The error has a sign, and its range covers the difference between any two 16-bit codes,
        // from -65535 to 65535.
        auto error = fields.number("error", -kWord, kWord);
        auto from = fields.numberOr("from", 0, 0, kWord);
        if (!channel || !error || !from)
            return failed(!channel ? channel.error() : !error ? error.error() : from.error());
        return done(simulator.setLoopbackError(*module, static_cast<int>(*channel), static_cast<int>(*error),
                                               static_cast<uint16_t>(*from)));
    }
    if (command == "set_fault")
        return setFault(simulator, fields, *module);
    return done(simulator.setFault(*module, Fault::none()));  // clear_fault
}

} // namespace

std::string runControlRequest(Simulator& simulator, std::string_view line)
{
    auto request = parseFlatObject(line);
    if (!request)
        return failed(request.error());
    const Fields fields(*request);
    auto command = fields.text("cmd");
    if (!command)
        return failed(command.error());
    // Commands that concern no single module are settled first, as they carry no "module" field.
    if (*command == "list")
        return listModules(simulator);
    if (*command == "requests")
        return listRequests(simulator, fields);
    if (*command == "clear_requests") {
        simulator.clearRequests();
        return done({});
    }
    // This list keeps unknown names away from the final clear_fault in runOnModule. A new module
    // command needs its name here and a branch there.
    if (*command == "set_input" || *command == "set_ad" || *command == "set_da_config" ||
        *command == "set_ground_offset" || *command == "set_loop_error" || *command == "set_fault" ||
        *command == "clear_fault")
        return runOnModule(simulator, *command, fields);
    return failed("unknown cmd \"" + *command + "\" (see velkorsim --help)");
}

std::string controlRequestsHelp()
{
    // Joins the names from the table, so the help cannot drift from what set_fault accepts. The
    // two record limits in the text come from their constants for the same reason.
    std::string faults;
    for (const FaultName& entry : kFaultNames)
        faults += (faults.empty() ? "" : ", ") + std::string(entry.name);
    return "  list                                     the modules, each with its id\n"
           "  set_input module=ID point=N high=true|false\n"
           "  set_ad module=ID channel=N raw=0..65535\n"
           "  set_da_config module=ID gain=N [range1=N] [range2=N]\n"
           "  set_ground_offset module=ID raw=N        self-test: A/D 1's reading against ground\n"
           "  set_loop_error module=ID channel=1|2 error=N [from=CODE]\n"
           "                                           self-test: A/D n reads D/A n's code + error\n"
           "  set_fault module=ID fault=NAME [delay_ms=N] [code=N] [after=N] [times=N]\n"
           "  clear_fault module=ID\n"
           "  requests [from=N]                        the requests served, oldest first, at most\n"
           "                                           " + std::to_string(kRequestsPerReply) + " a reply from number N on (0 when not\n"
           "                                           given): \"next\" is the N of the next piece,\n"
           "                                           \"more\" says whether there is one. The newest\n"
           "                                           " + std::to_string(kKeptRequests) + " are kept; \"dropped\" counts those let\n"
           "                                           go, numbered below it.\n"
           "  clear_requests\n"
           "  Faults: " + faults + ".\n";
}

} // namespace velkorsim
