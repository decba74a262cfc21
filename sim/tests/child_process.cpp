/*
 * Starts a program with its output and errors in one pipe, cuts that stream into lines and
 * collects the exit status, all within time limits. Once the status is collected, m_reaped keeps
 * signals away from the process id, which the system may have given to another process. runProgram
 * puts these together: it reads until the output ends or time runs out, then waits with what time
 * is left.
 */
#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velkorsim::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 stay open across exec, while both original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The process id is unspecified after a failed spawn, hence the reset that started() relies
    // on.
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        m_pid = -1;
    // The write end closed next must not stay open in this process, or reading would never see the
    // end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    m_output = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        // Collects the killed process so that no zombie stays behind.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds wait)
{
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Buffered text comes first: after a read of "a\nb\n", the second call returns "b" without
        // touching the pipe, even with no time left.
        if (size_t end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{m_output, POLLIN, 0};
        // The check for time left also keeps a negative timeout from poll, which would take it as
        // waiting without limit.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[512];
        ssize_t got = ::read(m_output, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

void ChildProcess::signal(int number)
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, number);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0 && !m_reaped) {
        int status = 0;
        // Tried before the deadline is checked, so a program that has already ended is noticed
        // even with a limit of zero.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

Finished runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    ChildProcess child(argv);
    Finished finished;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (auto line = child.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now())))
        finished.output += *line + "\n";
    // One deadline covers both steps: if reading took 7 s of 10 s, 3 s remain here. A program that
    // never started or was ended by a signal gives -1 too.
    finished.exitCode = child.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()))
                            .value_or(-1);
    return finished;
}

} // namespace velkorsim::testing
