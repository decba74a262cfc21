// Connection strings come from the user's choices and typing.
#include "connection_string.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    corvex::parseConnectionString(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
