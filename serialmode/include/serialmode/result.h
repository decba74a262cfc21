#pragma once

#include <string>
#include <utility>
#include <variant>

namespace serialmode {

// Why an adapter operation failed. The kind lets callers react (the program tells "no adapter"
// apart from "no permission"); the message is what a person reads.
enum class ErrorKind {
    notFound,      // no such device, location or index
    accessDenied,  // the USB device exists but this user may not open it
    busy,          // the port is held elsewhere
    io,            // a transfer failed or came back short
    badData,       // the adapter answered, but with contents we cannot use
    unsupported,   // an adapter chip this program does not handle
    noSetting,     // a product whose ports keep no interface byte
};

struct Error {
    ErrorKind kind;
    std::string message;
};

// A value or the reason there is none. (std::expected arrives only with C++23.)
template <class T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    explicit operator bool() const { return std::holds_alternative<T>(m_state); }
    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const Error& error() const { return std::get<Error>(m_state); }

private:
    std::variant<T, Error> m_state;
};

struct Done {};
using Status = Result<Done>;

}  // namespace serialmode
