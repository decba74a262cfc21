// The programs' window icon, drawn at the sizes that title bars, task bars and
// about boxes use.
//
//   setWindowIcon(ui::applicationIcon());
//   iconLabel->setPixmap(ui::applicationIcon().pixmap(32));
#pragma once

class QIcon;

namespace ui {

QIcon applicationIcon();

} // namespace ui
