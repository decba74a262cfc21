/*
 * Opens a pseudo-terminal as a port's tty and forks a child that keeps its other end open.
 * holdInOtherProcess returns once the child reports through a pipe that it has the tty, and the
 * child then sleeps until release kills and reaps it. The destructor releases the holder before it
 * closes the master end.
 */
#include "stand_in_tty.h"

#include <portlock/port_lock.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>

namespace serialmode::testing {

StandInTty::StandInTty()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        ADD_FAILURE() << "no pseudo-terminal to stand in for a port";
    else
        m_path = ptsname(m_master);
}

StandInTty::~StandInTty()
{
    release();
    if (m_master >= 0)
        close(m_master);
}

std::string StandInTty::name() const { return m_path.substr(std::string("/dev/").size()); }

void StandInTty::holdInOtherProcess(bool takeSuiteLock)
{
    std::array<int, 2> ready{};
    ASSERT_EQ(pipe(ready.data()), 0);
    m_holder = fork();
    ASSERT_GE(m_holder, 0);
    if (m_holder == 0) {
        // Only what is safe after fork in a threaded process: open, flock, write, pause.
        const int fd = open(m_path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || (takeSuiteLock && portlock::lockPort(fd)))
            _exit(1);
        (void)!write(ready[1], "r", 1);
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that exits early makes the read return 0 instead
    // of blocking.
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the holder could not open " << m_path;
    close(ready[0]);
}

std::string StandInTty::inUseText() const
{
    std::ifstream commandFile("/proc/" + std::to_string(m_holder) + "/comm");
    std::string command;
    std::getline(commandFile, command);
    return name() + ": port in use by PID " + std::to_string(m_holder) + " (" + command + ")";
}

void StandInTty::release()
{
    // Also guards against -1 from a failed fork: kill with PID -1 would signal every process this
    // user may signal.
    if (m_holder <= 0)
        return;
    kill(m_holder, SIGKILL);
    waitpid(m_holder, nullptr, 0);
    m_holder = 0;
}

}  // namespace serialmode::testing
