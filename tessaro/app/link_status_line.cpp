#include "link_status_line.h"

#include "tessaro_dlg.h"

#include <QLabel>
#include <QPalette>

namespace tessaro {

void makeLinkStatusLine(QLabel& line)
{
    QPalette warning = line.palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    line.setPalette(warning);
}

void showLinkStatus(QLabel& line, const CTessaroDlg& main, LinkStatus status)
{
    line.setText(QString::fromStdString(linkStatusText(status, main.m_slaveId, main.m_linkAddress.toStdString())));
}

} // namespace tessaro
