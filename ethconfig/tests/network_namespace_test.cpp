// Discovery and settings between two hosts: the test makes two network namespaces joined by
// a veth pair, runs the simulated modules in one and the library in the other, on the real
// service port, so that the broadcasts cross a real link. The modules' host holds addresses of
// another subnet than the computer's, the case a new module out of the box presents.
#include "test_segment.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace ethconfig::testing;

namespace {

// Runs a program with its arguments (no shell); true when it exits with 0.
bool run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two hosts on one cable: the computer at 10.231.0.1/24, the modules at 172.16.5.5 and
// 172.16.5.6/24. Each has a default route through a gateway of its own subnet that does not
// exist, as on a site network, so that neither can answer the other by its address.
class TwoHosts {
public:
    TwoHosts()
        : m_pc("vh-pc-" + std::to_string(getpid())), m_modules("vh-mod-" + std::to_string(getpid())),
          m_pcEnd("vh" + std::to_string(getpid()) + "p"), m_modulesEnd("vh" + std::to_string(getpid()) + "m")
    {
        m_ready = run({"ip", "netns", "add", m_pc}) && run({"ip", "netns", "add", m_modules}) &&
                  run({"ip", "link", "add", m_pcEnd, "type", "veth", "peer", "name", m_modulesEnd}) &&
                  run({"ip", "link", "set", m_pcEnd, "netns", m_pc}) &&
                  run({"ip", "link", "set", m_modulesEnd, "netns", m_modules}) &&
                  run({"ip", "-n", m_pc, "addr", "add", "10.231.0.1/24", "broadcast", "+", "dev", m_pcEnd}) &&
                  run({"ip", "-n", m_modules, "addr", "add", "172.16.5.5/24", "broadcast", "+", "dev", m_modulesEnd}) &&
                  run({"ip", "-n", m_modules, "addr", "add", "172.16.5.6/24", "broadcast", "+", "dev", m_modulesEnd}) &&
                  run({"ip", "-n", m_pc, "link", "set", m_pcEnd, "up"}) &&
                  run({"ip", "-n", m_modules, "link", "set", m_modulesEnd, "up"}) &&
                  run({"ip", "-n", m_pc, "route", "add", "default", "via", "10.231.0.254"}) &&
                  run({"ip", "-n", m_modules, "route", "add", "default", "via", "172.16.5.1"});
    }
    ~TwoHosts()
    {
        run({"ip", "netns", "delete", m_pc});  // takes the veth pair with it
        run({"ip", "netns", "delete", m_modules});
    }

    bool ready() const { return m_ready; }

    void onPc(const std::function<void()>& work) { inNamespace(m_pc, work); }
    void onModules(const std::function<void()>& work) { inNamespace(m_modules, work); }

private:
    // A thread takes the namespace, so the sockets it makes belong to that host.
    static void inNamespace(const std::string& name, const std::function<void()>& work)
    {
        std::thread worker([&] {
            const int handle = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(handle, 0) << std::strerror(errno);
            ASSERT_EQ(::setns(handle, CLONE_NEWNET), 0) << std::strerror(errno);
            ::close(handle);
            work();
        });
        worker.join();
    }

    std::string m_pc, m_modules, m_pcEnd, m_modulesEnd;
    bool m_ready = false;
};

TEST(TwoNetworkNamespaces, ModulesOfAnotherSubnetAreFoundAndMovedIntoOurs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the test creates two network namespaces joined by a veth pair "
                        "so that the discovery broadcast crosses a real link";
    TwoHosts hosts;
    if (!hosts.ready())
        GTEST_SKIP() << "the network namespaces could not be made ('ip netns add' or the veth pair failed); "
                        "the test needs CAP_SYS_ADMIN and CAP_NET_ADMIN and the iproute2 tools";

    std::unique_ptr<velkorsim::ethernet::EthernetModules> modules;
    hosts.onModules([&] {
        auto opened = velkorsim::ethernet::EthernetModules::open("0.0.0.0", CETH_SERVICE_PORT);
        ASSERT_TRUE(opened.ok()) << opened.error();
        modules = std::move(opened.value());
        for (std::uint8_t serial : {5, 6}) {
            auto module = moduleSettings(serial, 4, serial == 5 ? "Boiler" : "Other subnet", serial == 6);
            module.ip = {172, 16, 5, serial};
            module.gateway = {172, 16, 5, 1};
            ASSERT_TRUE(modules->addModule(module));
        }
    });
    ASSERT_TRUE(modules);

    hosts.onPc([&] {
        CCEthernet ethernet;
        ceth_device* chain = ethernet.Alloc(20);
        ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 2);
        EXPECT_STREQ(chain->name, "Boiler");
        EXPECT_EQ(chain->next->ip[0], 172);
        EXPECT_NE(chain->next->dhcp, 0);

        const std::uint8_t address[4] = {10, 231, 0, 50}, mask[4] = {255, 255, 255, 0}, gateway[4] = {10, 231, 0, 1};
        std::uint32_t a, m, g;
        std::memcpy(&a, address, 4);
        std::memcpy(&m, mask, 4);
        std::memcpy(&g, gateway, 4);
        EXPECT_EQ(ethernet.set_information(chain->next, CETH_SET_ADDRESS | CETH_SET_NAME, a, m, g, "Moved"), 0);

        ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 2);
        EXPECT_EQ(chain->next->ip[0], 10);
        EXPECT_EQ(chain->next->ip[3], 50);
        EXPECT_EQ(chain->next->dhcp, 0);
        EXPECT_STREQ(chain->next->name, "Moved");
    });
}

} // namespace
