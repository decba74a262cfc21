// Real input for the tests that run under a window manager (run_with_window_manager beside
// this file): key presses and mouse clicks that travel through the X server, the window
// manager and Qt's xcb platform as a user's do. A window that a modal one blocks, or that the
// window manager does not let have the focus, does not get them, unlike events that QTest
// hands to a widget directly. They are made by xdotool through the XTEST extension.
//
//   TEST(UpdaterWindow, TakesKeysBesideTheMainWindow)
//   {
//       if (std::optional<std::string> why = wmtest::whyNotUnderWindowManager())
//           GTEST_SKIP() << *why;
//       ...
//       ASSERT_TRUE(wmtest::click(*window.control<QPushButton>(1)));
//       ASSERT_TRUE(wmtest::pressKeys(updater, "x"));
//   }
#pragma once

#include <QPoint>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace wmtest {

// Why these tests cannot run here (not on the xcb platform under the script, or xdotool
// missing), or nothing when they can.
std::optional<std::string> whyNotUnderWindowManager();

// Moves the pointer onto `widget`, at `at` in its coordinates or at its centre, and clicks
// the left button. False when xdotool failed.
bool click(const QWidget& widget, std::optional<QPoint> at = std::nullopt);

// Asks the window manager to activate `widget`'s window and waits until it has. False
// when xdotool failed or the window manager did not activate it.
bool activate(const QWidget& widget);

// Activates `widget`'s window, then presses and releases `keys` as xdotool names them
// ("x", "Escape", "alt+F4", "ctrl+b").
bool pressKeys(const QWidget& widget, const QString& keys);

} // namespace wmtest
