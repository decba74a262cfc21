#include "control_socket.h"

#include "control_requests.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace velkorsim {
namespace {

// A request longer than this is not one of ours: the client is cut off.
constexpr size_t kLongestRequest = 64 * 1024;
constexpr int kReplyTimeoutMs = 5000;

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

Result<sockaddr_un> addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return Error{"the control socket path \"" + path + "\" is empty or longer than " +
                     std::to_string(sizeof address.sun_path - 1) + " characters"};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A connected socket, or the reason there is none.
Result<int> connectTo(const std::string& path)
{
    auto address = addressOf(path);
    if (!address)
        return Error{address.error()};
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error{systemError("socket")};
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
        Error error{systemError("cannot reach the simulator at " + path)};
        close(fd);
        return error;
    }
    return fd;
}

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// The socket drives the simulated modules: only this user (and root) may speak to it, whatever
// the folder it lies in lets others do.
bool mayControl(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && (peer.uid == getuid() || peer.uid == 0);
}

// A file at `path` that is a socket no simulator answers on any more is ours to replace; any
// other file there is somebody's data.
Status removeStaleSocket(const std::string& path)
{
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0)
        return {};
    if (!S_ISSOCK(status.st_mode))
        return Error{"the control socket path " + path + " is taken by a file that is not a socket"};
    if (unlink(path.c_str()) != 0)
        return Error{systemError("cannot replace the old control socket " + path)};
    return {};
}

struct Client {
    int fd;
    std::string pending;
};

} // namespace

struct ControlSocket::Impl {
    Impl(Simulator& simulator, std::string path) : simulator(simulator), path(std::move(path)) {}

    Simulator& simulator;
    std::string path;
    int listening = -1;
    int wake[2] = {-1, -1};  // written to when the socket closes
    std::vector<Client> clients;
    std::thread thread;

    ~Impl()
    {
        for (Client& client : clients)
            close(client.fd);
        for (int fd : {listening, wake[0], wake[1]})
            if (fd >= 0)
                close(fd);
    }

    void serve()
    {
        while (true) {
            std::vector<pollfd> watched = {{wake[0], POLLIN, 0}, {listening, POLLIN, 0}};
            for (const Client& client : clients)
                watched.push_back({client.fd, POLLIN, 0});
            if (poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[0].revents != 0)
                return;
            for (size_t i = watched.size() - 1; i >= 2; --i)
                if (watched[i].revents != 0 && !serveClient(clients[i - 2])) {
                    close(clients[i - 2].fd);
                    clients.erase(clients.begin() + static_cast<long>(i - 2));
                }
            if (watched[1].revents & POLLIN) {
                const int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0 && mayControl(fd))
                    clients.push_back({fd, {}});
                else if (fd >= 0)
                    close(fd);
            }
        }
    }

    // False once the client is gone or has to go.
    bool serveClient(Client& client)
    {
        char bytes[4096];
        const ssize_t received = recv(client.fd, bytes, sizeof bytes, 0);
        if (received <= 0)
            return received < 0 && errno == EINTR;
        client.pending.append(bytes, static_cast<size_t>(received));
        size_t end;
        while ((end = client.pending.find('\n')) != std::string::npos) {
            const std::string reply = runControlRequest(simulator, std::string_view(client.pending).substr(0, end));
            client.pending.erase(0, end + 1);
            if (!sendAll(client.fd, reply + "\n"))
                return false;
        }
        if (client.pending.size() > kLongestRequest) {
            sendAll(client.fd, "{\"ok\": false, \"error\": \"request line too long\"}\n");
            return false;
        }
        return true;
    }
};

ControlSocket::ControlSocket(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<ControlSocket>> ControlSocket::open(Simulator& simulator, const std::string& path)
{
    auto address = addressOf(path);
    if (!address)
        return Error{address.error()};
    if (auto other = connectTo(path)) {
        close(*other);
        return Error{"another simulator is using the control socket " + path};
    }
    if (auto removed = removeStaleSocket(path); !removed)  // left by a simulator that did not end cleanly
        return Error{removed.error()};

    auto impl = std::make_unique<Impl>(simulator, path);
    impl->listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listening < 0)
        return Error{systemError("socket")};
    if (bind(impl->listening, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0)
        return Error{systemError("cannot make the control socket " + path)};
    std::error_code ignored;
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        Error error{systemError("cannot make the control socket " + path + " private")};
        std::filesystem::remove(path, ignored);
        return error;
    }
    if (listen(impl->listening, 8) != 0 || pipe2(impl->wake, O_CLOEXEC) != 0) {
        Error error{systemError("cannot listen on the control socket " + path)};
        std::filesystem::remove(path, ignored);
        return error;
    }
    impl->thread = std::thread([raw = impl.get()] { raw->serve(); });
    return std::unique_ptr<ControlSocket>(new ControlSocket(std::move(impl)));
}

ControlSocket::~ControlSocket()
{
    const char stop = 0;
    // One byte into an empty pipe always goes through.
    [[maybe_unused]] const ssize_t woken = write(m_impl->wake[1], &stop, 1);
    m_impl->thread.join();
    std::error_code ignored;
    std::filesystem::remove(m_impl->path, ignored);
}

const std::string& ControlSocket::path() const { return m_impl->path; }

std::string defaultControlPath()
{
    return "/tmp/velkorsim-" + std::to_string(getuid()) + "-" + std::to_string(getpid()) + ".sock";
}

std::vector<std::string> runningControlSockets()
{
    const std::string prefix = "velkorsim-" + std::to_string(getuid()) + "-";
    std::vector<std::string> running;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".sock"))
            continue;
        if (auto fd = connectTo(entry.path().string())) {
            close(*fd);
            running.push_back(entry.path().string());
        }
    }
    return running;
}

Result<std::string> sendControlRequest(const std::string& path, const std::string& request)
{
    auto fd = connectTo(path);
    if (!fd)
        return Error{fd.error()};
    std::string reply;
    if (!sendAll(*fd, request + "\n")) {
        close(*fd);
        return Error{systemError("cannot send to " + path)};
    }
    while (reply.find('\n') == std::string::npos) {
        pollfd readable{*fd, POLLIN, 0};
        if (poll(&readable, 1, kReplyTimeoutMs) <= 0) {
            close(*fd);
            return Error{"the simulator at " + path + " did not answer"};
        }
        char bytes[4096];
        const ssize_t received = recv(*fd, bytes, sizeof bytes, 0);
        if (received <= 0) {
            close(*fd);
            return Error{"the simulator at " + path + " closed the connection"};
        }
        reply.append(bytes, static_cast<size_t>(received));
    }
    close(*fd);
    return reply.substr(0, reply.find('\n'));
}

} // namespace velkorsim
