// The A/D-D/A self-test of a module with two D/A outputs and A/D inputs: A/D channel 1 must
// read zero against ground, then each D/A channel is ramped through 26 codes and the matching
// A/D channel, fed from it by the module, must read each code back within 10 %. The module's
// A/D configuration is saved first and written back whatever happens after it was changed.
//
// Every exchange is checked: a module that stops answering fails the test with a line that
// says so, where an unchecked read would leave the code just written in its buffer and pass.
//
//   tessaro::runSelfTest(link, {.slaveId = 5, .linkAddress = "127.0.0.1"}, [](const tessaro::SelfTestStep& step) {
//       ... show step.text in the results box or a reference field ...
//   }, [] { return false; });
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CCorvexW32;

namespace tessaro {

struct SelfTestModule {
    int slaveId = -1;
    std::string linkAddress;  // names the module in a line about a failed exchange
};

// Where a step of the test shows itself.
enum class SelfTestOutput {
    ReplaceResults,  // the line takes the place of the results box's text
    AppendResults,   // the line goes after it
    GroundOffset,    // the reference fields
    Channel1Reference,
    Channel2Reference,
};

struct SelfTestStep {
    SelfTestOutput output;
    std::string text;
};

// The results box as the dialog opens, line by line (the first replaces, the rest append).
inline constexpr std::string_view kSelfTestOpeningLines[] = {
    "Click 'Start' to begin testing the A/D & D/A functionality...",
    "",
    "Please make sure that there are no external connections to the D/A channels, A/D channel 1, or A/D channel 2.",
};

// Each code of a ramp: 95, 255, ... 4095.
inline constexpr int kRampFirstCode = 95;
inline constexpr int kRampStep = 160;
inline constexpr int kRampCodes = 26;

// Runs the test to its end, handing each step to `show` as it happens; true when it passed.
// `cancelled` is asked between exchanges: the test then stops and restores the configuration.
bool runSelfTest(CCorvexW32& link, const SelfTestModule& module, const std::function<void(const SelfTestStep&)>& show,
                 const std::function<bool()>& cancelled);

} // namespace tessaro
