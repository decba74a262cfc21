/*
 * Runs a Unix stream socket that turns request lines into calls on a Simulator, and holds the
 * client side that finds such sockets and sends them a request. Opening checks the path, binds and
 * listens, and only then starts a thread that polls the wake pipe, the listening socket and the
 * clients. Bytes from a client gather in its received buffer, answer cuts them into lines for
 * runControlRequest, and flush sends the replies. The client list belongs to that thread until the
 * destructor has woken and joined it. Both ends check the peer's user id before a request is sent
 * or read.
 */
#include "control_socket.h"

#include "control_requests.h"
#include "listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace velkorsim {
namespace {

// A request longer than this is not one of ours: the client is cut off.
constexpr size_t kLongestRequest = 64 * 1024;
// Limits each wait for more bytes, not the whole reply: a reply that comes in pieces starts the
// time again with each piece.
constexpr int kReplyTimeoutMs = 5000;
// openPrivate creates the socket under this name and runningControlSockets looks for it, so both
// have to use the same one.
constexpr const char* kSocketInMadeFolder = "control.sock";

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

Result<sockaddr_un> addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL has to fit too: with the 108 bytes Linux gives sun_path, 107 characters
    // pass and 108 are refused. An empty path would leave a leading NUL, which Linux takes for an
    // abstract name without a file.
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
        // The message is built before close, which may change errno.
        Error error{systemError("cannot reach the simulator at " + path)};
        close(fd);
        return error;
    }
    return fd;
}

// The socket drives the simulated modules: only this user and root may be at either end.
// The kernel tells who listens or connects, whatever the file's place and mode say.
Status isOursOrRoots(int fd, const std::string& who)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return Error{systemError("cannot tell who is at " + who)};
    // For a simulator run by user 1000, peers 1000 and 0 pass and 1001 is refused; for one run by
    // root, only root passes.
    if (peer.uid != getuid() && peer.uid != 0)
        return Error{who + " belongs to user " + std::to_string(peer.uid) + ", neither this user nor root"};
    return {};
}

// A connection to a simulator of this user or root's.
Result<int> connectToOurs(const std::string& path)
{
    auto fd = connectTo(path);
    if (!fd)
        return fd;
    if (Status trusted = isOursOrRoots(*fd, "the control socket " + path); !trusted) {
        close(*fd);
        return Error{trusted.error() + ": nothing sent"};
    }
    return fd;
}

// A file at `path` that is a socket no simulator answers on any more is ours to replace; any
// other file there is somebody's data.
Status removeStaleSocket(const std::string& path)
{
    struct stat status{};
    // lstat does not follow a symbolic link, so a link at the path is refused as not being a
    // socket, wherever it points. When nothing can be looked up there is nothing to remove, and
    // bind reports what is still wrong with the path.
    if (lstat(path.c_str(), &status) != 0)
        return {};
    if (!S_ISSOCK(status.st_mode))
        return Error{"the control socket path " + path + " is taken by a file that is not a socket"};
    if (unlink(path.c_str()) != 0)
        return Error{systemError("cannot replace the old control socket " + path)};
    return {};
}

// A folder that nobody but this user can enter, list or write to.
bool isPrivateFolder(const std::string& path)
{
    struct stat status{};
    // A link to a folder fails S_ISDIR because lstat looks at the link itself. Mode 0700 passes;
    // 0750 does not, since one group or other bit is enough to refuse.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// $XDG_RUNTIME_DIR when it is set and private, as the login session makes it.
std::optional<std::string> privateRuntimeFolder()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || *folder == '\0' || !isPrivateFolder(folder))
        return std::nullopt;
    return std::string(folder);
}

// Shared by openPrivate and runningControlSockets. The closing dash keeps user ids apart:
// "velkorsim-100-" does not match a folder of user 1000.
std::string madeFolderPrefix()
{
    return "velkorsim-" + std::to_string(getuid()) + "-";
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL makes a closed peer an error
// return here instead of a SIGPIPE that would end the process.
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

// While unsent holds anything the client is polled for writing only, so a client that does not
// read its replies cannot keep adding requests.
struct Client {
    int fd;
    std::string received;  // request bytes not carried out yet
    std::string unsent;    // reply bytes the client has not taken yet
};

} // namespace

// The simulator is held by reference and called from the serving thread, so it has to outlive the
// ControlSocket. The thread has to be joined before an Impl is destroyed, as destroying a joinable
// std::thread ends the process.
struct ControlSocket::Impl {
    Impl(Simulator& simulator, std::string path, std::string madeFolder)
        : simulator(simulator), path(std::move(path)), madeFolder(std::move(madeFolder))
    {
    }

