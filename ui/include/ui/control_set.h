// The widgets built from one control table, found again by id. ui::Dialog, ui::Page and
// ui::PropertyPage derive from it, so every dialog class offers the same typed lookup:
//
//   auto* port = page.control<QComboBox>(1017);
//   page.control<QLineEdit>(1062)->setReadOnly(false);
//   ui::setColumns(*page.control<QTreeWidget>(1000), page.units(), {{"Type", 60}, {"Name", 80}});
//   ui::clearRadioGroup(*page.control<QRadioButton>(1072));
//
// Asking for an id that the table does not have, or for the wrong widget type, is a
// programming error and stops the program with a message naming the dialog and the id.
#pragma once

#include "ui/control_table.h"
#include "ui/dialog_units.h"

#include <QString>
#include <QWidget>

#include <initializer_list>
#include <unordered_map>

class QAbstractButton;
class QTreeWidget;

namespace ui {

class ControlSet {
public:
    // Sets the host's font and fixed size and creates every control as its child.
    ControlSet(QWidget& host, const DialogTemplate& dialog);
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;

    template <class Widget>
    Widget* control(int id) const
    {
        auto* widget = qobject_cast<Widget*>(controlWidget(id));
        if (widget == nullptr)
            failLookup(id, Widget::staticMetaObject.className());
        return widget;
    }

    QWidget* controlWidget(int id) const;
    const DialogUnits& units() const { return m_units; }
    QString caption() const { return m_caption; }

private:
    [[noreturn]] void failLookup(int id, const char* typeName) const;

    QString m_caption;
    DialogUnits m_units;
    std::unordered_map<int, QWidget*> m_controls;
};

struct ListViewColumn {
    const char* title;
    int width; // dialog units
};

// Gives a list view its header, left to right.
void setColumns(QTreeWidget& listView, const DialogUnits& units,
                std::initializer_list<ListViewColumn> columns);

// Leaves no radio button of `member`'s group checked. A click can never do that, and Qt
// refuses to uncheck the checked button of an exclusive group one by one.
void clearRadioGroup(QAbstractButton& member);

} // namespace ui
