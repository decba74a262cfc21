// What watching the wire costs. First a read of 16 registers from a simulated module on
// loopback TCP, with nobody observing the link and with the Bus Monitor's queue observing
// it. Then the Bus Monitor window taking a burst of records, against the time the fastest
// line of the baud list (921600 baud) needs to carry as many frames, so the window can be
// seen to keep up with any line.
//
//   bus_monitor   prints "read unobserved=<s> observed=<s>" (seconds a read) and
//                 "window records=<n> took=<s> wire=<s>"
#include "bus_monitor.h"

#include <corvex/CorvexW32.h>
#include <tessaro/bus_records.h>
#include <velkorsim/simulator.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReads = 2000;
constexpr int kRecords = 20000;
constexpr int kBatch = 500;  // what a 100 ms refresh of the window finds on a very busy line
// The shortest exchange the library makes: a write's 8 bytes out and 8 back, 11 bits each.
constexpr double kFastestRate = 921600;
constexpr double kFrameSeconds = 8 * 11 / kFastestRate;

double secondsPerRead(CCorvexW32& link)
{
    unsigned char registers[32];
    const auto start = Clock::now();
    for (int i = 0; i < kReads; ++i)
        if (link.Read(1, INPUT_REGISTERS, 1, 16, registers) != 16) {
            std::fprintf(stderr, "a read failed\n");
            return -1;
        }
    return std::chrono::duration<double>(Clock::now() - start).count() / kReads;
}

corvex::BusRecord sampleRecord(int index)
{
    corvex::BusRecord record;
    record.direction = index % 2 == 0 ? corvex::FrameDirection::Request : corvex::FrameDirection::Reply;
    record.unit = 1;
    record.function = 2;
    record.meaning = "read discrete inputs 1-8 of slave 1";
    record.outcome = index % 2 == 0 ? corvex::FrameOutcome::Sent : corvex::FrameOutcome::Answer;
    record.bytes = {1, 2, 0, 0, 0, 8, 0x79, 0xCC};
    record.time = corvex::busNow();
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    velkorsim::Simulator simulator;
    const auto endpoint = simulator.openTcp("127.0.0.1", 0);
    if (!endpoint || !simulator.addModule(*endpoint, 470, {.slaveId = 1}) || !simulator.start()) {
        std::fprintf(stderr, "cannot start the simulated module\n");
        return 1;
    }
    std::string connection = "varnholt_tcp://127.0.0.1:" + std::to_string(*simulator.tcpPort(*endpoint));
    CCorvexW32 link;
    if (link.Open(connection.data()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", connection.c_str());
        return 1;
    }
    const double unobserved = secondsPerRead(link);
    auto queue = std::make_shared<tessaro::BusRecordQueue>(4096);
    link.setObserver([queue](const corvex::BusRecord& record) {
        queue->push(record);
        // Drained as the window would, so the queue's dropping is not what is measured.
        if (record.direction == corvex::FrameDirection::Reply)
            queue->takeAll();
    });
    const double observed = secondsPerRead(link);
    std::printf("read unobserved=%.9f observed=%.9f\n", unobserved, observed);

    auto windowQueue = std::make_shared<tessaro::BusRecordQueue>(kBatch);
    CBusMonitor window(nullptr, windowQueue);
    window.show();
    const auto start = Clock::now();
    for (int sent = 0; sent < kRecords;) {
        for (int i = 0; i < kBatch; ++i, ++sent)
            windowQueue->push(sampleRecord(sent));
        window.takeRecords();
        QApplication::processEvents();
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("window records=%d took=%.6f wire=%.6f\n", kRecords, took, kRecords * kFrameSeconds);
    return 0;
}
