#include "ui/drop_down_list.h"

#include <QComboBox>
#include <QEvent>

namespace ui {

namespace {

class WheelOnlyWithFocus : public QObject {
public:
    explicit WheelOnlyWithFocus(QComboBox& list) : QObject(&list), m_list(list)
    {
        list.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || m_list.hasFocus())
            return false;
        // Ignored rather than eaten: the page around the list may scroll with it.
        event->ignore();
        return true;
    }

private:
    QComboBox& m_list;
};

} // namespace

QComboBox* makeDropDownList(QWidget& host, int openRows)
{
    auto* list = new QComboBox(&host);
    // A wheel step must not take the focus either, or the next step would change the entry.
    list->setFocusPolicy(Qt::StrongFocus);
    new WheelOnlyWithFocus(*list);
    list->setMaxVisibleItems(openRows);
    // Styles that open the list over the chosen entry ignore the row limit unless told so.
    list->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    return list;
}

} // namespace ui
