// How close each transfer path comes to the least time its pauses allow: the real updater
// programs against the simulated module, over a pseudo-terminal and over loopback TCP.
//
//   updater_bench [serial|tcp|velriftup-tcp]...   (all three when none is named)
//
// A late wake-up after each pause is the scheduler's, not the updater's: on a busy machine
// every one of thousands of pauses ends late. So each path also reports the updater's own
// work, the same transfer run in this process without pauses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "serial_path.h"
#include "tcp_path.h"
#include "velkorsim_firmware/firmware_receiver.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using velkorsim::firmware::FirmwareReceiver;
using velkorsim::firmware::ReceiverSettings;

// The image runs from address 0 to 0x7FFF, so the highest address any path below checks, 0x7FFF,
// is its last byte.
constexpr std::size_t kImageSize = 0x8000;
constexpr unsigned kUnit = 1;

// A firmware image that fills every address with a byte other than 0xFF.
std::vector<std::uint8_t> fullImage() {
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t address = 0; address < kImageSize; ++address) {
        // The remainder of a division by 255 is at most 254, so no byte can be 0xFF, the value
        // framesIn leaves out. Address 0 gives 1, and address 37 gives 260 % 255 = 5.
        image[address] = static_cast<std::uint8_t>((address * 7 + 1) % 255);
    }
    return image;
}

// Writes the image as Intel HEX: data records of 16 bytes, then the end record. The image size
// must be a multiple of 16, because each record reads 16 bytes without checking for the end.
void writeHexFile(const std::string& path, const std::vector<std::uint8_t>& image) {
    std::ofstream file(path);
    char record[64];
    for (std::size_t address = 0; address < image.size(); address += 16) {
        // The checksum covers the byte count, both address bytes and the data; the record type is
        // 00 and adds nothing. At address 0x0100 the sum starts at 16 + 1 + 0 = 17.
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        int length = std::snprintf(record, sizeof record, ":10%04zX00", address);
        for (std::size_t i = 0; i < 16; ++i) {
            length += std::snprintf(record + length, sizeof record - length, "%02X", image[address + i]);
            sum += image[address + i];
        }
        file << record << std::hex;
        char checksum[4];
        // The checksum is the two's complement of the sum's low byte. The outer mask matters when
        // that byte is 0: 0x100 would otherwise print as three digits.
        std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        file << checksum << "\n";
    }
    file << ":00000001FF\n";
}

// Both ends count, and the higher one comes first. With the full image, 0x18FF down to 0x0003
// gives 6397 frames and 0x7FFF down to 0x0800 gives 30720.
std::size_t framesIn(const std::vector<std::uint8_t>& image, std::size_t highest, std::size_t lowest) {
    std::size_t frames = 0;
    for (std::size_t address = lowest; address <= highest; ++address) frames += image[address] != 0xFF;
    return frames;
}

// Runs a program with its console texts thrown away; returns the wall time.
Milliseconds timeProgram(const char* program, std::vector<std::string> args) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Only standard input and output are redirected, so error messages from the program still
    // reach the console.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), program);
    // The pointers lead into the strings of args, so they are gathered after the insert, which may
    // move those strings, and args stays unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The clock starts before the spawn, so starting and ending the process count towards the
    // measured time.
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program, &files, nullptr, argv.data(), environ) != 0) {
        std::perror(program);
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&files);
    return Clock::now() - start;
}

