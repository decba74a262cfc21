/*
 * Checks that windowsSocketError and socketErrorText together turn an errno value into the
 * reported Windows-style text, and that ENOENT, which is no socket error, ends as "Unknown error".
 */
#include "socket_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace varnholt::updater {
namespace {

TEST(SocketErrors, TranslatesErrnoToTheReportedTexts) {
    const struct {
        int errnoValue;
        const char* text;
    } cases[] = {
        {ECONNREFUSED, "WSAECONNREFUSED: Connection refused"},
        {ETIMEDOUT, "WSAETIMEDOUT: Connection timed out"},
        {ECONNRESET, "WSAECONNRESET: Connection reset by peer"},
        {ENETUNREACH, "WSAENETUNREACH: Network is unreachable"},
        {EMFILE, "WSAEMFILE: Too many open files"},
        {ENOENT, "Unknown error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(socketErrorText(windowsSocketError(c.errnoValue)), c.text) << c.errnoValue;
    }
    // This number goes straight to the text lookup, since no errno value in the table leads to it.
    EXPECT_EQ(socketErrorText(11004), "WSANO_DATA: Valid name, no data record of requested type");
}

}  // namespace
}  // namespace varnholt::updater
