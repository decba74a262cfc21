// A value or the reason there is none, for every step of the publisher that can fail:
// reading its configuration, a password file, a command from the broker.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace gateway::mqtt {

struct Failure {
    std::string message;
};

template <class T>
class Outcome {
public:
    Outcome(T value) : m_state(std::move(value)) {}
    Outcome(Failure failure) : m_state(std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Asking for the value of a failure is a programming fault.
    const T& value() const
    {
        if (!ok())
            throw std::logic_error("gateway::mqtt: " + error());
        return std::get<0>(m_state);
    }
    T& value()
    {
        if (!ok())
            throw std::logic_error("gateway::mqtt: " + error());
        return std::get<0>(m_state);
    }
    const T& operator*() const { return value(); }
    T& operator*() { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const std::string& error() const
    {
        static const std::string none;
        return ok() ? none : std::get<1>(m_state).message;
    }

private:
    std::variant<T, Failure> m_state;
};

} // namespace gateway::mqtt
