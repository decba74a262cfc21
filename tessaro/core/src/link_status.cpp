/*
 * Turns the outcome of an exchange with a module into text for the user and keeps count of
 * failures. Both text functions name the module through the same helper, by slave ID and shown
 * link name. AnswerWatch stands apart from them and remembers the last status and how many
 * failures came in a row.
 */
#include <tessaro/link_status.h>

#include <tessaro/connection_strings.h>

#include <corvex/frame_meaning.h>

namespace tessaro {

namespace {

std::string moduleName(int slaveId, const std::string& linkAddress)
{
    return "Slave ID " + std::to_string(slaveId) + " on " + linkShownName(linkAddress);
}

// Modbus gateways answer for the devices behind them; these say that none did.
constexpr int kGatewayPathUnavailable = 0x0A;
constexpr int kGatewayTargetSilent = 0x0B;
// Every module of ours knows the identity request; a device that calls it unknown is not one.
constexpr int kIllegalFunction = 0x01;
constexpr int kIllegalDataAddress = 0x02;

} // namespace

std::string linkStatusText(LinkStatus status, int slaveId, const std::string& linkAddress)
{
    const std::string module = moduleName(slaveId, linkAddress);
    switch (status) {
    case LinkStatus::Ok: return {};
    case LinkStatus::TimedOut: return module + " is not answering";
    case LinkStatus::BadReply: return module + " answers with malformed replies";
    case LinkStatus::Exception: return module + " refuses the request";
    case LinkStatus::LinkDown: return module + ": the link is down";
    case LinkStatus::Unsupported: return module + ": the link cannot make this request";
    }
    // Reached when the value matches none of the cases; like Ok, it gives no text.
    return {};
}

std::optional<std::string> refusedIdentityText(int slaveId, const std::string& linkAddress, int exceptionCode)
{
    // These two codes come from a gateway, so they say nothing about the identity of the device
    // behind it, and nullopt keeps them apart from a real refusal.
    if (exceptionCode == kGatewayPathUnavailable || exceptionCode == kGatewayTargetSilent)
        return std::nullopt;
    std::string text = moduleName(slaveId, linkAddress) + " answered with exception " + std::to_string(exceptionCode)
        + " (" + corvex::exceptionName(static_cast<uint8_t>(exceptionCode)) + ")";
    // Other exceptions keep the plain sentence, because they don't show that the device fails to
    // know the request.
    if (exceptionCode == kIllegalFunction || exceptionCode == kIllegalDataAddress)
        text += ": not a Varnholt module, or not one at this slave ID";
    return text;
}

void AnswerWatch::record(LinkStatus status)
{
    m_last = status;
    // Failures of different kinds add up: TimedOut, BadReply, Ok, TimedOut leaves the count at 1,
    // 2, 0, 1.
    m_failuresInRow = status == LinkStatus::Ok ? 0 : m_failuresInRow + 1;
}

} // namespace tessaro
