/*
 * Turns the program's arguments into a Plan and writes the texts that describe it.
 * parseCommandLine walks the options and hands each value to a parser for its kind; the line, TCP
 * and USB parsers all come down to parseModule for a single entry. The first error ends the
 * parsing and travels up unchanged as the message for the user. Nothing is opened or started while
 * parsing, so a refused command line leaves nothing to undo. The demonstration set is merged in
 * after the last option.
 */
#include "command_line.h"

#include "control_requests.h"

#include <corvex/baud_codes.h>
#include <corvex/simulated_usb.h>
#include <velkorsim/model_table.h>

#include <charconv>

namespace velkorsim {
namespace {

// Parity codes in words.
constexpr const char* kParityWords[] = {"no", "odd", "even"};

// Interface codes of module_info_s.
constexpr uint8_t kRs485Interface = 0;
// The code is compared with an optional, so a module that leaves the choice to its model matches
// neither constant.
constexpr uint8_t kEthernetInterface = 1;

// Accepts text only when the whole of it is a number that fits the type. "410x" fails because
// parsing stops before the end, and "70000" fails for a uint16_t because it is out of range.
// Leading spaces and a plus sign are refused too. The value may already be overwritten when false
// is returned, so callers must not use it then.
template <class Number>
bool parseNumber(std::string_view text, Number& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

Result<ModulePlan> parseModule(std::string_view text)
{
    ModulePlan module;
    // Without an "@" the position is npos, and substr then takes the whole text as the model.
    size_t at = text.find('@');
    std::string_view modelText = text.substr(0, at);
    if (!parseNumber(modelText, module.model))
        return Error{"\"" + std::string(text) + "\" is not MODEL or MODEL@SLAVE_ID"};
    if (!findModel(module.model))
        return Error{"model " + std::string(modelText) + " is not one the simulator knows (see --help)"};
    if (at != std::string_view::npos) {
        // Read as an int and checked before the narrowing to uint8_t. The range 1 to 247 is what
        // Modbus allows for a single device. "410@" is refused for its empty number, "410@1@2" for
        // what follows the 1.
        int slaveId = 0;
        if (!parseNumber(text.substr(at + 1), slaveId) || slaveId < 1 || slaveId > 247)
            return Error{"slave ID in \"" + std::string(text) + "\" is not a number from 1 to 247"};
        module.slaveId = static_cast<uint8_t>(slaveId);
    }
    return module;
}

// Slave IDs must be unique within one list, the default included: "410,420" is refused because
// both modules would answer at 247, while "410@1,420" passes. An empty entry, as in "410,," or
// after a trailing comma, fails in parseModule.
Result<std::vector<ModulePlan>> parseModules(std::string_view text)
{
    std::vector<ModulePlan> modules;
    while (true) {
        size_t comma = text.find(',');
        auto module = parseModule(text.substr(0, comma));
        if (!module)
            return Error{module.error()};
        for (const ModulePlan& earlier : modules)
            if (earlier.slaveId == module->slaveId)
                return Error{"slave ID " + std::to_string(module->slaveId) + " is given twice"};
        modules.push_back(*module);
        if (comma == std::string_view::npos)
            return modules;
        // Drops the entry just read together with its comma, so the next round starts at the
        // following entry.
        text.remove_prefix(comma + 1);
    }
}

// A USB device is a module at slave ID 1 of its own, so there is no slave ID to give.
Result<std::vector<uint16_t>> parseUsbModels(std::string_view text)
{
    std::vector<uint16_t> models;
    while (true) {
        size_t comma = text.find(',');
        std::string_view modelText = text.substr(0, comma);
        // Checked ahead of parseModule, which would accept "8111@1" as a form and let the slave ID
        // vanish without a word.
        if (modelText.find('@') != std::string_view::npos)
            return Error{"\"" + std::string(modelText) + "\": a USB device takes no slave ID (it answers at 1); give MODEL"};
        // Only the model is kept from the result. There is no check for repeats, so a model given
        // twice makes two devices.
        auto module = parseModule(modelText);
        if (!module)
            return Error{module.error()};
        models.push_back(module->model);
        if (comma == std::string_view::npos)
            return models;
        text.remove_prefix(comma + 1);
    }
}

Result<TcpPlan> parseTcp(std::string_view text)
{
    size_t equals = text.find('=');
    std::string_view place = text.substr(0, equals);
    size_t colon = place.rfind(':');
    TcpPlan endpoint;
    if (equals == std::string_view::npos || colon == std::string_view::npos ||
        !parseNumber(place.substr(colon + 1), endpoint.port))
        return Error{"\"" + std::string(text) + "\" is not ADDRESS:PORT=MODULES"};
    endpoint.address = std::string(place.substr(0, colon));
    auto modules = parseModules(text.substr(equals + 1));
    if (!modules)
        return Error{modules.error()};
    endpoint.modules = *modules;
    return endpoint;
}

} // namespace

// Options may come in any order. Repeated --line, --tcp, --usb and --firmware add up, while the
// last --control wins. --help and --version do not stop the walk, so a mistake elsewhere is still
// reported.
Result<Plan> parseCommandLine(std::span<const std::string> arguments)
{
    Plan plan;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            plan.help = true;
            continue;
        }
        if (option == "--version") {
            plan.version = true;
            continue;
        }
        if (option == "--demo") {
            plan.demo = true;
            continue;
        }
        // Comes before the test for a missing value, so an unknown option in last place is called
        // unknown rather than incomplete.
        if (option != "--line" && option != "--tcp" && option != "--usb" && option != "--firmware" &&
            option != "--control")
            return Error{"unknown option \"" + option + "\" (see --help)"};
        if (i + 1 == arguments.size())
            return Error{option + " needs a value (see --help)"};
        // Steps over the value, so it is not read as an option in the next round. Whatever follows
        // counts as the value, even if it begins with dashes.
        const std::string& value = arguments[++i];
        if (option == "--usb") {
            auto models = parseUsbModels(value);
            if (!models)
                return Error{models.error()};
            plan.usbDevices.insert(plan.usbDevices.end(), models->begin(), models->end());
        } else if (option == "--control") {
            plan.controlPath = value;
        } else if (option == "--firmware") {
            plan.firmwareAddresses.push_back(value);
        } else if (option == "--line") {
            auto modules = parseModules(value);
            if (!modules)
                return Error{modules.error()};
            // Each --line becomes a line of its own, so the same slave ID may appear on two lines.
            plan.lines.push_back({*modules});
        } else {
            auto endpoint = parseTcp(value);
            if (!endpoint)
                return Error{endpoint.error()};
            plan.endpoints.push_back(*endpoint);
        }
    }
    // Done once after the loop, so a repeated --demo does not double the set and the user's own
    // lines and endpoints come first. It must precede the check below, which --demo alone passes
    // only because the lists are filled by then.
    if (plan.demo)
        addDemoSet(plan);
    if (!plan.help && !plan.version && plan.lines.empty() && plan.endpoints.empty() && plan.usbDevices.empty() &&
        plan.firmwareAddresses.empty())
        return Error{"nothing to simulate: give --line, --tcp, --usb, --firmware or --demo (see --help)"};
    return plan;
}

