// The application: shows the main window modally and ends when it closes.
#pragma once

#include "ethernet_config_dlg.h"

class CEthernetConfigApp {
public:
    explicit CEthernetConfigApp(ethconfig::EthernetConfigOptions options = {}) : m_options(options) {}

    // Returns false, as the program has nothing left to run once the window is closed.
    bool InitInstance();

private:
    ethconfig::EthernetConfigOptions m_options;
};
