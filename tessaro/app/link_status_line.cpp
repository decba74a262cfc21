#include "link_status_line.h"

#include "module_session.h"

#include <QLabel>
#include <QPalette>

namespace tessaro {

void makeLinkStatusLine(QLabel& line)
{
    QPalette warning = line.palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    line.setPalette(warning);
    // The pages have a fixed size; a wrapped second line would be cut off below.
    line.setWordWrap(false);
}

void showLinkStatus(QLabel& line, const ModuleSession& session, LinkStatus status)
{
    const QString text = QString::fromStdString(linkStatusText(status, session.slaveId(), session.linkAddress().toStdString()));
    const QString shown = line.fontMetrics().elidedText(text, Qt::ElideMiddle, line.contentsRect().width());
    line.setText(shown);
    line.setToolTip(shown == text ? QString() : text);
}

} // namespace tessaro
