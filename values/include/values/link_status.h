// How an exchange with a module ended: the one classification of the library's results that
// every reader of modules shares, windows and programs without them alike.
//
//   values::LinkStatus status = values::linkStatusOf(link.Read(...));
#pragma once

#include <string>

namespace values {

enum class LinkStatus {
    Ok,
    TimedOut,     // the module did not answer in time
    BadReply,     // an answer came but was malformed
    Exception,    // the module refused the request
    LinkDown,     // the port or connection is closed or failed
    Unsupported,  // the link cannot make this request at all
};

// The status of a library result: negative results are failures (corvex_errors.h).
LinkStatus linkStatusOf(int result);

// "no answer", "exception 2 (illegal data address)", "link down"...; empty for Ok.
std::string failureText(LinkStatus status, int exceptionCode);

} // namespace values
