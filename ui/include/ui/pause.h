// A blocking pause in a handler during which the windows still repaint (a progress bar
// advancing, a window uncovered), while mouse and keyboard input waits until the pause is
// over. Timers of other windows may fire meanwhile.
//
//   for (int step = 0; step < 256; ++step) {
//       bar->setValue(step + 1);
//       ui::pauseWithRepaint(std::chrono::milliseconds(48));
//   }
#pragma once

#include <chrono>

namespace ui {

void pauseWithRepaint(std::chrono::milliseconds duration);

} // namespace ui