// The cost of one frame and its one-byte answer on loopback, measured against the same
// simulated module from another process as the updater is, so the TCP least time
// includes what the network and the process switches themselves take.
Milliseconds roundTrips(const std::string& address, std::size_t count) {
    // The tcp path calls this while its own module still listens on port 502 of the same address,
    // hence a separate port here.
    auto module = FirmwareReceiver::onTcp(address, 4031, ReceiverSettings{});
    const auto frame = [](std::uint16_t at, std::uint8_t data, std::uint8_t sequence) {
        std::uint8_t bytes[8] = {':', static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), data,
                                 sequence, kUnit, 0, ';'};
        // The seventh byte is the sum of the first six, modulo 256. For the start frame below:
        // 0x3A + 3 * 0xFF + 0 + 1 = 0x338, so 0x38 is sent.
        for (int i = 0; i < 6; ++i) bytes[6] = static_cast<std::uint8_t>(bytes[6] + bytes[i]);
        return std::vector<std::uint8_t>(bytes, bytes + 8);
    };
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(4031);
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (connect(socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        std::perror("round trips");
        std::exit(1);
    }
    const int on = 1;
    // Without this, a small frame could be held back until the one before it is acknowledged, and
    // that wait would be counted as round-trip time.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The start frame goes out before the clock starts and no answer is read for it, so only the
    // data frames are timed.
    const auto start = frame(0xFFFF, 0xFF, 0);
    send(socket, start.data(), start.size(), 0);

    const auto begin = Clock::now();
    // The child only makes system calls, which is all that is safe after fork() here.
    const pid_t child = fork();
    if (child == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            // Addresses run from 0x7FFF down to 0x0800, the same range as the tcp path, then start
            // over; the sequence byte wraps after 255.
            const auto data = frame(static_cast<std::uint16_t>(0x7FFF - i % 0x7800), 0x55,
                                    static_cast<std::uint8_t>(i));
            std::uint8_t reply = 0;
            // One frame is in flight at a time. _exit leaves the parent's buffered output alone,
            // which exit would print a second time.
            if (send(socket, data.data(), data.size(), 0) != 8 || recv(socket, &reply, 1, 0) != 1) _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const Milliseconds total = Clock::now() - begin;
    close(socket);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fputs("round trips: the simulated module stopped answering\n", stderr);
        std::exit(1);
    }
    return total;
}

// The same transfer in this process with every pause skipped: what the updater itself costs.
template <typename Transfer>
void reportOwnWork(const char* path, std::size_t frames, Transfer transfer) {
    using namespace varnholt::updater;
    const TransferEnvironment environment{{[](std::string_view) {}, [](std::string_view) {}},
                                          [](std::chrono::milliseconds) {}, [] {}};
    const auto start = Clock::now();
    transfer(environment);
    const Milliseconds own = Clock::now() - start;
    // Milliseconds times 1000 over frames gives microseconds a frame: 640 ms for 6397 frames
    // prints as 100.0.
    std::printf("%-14s own work %7.0f ms for %zu frames (%.1f us a frame, round trips included)\n", path, own.count(),
                frames, own.count() * 1000 / static_cast<double>(frames));
}

// A path passes at up to 5 % over the least time, and only with a matching image. Measured 18000
// ms against a least of 17294 ms is 4.08 % over.
bool report(const char* path, Milliseconds measured, Milliseconds least, bool imageMatches) {
    const double excess = (measured.count() / least.count() - 1) * 100;
    const bool within = excess <= 5.0 && imageMatches;
    std::printf("%-14s total %9.0f ms   least %9.0f ms   over by %5.2f %%   image %s   %s\n", path, measured.count(),
                least.count(), excess, imageMatches ? "equal" : "DIFFERS", within ? "ok" : "NOT within 5 %");
    return within;
}

// Addresses outside the sent range must still read 0xFF, so a stray write fails the comparison as
// surely as a wrong byte inside it.
bool memoryMatches(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& image,
                   std::size_t highest, std::size_t lowest) {
    for (std::size_t address = 0; address < received.size(); ++address) {
        const bool sent = address >= lowest && address <= highest;
        if (received[address] != (sent ? image[address] : 0xFF)) return false;
    }
    return true;
}

// The low 16 bits of the process id pick a loopback address, so that two benches running at once
// seldom meet on the fixed ports. Process 4660 (0x1234) gets 127.200.18.52.
std::string benchAddress() {
    const auto pid = static_cast<unsigned>(getpid());
    return "127.200." + std::to_string((pid >> 8) & 255) + "." + std::to_string(pid & 255);
}

}  // namespace

