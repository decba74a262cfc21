/*
 * Opens the link first, so that a failure returns before the session or window is touched, then
 * records link and module in the session and only afterwards adds and selects the tab.
 */
#include "digital_io_window.h"

#include "tessaro_dlg.h"

#include <QTabWidget>

#include <cstdio>

bool showDigitalIoTab(CTessaroDlg& window, const std::string& address, std::uint16_t model)
{
    std::string connection = "varnholt_tcp://" + address;
    ModuleSession& session = window.session();
    if (session.link().Open(connection.data()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", connection.c_str());
        return false;
    }
    session.setLink(ModuleSession::kTcpLink, QString::fromStdString(address));
    session.setModule(1, model, 0);
    window.show();
    window.AddTab(TAB_DIGITAL_IO, false);
    window.tabs()->setCurrentWidget(window.page(TAB_DIGITAL_IO));
    return true;
}
