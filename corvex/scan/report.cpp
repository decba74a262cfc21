/*
 * Builds the scanner's output as strings and prints nothing itself; the caller adds the line ends
 * and picks the stream. Modules, repeated answers and the summary each have a text and a JSON form
 * fed from the same data, so a field added to one usually belongs in the other. The JSON is put
 * together by hand, one object to a string without a newline, which lets the caller print one
 * object a line.
 */
#include "report.h"

#include "parity_names.h"

#include <corvex/corvex_errors.h>

namespace corvex::scan {
namespace {

std::string settingsText(uint32_t rate, PortParity parity)
{
    return std::to_string(rate) + " baud, parity " + std::string(parityName(parity));
}

// The failure texts are the library's own: plain ASCII without quotes or backslashes.
std::string jsonString(std::string_view text)
{
    // Nothing is escaped, which suits what is passed here: parity names and the library's error
    // texts.
    return "\"" + std::string(text) + "\"";
}

} // namespace

std::string moduleLine(const FoundModule& module)
{
    std::string line = "slave ID " + std::to_string(module.slaveId) + " at " + settingsText(module.rate, module.parity) + ": ";
    // A module that answers with an exception is still a found module, only without info. This
    // return must come before info is dereferenced below.
    if (!module.info)
        return line + "a module that refused the module-information read with an exception";
    return line + "model " + std::to_string(module.info->model_code) + ", interface " +
           std::to_string(module.info->interface_code) + ", firmware " + std::to_string(module.info->firmware_version);
}

std::string moduleJson(const FoundModule& module)
{
    std::string json = "{\"type\":\"module\",\"slave_id\":" + std::to_string(module.slaveId) +
                       ",\"rate\":" + std::to_string(module.rate) + ",\"parity\":" + jsonString(parityName(module.parity));
    // The object closes here with "exception" in place of model, interface and firmware, so a
    // reader of the JSON must not expect those three in each module object.
    if (!module.info)
        return json + ",\"exception\":true}";
    return json + ",\"model\":" + std::to_string(module.info->model_code) + ",\"interface\":" +
           std::to_string(module.info->interface_code) + ",\"firmware\":" +
           std::to_string(module.info->firmware_version) + "}";
}

std::string severalRatesLine(const FoundModule& module)
{
    std::string rates;
    // The first rate gets no separator, the last " and ", those between a comma: 9600, 19200 and
    // 38400 become "9600, 19200 and 38400", and two rates are joined by " and " alone.
    for (size_t i = 0; i < module.answeredAt.size(); ++i)
        rates += (i == 0 ? "" : i + 1 == module.answeredAt.size() ? " and " : ", ") + std::to_string(module.answeredAt[i]);
    return "slave ID " + std::to_string(module.slaveId) + " answered at " + rates + " baud alike; it uses " +
           std::to_string(module.rate) + " baud";
}

std::string severalRatesJson(const FoundModule& module)
{
    std::string rates;
    // The text is empty only before the first rate, so no comma leads or trails: 9600 and 19200
    // give "9600,19200".
    for (uint32_t rate : module.answeredAt)
        rates += (rates.empty() ? "" : ",") + std::to_string(rate);
    return "{\"type\":\"several_rates\",\"slave_id\":" + std::to_string(module.slaveId) + ",\"answered_at\":[" +
           rates + "],\"rate\":" + std::to_string(module.rate) + "}";
}

std::string progressLine(const SweepProgress& progress)
{
    return settingsText(progress.rate, progress.parity) + ": " + std::to_string(progress.probesDone) + " of " +
           std::to_string(progress.probesTotal) + " probes, " + timeLeftText(progress.timeLeft);
}

std::string summaryLine(const SweepOutcome& outcome)
{
    const size_t found = outcome.modules.size();
    // Zero, one and more are worded apart: "no module found in 247 probes", "1 module found in
    // ...", "2 modules found in ...".
    std::string line = (found == 0 ? std::string("no module") : std::to_string(found) + (found == 1 ? " module" : " modules")) +
                       " found in " + std::to_string(outcome.probesDone) + " probes";
    // The two endings are independent, so an outcome with both set gets both, the interruption
    // first.
    if (outcome.cancelled)
        line += "; interrupted";
    if (outcome.error != 0)
        line += "; stopped: " + std::string(corvex_strerror(outcome.error));
    return line;
}

std::string summaryJson(const SweepOutcome& outcome)
{
    std::string refused;
    for (uint32_t rate : outcome.ratesRefused)
        refused += (refused.empty() ? "" : ",") + std::to_string(rate);
    // Without an error the value is a bare null, not a quoted text, so a reader can test for it;
    // otherwise it is the error's text. With no refused rates the list is an empty array.
    return "{\"type\":\"done\",\"found\":" + std::to_string(outcome.modules.size()) +
           ",\"probes\":" + std::to_string(outcome.probesDone) +
           ",\"cancelled\":" + (outcome.cancelled ? "true" : "false") +
           ",\"error\":" + (outcome.error == 0 ? std::string("null") : jsonString(corvex_strerror(outcome.error))) +
           ",\"rates_refused\":[" + refused + "]}";
}

} // namespace corvex::scan
