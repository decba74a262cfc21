/*
 * Fills the fixed about box layout at construction: the template supplies the frame, company line
 * and Close button, while the icon and version labels start empty and are set once here.
 */
#include "about_dlg.h"

#include "ui/app_icon.h"

#include <QIcon>
#include <QLabel>

namespace {

enum ControlId {
    kClose = 1,
    kIcon = 1100,
    kVersion = 1101,
};

constexpr ui::ControlSpec kControls[] = {
    {kIcon, ui::ControlKind::Picture, "", 9, 8, 21, 20},
    {kVersion, ui::ControlKind::Static, "", 40, 10, 110, 8},
    {ui::kNoId, ui::ControlKind::Static, "Varnholt Systems, Inc.", 40, 22, 110, 8},
    {kClose, ui::ControlKind::DefaultButton, "Close", 60, 40, 50, 14},
};

constexpr ui::DialogTemplate kAboutDialog{"About ethconfig", 160, 60, kControls};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : ui::Dialog(kAboutDialog, parent)
{
    auto* icon = control<QLabel>(kIcon);
    icon->setPixmap(ui::applicationIcon().pixmap(icon->size()));
    // The two literals are joined at compile time, so ETHCONFIG_VERSION must be defined as a
    // string literal.
    control<QLabel>(kVersion)->setText(QStringLiteral("Version " ETHCONFIG_VERSION));
}
