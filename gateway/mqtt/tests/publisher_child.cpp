// A publisher in a process of its own, for the test that kills it: the broker must then say
// "offline" for it by its last will. Its one module never answers.
//
//   gateway_mqtt_publisher_child CONFIG.toml     prints "started", runs until killed
#include <gateway/mqtt/publisher.h>

#include <cstdio>
#include <thread>

namespace {

using namespace gateway::mqtt;

class SilentModule : public ModuleAccess {
public:
    ModelAnswer readModel() override { return {}; }
    std::vector<PointReading> read(std::span<const PointConfig> points) override
    {
        return std::vector<PointReading>(points.size());
    }
    Outcome<std::string> write(const PointConfig&, double) override { return Failure{"the module does not answer"}; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    PublisherContext context{.lineEndpoint = [](std::string_view) { return std::optional<TcpSource>(); },
                             .log = [](std::string_view) {},
                             .makeAccess = [](const ModuleConfig&, const TcpSource&) { return std::make_unique<SilentModule>(); }};
    auto publisher = startPublisher(toml::parse_file(argv[1]), argv[1], std::move(context));
    if (!publisher) {
        std::fprintf(stderr, "%s\n", publisher.error().c_str());
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
