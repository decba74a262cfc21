#include "ui/drop_down_list.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>

namespace ui {

namespace {

// Ctrl+Tab and Ctrl+Shift+Tab carry a tab character, which a list without an edit field would
// take as the start of a search through its entries.
bool turnsThePage(const QEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) && (key.modifiers() & Qt::ControlModifier);
}

class PassOnWhatIsNotForTheList : public QObject {
public:
    explicit PassOnWhatIsNotForTheList(QComboBox& list) : QObject(&list), m_list(list)
    {
        list.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const bool strayWheel = event->type() == QEvent::Wheel && !m_list.hasFocus();
        if (!strayWheel && !turnsThePage(*event))
            return false;
        // Ignored rather than eaten: the page around the list scrolls, or its tabs turn.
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
    new PassOnWhatIsNotForTheList(*list);
    list->setMaxVisibleItems(openRows);
    // Styles that open the list over the chosen entry ignore the row limit unless told so.
    list->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    return list;
}

} // namespace ui
