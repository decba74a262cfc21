// The passive listener on whatever a line carries: any bytes, cut into reads at any times,
// give records whose bytes are exactly what came in, in order, and no crash or hang.
#include <corvex/bus_listener.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> heard;
    corvex::BusListener listener(9600, [&](const corvex::BusRecord& record) {
        heard.insert(heard.end(), record.bytes.begin(), record.bytes.end());
    });
    // Each read: a byte that says how many bytes follow (low nibble) and how long the line
    // was quiet before them (high nibble, in milliseconds).
    corvex::BusTime now{std::chrono::seconds(1)};
    std::vector<uint8_t> sent;
    for (size_t at = 0; at < size;) {
        const uint8_t head = data[at++];
        const size_t count = std::min<size_t>(head & 0x0F, size - at);
        now += std::chrono::milliseconds(head >> 4);
        listener.tick(now);
        listener.feed({data + at, count}, now);
        sent.insert(sent.end(), data + at, data + at + count);
        at += count;
    }
    listener.tick(now + std::chrono::seconds(5));
    if (heard != sent)
        std::abort();
    return 0;
}
