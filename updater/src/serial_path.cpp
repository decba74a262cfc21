/*
 * Carries out a whole serial transfer, from opening the port to the last pause. Frames go out one
 * at a time through a shared helper that writes, keeps any error and echoes the frame to the
 * console. With no reply to wait for, fixed pauses are the only pacing, and a completed result
 * says that the port sent the bytes, not that the module accepted them.
 */
#include "serial_path.h"

#include "frame.h"
#include "serial_port.h"

namespace varnholt::updater {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartFramePause = 2000ms;
constexpr auto kDataFramePause = 2ms;
constexpr auto kEndFramePause = 500ms;

std::string portFailureText(const PortFailure& failure, const std::string& portName) {
    switch (failure.step) {
        case PortStep::Open: return "Unable to open " + portName + ".\n\n";
        case PortStep::GetLineSettings: return "GetCommState failure.\n\n";
        case PortStep::SetLineSettings: return "SetCommState failure.\n\n";
        case PortStep::GetTimeouts: return "GetCommTimeouts failure.\n\n";
        case PortStep::SetTimeouts: return "SetCommTimeouts failure.\n\n";
    }
    return {};
}

TransferResult failWithKeyPress(const TransferEnvironment& environment, const std::string& text) {
    environment.console.out(text);
    environment.console.out("Press any key to exit.");
    environment.keyPress();
    return TransferResult::Failed;
}

}  // namespace

TransferResult runSerialPath(const SerialTarget& target, const FirmwareImage& image,
                             const TransferEnvironment& environment) {
    const Console& console = environment.console;
    // The variant owns the open port, so the port closes when this function returns; after a write
    // failure that is only once the key press is over.
    auto prepared = SerialPort::openAndPrepare(target.device, target.baudRate);
    if (const auto* failure = std::get_if<PortFailure>(&prepared)) {
        console.err(failure->reason + "\n");
        return failWithKeyPress(environment, portFailureText(*failure, target.portName));
    }
    SerialPort& port = std::get<SerialPort>(prepared);

    // A write that fails means the module did not get the frame; going on would leave it
    // half programmed while the run looked fine, so the transfer stops there.
    std::optional<std::string> writeError;
    // Overwrites the result of the send before it, so a failure has to be checked before anything
    // else is sent. The echo follows the write, so a frame that failed is not shown as sent.
    const auto send = [&](const Frame& frame, const char* lineEnd) {
        writeError = port.write(frame);
        if (writeError) return false;
        console.out(frameEcho(frame) + lineEnd);
        return true;
    };
    // Dereferences the stored error, so it may be called only after a send has returned false.
    const auto writeFailure = [&] {
        console.err(target.device + ": " + *writeError + "\n");
        return failWithKeyPress(environment, "Write failure on " + target.portName + ".\n\n");
    };

    const Frame start = makeStartFrame(target.unit);
    for (int copy = 0; copy < 2; ++copy) {
        if (!send(start, "\n")) return writeFailure();
        environment.pause(kStartFramePause);
    }

    // The pause comes before each data frame: three of them give pauses of 2000, 2000, 2, 2, 2 and
    // 500 ms, with none between the last data frame and the end frame.
    const std::size_t sent = walkDataFrames(image, target.range, target.unit, [&](const Frame& frame) {
        environment.pause(kDataFramePause);
        return send(frame, "\n");
    });
    if (writeError) return writeFailure();

    if (!send(makeEndFrame(0x00, sent, target.unit), "  ")) return writeFailure();
    environment.pause(kEndFramePause);
    return TransferResult::Completed;
}

}  // namespace varnholt::updater
