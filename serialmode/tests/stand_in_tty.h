#pragma once

#include <sys/types.h>

#include <string>

namespace serialmode::testing {

// A pseudo-terminal standing in for an adapter port's tty, and another process that holds it
// open as a program using the port would.
class StandInTty {
public:
    StandInTty();
    ~StandInTty();
    StandInTty(const StandInTty&) = delete;
    StandInTty& operator=(const StandInTty&) = delete;

    const std::string& path() const { return m_path; }
    std::string name() const;  // "pts/7", as a message names it

    // Another process opens the tty, and takes the suite's lock on it when asked to.
    void holdInOtherProcess(bool takeSuiteLock);
    void release();
    // "pts/7: port in use by PID 1234 (serialmode_test)"
    std::string inUseText() const;

private:
    int m_master = -1;
    std::string m_path;
    pid_t m_holder = 0;
};

}  // namespace serialmode::testing
