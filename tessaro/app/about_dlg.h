// The about box: the program's own version and the device-access library's.
#pragma once

#include <ui/dialog.h>

class CAboutDlg : public ui::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static constexpr int kCorvexVersionId = 1135;
    static constexpr int kTessaroVersionId = 1139;
};
