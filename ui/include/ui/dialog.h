// A top-level dialog window built from its control table (main windows, about boxes,
// progress windows). Push button 1 accepts the dialog and push button 2 rejects it, as the
// OK and Cancel ids of a dialog layout do; Escape and the close box reject it.
//
//   class CAboutDlg : public ui::Dialog {
//   public:
//       explicit CAboutDlg(QWidget* parent) : ui::Dialog(kAboutDialog, parent)
//       {
//           control<QLabel>(1135)->setText(corvexVersionText());
//       }
//   };
//   CAboutDlg(this).exec();
#pragma once

#include "ui/control_set.h"

#include <QDialog>

namespace ui {

class Dialog : public QDialog, public ControlSet {
    Q_OBJECT
public:
    explicit Dialog(const DialogTemplate& dialog, QWidget* parent = nullptr);
};

} // namespace ui
