// What a firmware updater sends the simulated module: the stream is cut into frames and each
// is checked as the module does; whatever arrives, the record keeps only what fits the image.
#include "frame_reader.h"
#include "transfer_record.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velkorsim::firmware;
    TransferRecord record(1);
    FrameReader reader;
    reader.onFault = [&](const std::string& reason) { record.addFault(reason); };
    reader.onFrame = [&](const WireFrame& frame) { record.take(frame, std::nullopt); };
    // In two pieces, as a stream may arrive: a frame can be split between reads.
    const std::size_t half = size / 2;
    reader.feed(std::span<const std::uint8_t>(data, half));
    reader.feed(std::span<const std::uint8_t>(data + half, size - half));
    if (record.transfer().dataFrames > size / 8)
        std::abort();
    return 0;
}
