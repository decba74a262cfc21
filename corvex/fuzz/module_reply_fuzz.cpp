// Module replies: whatever a module sends back goes through the library's real framing and
// checks (libmodbus's MBAP or RTU framing with its CRC, and the link's), and every operation
// either takes it as its answer or gives a failure result, without reading past a buffer.
//
// The first byte picks Modbus TCP (even) or RTU (odd); the rest are the replies: a length
// byte, then that many bytes, for each reply in turn. A module answers each request with the
// next reply and then hangs up, so that no operation waits out a time limit: on TCP a module
// on a loopback socket serves one request per connection, on RTU each request gets a
// pseudo-terminal line of its own.
#include <corvex/CorvexW32.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using Operation = std::function<void(CCorvexW32&)>;

// Every operation that reads a reply, on the largest counts the modules have.
std::vector<Operation> everyOperation()
{
    static uint8_t buffer[256];
    return {
        [](CCorvexW32& link) { module_info_s info{}; link.Ioctl(1, IOCTL_GET_MODULE_INFO, &info); },
        [](CCorvexW32& link) { pio_config_s pio{}; link.Ioctl(1, IOCTL_GET_PIO_CONFIG, &pio); },
        [](CCorvexW32& link) { ad_config_s ad{}; link.Ioctl(1, IOCTL_GET_AD_CONFIG, &ad); },
        [](CCorvexW32& link) { da_config_s da{}; link.Ioctl(1, IOCTL_GET_DA_CONFIG, &da); },
        [](CCorvexW32& link) { link.Read(1, DISCRETE_INPUTS, 1, 96, buffer); },
        [](CCorvexW32& link) { link.Read(1, COILS, 1, 32, buffer); },
        [](CCorvexW32& link) { link.Read(1, INPUT_REGISTERS, 1, 16, buffer); },
        [](CCorvexW32& link) { link.Read(1, HOLDING_REGISTERS, 1, 16, buffer); },
        [](CCorvexW32& link) { link.Read(1, PROGRAMMABLE_IO, 0, 96, buffer); },
        [](CCorvexW32& link) { link.Write(1, COILS, 1, 16, buffer); },
        [](CCorvexW32& link) { link.Write(1, HOLDING_REGISTERS, 1, 4, buffer); },
        [](CCorvexW32& link) { uint8_t slaveId = 2; link.Ioctl(1, IOCTL_SET_SLAVE_ID, &slaveId); },
    };
}

// The fuzzer's replies, one after the other; empty once they run out.
class Replies {
public:
    explicit Replies(std::span<const uint8_t> bytes) : m_rest(bytes) {}

    std::span<const uint8_t> next()
    {
        if (m_rest.empty())
            return {};
        const size_t length = std::min<size_t>(m_rest[0], m_rest.size() - 1);
        std::span<const uint8_t> reply = m_rest.subspan(1, length);
        m_rest = m_rest.subspan(1 + length);
        return reply;
    }

private:
    std::span<const uint8_t> m_rest;
};

class TcpModule {
public:
    TcpModule()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(m_stop) != 0)
            std::abort();
        m_connection = "varnholt_tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

    void run(Replies& replies)
    {
        std::thread module([&] { serve(replies); });
        {
            CCorvexW32 link;
            if (link.Open(m_connection.data()) == 0)
                for (const Operation& operation : everyOperation())
                    operation(link);
        }
        const char byte = 0;
        if (write(m_stop[1], &byte, 1) != 1)
            std::abort();
        module.join();
        char drained;
        if (read(m_stop[0], &drained, 1) != 1)
            std::abort();
    }

private:
    // Answers connections with the replies until told to stop.
    void serve(Replies& replies)
    {
        for (;;) {
            pollfd waits[] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            poll(waits, 2, -1);
            if (waits[1].revents != 0)
                return;
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            uint8_t request[300];
            if (recv(connection, request, sizeof request, 0) > 0) {
                const std::span<const uint8_t> reply = replies.next();
                send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(connection);
        }
    }

    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::string m_connection;
};

// One request on a line of its own: the module sends the reply once the request is in, and
// hangs up once the link has read it all.
void runOnRtuLine(const Operation& operation, std::span<const uint8_t> reply)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        std::abort();
    const std::string path = ptsname(master);
    // Keeps the line's input queue in sight after the link has closed its side.
    const int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        std::abort();
    std::thread module([&] {
        pollfd wait{master, POLLIN, 0};
        uint8_t request[300];
        if (poll(&wait, 1, 2000) == 1 && read(master, request, sizeof request) > 0 &&
            write(master, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size())) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            int unread = 0;
            while (ioctl(slave, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        close(master);
    });
    {
        CCorvexW32 link;
        std::string connection = "varnholt_rtu://" + path;
        if (link.Open(connection.data()) == 0)
            operation(link);
    }
    module.join();
    close(slave);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Replies replies(std::span<const uint8_t>(data + 1, size - 1));
    if (data[0] % 2 == 0) {
        static TcpModule module;
        module.run(replies);
    } else {
        for (const Operation& operation : everyOperation())
            runOnRtuLine(operation, replies.next());
    }
    return 0;
}
