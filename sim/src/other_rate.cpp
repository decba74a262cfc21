// termios2 cannot share a file with <termios.h>, so this lives on its own.
#include "other_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace velkorsim {

std::optional<uint32_t> otherRate(int fd)
{
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0 || (settings.c_cflag & CBAUD) != BOTHER)
        return std::nullopt;
    return settings.c_ospeed;
}

} // namespace velkorsim
