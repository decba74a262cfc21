#include "rtu_line.h"

#include "other_rate.h"
#include "rtu_framing.h"

#include <corvex/baud_codes.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velkorsim {
namespace {

struct SpeedRate {
    speed_t speed;
    uint32_t rate;
};

// termios has no constants for 14400 and 28800 baud: a client cannot set those on a pty.
constexpr std::array<SpeedRate, 11> kSpeeds = {{
    {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200},
    {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    {B460800, 460800}, {B921600, 921600},
}};

uint32_t rateOf(speed_t speed)
{
    for (const SpeedRate& entry : kSpeeds)
        if (entry.speed == speed)
            return entry.rate;
    return 0;
}

// 11 bits a character: start, 8 data bits, parity or a second stop bit, stop.
Clock::duration characterTime(uint32_t rate)
{
    return std::chrono::microseconds(11'000'000 / rate);
}

// The pause that ends a frame is 3.5 characters, but never shorter than this: a pty keeps no
// character timing, and a client's write may still arrive in pieces.
constexpr auto kMinimumGap = std::chrono::milliseconds(20);

Error systemError(const std::string& what)
{
    return Error{what + ": " + std::strerror(errno)};
}

struct RawPty {
    int master;
    int keeper;
    std::string path;
};

// A pseudo-terminal at 9600 baud, 8N1 and raw, its slave side held open by the keeper.
Result<RawPty> openRawPty()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return systemError("cannot create a pseudo-terminal");
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        Error error = systemError("cannot unlock the pseudo-terminal");
        ::close(master);
        return error;
    }
    int keeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keeper < 0) {
        Error error = systemError(std::string("cannot open ") + name);
        ::close(master);
        return error;
    }
    termios settings{};
    tcgetattr(keeper, &settings);
    cfmakeraw(&settings);  // an echo would send every reply straight back to the simulator
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    if (tcsetattr(keeper, TCSANOW, &settings) != 0) {
        Error error = systemError(std::string("cannot set up ") + name);
        ::close(keeper);
        ::close(master);
        return error;
    }
    return RawPty{master, keeper, name};
}

} // namespace

RtuLine::RtuLine(TransportId id, Dispatcher& dispatcher, int master, int slaveKeeper, int openWatch,
                 std::string path)
    : Transport(id, dispatcher), m_master(master), m_slaveKeeper(slaveKeeper), m_openWatch(openWatch),
      m_path(std::move(path))
{
    if (m_openWatch < 0)
        m_clients.reset();
}

RtuLine::~RtuLine()
{
    for (const ListeningPort& port : m_listeningPorts) {
        ::close(port.keeper);
        ::close(port.master);
    }
    if (m_openWatch >= 0)
        ::close(m_openWatch);
    ::close(m_slaveKeeper);
    ::close(m_master);
}

Result<std::unique_ptr<RtuLine>> RtuLine::open(TransportId id, Dispatcher& dispatcher)
{
    Result<RawPty> pty = openRawPty();
    if (!pty)
        return Error{pty.error()};
    // Without the watch the line still works; it only cannot tell when nobody listens.
    int openWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (openWatch >= 0 && inotify_add_watch(openWatch, pty->path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(openWatch);
        openWatch = -1;
    }
    auto line = std::unique_ptr<RtuLine>(new RtuLine(id, dispatcher, pty->master, pty->keeper, openWatch, pty->path));
    line->m_outbox.setOverheard([raw = line.get()](std::span<const uint8_t> bytes) { raw->overhear(bytes); });
    return line;
}

Result<std::string> RtuLine::addListeningPort()
{
    Result<RawPty> pty = openRawPty();
    if (!pty)
        return Error{pty.error()};
    m_listeningPorts.push_back({pty->master, pty->keeper});
    return pty->path;
}

// A listener that falls behind loses bytes, as one whose buffer overflows would; it never
// holds up the line.
void RtuLine::overhear(std::span<const uint8_t> bytes)
{
    for (const ListeningPort& port : m_listeningPorts)
        [[maybe_unused]] ssize_t ignored = ::write(port.master, bytes.data(), bytes.size());
}

Hearing RtuLine::clientHearing() const
{
    termios settings{};
    // On Linux the master side reports the termios of the slave side, which the client set.
    if (tcgetattr(m_master, &settings) != 0)
        return {};
    Hearing hearing;
    hearing.anyRate = m_anyRate;
    hearing.baudCode = corvex::baudCodeOfRate(otherRate(m_master).value_or(rateOf(cfgetospeed(&settings)))).value_or(0);
    // A Linux pty clears PARENB whatever the client asks, but keeps PARODD: odd parity
    // shows, while even parity cannot be told from none.
    if (settings.c_cflag & PARODD)
        hearing.parityCodes[corvex::kParityOdd] = true;
    else if (settings.c_cflag & PARENB)
        hearing.parityCodes[corvex::kParityEven] = true;
    else
        hearing.parityCodes[corvex::kParityNone] = hearing.parityCodes[corvex::kParityEven] = true;
    return hearing;
}

uint32_t RtuLine::clientRate() const
{
    termios settings{};
    return tcgetattr(m_master, &settings) == 0 ? otherRate(m_master).value_or(rateOf(cfgetospeed(&settings))) : 0;
}

Clock::duration RtuLine::silenceGap() const
{
    const uint32_t rate = clientRate();
    if (rate == 0)
        return kMinimumGap;
    // 3.5 characters of 11 bits
    auto gap = std::chrono::microseconds(38'500'000 / rate);
    return std::max<Clock::duration>(gap, kMinimumGap);
}

void RtuLine::addPollFds(std::vector<pollfd>& fds) const
{
    short events = POLLIN;
    if (m_outbox.wantsWrite())
        events |= POLLOUT;
    fds.push_back({m_master, events, 0});
    if (m_openWatch >= 0)
        fds.push_back({m_openWatch, POLLIN, 0});
}

bool RtuLine::listened()
{
    if (m_openWatch >= 0)
        countClients();
    return m_clients != 0;
}

void RtuLine::countClients()
{
    alignas(inotify_event) char events[4096];
    ssize_t got;
    while ((got = ::read(m_openWatch, events, sizeof events)) > 0) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW)
                m_clients.reset();
            else if (m_clients && (event->mask & IN_OPEN))
                ++*m_clients;
            else if (m_clients && (event->mask & IN_CLOSE) && *m_clients > 0 && --*m_clients == 0) {
                tcflush(m_slaveKeeper, TCIFLUSH);
                m_outbox.dropUnsent();
                endFirmwareTransfer();  // the updater gave up: the module keeps what it got
            }
        }
    }
}

