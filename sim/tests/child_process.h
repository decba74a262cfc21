// A program run by a test: its arguments go straight to it (no shell), its standard output
// and standard error are read line by line, and standard input is closed so it can never wait on a terminal.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velkorsim::testing {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The next line of standard output, or nothing if none comes within `wait`.
    std::optional<std::string> readLine(std::chrono::milliseconds wait);
    void signal(int number);
    // The exit code, or nothing if the program has not ended within `wait` or was killed.
    std::optional<int> wait(std::chrono::milliseconds wait);

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    bool m_reaped = false;
};

struct Finished {
    int exitCode = -1;  // -1: it did not end in time
    std::string output;
};

// Runs a program to its end (at most `limit`) and gives its standard output.
Finished runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

} // namespace velkorsim::testing
