/*
 * Runs a program with its standard output on a pipe and gathers that output until an expected text
 * appears, time runs out or the pipe ends. Failure raises nothing: the ready flag just stays
 * false. The destructor ends the child and reaps it.
 */
#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fcntl.h>

extern char** environ;

namespace corvex::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& readyText, int timeoutMs)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pointers borrow from the caller's strings, which outlive the spawn. The first is used as
    // a path as it stands, without a search through PATH.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept this end open, read() would not report end of file after the child
    // exits.
    close(pipeEnds[1]);
    m_stdout = pipeEnds[0];
    if (spawned != 0) {
        m_pid = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_ready) {
        // Recomputed on every pass, so a child that keeps printing can't stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{m_stdout, POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return;
        char chunk[256];
        ssize_t got = read(m_stdout, chunk, sizeof chunk);
        if (got <= 0)
            return;
        m_output.append(chunk, static_cast<size_t>(got));
        // Searches everything gathered so far, because the text may be split between two reads.
        m_ready = m_output.find(readyText) != std::string::npos;
    }
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Waits until the child has really exited, which also keeps it from staying behind as a
        // zombie.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_stdout >= 0)
        close(m_stdout);
}

} // namespace corvex::testing
