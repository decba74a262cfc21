// A child dialog (tab page, bank panel) built from its control table. A page swallows
// Enter and Escape pressed anywhere inside it, so that a key meant for a field never closes
// the window that holds the page. A page that gives those keys a meaning of its own
// overrides onEnterOrEscape(); the key is swallowed either way. In a page inside a page
// (a bank panel on a tab page) the innermost page takes the key.
//
//   class TabPage2 : public ui::Page {
//   public:
//       TabPage2(ModuleSession& session, PageHost& host) : ui::Page(kHostPage, &host.widget()) {}
//   protected:
//       void onEnterOrEscape(QWidget* focus) override
//       {
//           if (focus == control<QLineEdit>(1062))
//               connectToTypedAddress();
//       }
//   };
#pragma once

#include "ui/control_set.h"

#include <QWidget>

namespace ui {

class Page : public QWidget, public ControlSet {
    Q_OBJECT
public:
    explicit Page(const DialogTemplate& dialog, QWidget* parent = nullptr);
    ~Page() override;

protected:
    // Enter or Escape was pressed while `focus` (this page or one of its widgets) had the
    // keyboard focus.
    virtual void onEnterOrEscape(QWidget* focus);
    // The same, for a page that tells the two keys apart (Qt::Key_Return, Qt::Key_Enter or
    // Qt::Key_Escape); by default onEnterOrEscape().
    virtual void onEnterOrEscapeKey(QWidget* focus, int key);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ui
