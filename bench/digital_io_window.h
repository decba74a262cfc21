// Tessaro's window on the Digital IO tab of a module at a TCP address, as the Host and Module
// Configuration tabs leave it once the module is identified: for the benchmarks of that tab.
#pragma once

#include <cstdint>
#include <string>

class CTessaroDlg;

// Opens the link to unit 1 at `address` ("127.0.0.1:port"), shows the window and selects
// the tab; false, said on stderr, when the link does not open.
bool showDigitalIoTab(CTessaroDlg& window, const std::string& address, std::uint16_t model);
