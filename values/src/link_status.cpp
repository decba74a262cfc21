/*
 * Sorts the result codes of link calls into a few statuses and words each failure for display. Any
 * result from 0 upwards counts as success, so calls that return a count need no special handling.
 */
#include <values/link_status.h>

#include <corvex/corvex_errors.h>
#include <corvex/frame_meaning.h>

namespace values {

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
    // A negative code without a case of its own is taken as a lost link.
    default: return LinkStatus::LinkDown;
    }
}

std::string failureText(LinkStatus status, int exceptionCode)
{
    switch (status) {
    case LinkStatus::Ok: return {};
    case LinkStatus::TimedOut: return "no answer";
    case LinkStatus::BadReply: return "malformed reply";
    // This is the one case that uses exceptionCode; callers may pass a stale code with another
    // status.
    case LinkStatus::Exception:
        return "exception " + std::to_string(exceptionCode) + " (" + corvex::exceptionName(static_cast<uint8_t>(exceptionCode))
            + ")";
    case LinkStatus::LinkDown: return "link down";
    case LinkStatus::Unsupported: return "the link cannot make this request";
    }
    return {};
}

} // namespace values
