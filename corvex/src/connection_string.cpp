/*
 * Turns a connection string into a serial, TCP or USB target, chosen by its prefix, which must
 * match exactly, case included. parseConnectionString cuts the prefix off and leaves the rest to
 * serialDevicePath, tcpTarget or wholeNumber. When one of these refuses its part, the whole string
 * is refused and no other form is tried. Only text is examined here; no device or connection is
 * opened.
 */
#include "connection_string.h"

#include <arpa/inet.h>

#include <charconv>
#include <string>

namespace corvex {
namespace {

constexpr std::string_view kRtuScheme = "varnholt_rtu://";
constexpr std::string_view kTcpScheme = "varnholt_tcp://";
constexpr std::string_view kUsbPrefix = "Tavrin Lite ";

std::optional<long> wholeNumber(std::string_view text)
{
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that does not fit, so the end check is what refuses
    // "12x". A leading minus is accepted, which is why the callers check the range themselves.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool startsWithComPrefix(std::string_view name)
{
    return name.size() > 3 && (name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
           (name[2] == 'M' || name[2] == 'm');
}

std::optional<ConnectionTarget> tcpTarget(std::string_view rest)
{
    TcpTarget target;
    std::string_view address = rest;
    if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
        address = rest.substr(0, colon);
        std::optional<long> port = wholeNumber(rest.substr(colon + 1));
        if (!port || *port < 1 || *port > 65535)
            return std::nullopt;
        target.port = static_cast<uint16_t>(*port);
    }
    in_addr parsed{};
    target.address = std::string(address);
    if (inet_pton(AF_INET, target.address.c_str(), &parsed) != 1)
        return std::nullopt;
    return target;
}

} // namespace

std::optional<std::string> serialDevicePath(std::string_view portName)
{
    if (portName.empty() || portName.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (portName.find('/') != std::string_view::npos)
        return std::string(portName);
    if (startsWithComPrefix(portName)) {
        std::optional<long> number = wholeNumber(portName.substr(3));
        // "COM1" becomes /dev/ttyS0 and "COM257" is refused, but a tail that is no number, as in
        // "COMx", falls through and gives /dev/COMx.
        if (number) {
            if (*number < 1 || *number > 256)
                return std::nullopt;
            return "/dev/ttyS" + std::to_string(*number - 1);
        }
    }
    // Either name would give a directory instead of a device below /dev.
    if (portName == "." || portName == "..")
        return std::nullopt;
    return "/dev/" + std::string(portName);
}

std::optional<ConnectionTarget> parseConnectionString(std::string_view text)
{
    if (text.starts_with(kRtuScheme)) {
        std::optional<std::string> path = serialDevicePath(text.substr(kRtuScheme.size()));
        if (!path)
            return std::nullopt;
        return SerialTarget{*path};
    }
    if (text.starts_with(kTcpScheme))
        return tcpTarget(text.substr(kTcpScheme.size()));
    if (text.starts_with(kUsbPrefix)) {
        std::optional<long> number = wholeNumber(text.substr(kUsbPrefix.size()));
        if (!number || *number < 0)
            return std::nullopt;
        return UsbTarget{static_cast<int>(*number)};
    }
    return std::nullopt;
}

} // namespace corvex
