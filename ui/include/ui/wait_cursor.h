// The busy cursor over the whole application while a blocking call runs in a handler.
//
//   {
//       ui::WaitCursor busy;
//       found = ethernet.find_devices(1, 20, chain);
//   } // the previous cursor is back, also when the block is left early
#pragma once

namespace ui {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace ui
