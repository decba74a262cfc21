/*
 * Holds the two editions as constant data, so shared code such as parseCommandLine can ask a field
 * instead of which program is running. Each Edition views its usage lines through a span, so those
 * arrays must live as long as the editions.
 */
#include "edition.h"

#include <array>

namespace varnholt::updater {

using namespace std::chrono_literals;

namespace {

// The size must follow the number of lines: one too small does not compile, one too large adds
// empty lines at the end.
constexpr std::array<std::string_view, 12> kRiftupUsage{
    "\n\nError -- Format is:\n",
    "Riftup /c=nnn /b=nnnn /a=unit filename\n",
    "or\n",
    "Riftup /c=nnn /b=nnnn /a=unit /t=918x filename\n",
    "or\n",
    "Riftup /i=nnn.nnn.nnn.nnn /a=unit filename\n",
    "  where:\n",
    "    /c=com  port #\n",
    "    /b=baud rate\n",
    "    /a=Modbus address\n",
    "    /i=ip address\n",
    "    /t=918x\n",
};

constexpr std::array<std::string_view, 5> kVelriftupUsage{
    "Error -- Format is:\n",
    "Velriftup /c=nnn /b=nnnn /a=unit filename\n",
    "or\n",
    "Velriftup /i=nnn.nnn.nnn.nnn /a=unit filename\n",
    "  where  /c=com  port #, /b=baud rate, /a=Modbus address, /i=ip address\n",
};

}  // namespace

// An image of 0x8000 bytes ends at 0x7FFF, where kTcpRange starts. The walk stops at 0x0800, so
// the byte at address 0 travels in the end frame.
const Edition kRiftup{
    .programName = "riftup",
    .banner = "Riftup firmware updater for Varnholt modules -- Version 1.3",
    .usageLines = kRiftupUsage,
    .imageSize = 0x8000,
    .hasKindForm = true,
    .reportsReading = true,
    .tcpPort = 502,
    .tcpStartFramePause = 2000ms,
    .tcpRange = kTcpRange,
    .tcpDataFramePause = 0ms,
    .tcpReadsReplies = true,
    .tcpEndFrameCarriesImageByte = true,
    .tcpEndFrameCopies = 1,
    .tcpAnnouncesReprogramming = true,
};

// The image ends at 0x1FFF but the range starts at 0x18FF, so data from 0x1900 up lies outside the
// walk.
const Edition kVelriftup{
    .programName = "velriftup",
    .banner = "Velriftup firmware updater for Varnholt modules -- Version 1.2",
    .usageLines = kVelriftupUsage,
    .imageSize = 0x2000,
    .hasKindForm = false,
    .reportsReading = false,
    .tcpPort = 4030,
    .tcpStartFramePause = 1000ms,
    .tcpRange = kStandardSerialRange,
    .tcpDataFramePause = 10ms,
    .tcpReadsReplies = false,
    .tcpEndFrameCarriesImageByte = false,
    .tcpEndFrameCopies = 2,
    .tcpAnnouncesReprogramming = false,
};

}  // namespace varnholt::updater
