// A value or the reason there is none. Every simulator call that can fail returns one,
// so a caller never gets a silent default.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace velkorsim {

struct Error {
    std::string message;
};

template <class T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Asking for the value of a failure is a programming fault: it throws with the message.
    const T& value() const
    {
        if (!ok())
            throw std::logic_error("velkorsim: " + error());
        return std::get<0>(m_state);
    }
    T& value()
    {
        if (!ok())
            throw std::logic_error("velkorsim: " + error());
        return std::get<0>(m_state);
    }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const
    {
        static const std::string none;
        return ok() ? none : std::get<1>(m_state).message;
    }

private:
    std::variant<T, Error> m_state;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error.message)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_error; }

private:
    std::string m_error;
    bool m_failed = false;
};

using Status = Result<void>;

} // namespace velkorsim