// Exits with 0 when every path passed, 1 when one did not, and 2 at an unknown path name, which is
// noticed only when its turn comes.
int main(int argc, char** argv) {
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) paths = {"serial", "tcp", "velriftup-tcp"};
    if (paths.front() == "--help" || paths.front() == "-h") {
        std::puts("usage: updater_bench [serial|tcp|velriftup-tcp]...");
        return 0;
    }

    const auto image = fullImage();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char directory[] = "/tmp/updater-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) return 1;
    const std::string file = std::string(directory) + "/firmware.hex";
    writeHexFile(file, image);
    const std::string address = benchAddress();
    bool allWithin = true;
    // Other work on the machine delays every wake-up after a pause; say how busy it was.
    std::ifstream loadAverage("/proc/loadavg");
    std::string load;
    std::getline(loadAverage, load);
    std::printf("load average at start: %s\n", load.c_str());

    for (const std::string& path : paths) {
        if (path == "serial") {
            ReceiverSettings settings;
            settings.lineBaudRate = 115200;
            auto module = FirmwareReceiver::onPseudoTerminal(settings);
            const Milliseconds measured =
                timeProgram(RIFTUP_PATH, {"/c=" + module->linePath(), "/b=115200", "/a=1", file});
            const std::size_t frames = framesIn(image, 0x18FF, 0x0003);
            // For 6397 frames this is 4000 + 12794 + 500 = 17294 ms.
            const Milliseconds least{2 * 2000.0 + 2.0 * frames + 500};
            // The result is taken before reportOwnWork sends the image to the same module again,
            // so the comparison judges the spawned program's transfer alone.
            const auto received = module->waitUntilIdle(std::chrono::seconds(5));
            // &= always evaluates its right side, so a path is still reported after an earlier one
            // failed; && would skip it.
            allWithin &= report("serial", measured, least,
                                received.faults.empty() && memoryMatches(received.image, image, 0x18FF, 0x0003));
            reportOwnWork("serial", frames, [&](const varnholt::updater::TransferEnvironment& environment) {
                varnholt::updater::runSerialPath({"bench", module->linePath(), 115200, kUnit,
                                                  varnholt::updater::kStandardSerialRange},
                                                 image, environment);
            });
        } else if (path == "tcp") {
            auto module = FirmwareReceiver::onTcp(address, 502, ReceiverSettings{});
            const Milliseconds measured = timeProgram(RIFTUP_PATH, {"/i=" + address, "/a=1", file});
            const std::size_t frames = framesIn(image, 0x7FFF, 0x0800);
            // The fixed part is 8000 ms. The rest is measured on this machine, one round trip for
            // each of the 30720 frames.
            const Milliseconds least = Milliseconds{1000.0 + 2 * 2000 + 3000} + roundTrips(address, frames);
            const auto received = module->waitUntilIdle(std::chrono::seconds(5));
            allWithin &= report("tcp", measured, least,
                                received.faults.empty() && memoryMatches(received.image, image, 0x7FFF, 0x0800));
            reportOwnWork("tcp", frames, [&](const varnholt::updater::TransferEnvironment& environment) {
                varnholt::updater::TcpTarget target{{}, 502, kUnit};
                inet_pton(AF_INET, address.c_str(), &target.address);
                varnholt::updater::runTcpPath(varnholt::updater::kRiftup, target, image, environment);
            });
        } else if (path == "velriftup-tcp") {
            auto module = FirmwareReceiver::onTcp(address, 4030, ReceiverSettings{});
            const Milliseconds measured = timeProgram(VELRIFTUP_PATH, {"/i=" + address, "/a=1", file});
            const std::size_t frames = framesIn(image, 0x18FF, 0x0003);
            // For 6397 frames this is 1000 + 2000 + 63970 + 500 = 67470 ms, with no round trips
            // added.
            const Milliseconds least{1000.0 + 2 * 1000 + 10.0 * frames + 500};
            const auto received = module->waitUntilIdle(std::chrono::seconds(5));
            allWithin &= report("velriftup-tcp", measured, least,
                                received.faults.empty() && memoryMatches(received.image, image, 0x18FF, 0x0003));
        } else {
            std::fprintf(stderr, "updater_bench: unknown path \"%s\" (serial, tcp or velriftup-tcp)\n", path.c_str());
            return 2;
        }
    }
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(directory);
    return allWithin ? 0 : 1;
}
