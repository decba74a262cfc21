/*
 * Serves the module's line over TCP, with a non-blocking listener and at most one accepted
 * connection. The shared loop watches the listener until a client is accepted, then that
 * connection until either side closes it, and then the listener again. Received bytes go through
 * take, which calls back into answer for data frames, so a reply plan can close the connection
 * while serve is still reading from it. The value -1 in connection_ means that no client is
 * connected, and the other methods test for it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "receiver_loop.h"

namespace velkorsim::firmware {

namespace {


class TcpReceiver final : public ReceiverLoop {
public:
    TcpReceiver(const std::string& address, std::uint16_t port, const ReceiverSettings& settings)
        : ReceiverLoop(settings), endpoint_(address + ":" + std::to_string(port)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
            throw std::system_error(EINVAL, std::generic_category(), "firmware receiver address " + address);
        }
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
        const int on = 1;
        // Lets a new receiver bind while old connections on the same address are still in
        // TIME_WAIT; on Linux a second live listener is still refused.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            listen(listener_, 4) != 0) {
            // close may overwrite errno, so the cause is saved first.
            const int error = errno;
            close(listener_);
            throw std::system_error(error, std::generic_category(), "firmware receiver on " + endpoint_);
        }
        // Comes last, because the thread uses listener_ as soon as it runs.
        start();
    }

    ~TcpReceiver() override {
        stop();
        closeConnection();
        close(listener_);
    }

    std::string linePath() const override { return endpoint_; }

private:
    // One updater at a time, as on a module: a second connection waits in the backlog.
    std::vector<int> watchedDescriptors() const override {
        return connection_ >= 0 ? std::vector<int>{connection_} : std::vector<int>{listener_};
    }

    void serve(int descriptor) override {
        if (descriptor == listener_) {
            connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection_ >= 0) {
                const int on = 1;
                // Answers are single bytes; without this they could be held back to be merged with
                // later ones.
                setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            return;
        }
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t received = recv(connection_, buffer, sizeof buffer, 0);
            if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR)) {
                closeConnection();
                return;
            }
            // EAGAIN means the input is used up. After EINTR, poll reports the descriptor again if
            // bytes remain.
            if (received < 0) return;
            take(std::span(buffer, static_cast<std::size_t>(received)));
            if (connection_ < 0) return;  // the reply plan dropped the connection
        }
    }

    bool idle(std::chrono::steady_clock::time_point) const override {
        // An open connection counts as busy even when silent, so the peer has to close before a
        // wait can succeed. A client still in the backlog makes poll return 1 and counts as busy
        // too.
        if (connection_ >= 0) return false;
        pollfd waiting{listener_, POLLIN, 0};
        return poll(&waiting, 1, 0) == 0;
    }

    void answer(FrameVerdict verdict, std::size_t dataFrameIndex) override {
        // One read can hold further frames after the one whose answer closed the connection; they
        // are still recorded but get no reply.
        if (connection_ < 0) return;
        if (verdict == FrameVerdict::DataRefused) {
            reply(kRefused);
            return;
        }
        const ReplyPlan& plan = settings_.replies;
        // With fromDataFrame = 1, data frame 0 is accepted normally and frames from index 1 on
        // follow the plan. Refused frames never get here.
        const ReplyMode mode = dataFrameIndex >= plan.fromDataFrame ? plan.mode : ReplyMode::Accept;
        switch (mode) {
            case ReplyMode::Accept: reply(kAccepted); break;
            case ReplyMode::OtherByte: reply(plan.otherByte); break;
            case ReplyMode::Silence: break;
            case ReplyMode::CloseConnection: closeConnection(); break;
        }
    }

    // MSG_NOSIGNAL keeps a connection the peer has closed from raising SIGPIPE and ending the
    // process.
    void reply(std::uint8_t byte) { send(connection_, &byte, 1, MSG_NOSIGNAL); }

    void closeConnection() {
        if (connection_ < 0) return;
        close(connection_);
        connection_ = -1;
    }

    std::string endpoint_;
    int listener_ = -1;
    int connection_ = -1;
};

}  // namespace

std::unique_ptr<FirmwareReceiver> FirmwareReceiver::onTcp(const std::string& address, std::uint16_t port,
                                                         const ReceiverSettings& settings) {
    return std::make_unique<TcpReceiver>(address, port, settings);
}

}  // namespace velkorsim::firmware
