// The rule "when Tab would move the focus to control X, the focus goes to control Y
// instead and the key is swallowed", for Tab pressed inside `scope`. The redirect belongs
// to `scope` and ends with it. Shift+Tab and Tab pressed outside the scope move as usual.
//
//   // in TabPage2's constructor: the first stop of the page hands over to the main window
//   new ui::TabRedirect(*this, *control<QComboBox>(1017), *main->control<QPushButton>(1));
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui {

class TabRedirect : public QObject {
    Q_OBJECT
public:
    TabRedirect(QWidget& scope, QWidget& wouldFocus, QWidget& focusInstead);
    ~TabRedirect() override;

    // The widget that Tab moves the focus to from `from`, by the window's focus chain.
    static QWidget* nextTabStop(QWidget& from);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_scope;
    QPointer<QWidget> m_wouldFocus;
    QPointer<QWidget> m_focusInstead;
};

} // namespace ui
