// The control socket among other clients and other users: where it lies, whom velkorsim ctl
// trusts, and a client that takes no replies.
#include "control_client.h"
#include "control_socket.h"

#include <velkorsim/simulator.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

namespace velkorsim::testing {
namespace {

namespace fs = std::filesystem;

// A folder of this test's own, removed with what is in it.
class OwnFolder {
public:
    OwnFolder()
    {
        // mkdtemp writes the chosen name over the X's in place and makes the folder with mode
        // 0700. On failure the path stays empty, which a test can check.
        std::string pattern = (fs::temp_directory_path() / "velkorsim-socket-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~OwnFolder()
    {
        // The overload with an error code reports failures there instead of throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Sets or unsets a variable of the environment for as long as it lives.
class EnvironmentVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive this object, as a string
    // literal does. The old value is copied, because a later setenv may invalidate what getenv
    // returned.
    explicit EnvironmentVariable(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name))
            m_before = value;
    }
    ~EnvironmentVariable()
    {
        // An optional tells a variable that was unset from one that was set to an empty string.
        if (m_before)
            setenv(m_name, m_before->c_str(), 1);
        else
            unsetenv(m_name);
    }
    void set(const std::string& value) { setenv(m_name, value.c_str(), 1); }
    void unset() { unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

sockaddr_un unixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds, so the zeroed last byte ends the string.
    // A longer path is cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Listeners of another user, as anyone on the machine could plant them: each answers
// {"ok": true} to every line. Planting them as another user needs root.
class ForeignListener {
public:
    // `folder`: made by that user first, when not empty.
    ForeignListener(const std::vector<std::string>& paths, const std::string& folder)
    {
        // Looked up before the fork, as it may allocate and take locks. Without such a user
        // nothing is forked and ready() stays false.
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr)
            return;
        m_uid = nobody->pw_uid;
        // Built before the fork for the same reason: in the child, a lock held by another thread
        // at that moment would never be released.
        std::vector<sockaddr_un> addresses;
        for (const std::string& path : paths)
            addresses.push_back(unixAddress(path));
        // The child writes one byte here once its listeners are all set up, so the constructor
        // does not return before they can be connected to.
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only system calls from here on: the test program may have other threads.
            close(ready[0]);
            // The order matters: after setuid the process no longer has the right to change its
            // groups.
            if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(m_uid) != 0)
                _exit(1);
            // Made after the change of user, so that the folder belongs to that user.
            if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0)
                _exit(1);
            // A fixed array, since the child must not allocate. The listeners take the first
            // places and accepted clients follow, so the index alone tells which is which.
            pollfd watched[64];
            nfds_t count = 0;
            for (const sockaddr_un& address : addresses) {
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                    chmod(address.sun_path, 0777) != 0 || listen(fd, 8) != 0)
                    _exit(1);
                watched[count++] = {fd, POLLIN, 0};
            }
            const nfds_t listeners = count;
            if (write(ready[1], "!", 1) != 1)
                _exit(1);
            // A client added during the inner loop has revents 0, so it is passed over until the
            // next poll has looked at it.
            while (poll(watched, count, -1) > 0)
                for (nfds_t i = 0; i < count; ++i) {
                    if (watched[i].revents == 0)
                        continue;
                    if (i < listeners) {
                        const int client = accept(watched[i].fd, nullptr, nullptr);
                        if (client >= 0 && count < 64)
                            watched[count++] = {client, POLLIN, 0};
                        continue;
                    }
                    char bytes[512];
                    // At the end of input, descriptor 5 becomes -6. Negation alone would not do
                    // for descriptor 0, which would stay 0 and still be polled.
                    const ssize_t got = read(watched[i].fd, bytes, sizeof bytes);
                    if (got <= 0)
                        watched[i].fd = -watched[i].fd - 1;  // poll passes over it from now on
                    else if (memchr(bytes, '\n', static_cast<size_t>(got)) != nullptr &&
                             write(watched[i].fd, "{\"ok\": true}\n", 13) != 13)
                        _exit(1);
                }
            _exit(0);
        }
        // With this end closed, a child that exits early makes the read below return 0 instead of
        // blocking for good.
        close(ready[1]);
        char byte;
        m_ready = m_pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~ForeignListener()
    {
        // The child has no ending of its own in normal running, so it is killed and collected. Its
        // socket files stay, and the test removes them.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    uid_t uid() const { return m_uid; }

private:
    pid_t m_pid = -1;
    uid_t m_uid = 0;
    bool m_ready = false;
};

bool isPrivateFolderOfOurs(const fs::path& folder)
{
    struct stat status{};
    // The masked mode must be exactly 0700: a folder with 0750 fails, since its group could enter.
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
           (status.st_mode & 0777) == 0700;
}

bool listed(const std::vector<std::string>& sockets, const std::string& path)
{
    return std::ranges::find(sockets, path) != sockets.end();
}

// Goes through three settings of the runtime folder: unset, private to the user, and open to
// others. The first and last must lead to a folder elsewhere, the second to a socket directly in
// the folder named.
TEST(ControlSocket, OpensInAFolderOnlyItsUserMayEnter)
{
    Simulator simulator;
    EnvironmentVariable runtime("XDG_RUNTIME_DIR");
    runtime.unset();
    fs::path made;
    {
        // Lives in a block of its own so that the socket is gone before the check that its folder
        // went with it.
        auto control = ControlSocket::openPrivate(simulator);
        ASSERT_TRUE(control) << control.error();
        const std::string path = (*control)->path();
        made = fs::path(path).parent_path();
        EXPECT_EQ(made.parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(made.filename().string().starts_with("velkorsim-" + std::to_string(getuid()) + "-")) << path;
        EXPECT_TRUE(isPrivateFolderOfOurs(made)) << path;
        EXPECT_TRUE(listed(runningControlSockets(), path));
        // A real request shows that the socket is served and not merely present as a file.
        auto reply = sendControlRequest(path, R"({"cmd": "list"})");
        EXPECT_TRUE(reply && reply->starts_with(R"({"ok": true)")) << (reply ? *reply : reply.error());
    }
    EXPECT_FALSE(fs::exists(made)) << "the folder made for the socket outlived it";

    // The session's own runtime folder serves when only its user may enter it.
    OwnFolder session;
    ASSERT_FALSE(session.path().empty());
    runtime.set(session.path());
    {
        auto control = ControlSocket::openPrivate(simulator);
        ASSERT_TRUE(control) << control.error();
        EXPECT_EQ((*control)->path(), session.path() + "/velkorsim-" + std::to_string(getpid()) + ".sock");
        EXPECT_TRUE(listed(runningControlSockets(), (*control)->path()));
    }
    // Mode 0755 lets others enter, though not write, and that is already enough for the folder to
    // be passed over.
    chmod(session.path().c_str(), 0755);
    {
        auto control = ControlSocket::openPrivate(simulator);
        ASSERT_TRUE(control) << control.error();
        EXPECT_FALSE((*control)->path().starts_with(session.path())) << (*control)->path();
    }
}

TEST(ControlSocket, AnotherUsersListenerIsNeverAsked)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a listener of another user needs root, to fork and become that user";
    EnvironmentVariable runtime("XDG_RUNTIME_DIR");
    runtime.unset();
    // Where a simulator of this user used to put its socket, and a folder such as ours.
    const std::string uid = std::to_string(getuid());
    const std::string predictable = "/tmp/velkorsim-" + uid + "-" + std::to_string(getpid()) + ".sock";
    const std::string lookalikeFolder = "/tmp/velkorsim-" + uid + "-planted" + std::to_string(getpid());
    const std::string lookalike = lookalikeFolder + "/control.sock";
    // Leftovers at these paths would make bind or mkdir fail in the child, and the listener would
    // never be ready.
    fs::remove(predictable);
    fs::remove_all(lookalikeFolder);
    {
        // The block ends the foreign process before the paths are removed below.
        ForeignListener planted({predictable, lookalike}, lookalikeFolder);
        ASSERT_TRUE(planted.ready());

        for (const std::string& path : {predictable, lookalike}) {
            auto reply = sendControlRequest(path, R"({"cmd": "list"})");
            ASSERT_FALSE(reply) << path << " was asked and said " << *reply;
            // The error must name the owner. A failed connection would also give no reply, but
            // would not show that ownership was the reason.
            EXPECT_NE(reply.error().find("belongs to user " + std::to_string(planted.uid())), std::string::npos)
                << reply.error();
            std::ostringstream out, err;
            // A command that would change something, sent the way a user would type it. The
            // listener would answer it with ok, so exit code 2 and empty output show that no such
            // answer was passed on.
            const std::vector<std::string> words = {"--socket", path, "set_fault", "module=1", "fault=no_reply"};
            EXPECT_EQ(runControlCommand(words, out, err), 2);
            EXPECT_EQ(out.str(), "");
        }
        EXPECT_FALSE(listed(runningControlSockets(), predictable));
        EXPECT_FALSE(listed(runningControlSockets(), lookalike));

        // A simulator started now has a socket all the same, where nobody else could have one.
        Simulator simulator;
        // Opened while the foreign listener still holds the predictable path, so success means
        // that a taken name does not stop a new simulator.
        auto control = ControlSocket::openPrivate(simulator);
        ASSERT_TRUE(control) << control.error();
        EXPECT_NE((*control)->path(), predictable);
        EXPECT_TRUE(isPrivateFolderOfOurs(fs::path((*control)->path()).parent_path()));
    }
    fs::remove(predictable);
    fs::remove_all(lookalikeFolder);
}

// One client sends requests and never reads a reply until its connection is full, then a second
// client must still get its answer.
TEST(ControlSocket, AClientThatTakesNoRepliesHoldsUpNobody)
{
    Simulator simulator;
    OwnFolder folder;
    const std::string path = folder.path() + "/control.sock";
    auto control = ControlSocket::open(simulator, path);
    ASSERT_TRUE(control) << control.error();

    // Non-blocking, so that a full connection shows as EAGAIN instead of hanging the test.
    const int greedy = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(path);
    ASSERT_EQ(connect(greedy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::string burst;
    // One request is 16 bytes with its newline, so a burst is 16000 bytes.
    for (int i = 0; i < 1000; ++i)
        burst += "{\"cmd\": \"list\"}\n";
    // Requests until neither the simulator nor the kernel takes any more.
    for (int i = 0; i < 10000; ++i) {
        // A partial send counts as progress too. It may cut a request in the middle, which does no
        // harm here because the replies are never looked at. MSG_NOSIGNAL turns a closed peer into
        // an error instead of a signal that would end the test program.
        if (send(greedy, burst.data(), burst.size(), MSG_NOSIGNAL) >= 0)
            continue;
        // Any other error, such as a connection closed by the simulator, fails the test.
        ASSERT_EQ(errno, EAGAIN);
        pollfd writable{greedy, POLLOUT, 0};
        // No room for 300 ms is taken as full. If room appears sooner, the simulator is still
        // reading and the sending goes on.
        if (poll(&writable, 1, 300) == 0)
            break;
    }

    // The first client is still connected and unread at this point, and is closed only after the
    // checks.
    auto reply = sendControlRequest(path, R"({"cmd": "list"})");
    ASSERT_TRUE(reply) << reply.error();
    // No module was added to this simulator, so the list is empty and the whole reply can be
    // compared.
    EXPECT_EQ(*reply, R"({"ok": true, "modules": []})");
    close(greedy);
}

} // namespace
} // namespace velkorsim::testing
