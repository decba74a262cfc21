/*
 * Checks the port lock against real processes and a real character device. Each test gets a fresh
 * pseudo-terminal, whose master end stays open while the slave path plays the port. startChild
 * forks a second program and returns only when that child has the port open, and locked if asked,
 * so the checks that follow do not race with it. stopChild kills and reaps the child, which also
 * releases its lock.
 */
#include <portlock/port_lock.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A pseudo-terminal stands in for a serial port: a character device anyone may open.
class PortLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(grantpt(m_master), 0);
        ASSERT_EQ(unlockpt(m_master), 0);
        // ptsname returns a static buffer that a later call may overwrite, so the path is copied
        // into a string.
        m_port = ptsname(m_master);
    }
    void TearDown() override
    {
        stopChild();
        close(m_master);
    }

    int openPort() const { return open(m_port.c_str(), O_RDWR | O_NOCTTY); }

    // Another program with the port open, holding the suite's lock when asked to.
    void startChild(bool takeLock)
    {
        // The pipe carries one byte from the child once its port is ready.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        m_child = fork();
        ASSERT_GE(m_child, 0);
        if (m_child == 0) {
            const int fd = openPort();
            // lockPort returns a holder when the lock was not taken, so a value here means
            // failure. _exit leaves without running the test program's exit handlers in the forked
            // copy.
            if (fd < 0 || (takeLock && portlock::lockPort(fd))) _exit(1);
            (void)!write(ready[1], "r", 1);
            pause();
            _exit(0);
        }
        // With the parent's write end closed, a child that exits early makes the read return 0 and
        // the assertion fail; otherwise the read would wait forever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
    }
    void stopChild()
    {
        if (m_child <= 0) return;
        kill(m_child, SIGKILL);
        // Waiting until the child is gone ensures its descriptors are closed before a test looks
        // at the lock again. Clearing m_child then makes the second call, from TearDown, do
        // nothing.
        waitpid(m_child, nullptr, 0);
        m_child = 0;
    }

    int m_master = -1;
    std::string m_port;
    pid_t m_child = 0;
};

TEST_F(PortLockTest, SecondOpenerIsToldWhoHoldsThePort)
{
    // Two separate opens give two open file descriptions, and flock treats these as rivals even
    // within one process. A dup of the first descriptor would share its lock instead.
    const int first = openPort();
    const int second = openPort();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(portlock::lockPort(first));

    const std::optional<portlock::Holder> holder = portlock::lockPort(second);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, getpid());
    EXPECT_FALSE(holder->command.empty());
    EXPECT_EQ(portlock::lockHolder(m_port)->pid, getpid());

    close(first);  // closing the holder's descriptor frees the port
    EXPECT_FALSE(portlock::lockHolder(m_port));
    EXPECT_FALSE(portlock::lockPort(second));
    close(second);
}

TEST_F(PortLockTest, LockDiesWithItsProcess)
{
    startChild(true);
    const std::optional<portlock::Holder> holder = portlock::lockHolder(m_port);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, m_child);
    EXPECT_EQ(portlock::inUseText(*holder),
              "port in use by PID " + std::to_string(m_child) + " (" + holder->command + ")");

    stopChild();
    EXPECT_FALSE(portlock::lockHolder(m_port));
}

TEST_F(PortLockTest, FindsProcessesThatOpenedThePortWithoutTheLock)
{
    EXPECT_TRUE(portlock::processesWithDeviceOpen(m_port).empty());  // this process does not count
    // The child opens the port without locking it, so only the descriptor scan can find it and
    // lockHolder stays empty.
    startChild(false);
    const std::vector<portlock::Holder> holders = portlock::processesWithDeviceOpen(m_port);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, m_child);
    EXPECT_FALSE(portlock::lockHolder(m_port));
}

TEST_F(PortLockTest, OpenFailureReasons)
{
    startChild(true);
    // The error number is passed in by hand; only the child's lock is real, and the text must name
    // that child.
    const std::string busy = portlock::openFailureReason(m_port, EBUSY);
    EXPECT_NE(busy.find("port in use by PID " + std::to_string(m_child)), std::string::npos) << busy;

    const std::string denied = portlock::openFailureReason("/dev/ttyUSB9", EACCES);
    EXPECT_NE(denied.find("dialout"), std::string::npos) << denied;
    EXPECT_NE(denied.find("/usr/lib/udev/rules.d/70-varnholt.rules"), std::string::npos) << denied;
    EXPECT_EQ(portlock::openFailureReason("/dev/ttyUSB9", ENOENT),
              "/dev/ttyUSB9 does not exist: is the adapter plugged in?");
    // An error without a case of its own falls through to the system's text for it.
    EXPECT_EQ(portlock::openFailureReason("/dev/ttyUSB9", EIO), "/dev/ttyUSB9: Input/output error.");
}

} // namespace
