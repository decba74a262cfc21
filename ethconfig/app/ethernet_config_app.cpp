/*
 * Builds the main window from the stored options and blocks until it is closed.
 */
#include "ethernet_config_app.h"

bool CEthernetConfigApp::InitInstance()
{
    CEthernetConfigDlg mainWindow(m_options);
    mainWindow.exec();
    return false;
}
