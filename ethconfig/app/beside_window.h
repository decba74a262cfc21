// A blocking library call made from a handler without freezing the windows: the call runs on
// a thread of its own while the windows repaint; mouse and keyboard input waits until it has
// ended, so the handler's calls keep their order and no second click slips in between.
//
//   int found = 0;
//   runBesideWindow([&] { found = QXE_SearchForModules(handle); });
#pragma once

#include <functional>

namespace ethconfig {

void runBesideWindow(const std::function<void()>& work);

} // namespace ethconfig
