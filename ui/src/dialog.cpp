#include "ui/dialog.h"

#include <QPushButton>

namespace ui {

namespace {
// The ids that dialog layouts give their OK and Cancel buttons.
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
} // namespace

Dialog::Dialog(const DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent), ControlSet(*this, dialog)
{
    for (const ControlSpec& row : dialog.controls) {
        if (row.id != kOkId && row.id != kCancelId)
            continue;
        if (auto* button = qobject_cast<QPushButton*>(controlWidget(row.id)))
            connect(button, &QPushButton::clicked, this,
                    row.id == kOkId ? &QDialog::accept : &QDialog::reject);
    }
}

} // namespace ui
