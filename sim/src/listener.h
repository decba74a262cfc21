// A listening TCP socket on a dotted IPv4 address, non-blocking, for the serving loop.
#pragma once

#include <velkorsim/result.h>

#include <cstdint>
#include <string>

namespace velkorsim {

struct Listener {
    int fd;
    uint16_t port;  // the one bound, also when port 0 asked for any
};

Result<Listener> listenOn(const std::string& address, uint16_t port, int backlog);

} // namespace velkorsim