std::string moduleSummary(const ModulePlan& module, bool overTcp)
{
    std::string text = "  model " + std::to_string(module.model);
    // An optional that holds 0 still counts as true in the second test, so a module set to RS-485
    // is labelled as behind a gateway over TCP. One without a code gets no label.
    if (module.interfaceCode == kEthernetInterface)
        text += " (Ethernet)";
    else if (module.interfaceCode && overTcp)
        text += " (a serial module behind a gateway)";
    text += (overTcp ? ", unit " : ", slave ID ") + std::to_string(module.slaveId);
    // Compares with a default ModulePlan, so the defaults live in one place. When either setting
    // differs, both are printed. The parity code indexes a table of three words and must be 0, 1
    // or 2.
    if (module.baudCode != ModulePlan{}.baudCode || module.parityCode != ModulePlan{}.parityCode)
        text += ", " + std::to_string(corvex::baudRateOfCode(module.baudCode).value_or(0)) + " baud, " +
                kParityWords[static_cast<size_t>(module.parityCode)] + " parity";
    return text;
}

std::string firmwareReport(const ModuleSummary& module, const firmware::ReceivedTransfer& transfer)
{
    return "model " + std::to_string(module.model) + ", slave ID " + std::to_string(module.slaveId)
        + " received firmware: " + firmware::transferSummary(transfer);
}

void addDemoSet(Plan& plan)
{
    // These entries do not pass through parseModules, so its rules must be kept by hand: known
    // models and no slave ID twice on the line. The list is also spelled out in usage and must
    // change with it.
    plan.lines.push_back({{
        {410, 1}, {420, 2}, {421, 3}, {462, 4}, {470, 5},
        {570, 6}, {6513, 7}, {6520, 8}, {9137, 9}, {110, 10},
        // Moved away from the settings every line starts at, as a module whose settings were
        // changed and forgotten: "Find Modules..." finds it.
        {420, 42, std::nullopt, *corvex::baudCodeOfRate(19200), corvex::kParityEven},
    }});
    // An Ethernet module, as a TCP address usually reaches, and a serial one behind a gateway.
    plan.endpoints.push_back({"127.0.0.1", 1502, {{410, 1, kEthernetInterface}, {470, 2, kRs485Interface}}, true});
    plan.usbDevices.insert(plan.usbDevices.end(), {8111, 8126});
}

