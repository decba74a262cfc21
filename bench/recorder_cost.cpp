// What recording adds to reading a module, and that a long recording loses nothing. A 420's
// 16 inputs and a 470's 8 A/D channels:
//
//   recorder_cost   prints "cost link=<line|tcp> exchange=<s> recorded=<s>": seconds a reading of
//                   both modules takes as the bare link exchanges of the same requests, and as
//                   the recorder reads, turns into samples and writes them, one line each, to a
//                   file; on a pseudo-terminal line at 9600 baud whose replies take their wire
//                   time, and over loopback TCP. Then "lossless samples=<n> written=<n>
//                   readings=<n> served=<n>": the samples the recording loop wrote at its
//                   shortest period over TCP, those in the file, the module readings in it, and
//                   the readings the simulator served (its request count over the requests a
//                   reading makes).
#include "module_reading.h"
#include "recording.h"

#include <corvex/CorvexW32.h>
#include <record/record.h>
#include <velkorsim/simulator.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kLineReadings = 100;
constexpr int kTcpReadings = 2000;
constexpr uint64_t kLosslessSamples = 1'000'000;

struct Module {
    int slaveId;
    std::vector<std::string> points;
};

const std::vector<Module> kModules = {
    {2, {"di1", "di2", "di3", "di4", "di5", "di6", "di7", "di8", "di9", "di10", "di11", "di12", "di13", "di14",
         "di15", "di16"}},
    {4, {"ad1", "ad2", "ad3", "ad4", "ad5", "ad6", "ad7", "ad8"}},
};

// The request as CCorvexW32::Read makes it: the wire's function and 0-based address.
velkor_type_t typeOfFunction(uint8_t function)
{
    switch (function) {
    case 1:
        return COILS;
    case 2:
        return DISCRETE_INPUTS;
    case 3:
        return HOLDING_REGISTERS;
    default:
        return INPUT_REGISTERS;
    }
}

double seconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "recorder_cost: %s\n", message.c_str());
    std::exit(1);
}

// Both modules on one transport, with a link open to them and the recorder's sources.
struct Recording {
    CCorvexW32 link;
    std::vector<std::unique_ptr<recorder::ModuleSource>> sources;
    recorder::RecordingPlan plan;

    // `where` as the record names the link: the line's path, or ADDRESS:PORT.
    Recording(velkorsim::Simulator& sim, velkorsim::TransportId transport, std::string connection, std::string where)
    {
        if (!sim.addModule(transport, 420, {.slaveId = 2}) || !sim.addModule(transport, 470, {.slaveId = 4}))
            fail("the simulated modules were not added");
        if (link.Open(connection.data()) != 0)
            fail("cannot open " + connection);
        for (const Module& module : kModules) {
            auto source = recorder::openModuleSource(link, module.slaveId, module.points);
            if (auto* error = std::get_if<std::string>(&source))
                fail("slave " + std::to_string(module.slaveId) + ": " + *error);
            sources.push_back(std::move(std::get<std::unique_ptr<recorder::ModuleSource>>(source)));
            plan.modules.push_back({.link = where, .slaveId = module.slaveId, .source = sources.back().get()});
        }
    }
};

record::Writer writerOf(const std::filesystem::path& file)
{
    auto opened = record::Writer::open(file, record::Format::Csv, record::Rotation::None);
    if (auto* error = std::get_if<record::Error>(&opened))
        fail(error->message);
    return std::move(std::get<record::Writer>(opened));
}

// A reading of both modules as bare exchanges and as the recorder makes it, alternated so that
// a busy moment of the machine burdens both alike.
void measureCost(const char* name, velkorsim::Simulator& sim, Recording& recording, int readings,
                 const std::filesystem::path& file)
{
    sim.clearRequests();
    for (const recorder::RecordedModule& module : recording.plan.modules)
        module.source->read();
    const std::vector<velkorsim::ServedRequest> oneReading = sim.requests();
    record::Writer writer = writerOf(file);
    std::chrono::steady_clock::duration exchange{}, recorded{};
    unsigned char buffer[512];
    for (int round = 0; round < readings; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const velkorsim::ServedRequest& request : oneReading)
            if (recording.link.Read(request.unit, typeOfFunction(request.function), request.address + 1, request.count,
                                    buffer) < 0)
                fail("a bare read failed");
        const auto middle = std::chrono::steady_clock::now();
        for (const recorder::RecordedModule& module : recording.plan.modules)
            for (const record::Sample& sample : recorder::samplesOf(module, module.source->read(), record::Clock::now()))
                if (auto failed = writer.write(sample))
                    fail(failed->message);
        const auto end = std::chrono::steady_clock::now();
        exchange += middle - start;
        recorded += end - middle;
    }
    std::printf("cost link=%s exchange=%.9f recorded=%.9f\n", name, seconds(exchange) / readings,
                seconds(recorded) / readings);
    std::fflush(stdout);
}

// The real loop at its shortest period until a million samples are written, and what the file holds.
void measureLoss(velkorsim::Simulator& sim, Recording& recording, const std::filesystem::path& file)
{
    sim.clearRequests();
    for (const recorder::RecordedModule& module : recording.plan.modules)
        module.source->read();
    const size_t requestsPerReading = sim.requests().size();
    record::Writer writer = writerOf(file);
    uint64_t written = 0;
    recording.plan.period = 1ms;
    recording.plan.periodWritten = [&](const std::vector<record::Sample>&, uint64_t samples) { written = samples; };
    recording.plan.stopRequested = [&] { return written >= kLosslessSamples; };
    sim.clearRequests();
    const recorder::RecordingEnd end = recorder::runRecording(recording.plan, writer);
    if (end.failure)
        fail(end.failure->message);
    const uint64_t served = sim.requests(0, 0).heard;
    auto read = record::readFile(file);
    if (auto* error = std::get_if<record::Error>(&read))
        fail(error->message);
    const auto& samples = std::get<record::RecordFile>(read).samples;
    uint64_t inFile = 0;
    uint64_t readings = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        inFile += samples[i].gap ? 0 : 1;
        readings += i == 0 || samples[i].slaveId != samples[i - 1].slaveId ? 1 : 0;
    }
    std::printf("lossless samples=%llu written=%llu readings=%llu served=%llu\n",
                static_cast<unsigned long long>(end.samples), static_cast<unsigned long long>(inFile),
                static_cast<unsigned long long>(readings),
                static_cast<unsigned long long>(served * kModules.size() / requestsPerReading));
}

} // namespace

int main()
{
    velkorsim::Simulator sim;
    auto line = sim.openLine();
    auto tcp = sim.openTcp("127.0.0.1", 0);
    if (!line || !tcp || !sim.setWireTime(*line, true) || !sim.start())
        fail("the simulator did not start");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("recorder_cost_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    Recording onLine(sim, *line, "varnholt_rtu://" + *sim.linePath(*line), *sim.linePath(*line));
    measureCost("line", sim, onLine, kLineReadings, folder / "line.csv");
    const std::string address = "127.0.0.1:" + std::to_string(*sim.tcpPort(*tcp));
    Recording overTcp(sim, *tcp, "varnholt_tcp://" + address, address);
    measureCost("tcp", sim, overTcp, kTcpReadings, folder / "tcp.csv");
    measureLoss(sim, overTcp, folder / "lossless.csv");
    std::filesystem::remove_all(folder);
    return 0;
}
