// The line on a page that says what is wrong with the module's answers ("Slave ID 1 on
// 127.0.0.1:1502 is not answering"): drawn in dark red, empty while the module answers.
#pragma once

#include <tessaro/link_status.h>

class ModuleSession;
class PageHost;
class QLabel;

namespace tessaro {

void makeLinkStatusLine(QLabel& line);

// The text of `status` for the window's module and link; Ok empties the line. The line keeps
// to one line of its page: a longer text loses its middle (the module at its start and what
// is wrong at its end stay), and shows whole as the line's tool tip.
void showLinkStatus(QLabel& line, const ModuleSession& session, LinkStatus status);

} // namespace tessaro
