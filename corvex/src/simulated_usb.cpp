/*
 * A variable that is set but empty counts as unset; the default path differs for each user.
 */
#include <corvex/simulated_usb.h>

#include <unistd.h>

#include <cstdlib>

namespace corvex {

std::string simulatedUsbDirectory()
{
    if (const char* chosen = std::getenv(kSimulatedUsbDirectoryVariable); chosen != nullptr && *chosen != '\0')
        return chosen;
    return "/tmp/velkorsim-usb-" + std::to_string(getuid());
}

} // namespace corvex
