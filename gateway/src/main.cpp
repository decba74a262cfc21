// corvex-gateway: the Modbus TCP gateway daemon for the suite's serial lines.
#include "command_line.h"
#include "config.h"
#include "gateway.h"
#include "publisher_wiring.h"

#include <systemd/sd-daemon.h>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>

namespace {

using namespace gateway;

constexpr int kDone = 0;
constexpr int kBadConfig = 1;
constexpr int kBadCommandLine = 2;
constexpr int kCannotServe = 3;

// Half the watchdog's interval, or a second when systemd watches nothing.
std::chrono::milliseconds tickInterval()
{
    uint64_t watchdogUs = 0;
    if (sd_watchdog_enabled(0, &watchdogUs) > 0)
        return std::chrono::milliseconds(std::max<uint64_t>(watchdogUs / 2000, 1));
    return std::chrono::seconds(1);
}

// SIGTERM and SIGINT end the daemon, SIGHUP reloads its configuration: read on the network
// thread through a signalfd, and blocked before the lines' threads start so that none of
// them takes a signal.
int signalDescriptor()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

// The publisher's messages, to the journal as the daemon's own are.
void logPublisher(std::string_view message)
{
    std::cerr << "corvex-gateway: mqtt: " << message << "\n";
}

int serve(const std::string& configFile)
{
    auto read = readConfig(configFile);
    if (const auto* error = std::get_if<std::string>(&read)) {
        std::cerr << "corvex-gateway: " << *error << "\n";
        return kBadConfig;
    }
    const int signals = signalDescriptor();
    auto started = Gateway::start(std::get<Config>(read));
    if (const auto* error = std::get_if<std::string>(&started)) {
        std::cerr << "corvex-gateway: " << *error << "\n";
        return kCannotServe;
    }
    Gateway& gateway = *std::get<std::unique_ptr<Gateway>>(started);
    // Started once the lines' ports listen, since it reaches the lines through them.
    auto publisherStarted = startPublisher(std::get<Config>(read), logPublisher);
    if (!publisherStarted) {
        std::cerr << "corvex-gateway: " << publisherStarted.error() << "\n";
        return kBadConfig;
    }
    std::unique_ptr<mqtt::Publisher> publisher = std::move(*publisherStarted);
    gateway.setPublisherStatus([&] { return publisher ? publisherStatusJson(publisher->facts()) : std::string(); });
    gateway.setSignalDescriptor(signals, [&] {
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != sizeof info || info.ssi_signo != SIGHUP)
            return false;
        sd_notify(0, "RELOADING=1");
        auto reread = readConfig(configFile);
        if (const auto* error = std::get_if<std::string>(&reread)) {
            std::cerr << "corvex-gateway: the configuration stays as it was: " << *error << "\n";
        } else if (std::optional<std::string> failed = checkPublisherConfig(std::get<Config>(reread))) {
            std::cerr << "corvex-gateway: the configuration stays as it was: " << *failed << "\n";
        } else {
            if (std::optional<std::string> failed = gateway.reload(std::get<Config>(reread)))
                std::cerr << "corvex-gateway: reloaded, but " << *failed << "\n";
            else
                std::cerr << "corvex-gateway: configuration reloaded from " << configFile << "\n";
            // The old publisher says "offline" before the new one says "online".
            publisher.reset();
            auto restarted = startPublisher(std::get<Config>(reread), logPublisher);
            if (restarted)
                publisher = std::move(*restarted);
            else
                std::cerr << "corvex-gateway: the MQTT publisher stays stopped: " << restarted.error() << "\n";
        }
        sd_notify(0, "READY=1");
        return true;
    });
    std::cerr << "corvex-gateway: serving the lines of " << configFile << "\n";
    sd_notify(0, "READY=1");
    gateway.run([] { sd_notify(0, "WATCHDOG=1"); }, tickInterval());
    sd_notify(0, "STOPPING=1");
    // Before the ports close, so it can still say "offline" to the broker.
    publisher.reset();
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    auto parsed = parseCommandLine({argv + 1, argv + argc});
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "corvex-gateway: " << *error << "\n";
        return kBadCommandLine;
    }
    const CommandLine& command = std::get<CommandLine>(parsed);
    if (command.help) {
        std::cout << usage();
        return kDone;
    }
    if (command.version) {
        std::cout << "corvex-gateway " VARNHOLT_VERSION "\n";
        return kDone;
    }
    if (command.checkOnly) {
        auto read = readConfig(command.configFile);
        if (const auto* error = std::get_if<std::string>(&read)) {
            std::cerr << "corvex-gateway: " << *error << "\n";
            return kBadConfig;
        }
        if (std::optional<std::string> error = checkPublisherConfig(std::get<Config>(read))) {
            std::cerr << "corvex-gateway: " << *error << "\n";
            return kBadConfig;
        }
        std::cout << command.configFile << ": good\n";
        return kDone;
    }
    return serve(command.configFile);
}
