// The MQTT publisher against its period, end to end: a simulated module's input changed
// through the simulator's control socket, read by the publisher through a corvex link and
// received by mosquitto_sub from a real mosquitto broker; and, with publishing every period,
// point messages received against polls made.
//
//   gateway_mqtt_latency   prints "mqtt-latency period_ms=N median_ms=N samples=N"
//                          and    "mqtt-rate polls=N points=N received=N ratio=N"
#include <test_broker.h>

#include <gateway/mqtt/corvex_module_access.h>
#include <gateway/mqtt/publisher.h>
#include <control_socket.h>
#include <velkorsim/simulator.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

namespace {

using namespace gateway::mqtt;
using Steady = std::chrono::steady_clock;

constexpr int kPeriodMs = 100;
constexpr int kSamples = 40;
// Must equal the number of points in the logger module's configuration below (ad1 to ad4), because
// the ratio printed at the end divides by polls times this.
constexpr int kRatePoints = 4;
constexpr auto kRateRun = std::chrono::seconds(10);

} // namespace

int main()
{
    velkorsim::Simulator sim;
    // Port 0 lets the system pick a free port, which tcpPort() then reports for the configuration
    // text.
    auto endpoint = sim.openTcp("127.0.0.1", 0);
    if (!endpoint)
        return 1;
    const uint16_t port = *sim.tcpPort(*endpoint);
    const velkorsim::ModuleId relays = *sim.addModule(*endpoint, 420, {.slaveId = 3});
    sim.addModule(*endpoint, 470, {.slaveId = 2});
    if (!sim.start())
        return 1;
    testing::TemporaryFolder folder;
    auto control = velkorsim::ControlSocket::open(sim, folder.file("control.sock"));
    if (!control)
        return 1;
    testing::TestBroker broker;
    // Subscribed before the publisher starts, so its first messages are received too.
    auto subscriber = broker.subscribe("bench/#");

    std::string text = "[mqtt]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker.port()) +
                       "\nclient_id = \"gw-bench\"\ntopic_prefix = \"bench\"\n"
                       "[[mqtt.module]]\nname = \"relays\"\ntcp = \"127.0.0.1:" + std::to_string(port) +
                       "\"\nslave_id = 3\nmodel = 420\npoints = [\"di1\"]\nperiod_ms = " + std::to_string(kPeriodMs) +
                       "\n[[mqtt.module]]\nname = \"logger\"\ntcp = \"127.0.0.1:" + std::to_string(port) +
                       "\"\nslave_id = 2\nmodel = 470\npoints = [\"ad1\", \"ad2\", \"ad3\", \"ad4\"]\npublish = \"period\"\n"
                       "period_ms = 50\n";
    PublisherContext context{.lineEndpoint = [](std::string_view) { return std::optional<TcpSource>(); },
                             .log = [](std::string_view message) { std::fprintf(stderr, "%.*s\n", int(message.size()), message.data()); },
                             .makeAccess = makeCorvexModuleAccess};
    auto publisher = startPublisher(toml::parse(text), "bench", std::move(context));
    if (!publisher || !*publisher) {
        std::fprintf(stderr, "%s\n", publisher.error().c_str());
        return 1;
    }
    // Everything seen while the rate runs, counted per topic.
    size_t loggerMessages = 0;
    // Reads received lines until one starts with `wanted`, or about 5 s have passed, and counts
    // the logger's messages on the way. Each line is consumed whether it matches or not, so a
    // logger message is counted here or never.
    auto waitFor = [&](const std::string& wanted) {
        auto deadline = Steady::now() + std::chrono::seconds(5);
        while (Steady::now() < deadline) {
            auto line = subscriber->readLine(std::chrono::milliseconds(100));
            if (!line)
                continue;
            if (line->starts_with("bench/logger/ad"))
                ++loggerMessages;
            if (line->starts_with(wanted))
                return true;
        }
        return false;
    };
    // The starting value 0 has to arrive first: the first sample sets the input high, and so every
    // sample awaits a value different from the last one seen. The comma ends the number, so that 1
    // would not match 10.
    if (!waitFor("bench/relays/di1 {\"value\":0,"))
        return 1;

    // A fixed seed, so each run draws the same sequence of waits.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, kPeriodMs);
    std::vector<double> latencies;
    const auto rateStart = Steady::now();
    for (int i = 0; i < kSamples; ++i) {
        // The previous sample ended just after a publish. Without this wait of 0 to 100 ms, the
        // changes would all fall at about the same point of the polling period and the median
        // would describe that point only.
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        bool high = i % 2 == 0;
        // Taken before the request, so a latency includes the control socket's round trip.
        auto sent = Steady::now();
        auto reply = velkorsim::sendControlRequest((*control)->path(),
                                                   R"({"cmd": "set_input", "module": )" + std::to_string(relays.value) +
                                                       R"(, "point": 1, "high": )" + (high ? "true" : "false") + "}");
        if (!reply || reply->find("\"ok\": true") == std::string::npos) {
            std::fprintf(stderr, "the simulator refused: %s\n", reply ? reply->c_str() : reply.error().c_str());
            return 1;
        }
        if (!waitFor(std::string("bench/relays/di1 {\"value\":") + (high ? "1" : "0") + ","))
            return 1;
        latencies.push_back(std::chrono::duration<double, std::milli>(Steady::now() - sent).count());
    }
    // No topic under bench/ starts with "never", so each call just counts logger messages for its
    // full 5 s. The run therefore lasts at least kRateRun and can end some seconds later; the
    // ratio uses the polls actually made.
    while (Steady::now() - rateStart < kRateRun)
        waitFor("never");
    // Read while the publisher still exists, as reset() below destroys it.
    uint64_t polls = 0;
    for (const ModuleFacts& module : (*publisher)->facts().modules)
        if (module.name == "logger")
            polls = module.polls;
    // With the publisher gone, messages still under way are counted until a second passes without
    // a line.
    publisher->reset();
    while (auto line = subscriber->readLine(std::chrono::seconds(1)))
        if (line->starts_with("bench/logger/ad"))
            ++loggerMessages;

    // Of 40 sorted samples this prints index 20, the upper of the two middle ones.
    std::sort(latencies.begin(), latencies.end());
    std::printf("mqtt-latency period_ms=%d median_ms=%.1f samples=%zu\n", kPeriodMs, latencies[latencies.size() / 2],
                latencies.size());
    // For example, 200 polls of 4 points make 800 messages due, and 800 received give a ratio of
    // 1.000.
    std::printf("mqtt-rate polls=%llu points=%d received=%zu ratio=%.3f\n", static_cast<unsigned long long>(polls),
                kRatePoints, loggerMessages, static_cast<double>(loggerMessages) / static_cast<double>(polls * kRatePoints));
    return 0;
}
