// The about box: the program's icon and version.
#pragma once

#include "ui/dialog.h"

class CAboutDlg : public ui::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
