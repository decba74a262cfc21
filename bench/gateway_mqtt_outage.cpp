// What a day without the broker costs the MQTT publisher: every point of several modules
// changes at every poll, once a second, for 24 simulated hours (the polls run back to back
// on a simulated clock), while nothing can be sent. Memory must stay what the number of
// points gives, however long the outage lasts.
//
//   gateway_mqtt_outage   prints "mqtt-outage points=N modules=N polls=N topics=N outbox_bytes=N
//                         heap_after_1h=N heap_after_24h=N"
#include <gateway/mqtt/module_poll.h>

#include <malloc.h>

#include <cstdio>

namespace {

using namespace gateway::mqtt;

constexpr int kModules = 8;
constexpr auto kPeriod = std::chrono::seconds(1);
constexpr auto kOutage = std::chrono::hours(24);

// Every point reads a new value at every poll, the worst case for the outbox.
class RestlessModule : public ModuleAccess {
public:
    ModelAnswer readModel() override { return {Quality::Good, 470}; }
    std::vector<PointReading> read(std::span<const PointConfig> points) override
    {
        ++m_step;
        std::vector<PointReading> readings;
        for (size_t i = 0; i < points.size(); ++i)
            readings.push_back({.quality = (m_step % 97 == 0) ? Quality::NoAnswer : Quality::Good,
                                .value = static_cast<double>((m_step * 7 + i) % 4096) / 409.5, .unit = "V",
                                .raw = static_cast<int64_t>((m_step * 7 + i) % 4096), .time = m_now});
        return readings;
    }
    Outcome<std::string> write(const PointConfig&, double) override { return Failure{"not used"}; }
    Clock::time_point m_now;

private:
    uint64_t m_step = 0;
};

size_t heapInUse() { return mallinfo2().uordblks; }

} // namespace

int main()
{
    Topics topics("plant/hall-1");
    Outbox outbox;
    std::vector<ModuleConfig> configs;
    size_t pointCount = 0;
    for (int m = 0; m < kModules; ++m) {
        ModuleConfig config{.name = "module-" + std::to_string(m), .source = TcpSource{"127.0.0.1", 502},
                            .slaveId = static_cast<uint8_t>(m + 1), .model = 470, .points = {}, .period = kPeriod,
                            .publish = PublishWhen::Change, .where = "bench"};
        for (int channel = 1; channel <= 16; ++channel)
            config.points.push_back({"ad" + std::to_string(channel), 0.0, false});
        pointCount += config.points.size();
        configs.push_back(std::move(config));
    }
    std::vector<ModulePoll> polls;
    for (const ModuleConfig& config : configs)
        polls.emplace_back(config, topics, outbox, [](std::string_view) {});
    std::vector<RestlessModule> modules(kModules);

    Clock::time_point now = Clock::now();
    const Clock::time_point end = now + kOutage;
    const Clock::time_point firstHour = now + std::chrono::hours(1);
    size_t heapAfterHour = 0;
    uint64_t pollsMade = 0;
    const size_t heapBefore = heapInUse();
    for (; now < end; now += kPeriod) {
        for (int m = 0; m < kModules; ++m) {
            modules[static_cast<size_t>(m)].m_now = now;
            polls[static_cast<size_t>(m)].poll(modules[static_cast<size_t>(m)], now);
            ++pollsMade;
        }
        if (heapAfterHour == 0 && now >= firstHour)
            heapAfterHour = heapInUse() - heapBefore;
    }
    const size_t heapAfterDay = heapInUse() - heapBefore;
    std::printf("mqtt-outage points=%zu modules=%d polls=%llu topics=%zu outbox_bytes=%zu heap_after_1h=%zu heap_after_24h=%zu\n",
                pointCount, kModules, static_cast<unsigned long long>(pollsMade), outbox.topics(), outbox.bytes(), heapAfterHour,
                heapAfterDay);
    return outbox.topics() <= pointCount + configs.size() ? 0 : 1;
}
