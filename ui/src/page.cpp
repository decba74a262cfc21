#include "ui/page.h"

#include <QApplication>
#include <QKeyEvent>

namespace ui {

Page::Page(const DialogTemplate& dialog, QWidget* parent)
    : QWidget(parent), ControlSet(*this, dialog)
{
    // The keys must be caught before the focused control sees them: a focused push button
    // would take Enter as a click, and what it leaves goes on to the window that closes.
    qApp->installEventFilter(this);
}

Page::~Page() { qApp->removeEventFilter(this); }

void Page::onEnterOrEscape(QWidget*) {}

void Page::onEnterOrEscapeKey(QWidget* focus, int) { onEnterOrEscape(focus); }

bool Page::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || (target != this && !isAncestorOf(target)))
        return false;
    // A page nested inside this one answers for its own widgets.
    for (QWidget* above = target; above != this; above = above->parentWidget()) {
        if (qobject_cast<Page*>(above) != nullptr)
            return false;
    }
    onEnterOrEscapeKey(target, key);
    return true;
}

} // namespace ui
