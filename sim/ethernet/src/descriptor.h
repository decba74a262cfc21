// A file descriptor that closes itself, and the text of a failed system call: what the
// simulated modules' sockets are held and reported with.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace velkorsim::ethernet {

inline std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

class Descriptor {
public:
    explicit Descriptor(int value = -1) : m_value(value) {}
    Descriptor(Descriptor&& other) noexcept : m_value(std::exchange(other.m_value, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (m_value >= 0)
            ::close(m_value);
    }
    int get() const { return m_value; }

private:
    int m_value;
};

} // namespace velkorsim::ethernet
