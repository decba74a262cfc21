// What velkorsim's control socket takes: one JSON object a line, each naming a "cmd", and
// one JSON object a line back, {"ok": true, ...} or {"ok": false, "error": "..."}.
//
//   {"cmd": "list"}                                         modules with their ids
//   {"cmd": "set_input", "module": 0, "point": 3, "high": true}
//   {"cmd": "set_ad", "module": 0, "channel": 1, "raw": 2048}
//   {"cmd": "set_da_config", "module": 0, "gain": 1, "range1": 0, "range2": 2}
//   {"cmd": "set_ground_offset", "module": 0, "raw": 5}              self-test readings
//   {"cmd": "set_loop_error", "module": 0, "channel": 1, "error": -10, "from": 415}
//   {"cmd": "set_fault", "module": 0, "fault": "late_reply", "delay_ms": 1500}
//   {"cmd": "set_fault", "module": 0, "fault": "no_reply", "after": 12, "times": 1}
//   {"cmd": "clear_fault", "module": 0}
//   {"cmd": "requests", "from": 500}                        the request record, a piece a reply
//   {"cmd": "clear_requests"}
#pragma once

#include <velkorsim/simulator.h>

#include <string>
#include <string_view>

namespace velkorsim {

// Carries out one request line and gives the reply line, without its newline.
std::string runControlRequest(Simulator& simulator, std::string_view line);

// The commands and their fields, for --help.
std::string controlRequestsHelp();

} // namespace velkorsim
