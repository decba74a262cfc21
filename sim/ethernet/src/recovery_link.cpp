#include <velkorsim_ethernet/recovery_link.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace velkorsim::ethernet {

namespace {

// The computer's end has a MAC known in advance, so that the module's side can know it
// without asking; it follows the module's, so that two links differ.
Mac pcMacFor(const Mac& module)
{
    return {0x02, 0x56, 0x48, 0xFE, module[4], module[5]};
}

std::string macText(const Mac& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// A network namespace held open by a descriptor: it lasts as long as the descriptor.
class Namespace {
public:
    // The namespace of the calling thread.
    static Namespace current() { return Namespace(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)); }

    // A new, empty namespace; made on a thread of its own, so the caller's stays as it was.
    static Namespace fresh()
    {
        int handle = -1;
        std::thread maker([&] {
            if (::unshare(CLONE_NEWNET) == 0)
                handle = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        });
        maker.join();
        return Namespace(handle);
    }

    Namespace(Namespace&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}
    Namespace& operator=(Namespace&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~Namespace()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }

    bool valid() const { return m_handle >= 0; }
    // A path that names it for other processes (iproute2's "netns").
    std::string path() const { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(m_handle); }

    Status enter() const
    {
        if (::setns(m_handle, CLONE_NEWNET) != 0)
            return Error{"entering a network namespace: " + std::string(std::strerror(errno))};
        return {};
    }

    // Runs `work` to its end on a thread of this namespace.
    Status run(const std::function<void()>& work) const
    {
        Status outcome;
        std::thread worker([&] {
            outcome = enter();
            if (outcome)
                work();
        });
        worker.join();
        return outcome;
    }

private:
    explicit Namespace(int handle) : m_handle(handle) {}
    int m_handle;
};

// Runs iproute2 with its arguments (no shell) in the calling thread's namespace; the command
// line of a failure otherwise.
Status ip(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "ip");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    std::string line;
    for (const auto& argument : arguments)
        line += (line.empty() ? "" : " ") + argument;
    return Error{"'" + line + "' failed" + (spawned != 0 ? std::string(": ") + std::strerror(spawned) : "")};
}

// Runs each iproute2 command in `where`, up to the first that fails.
Status ipIn(const Namespace& where, const std::vector<std::vector<std::string>>& commands)
{
    Status outcome;
    const Status entered = where.run([&] {
        for (const auto& command : commands)
            if (outcome = ip(command); !outcome)
                return;
    });
    return entered ? outcome : entered;
}

std::string dotted(const Ipv4& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
           std::to_string(address[3]);
}

class Link final : public RecoveryLink {
public:
    Link(const RecoveryLinkOptions& options, Namespace pc, Namespace module)
        : m_options(options), m_pc(std::move(pc)), m_module(std::move(module))
    {
        // Interface names hold at most 15 characters.
        static std::atomic<int> made{0};
        const std::string serial = std::to_string(getpid() % 100000) + std::to_string(made++ % 100);
        m_pcEnd = "vr" + serial + "p";
        m_moduleEnd = "vr" + serial + "m";
    }

    ~Link() override
    {
        // A veth pair in the caller's namespace would outlive the module's namespace otherwise
        // only until the kernel tears that namespace down; deleting it now frees its name.
        if (!m_options.pcInOwnNamespace)
            ipIn(m_pc, {{"link", "delete", m_pcEnd}});
    }

    Status build()
    {
        const auto& o = m_options;
        const std::string pcHost = o.pcAddress.substr(0, o.pcAddress.find('/'));
        const Status pcSide = ipIn(m_pc, {
            {"link", "add", m_pcEnd, "address", macText(pcMacFor(o.moduleMac)), "type", "veth", "peer", "name", m_moduleEnd,
             "address", macText(o.moduleMac), "netns", m_module.path()},
            {"addr", "add", o.pcAddress, "broadcast", "+", "dev", m_pcEnd},
            {"link", "set", m_pcEnd, "up"},
        });
        if (!pcSide)
            return pcSide;
        std::vector<std::vector<std::string>> moduleSide = {
            {"link", "set", "lo", "up"},
            {"link", "set", m_moduleEnd, "up"},
            // The module knows the computer without asking, so that it never adds to the
            // computer's neighbour table by asking for it.
            {"neigh", "add", pcHost, "lladdr", macText(pcMacFor(o.moduleMac)), "dev", m_moduleEnd, "nud", "permanent"},
        };
        if (o.moduleTakesConnections) {
            moduleSide.push_back({"route", "add", "local", "0.0.0.0/0", "dev", "lo"});
            moduleSide.push_back({"route", "add", pcHost + "/32", "dev", m_moduleEnd, "table", "local"});
        } else {
            moduleSide.push_back({"route", "add", pcHost + "/32", "dev", m_moduleEnd});
        }
        return ipIn(m_module, moduleSide);
    }

    const std::string& pcInterface() const override { return m_pcEnd; }

    Status inModuleNamespace(const std::function<void()>& work) override { return m_module.run(work); }
    Status inPcNamespace(const std::function<void()>& work) override { return m_pc.run(work); }
    Status enterPcNamespace() override { return m_pc.enter(); }

    Status setModuleAddress(const Ipv4& address, const Ipv4& netmask) override
    {
        std::vector<std::vector<std::string>> commands = {{"addr", "flush", "dev", m_moduleEnd}};
        if (address != Ipv4{}) {
            int prefix = 0;
            for (std::uint8_t octet : netmask)
                prefix += std::popcount(octet);
            commands.push_back({"addr", "add", dotted(address) + "/" + std::to_string(prefix == 0 ? 32 : prefix),
                                "broadcast", "+", "dev", m_moduleEnd});
        }
        return ipIn(m_module, commands);
    }

private:
    RecoveryLinkOptions m_options;
    Namespace m_pc;
    Namespace m_module;
    std::string m_pcEnd, m_moduleEnd;
};

} // namespace

Result<std::unique_ptr<RecoveryLink>> RecoveryLink::make(const RecoveryLinkOptions& options)
{
    Namespace pc = options.pcInOwnNamespace ? Namespace::fresh() : Namespace::current();
    Namespace module = Namespace::fresh();
    if (!pc.valid() || !module.valid())
        return Error{"a network namespace could not be made (that needs CAP_SYS_ADMIN)"};
    auto link = std::make_unique<Link>(options, std::move(pc), std::move(module));
    if (auto built = link->build(); !built)
        return Error{built.error()};
    return std::unique_ptr<RecoveryLink>(std::move(link));
}

} // namespace velkorsim::ethernet
