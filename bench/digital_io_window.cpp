#include "digital_io_window.h"

#include "tessaro_dlg.h"

#include <QTabWidget>

#include <cstdio>

bool showDigitalIoTab(CTessaroDlg& window, const std::string& address, std::uint16_t model)
{
    std::string connection = "varnholt_tcp://" + address;
    if (window.m_link->Open(connection.data()) != 0) {
        std::fprintf(stderr, "cannot open %s\n", connection.c_str());
        return false;
    }
    window.m_linkKind = 1;
    window.m_linkAddress = QString::fromStdString(address);
    window.m_slaveId = 1;
    window.m_model = model;
    window.show();
    window.AddTab(TAB_DIGITAL_IO, false);
    window.tabs()->setCurrentWidget(window.page(TAB_DIGITAL_IO));
    return true;
}
