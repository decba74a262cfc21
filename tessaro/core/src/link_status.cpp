#include <tessaro/link_status.h>

#include <corvex/corvex_errors.h>

namespace tessaro {

LinkStatus linkStatusOf(int result)
{
    if (result >= 0)
        return LinkStatus::Ok;
    switch (result) {
    case CORVEX_ERROR_TIMEOUT: return LinkStatus::TimedOut;
    case CORVEX_ERROR_BAD_REPLY: return LinkStatus::BadReply;
    case CORVEX_ERROR_EXCEPTION: return LinkStatus::Exception;
    case CORVEX_ERROR_ARGUMENT:
    case CORVEX_ERROR_UNSUPPORTED: return LinkStatus::Unsupported;
    default: return LinkStatus::LinkDown;
    }
}

std::string linkStatusText(LinkStatus status, int slaveId, const std::string& link)
{
    const std::string module = "Slave ID " + std::to_string(slaveId) + " on " + link;
    switch (status) {
    case LinkStatus::Ok: return {};
    case LinkStatus::TimedOut: return module + " is not answering";
    case LinkStatus::BadReply: return module + " answers with malformed replies";
    case LinkStatus::Exception: return module + " refuses the request";
    case LinkStatus::LinkDown: return module + ": the link is down";
    case LinkStatus::Unsupported: return module + ": the link cannot make this request";
    }
    return {};
}

void AnswerWatch::record(LinkStatus status)
{
    m_last = status;
    m_failuresInRow = status == LinkStatus::Ok ? 0 : m_failuresInRow + 1;
}

} // namespace tessaro
