// `velkorsim ctl`: sends one request to a running simulator's control socket and prints
// the reply.
//
//   velkorsim ctl set_ad module=4 channel=1 raw=2048
//   velkorsim ctl --socket /run/user/1000/velkorsim-4242.sock '{"cmd": "list"}'
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace velkorsim {

// The arguments after "ctl". Gives the exit status: 0 when the simulator did the request,
// 1 when it refused it, 2 when it could not be asked.
int runControlCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

std::string controlCommandUsage();

} // namespace velkorsim
