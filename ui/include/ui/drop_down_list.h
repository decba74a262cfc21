// A drop-down list as the dialog tables describe it, doing only what the user meant: its open
// list shows at most `openRows` entries whatever the style (a list of 247 slave IDs would
// otherwise fill the screen), and a wheel step over it changes its entry only while it has
// the keyboard focus, so scrolling past a list never picks an entry nobody chose. Ctrl+Tab and
// Ctrl+Shift+Tab on a list turn the tab pages around it, as on any other control.
//
//   QComboBox* slaveIds = ui::makeDropDownList(page, 17);
#pragma once

class QComboBox;
class QWidget;

namespace ui {

QComboBox* makeDropDownList(QWidget& host, int openRows);

} // namespace ui
