/*
 * Turns an errno value into a Windows Sockets number and that number into a text, using two
 * constant tables searched from the top. The steps are separate, so a caller can print the number
 * as well as the text, or look up a number that did not come from errno. The conversion has to
 * come first: the text table knows only Windows numbers, so a raw errno value finds no text there.
 */
#include "socket_errors.h"

#include <array>
#include <cerrno>
#include <utility>

namespace varnholt::updater {

namespace {

// The array size has to follow the number of rows. Too many rows do not compile, but too few leave
// entries of number 0 with an empty text at the end, and a lookup of 0 would then find one of
// those instead of the fallback. Some rows, such as 10093 and 11001 to 11004, are not the target
// of any errno row below.
constexpr std::array<std::pair<int, std::string_view>, 51> kTexts{{
    {10004, "WSAEINTR: Interrupted function call"},
    {10009, "WSAEBADF: Bad file number"},
    {10013, "WSAEACCES: Permission denied"},
    {10014, "WSAEFAULT: Address fault"},
    {10022, "WSAEINVAL: Invalid argument"},
    {10024, "WSAEMFILE: Too many open files"},
    {10035, "WSAEWOULDBLOCK: Resource temporarily unavailable (Would block)"},
    {10036, "WSAEINPROGRESS: Operation now in progress"},
    {10037, "WSAEALREADY: Operation already in progress"},
    {10038, "WSAENOTSOCK: Socket operation on non-socket"},
    {10039, "WSAEDESTADDRREQ: Destination address required"},
    {10040, "WSAEMSGSIZE: Message too long"},
    {10041, "WSAEPROTOTYPE: Protocol wrong type for socket"},
    {10042, "WSAENOPROTOOPT: Bad protocol option"},
    {10043, "WSAEPROTONOSUPPORT: Protocol not supported"},
    {10044, "WSAESOCKTNOSUPPORT: Socket type not supported"},
    {10045, "WSAEOPNOTSUPP: Operation not supported"},
    {10046, "WSAEPFNOSUPPORT: Protocol family not supported"},
    {10047, "WSAEAFNOSUPPORT: Address family not supported by protocol family"},
    {10048, "WSAEADDRINUSE: Address already in use"},
    {10049, "WSAEADDRNOTAVAIL: Cannot assign requested address"},
    {10050, "WSAENETDOWN: Network is down"},
    {10051, "WSAENETUNREACH: Network is unreachable"},
    {10052, "WSAENETRESET: Network dropped connection on reset"},
    {10053, "WSAECONNABORTED: Software caused connection abort"},
    {10054, "WSAECONNRESET: Connection reset by peer"},
    {10055, "WSAENOBUFS: No buffer space available"},
    {10056, "WSAEISCONN: Socket is already connected"},
    {10057, "WSAENOTCONN: Socket is not connected"},
    {10058, "WSAESHUTDOWN: Cannot send after socket shutdown"},
    {10059, "WSAETOOMANYREFS: Too many references"},
    {10060, "WSAETIMEDOUT: Connection timed out"},
    {10061, "WSAECONNREFUSED: Connection refused"},
    {10062, "WSAELOOP: Loop"},
    {10063, "WSAENAMETOOLONG: Name too long"},
    {10064, "WSAEHOSTDOWN: Host is down"},
    {10065, "WSAEHOSTUNREACH: No route to host"},
    {10066, "WSAENOTEMPTY: Directory not empty"},
    {10067, "WSAEPROCLIM: Too many processes"},
    {10068, "WSAEUSERS: Too many users"},
    {10069, "WSAEDQUOT: Disk quota"},
    {10070, "WSAESTALE: Stale"},
    {10071, "WSAEREMOTE: Remote"},
    {10091, "WSASYSNOTREADY: Network subsystem is unavailable"},
    {10092, "WSAVERNOTSUPPORTED: WINSOCK.DLL version out of range"},
    {10093, "WSANOTINITIALISED: Successful WSAStartup() not yet performed"},
    {10101, "WSAEDISCON: Graceful shutdown in progress"},
    {11001, "WSAHOST_NOT_FOUND: Host not found"},
    {11002, "WSATRY_AGAIN: Non-authoritative host not found"},
    {11003, "WSANO_RECOVERY: Non-recoverable error"},
    {11004, "WSANO_DATA: Valid name, no data record of requested type"},
}};

// Several errno values may share a Windows number, as EACCES and EPERM share 10013, so the table
// cannot be read backwards. On Linux EAGAIN equals EWOULDBLOCK and needs no row of its own. A
// number added here needs a row in the text table too, or it is reported as unknown.
constexpr std::array<std::pair<int, int>, 45> kErrnoToWindows{{
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},         {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},         {ENFILE, 10024},
    {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},     {EALREADY, 10037},       {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},     {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},  {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},   {ECONNRESET, 10054},
    // Linux reports a send after the peer reset the connection as EPIPE; Windows as a reset.
    {EPIPE, 10054},        {ENOBUFS, 10055},         {EISCONN, 10056},        {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},      {ECONNREFUSED, 10061},
    {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},      {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},    {EUSERS, 10068},          {EDQUOT, 10069},         {ESTALE, 10070},
    {EREMOTE, 10071},
}};

}  // namespace

// On Linux, ECONNREFUSED is 111 and becomes 10061, while ENOMEM has no row and comes back as 12,
// so the result is not certain to be a Windows number.
int windowsSocketError(int errnoValue) {
    for (const auto& [posix, windows] : kErrnoToWindows) {
        if (posix == errnoValue) return windows;
    }
    // Keeps the number visible in the report even without a text for it.
    return errnoValue;
}

// The views point at string literals, so the result stays valid for the whole run and callers need
// not copy it.
std::string_view socketErrorText(int windowsSocketError) {
    for (const auto& [number, text] : kTexts) {
        if (number == windowsSocketError) return text;
    }
    return "Unknown error";
}

}  // namespace varnholt::updater
