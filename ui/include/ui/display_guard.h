// Qt ends a program whose display cannot be reached (none set, a display that is gone, no
// platform plugin) with abort() after a page of advice about reinstalling. While a guard
// lives, that ends the program instead with one plain line on standard error and status 1.
//
//   ui::DisplayGuard guard("ethconfig");
//   QApplication application(argc, argv);
//   guard.dismiss();  // the window system is reached; later fatal errors are Qt's own again
#pragma once

namespace ui {

class DisplayGuard {
public:
    explicit DisplayGuard(const char* program);
    ~DisplayGuard();
    void dismiss();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

private:
    bool m_active = true;
};

} // namespace ui
