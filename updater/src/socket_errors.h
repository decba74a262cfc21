#pragma once

#include <string_view>

namespace varnholt::updater {

inline constexpr int kWsaTimedOut = 10060;

// The Windows Sockets error number an errno value stands for. The module tools report
// socket failures by those numbers and their texts, so users see the same report on
// every system.
int windowsSocketError(int errnoValue);

// "WSAECONNREFUSED: Connection refused" and so on; "Unknown error" for a number not in the table.
std::string_view socketErrorText(int windowsSocketError);

}  // namespace varnholt::updater
