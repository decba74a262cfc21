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
#include <vector>

extern char** environ;

namespace velkorsim::ethernet {

namespace {

// The computer's end has a fixed MAC so that the module's side can know it without asking.
constexpr Mac kPcMac = {0x02, 0x56, 0x48, 0xFE, 0x00, 0x01};

std::string macText(const Mac& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Runs iproute2 with its arguments (no shell); the command line of a failure otherwise.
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

class Link final : public RecoveryLink {
public:
    explicit Link(const RecoveryLinkOptions& options)
    {
        static std::atomic<int> made{0};
        const int number = made++;
        const std::string serial = std::to_string(getpid()) + "-" + std::to_string(number);
        m_module = "vhrec-mod-" + serial;
        if (options.pcInOwnNamespace)
            m_pc = "vhrec-pc-" + serial;
        // Interface names hold at most 15 characters.
        const std::string shortSerial = std::to_string(getpid() % 100000) + std::to_string(number % 100);
        m_pcEnd = "vr" + shortSerial + "p";
        m_moduleEnd = "vr" + shortSerial + "m";
        m_options = options;
    }

    ~Link() override
    {
        if (m_madeModule)
            ip({"netns", "delete", m_module});  // takes the veth pair with it
        if (m_madePc)
            ip({"netns", "delete", m_pc});
    }

    Status build()
    {
        const auto& o = m_options;
        const std::string pcHost = o.pcAddress.substr(0, o.pcAddress.find('/'));
        if (auto made = ip({"netns", "add", m_module}); !made)
            return made;
        m_madeModule = true;
        if (!m_pc.empty()) {
            if (auto made = ip({"netns", "add", m_pc}); !made)
                return made;
            m_madePc = true;
        }
        const std::vector<std::string> onPc =
            m_pc.empty() ? std::vector<std::string>{} : std::vector<std::string>{"-n", m_pc};
        auto pcSide = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), onPc.begin(), onPc.end());
            return arguments;
        };
        std::vector<std::vector<std::string>> steps = {
            {"link", "add", m_pcEnd, "address", macText(kPcMac), "type", "veth", "peer", "name", m_moduleEnd,
             "address", macText(o.moduleMac), "netns", m_module},
        };
        if (!m_pc.empty())
            steps.push_back({"link", "set", m_pcEnd, "netns", m_pc});
        steps.push_back(pcSide({"addr", "add", o.pcAddress, "broadcast", "+", "dev", m_pcEnd}));
        steps.push_back(pcSide({"link", "set", m_pcEnd, "up"}));
        steps.push_back({"-n", m_module, "link", "set", "lo", "up"});
        steps.push_back({"-n", m_module, "link", "set", m_moduleEnd, "up"});
        // The module knows the computer without asking, so that it never adds to the
        // computer's neighbour table by asking for it.
        steps.push_back({"-n", m_module, "neigh", "add", pcHost, "lladdr", macText(kPcMac), "dev", m_moduleEnd,
                         "nud", "permanent"});
        if (o.moduleTakesConnections) {
            steps.push_back({"-n", m_module, "route", "add", "local", "0.0.0.0/0", "dev", "lo"});
            steps.push_back({"-n", m_module, "route", "add", pcHost + "/32", "dev", m_moduleEnd, "table", "local"});
        } else {
            steps.push_back({"-n", m_module, "route", "add", pcHost + "/32", "dev", m_moduleEnd});
        }
        for (const auto& step : steps)
            if (auto done = ip(step); !done)
                return done;
        return {};
    }

    const std::string& pcInterface() const override { return m_pcEnd; }
    const std::string& pcNamespace() const override { return m_pc; }
    const std::string& moduleNamespace() const override { return m_module; }

    Status inModuleNamespace(const std::function<void()>& work) override
    {
        Status outcome;
        std::thread worker([&] {
            const int handle = ::open(("/var/run/netns/" + m_module).c_str(), O_RDONLY | O_CLOEXEC);
            if (handle < 0 || ::setns(handle, CLONE_NEWNET) != 0) {
                outcome = Error{"entering the module's namespace: " + std::string(std::strerror(errno))};
                if (handle >= 0)
                    ::close(handle);
                return;
            }
            ::close(handle);
            work();
        });
        worker.join();
        return outcome;
    }

    Status setModuleAddress(const Ipv4& address, const Ipv4& netmask) override
    {
        if (auto flushed = ip({"-n", m_module, "addr", "flush", "dev", m_moduleEnd}); !flushed)
            return flushed;
        if (address == Ipv4{})
            return {};
        int prefix = 0;
        for (std::uint8_t octet : netmask)
            prefix += std::popcount(octet);
        const std::string dotted = std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
                                   std::to_string(address[2]) + "." + std::to_string(address[3]);
        return ip({"-n", m_module, "addr", "add", dotted + "/" + std::to_string(prefix == 0 ? 32 : prefix),
                   "broadcast", "+", "dev", m_moduleEnd});
    }

private:
    RecoveryLinkOptions m_options;
    std::string m_module, m_pc, m_pcEnd, m_moduleEnd;
    bool m_madeModule = false;
    bool m_madePc = false;
};

} // namespace

Result<std::unique_ptr<RecoveryLink>> RecoveryLink::make(const RecoveryLinkOptions& options)
{
    auto link = std::make_unique<Link>(options);
    if (auto built = link->build(); !built)
        return Error{built.error()};
    return std::unique_ptr<RecoveryLink>(std::move(link));
}

} // namespace velkorsim::ethernet
