// Module replies: whatever a module sends back over Modbus TCP goes through the library's real
// framing and checks (libmodbus's and the link's), and every operation either takes it as its
// answer or gives a failure result, without reading past a buffer.
//
// The fuzzer's bytes are the replies: a length byte, then that many bytes, for each reply in
// turn. A module on a loopback socket answers each connection's request with the next reply
// and hangs up, so no operation waits out a time limit.
#include <corvex/CorvexW32.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

class ScriptedModule {
public:
    ScriptedModule()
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
        m_port = ntohs(address.sin_port);
    }

    uint16_t port() const { return m_port; }

    // Answers connections with the replies until stop().
    void serve(std::span<const uint8_t> replies)
    {
        m_thread = std::thread([this, replies] { run(replies); });
    }

    void stop()
    {
        const char byte = 0;
        if (write(m_stop[1], &byte, 1) != 1)
            std::abort();
        m_thread.join();
        char drained;
        if (read(m_stop[0], &drained, 1) != 1)
            std::abort();
    }

private:
    void run(std::span<const uint8_t> replies)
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
            if (recv(connection, request, sizeof request, 0) > 0 && !replies.empty()) {
                const size_t length = std::min<size_t>(replies[0], replies.size() - 1);
                send(connection, replies.data() + 1, length, MSG_NOSIGNAL);
                replies = replies.subspan(1 + length);
            }
            close(connection);
        }
    }

    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;
};

// Every operation that reads a reply, on the largest counts the modules have.
void askEverything(CCorvexW32& link)
{
    uint8_t buffer[256] = {};
    module_info_s info{};
    pio_config_s pio{};
    ad_config_s ad{};
    da_config_s da{};
    link.Ioctl(1, IOCTL_GET_MODULE_INFO, &info);
    link.Ioctl(1, IOCTL_GET_PIO_CONFIG, &pio);
    link.Ioctl(1, IOCTL_GET_AD_CONFIG, &ad);
    link.Ioctl(1, IOCTL_GET_DA_CONFIG, &da);
    link.Read(1, DISCRETE_INPUTS, 1, 96, buffer);
    link.Read(1, COILS, 1, 32, buffer);
    link.Read(1, INPUT_REGISTERS, 1, 16, buffer);
    link.Read(1, HOLDING_REGISTERS, 1, 16, buffer);
    link.Read(1, PROGRAMMABLE_IO, 0, 96, buffer);
    link.Write(1, COILS, 1, 16, buffer);
    link.Write(1, HOLDING_REGISTERS, 1, 4, buffer);
    uint8_t slaveId = 2;
    link.Ioctl(1, IOCTL_SET_SLAVE_ID, &slaveId);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptedModule module;
    module.serve(std::span<const uint8_t>(data, size));
    {
        CCorvexW32 link;
        std::string connection = "varnholt_tcp://127.0.0.1:" + std::to_string(module.port());
        if (link.Open(connection.data()) == 0)
            askEverything(link);
    }
    module.stop();
    return 0;
}