void startDemoRamp(Simulator& simulator, ModuleId module)
{
    constexpr uint16_t kTwelveBitTop = 0x0FFF;
    simulator.setAnalogRamp(module, 1, kTwelveBitTop, std::chrono::seconds(20));  // refused without A/D inputs
}

std::string usage()
{
    std::string text =
        "Usage: velkorsim [--line MODULES]... [--tcp ADDRESS:PORT=MODULES]... [--usb MODELS]...\n"
        "                 [--firmware ADDRESS]... [--demo] [--control PATH]\n"
        "       velkorsim ctl [--socket PATH] COMMAND [KEY=VALUE]...\n"
        "\n"
        "Simulates Varnholt I/O modules that answer Modbus RTU on a pseudo-terminal line and\n"
        "Modbus TCP on a socket, until it is interrupted (Ctrl+C, SIGTERM, SIGHUP).\n"
        "\n"
        "  --line MODULES   a new RS-485 line on a pseudo-terminal holding these modules; its\n"
        "                   path is printed. Each module answers at its own rate and parity,\n"
        "                   9600 baud and no parity at first, 8 data bits, 1 stop bit.\n"
        "  --tcp ADDRESS:PORT=MODULES\n"
        "                   a Modbus TCP endpoint on a dotted IPv4 address; the modules are\n"
        "                   addressed by unit id. Port 0 picks a free port, which is printed.\n"
        "                   It serves 32 clients at once and closes the connection of any\n"
        "                   more at once; a connection idle for 30 seconds is closed.\n"
        "  --usb MODELS     simulated USB acquisition devices (Tavrin Lite) of these models,\n"
        "                   comma-separated; programs on this machine find them by USB search.\n"
        "  --firmware ADDRESS\n"
        "                   a module ready to take new firmware on ADDRESS, TCP ports 502 and\n"
        "                   4030, and on a pseudo-terminal of its own (printed); what it took is\n"
        "                   reported when the simulator stops.\n"
        "  --demo           a line with models 410, 420, 421, 462, 470, 570, 6513, 6520, 9137\n"
        "                   and 110 at slave IDs 1-10, and a 420 moved to slave ID 42, 19200 baud,\n"
        "                   even parity; an Ethernet 410 at unit 1 and a 470 behind\n"
        "                   a gateway at unit 2 of 127.0.0.1:1502 (another free port when that\n"
        "                   one is taken); USB devices 8111 and 8126; with some inputs and\n"
        "                   readings live; A/D channel 1 of each analog module ramps slowly.\n"
        "  --control PATH   the Unix socket through which the running simulator is driven\n"
        "                   (velkorsim ctl). When not given: $XDG_RUNTIME_DIR/velkorsim-PID.sock\n"
        "                   when that folder is private, else control.sock in a new folder\n"
        "                   only this user may enter, /tmp/velkorsim-UID-XXXXXX. Its path is\n"
        "                   printed.\n"
        "  --help           this text.\n"
        "  --version        the program's version.\n"
        "\n"
        "MODULES is a comma-separated list of MODEL or MODEL@SLAVE_ID; the slave ID is 247\n"
        "when none is given. Example:\n"
        "  velkorsim --line 410@1,420@2 --tcp 127.0.0.1:1502=470@1\n"
        "\n"
        "Control: `velkorsim ctl` sends one request to a running simulator and prints its\n"
        "JSON reply; the socket takes one JSON object a line, {\"cmd\": COMMAND, KEY: VALUE...},\n"
        "from this user and root only, and ctl asks only a simulator of this user or root's.\n"
        "Module ids come from `list`. Commands:\n" + controlRequestsHelp() +
        "\n"
        "Environment:\n"
        "  " + std::string(corvex::kSimulatedUsbDirectoryVariable) + "\n"
        "                   the folder where the USB devices are announced, in place of the\n"
        "                   user's own /tmp/velkorsim-usb-UID; only programs given the same\n"
        "                   folder find them. Test rigs use it to keep their devices apart.\n"
        "  VELKORSIM_CONTROL\n"
        "                   the control socket velkorsim ctl asks when given no --socket.\n"
        "\n"
        "Models:";
    // Twelve codes to a row: the counter starts a new row at 0, 12, 24 and so on, and a space
    // parts the others.
    int column = 0;
    for (const ModelFacts& model : allModels()) {
        text += (column++ % 12 == 0) ? "\n  " : " ";
        text += std::to_string(model.code);
    }
    return text + "\n";
}

} // namespace velkorsim
