/*
 * Reads a single byte from standard input, switching a terminal out of line mode for that read so
 * that Enter is not needed.
 */
#include "key_press.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace varnholt::updater {

void waitForKeyPress() {
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char key = 0;
    // A signal restarts the read; end of input or another error ends it.
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace varnholt::updater
