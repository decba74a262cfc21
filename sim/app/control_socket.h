// velkorsim's control socket: a Unix socket through which a running simulator is driven
// from outside. It serves request lines (control_requests.h) from any number of clients on
// a thread of its own until it is destroyed; the socket file goes with it.
//
//   auto control = velkorsim::ControlSocket::open(simulator, velkorsim::defaultControlPath());
//   std::cout << "control socket " << (*control)->path() << "\n";
//   ... velkorsim::sendControlRequest(path, R"({"cmd": "list"})") from another process ...
#pragma once

#include <velkorsim/result.h>
#include <velkorsim/simulator.h>

#include <memory>
#include <string>
#include <vector>

namespace velkorsim {

class ControlSocket {
public:
    // Refused when another simulator answers on `path` or a file other than a socket is there;
    // a socket left by one that ended without cleaning up is replaced. Only this user and root
    // may connect.
    static Result<std::unique_ptr<ControlSocket>> open(Simulator& simulator, const std::string& path);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    const std::string& path() const;

private:
    struct Impl;
    explicit ControlSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Where velkorsim puts its socket when it is given none: /tmp/velkorsim-UID-PID.sock.
std::string defaultControlPath();

// The sockets in /tmp of this user's simulators that are running now.
std::vector<std::string> runningControlSockets();

// Sends one request line and gives the reply line.
Result<std::string> sendControlRequest(const std::string& path, const std::string& request);

} // namespace velkorsim
