// Discovery and settings answers from the network: any datagram is either decoded whole or
// refused, and a decoded name is always terminated.
#include "ethernet/wire_format.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> datagram(data, size);
    ceth_device device{};
    if (corvex::ethernet::decodeFindAnswer(datagram, 0x01020304, device) &&
        std::memchr(device.name, '\0', sizeof device.name) == nullptr)
        std::abort();
    corvex::ethernet::decodeSettingsAnswer(datagram, 0x01020304, corvex::ethernet::Mac{2, 0, 0, 0, 0, 1});
    return 0;
}