    Simulator& simulator;
    std::string path;
    std::string madeFolder;  // the folder made for the socket, removed with it; empty when none
    int listening = -1;
    int wake[2] = {-1, -1};  // written to when the socket closes
    std::vector<Client> clients;
    std::thread thread;

    // Also cleans up after an open that failed half way: descriptors not yet made are still -1 and
    // are skipped.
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
        Acceptor acceptor(listening);
        while (true) {
            // Entry 0 is the wake pipe, entry 1 the listening socket and entry i + 2 is
            // clients[i]. poll ignores a negative descriptor, so -1 leaves new connections waiting
            // while the acceptor pauses and keeps the positions unchanged.
            std::vector<pollfd> watched = {{wake[0], POLLIN, 0}, {acceptor.accepting() ? listening : -1, POLLIN, 0}};
            // A client is heard again once it has taken its replies.
            for (const Client& client : clients)
                watched.push_back({client.fd, static_cast<short>(client.unsent.empty() ? POLLIN : POLLOUT), 0});
            int timeoutMs = -1;
            // Rounded up so that poll does not return just before the resume time and spin with a
            // timeout of 0: 0.3 ms left becomes 1 ms. A time already past gives 0, and with no
            // resume time -1 waits without limit.
            if (auto resumes = acceptor.resumesAt())
                timeoutMs = static_cast<int>(std::max<int64_t>(
                    std::chrono::ceil<std::chrono::milliseconds>(*resumes - Acceptor::Clock::now()).count(), 0));
            if (poll(watched.data(), watched.size(), timeoutMs) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[0].revents != 0)
                return;
            const auto now = Acceptor::Clock::now();
            acceptor.onTime(now);
            // Goes from the last client to the first, so that erasing one moves only clients
            // already dealt with and watched[i] still matches clients[i - 2].
            for (size_t i = watched.size() - 1; i >= 2; --i)
                if (watched[i].revents != 0 && !serveClient(clients[i - 2], watched[i].revents)) {
                    close(clients[i - 2].fd);
                    clients.erase(clients.begin() + static_cast<long>(i - 2));
                }
            // New clients are added after the loop above, since they have no entry in watched; the
            // next round polls them. Accepting goes on until the acceptor gives a negative
            // descriptor, and a peer of another user is closed without a reply.
            if (watched[1].revents & POLLIN)
                for (int fd; (fd = acceptor.accept(now)) >= 0;) {
                    if (isOursOrRoots(fd, "the client"))
                        clients.push_back({fd, {}, {}});
                    else
                        close(fd);
                }
        }
    }

    // False once the client is gone or has to go.
    bool serveClient(Client& client, short revents)
    {
        // After the old reply is out, answer has to run again: further request lines may already
        // sit in received, and poll does not report bytes that were read before.
        if (revents & POLLOUT)
            return flush(client) && answer(client);
        char bytes[4096];
        const ssize_t received = recv(client.fd, bytes, sizeof bytes, 0);
        if (received < 0)
            return errno == EINTR || errno == EAGAIN;
        if (received == 0)
            return false;
        client.received.append(bytes, static_cast<size_t>(received));
        return answer(client);
    }

    // Carries out the client's requests one at a time, each once the reply before it is taken.
    bool answer(Client& client)
    {
        size_t end;
        while (client.unsent.empty() && (end = client.received.find('\n')) != std::string::npos) {
            // The view points into received, so the line is erased only after the reply is built.
            // With "a\nb\n" the first pass carries out "a" and leaves "b\n".
            client.unsent = runControlRequest(simulator, std::string_view(client.received).substr(0, end)) + "\n";
            client.received.erase(0, end + 1);
            if (!flush(client))
                return false;
        }
        // Only an unfinished line is measured: 65536 bytes without a newline are still kept, one
        // more ends the connection.
        if (client.received.size() > kLongestRequest && client.received.find('\n') == std::string::npos) {
            const std::string_view refusal = "{\"ok\": false, \"error\": \"request line too long\"}\n";
            // Sent directly and not through unsent, because returning false makes serve close the
            // client at once; whether it arrives changes nothing.
            [[maybe_unused]] const ssize_t told = send(client.fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
            return false;
        }
        return true;
    }

    // Sends what the client takes without waiting; false when it is gone.
    static bool flush(Client& client)
    {
        while (!client.unsent.empty()) {
            const ssize_t sent = send(client.fd, client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL);
            // A full socket buffer is no failure: true is returned with the rest left in unsent,
            // and serve then waits for POLLOUT.
            if (sent < 0)
                return errno == EINTR || errno == EAGAIN;
            client.unsent.erase(0, static_cast<size_t>(sent));
        }
        return true;
    }
};

