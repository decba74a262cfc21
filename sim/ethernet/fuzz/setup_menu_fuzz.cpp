// Whatever a terminal types into a simulated module's setup menu, in pieces of any size: the
// menu answers or waits, and never reads past what it was given.
#include "setup_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velkorsim::ethernet;
    SetupMenu menu({2, 0, 0, 0, 0, 1}, MenuFault::None);
    std::string typed;
    // The first byte sets how many bytes arrive at a time.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 16;
    for (std::size_t at = size == 0 ? 0 : 1; at < size; at += piece) {
        typed.append(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
        bool closing = false;
        while (menu.take(typed, closing))
            if (closing)
                return 0;
    }
    return 0;
}
