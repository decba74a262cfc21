/*
 * Sends Tab to another widget at one place in the focus order. eventFilter sees the application's
 * key presses, asks nextTabStop where Tab would lead from the widget that gets the key, and steps
 * in only if that is m_wouldFocus; otherwise Qt moves the focus as usual.
 */
#include "ui/tab_redirect.h"

#include <QApplication>
#include <QKeyEvent>

namespace ui {

namespace {

bool takesTabFocus(const QWidget& widget, const QWidget& window)
{
    // StrongFocus contains the TabFocus bit and ClickFocus does not. A widget with a proxy is
    // passed over, because its proxy is the one that really takes the focus.
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.focusProxy() == nullptr
        && widget.isEnabled() && widget.isVisibleTo(&window) && window.isAncestorOf(&widget);
}

} // namespace

TabRedirect::TabRedirect(QWidget& scope, QWidget& wouldFocus, QWidget& focusInstead)
    : QObject(&scope), m_scope(scope), m_wouldFocus(&wouldFocus), m_focusInstead(&focusInstead)
{
    // Tab is handled by the focused widget itself, so it is caught on its way there.
    qApp->installEventFilter(this);
}

TabRedirect::~TabRedirect() { qApp->removeEventFilter(this); }

QWidget* TabRedirect::nextTabStop(QWidget& from)
{
    QWidget* window = from.window();
    // The focus chain is a ring, so the walk ends when it comes back to its start.
    for (QWidget* next = from.nextInFocusChain(); next != nullptr && next != &from;
         next = next->nextInFocusChain()) {
        if (takesTabFocus(*next, *window))
            return next;
    }
    return nullptr;
}

bool TabRedirect::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_wouldFocus.isNull() || m_focusInstead.isNull())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Tab normally arrives as Key_Backtab and Ctrl+Tab carries a modifier, so both pass
    // through.
    if (key->key() != Qt::Key_Tab || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || (target != &m_scope && !m_scope.isAncestorOf(target)))
        return false;
    // A compound control (the address field) takes the focus through its proxy.
    QWidget* wouldFocus = m_wouldFocus;
    while (wouldFocus->focusProxy() != nullptr)
        wouldFocus = wouldFocus->focusProxy();
    if (nextTabStop(*target) != wouldFocus)
        return false;
    m_focusInstead->setFocus(Qt::TabFocusReason);
    // The key is used up, so Tab does not move the focus once more.
    return true;
}

} // namespace ui
