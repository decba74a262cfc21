// termios2 to read back any rate the updater set, standard or not.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "receiver_loop.h"

namespace velkorsim::firmware {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes written to the slave reach the master through a kernel work queue, so an empty
// input queue alone does not prove the line is drained; a quiet time after the last
// byte, and after the wait began, does.
constexpr auto kQuietTime = std::chrono::milliseconds(50);

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

class PtyReceiver final : public ReceiverLoop {
public:
    explicit PtyReceiver(const ReceiverSettings& settings) : ReceiverLoop(settings) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master_ < 0) fail("posix_openpt");
        char name[128];
        if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
            close(master_);
            fail("pseudo-terminal slave");
        }
        slavePath_ = name;
        // Holding the slave open keeps the line up between updater runs; without it
        // the master reads a hang-up whenever no updater has the line open.
        heldSlave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (heldSlave_ < 0) {
            close(master_);
            fail("open pseudo-terminal slave");
        }
        start();
    }

    ~PtyReceiver() override {
        stop();
        close(heldSlave_);
        close(master_);
    }

    std::string linePath() const override { return slavePath_; }

private:
    std::vector<int> watchedDescriptors() const override { return {master_}; }

    void serve(int) override {
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t received = read(master_, buffer, sizeof buffer);
            if (received <= 0) break;
            lastInput_ = Clock::now();
            take(std::span(buffer, static_cast<std::size_t>(received)));
        }
    }

    bool idle(Clock::time_point waitStarted) const override {
        int queued = 0;
        if (ioctl(master_, FIONREAD, &queued) != 0) queued = 0;
        return queued == 0 && Clock::now() - std::max(lastInput_, waitStarted) >= kQuietTime;
    }

    std::optional<std::string> lineFault() const override {
        termios2 line{};
        // On the master this reads the slave's settings: the line as the updater set it.
        if (ioctl(master_, TCGETS2, &line) != 0) return "line settings unreadable";
        if ((line.c_cflag & CSIZE) != CS8 || (line.c_cflag & PARENB) != 0 || (line.c_cflag & CSTOPB) != 0) {
            return std::string("line is not 8 data bits, no parity, one stop bit");
        }
        if (settings_.lineBaudRate && line.c_ospeed != *settings_.lineBaudRate) {
            return "line at " + std::to_string(line.c_ospeed) + " baud, module at " +
                   std::to_string(*settings_.lineBaudRate);
        }
        return std::nullopt;
    }

    // Nothing is answered on the serial line; only a stray XOFF may come back.
    void answer(FrameVerdict, std::size_t dataFrameIndex) override {
        if (settings_.xoffAfterDataFrame != dataFrameIndex) return;
        const std::uint8_t xoff = 0x13;
        if (write(master_, &xoff, 1) != 1) fail("write XOFF");
    }

    int master_ = -1;
    int heldSlave_ = -1;
    std::string slavePath_;
    Clock::time_point lastInput_{};
};

}  // namespace

std::unique_ptr<FirmwareReceiver> FirmwareReceiver::onPseudoTerminal(const ReceiverSettings& settings) {
    return std::make_unique<PtyReceiver>(settings);
}

}  // namespace velkorsim::firmware