void RtuLine::onReady(const pollfd& fd, Clock::time_point now)
{
    if (fd.fd == m_openWatch) {
        countClients();
        return;
    }
    if (fd.revents & POLLOUT)
        m_outbox.flush(m_master);
    if (!(fd.revents & POLLIN))
        return;
    uint8_t chunk[512];
    ssize_t got;
    bool any = false;
    while ((got = ::read(m_master, chunk, sizeof chunk)) > 0) {
        m_input.insert(m_input.end(), chunk, chunk + got);
        overhear({chunk, static_cast<size_t>(got)});
        any = true;
    }
    if (any) {
        m_lastByte = now;
        if (!takeFirmware())
            takeFrames(now, false);
    }
}

std::optional<Clock::time_point> RtuLine::nextDeadline() const
{
    std::optional<Clock::time_point> deadline = m_outbox.nextDue();
    if (!m_input.empty()) {
        Clock::time_point silence = m_lastByte + silenceGap();
        deadline = deadline ? std::min(*deadline, silence) : silence;
    }
    return deadline;
}

void RtuLine::onTime(Clock::time_point now)
{
    if (!m_input.empty() && now - m_lastByte >= silenceGap())
        takeFrames(now, true);
    m_outbox.release(m_master, now, m_dispatcher, listened());
}

bool RtuLine::takeFirmware()
{
    if (!m_firmware) {
        const std::optional<uint8_t> unit = firmware::startFrameUnit(m_input);
        if (!unit)
            return false;
        m_firmware.emplace(FirmwareTransfer{m_dispatcher.moduleAt(m_id, *unit, clientHearing()),
                                            firmware::TransferSink(*unit)});
    }
    m_firmware->sink.feed(m_input);
    m_input.clear();
    if (m_firmware->sink.transfer().complete())
        endFirmwareTransfer();
    return true;
}

void RtuLine::endFirmwareTransfer()
{
    if (m_firmware && m_firmware->module)
        m_dispatcher.recordFirmware(*m_firmware->module, m_firmware->sink.transfer());
    m_firmware.reset();
}

void RtuLine::takeFrames(Clock::time_point now, bool silent)
{
    takeRtuFrames(m_input, silent, [&](std::span<const uint8_t> frame) { serve(frame, now); });
}

void RtuLine::serve(std::span<const uint8_t> frame, Clock::time_point now)
{
    Answer answer = m_dispatcher.route(m_id, frame[0], frame.subspan(1, frame.size() - 3), clientHearing());
    if (answer.kind != Answer::Kind::Reply)
        return;
    Clock::time_point due = now + answer.delay;
    Clock::duration byteGap = answer.byteGap;
    if (const uint32_t rate = clientRate(); m_wireTime && rate != 0) {
        // A character is there for the other end once its last bit has crossed the wire.
        due += characterTime(rate);
        byteGap = std::max(byteGap, characterTime(rate));
    }
    m_outbox.schedule(encodeRtu(answer.unit, answer.pdu, answer.damageChecksum), due, answer.settleAfterSending,
                      byteGap);
    m_outbox.release(m_master, now, m_dispatcher, listened());
}

} // namespace velkorsim
