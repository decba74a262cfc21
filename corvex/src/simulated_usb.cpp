#include <corvex/simulated_usb.h>

#include <unistd.h>

namespace corvex {

std::string simulatedUsbDirectory()
{
    return "/tmp/velkorsim-usb-" + std::to_string(getuid());
}

} // namespace corvex
