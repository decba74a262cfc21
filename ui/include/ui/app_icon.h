// The programs' window icon, drawn at the sizes that title bars, task bars and
// about boxes use.
//
//   setWindowIcon(ui::applicationIcon());
//   iconLabel->setPixmap(ui::applicationIcon().pixmap(32));
#pragma once

class QIcon;
class QPixmap;
class QString;

namespace ui {

QIcon applicationIcon();

// The icon at one size, for the desktop's icon theme as well as the windows.
QPixmap drawApplicationIcon(int size);

// The same icon as an SVG document, for the desktop's scalable icon theme folder.
QString applicationIconSvg();

} // namespace ui