ControlSocket::ControlSocket(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Result<std::unique_ptr<ControlSocket>> ControlSocket::open(Simulator& simulator, const std::string& path)
{
    // The empty third argument selects the private overload and says that no folder has to be
    // removed with the socket.
    return open(simulator, path, {});
}

Result<std::unique_ptr<ControlSocket>> ControlSocket::openPrivate(Simulator& simulator)
{
    // The process id keeps several simulators of one user apart in the shared runtime folder; in
    // the other case the unique folder does that.
    if (auto folder = privateRuntimeFolder())
        return open(simulator, *folder + "/velkorsim-" + std::to_string(getpid()) + ".sock", {});
    std::string folder = (std::filesystem::temp_directory_path() / (madeFolderPrefix() + "XXXXXX")).string();
    // mkdtemp writes the name it chose over the six X in place, so folder names the real folder
    // from here on.
    if (mkdtemp(folder.data()) == nullptr)
        return Error{systemError("cannot make a folder for the control socket in " +
                                 std::filesystem::temp_directory_path().string())};
    auto opened = open(simulator, folder + "/" + kSocketInMadeFolder, folder);
    // rmdir takes only an empty folder, which holds because open removes the socket file itself
    // when a step after bind fails.
    if (!opened)
        rmdir(folder.c_str());
    return opened;
}

Result<std::unique_ptr<ControlSocket>> ControlSocket::open(Simulator& simulator, const std::string& path,
                                                           const std::string& madeFolder)
{
    auto address = addressOf(path);
    if (!address)
        return Error{address.error()};
    // A connection that succeeds means somebody is listening, so the path is not touched; the
    // owner check only decides which error is given. A socket file whose listener has ended
    // refuses the connection and goes on to be replaced.
    if (auto other = connectTo(path)) {
        Status ours = isOursOrRoots(*other, "the control socket " + path);
        close(*other);
        return Error{ours ? "another simulator is using the control socket " + path : ours.error()};
    }
    if (auto removed = removeStaleSocket(path); !removed)  // left by a simulator that did not end cleanly
        return Error{removed.error()};

    auto impl = std::make_unique<Impl>(simulator, path, madeFolder);
    impl->listening = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (impl->listening < 0)
        return Error{systemError("socket")};
    if (bind(impl->listening, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0)
        return Error{systemError("cannot make the control socket " + path)};
    std::error_code ignored;
    // Done before listen: until then connections are refused, so nobody gets in under the mode
    // that bind and the umask gave the file.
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
    // Started last, when no later step can fail and leave it running. It may hold the raw pointer
    // because the Impl stays at its heap address when the unique_ptr is moved.
    impl->thread = std::thread([raw = impl.get()] { raw->serve(); });
    return std::unique_ptr<ControlSocket>(new ControlSocket(std::move(impl)));
}

ControlSocket::~ControlSocket()
{
    const char stop = 0;
    // One byte into an empty pipe always goes through.
    [[maybe_unused]] const ssize_t woken = write(m_impl->wake[1], &stop, 1);
    // serve uses the descriptors and clients, so it has to end before m_impl is destroyed. The
    // socket file goes before the folder, since only an empty folder can be removed.
    m_impl->thread.join();
    std::error_code ignored;
    std::filesystem::remove(m_impl->path, ignored);
    if (!m_impl->madeFolder.empty())
        std::filesystem::remove(m_impl->madeFolder, ignored);
}

const std::string& ControlSocket::path() const { return m_impl->path; }

std::vector<std::string> runningControlSockets()
{
    std::vector<std::string> candidates;
    std::error_code error;
    if (auto folder = privateRuntimeFolder())
        for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("velkorsim-") && name.ends_with(".sock"))
                candidates.push_back(entry.path().string());
        }
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error))
        if (entry.path().filename().string().starts_with(madeFolderPrefix()) && isPrivateFolder(entry.path().string()))
            candidates.push_back((entry.path() / kSocketInMadeFolder).string());
    std::vector<std::string> running;
    for (const std::string& path : candidates)
        if (auto fd = connectToOurs(path)) {
            close(*fd);
            running.push_back(path);
        }
    return running;
}

// The newline is added here, so the request should hold none: the simulator would take the pieces
// as separate requests, while only the first reply line is returned.
Result<std::string> sendControlRequest(const std::string& path, const std::string& request)
{
    auto fd = connectToOurs(path);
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
