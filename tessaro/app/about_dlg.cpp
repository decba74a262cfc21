/*
 * Builds the About box from a constant control table, then overwrites its two version lines with
 * the real values. The constructor hands the table to ui::Dialog and finds the labels again by ID.
 * Tessaro's numbers come from the build's macros, while the library's are asked of the library
 * itself whenever a box is constructed.
 */
#include "about_dlg.h"

#include <corvex/CorvexW32.h>
#include <corvex/qx.h>

#include <ui/app_icon.h>

#include <QIcon>
#include <QLabel>

namespace {

constexpr int kIconId = 1140;
constexpr int kCloseId = 1;

// The zeros in the two version texts are placeholders that the constructor overwrites.
constexpr ui::ControlSpec kAboutControls[] = {
    {kIconId, ui::ControlKind::Picture, "", 9, 8, 21, 20},
    {CAboutDlg::kTessaroVersionId, ui::ControlKind::Static, "Tessaro Version 0.0.0.0", 37, 7, 86, 8},
    {ui::kNoId, ui::ControlKind::Static, "Varnholt Systems Inc", 37, 17, 86, 8},
    {ui::kNoId, ui::ControlKind::Static, "I/O module diagnostics", 37, 26, 86, 8},
    {CAboutDlg::kCorvexVersionId, ui::ControlKind::Static, "Corvex Version 0.0.0", 7, 38, 116, 8},
    {ui::kNoId, ui::ControlKind::Static, "Copyright (C) Varnholt Systems Inc", 7, 49, 116, 8},
    {kCloseId, ui::ControlKind::DefaultButton, "Close", 7, 65, 114, 14},
};
constexpr ui::DialogTemplate kAboutDialog{"About Tessaro", 128, 86, kAboutControls};

// The program's version is the build's project version.
constexpr unsigned kTessaroVersion[] = {TESSARO_VERSION_MAJOR, TESSARO_VERSION_MINOR,
                                        TESSARO_VERSION_PATCH, TESSARO_VERSION_TWEAK};

// Major, minor and revision come from getVersion(), the build number from QX_Version(). Both
// targets start at zero, so a value that is not filled in shows as 0.
QString corvexVersionText()
{
    CCorvexW32 library;
    version_s version{};
    int build = 0;
    library.getVersion(&version);
    QX_Version(nullptr, nullptr, nullptr, &build);
    return QStringLiteral("Corvex Version %1.%2.%3 Build %4")
        .arg(version.major)
        .arg(version.minor)
        .arg(version.revision)
        .arg(build);
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : ui::Dialog(kAboutDialog, parent)
{
    // The pixmap is requested at the label's own size, so resizing the template entry resizes the
    // icon.
    auto* icon = control<QLabel>(kIconId);
    icon->setPixmap(ui::applicationIcon().pixmap(icon->size()));
    control<QLabel>(kCorvexVersionId)->setText(corvexVersionText());
    control<QLabel>(kTessaroVersionId)
        ->setText(QStringLiteral("Tessaro Version %1.%2.%3.%4")
                      .arg(kTessaroVersion[0])
                      .arg(kTessaroVersion[1])
                      .arg(kTessaroVersion[2])
                      .arg(kTessaroVersion[3]));
}
