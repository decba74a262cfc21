// A helper program run beside a test: started with an argument list, ended with the test.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace corvex::testing {

class ChildProcess {
public:
    // Starts the program and waits up to timeoutMs for a line of its standard output that
    // contains readyText; ready() tells whether it came.
    ChildProcess(const std::vector<std::string>& arguments, const std::string& readyText, int timeoutMs);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool ready() const { return m_ready; }
    const std::string& output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    bool m_ready = false;
    std::string m_output;
};

} // namespace corvex::testing
