#include "ui/drop_down_list.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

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

// Styles that open the list over the chosen entry ignore the row limit; this one opens it
// below the box, as a plain list that keeps the limit.
class ListBelowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for every list, owned by the application: a style sheet would do the same, at the cost
// of a style sheet style built and polished for each list.
QStyle* listBelowStyle()
{
    static QPointer<QStyle> shared;
    if (shared.isNull()) {
        // Drawn as the application's own style draws, whichever the user chose.
        shared = new ListBelowStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(qApp);
    }
    return shared;
}

} // namespace

QComboBox* makeDropDownList(QWidget& host, int openRows)
{
    auto* list = new QComboBox(&host);
    // A wheel step must not take the focus either, or the next step would change the entry.
    list->setFocusPolicy(Qt::StrongFocus);
    new PassOnWhatIsNotForTheList(*list);
    list->setMaxVisibleItems(openRows);
    list->setStyle(listBelowStyle());
    return list;
}

} // namespace ui
