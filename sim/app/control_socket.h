// velkorsim's control socket: a Unix socket through which a running simulator is driven
// from outside. It serves request lines (control_requests.h) from any number of clients on
// a thread of its own until it is destroyed; the socket file goes with it. Each client is
// answered as it takes its replies, so one that does not read holds up nobody else.
//
//   auto control = velkorsim::ControlSocket::openPrivate(simulator);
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
    // Where velkorsim puts its socket when it is given none, where nobody else can put one:
    // $XDG_RUNTIME_DIR/velkorsim-PID.sock when that is a folder only this user may enter,
    // else control.sock in a folder made for it, /tmp/velkorsim-UID-XXXXXX (mode 0700,
    // removed with the socket).
    static Result<std::unique_ptr<ControlSocket>> openPrivate(Simulator& simulator);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    const std::string& path() const;

private:
    struct Impl;
    explicit ControlSocket(std::unique_ptr<Impl> impl);
    static Result<std::unique_ptr<ControlSocket>> open(Simulator& simulator, const std::string& path,
                                                       const std::string& madeFolder);
    std::unique_ptr<Impl> m_impl;
};

// The sockets of this user's simulators that are running now, in the places openPrivate
// puts them.
std::vector<std::string> runningControlSockets();

// Sends one request line and gives the reply line. Nothing is sent to a socket that another
// user (not root) listens on: its answers could not be trusted.
Result<std::string> sendControlRequest(const std::string& path, const std::string& request);

} // namespace velkorsim
