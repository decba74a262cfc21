// MAC text as a program hands it over: anything but exactly "XX-XX-XX-XX-XX-XX" is refused,
// and what is taken prints back as the same address.
#include "ethernet/mac_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mac = corvex::ethernet::parseMacText(text);
    if (!mac)
        return 0;
    char printed[18];
    std::snprintf(printed, sizeof printed, "%02X-%02X-%02X-%02X-%02X-%02X", (*mac)[0], (*mac)[1], (*mac)[2], (*mac)[3],
                  (*mac)[4], (*mac)[5]);
    for (size_t i = 0; i < 17; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != printed[i])
            std::abort();
    return 0;
}
