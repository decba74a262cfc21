// What the scanner prints: a line for each module found, for people or as JSON, the
// progress, and the sum of the sweep.
#pragma once

#include <corvex/line_sweep.h>

#include <string>

namespace corvex::scan {

// "slave ID 3 at 19200 baud, parity none: model 420, interface 0, firmware 2"
std::string moduleLine(const FoundModule& module);
// {"type":"module","slave_id":3,"rate":19200,"parity":"none","model":420,"interface":0,"firmware":2}
std::string moduleJson(const FoundModule& module);

// A module that answered at more than one rate, as on a line that passes every rate:
// "slave ID 3 answered at 9600 and 19200 baud alike; it uses 19200 baud"
std::string severalRatesLine(const FoundModule& module);
// {"type":"several_rates","slave_id":3,"answered_at":[9600,19200],"rate":19200}
std::string severalRatesJson(const FoundModule& module);

// "19200 baud, parity even: 741 of 9633 probes, about 6 min 2 s left"
std::string progressLine(const SweepProgress& progress);

// "3 modules found in 2223 probes" with what kept the sweep from its end.
std::string summaryLine(const SweepOutcome& outcome);
// {"type":"done","found":3,"probes":2223,"cancelled":false,"error":null,"rates_refused":[]}
std::string summaryJson(const SweepOutcome& outcome);

} // namespace corvex::scan
