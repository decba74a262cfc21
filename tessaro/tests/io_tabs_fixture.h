// The Digital IO and Programmable IO tabs of a simulated module: opening it over TCP or as
// a USB device, reading a panel's lamps off the screen, and the requests the module heard.
#pragma once

#include "bank.h"
#include "tab_page1.h"
#include "tab_page3.h"
#include "window_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

class IoTabs : public TessaroWindow {
protected:
    // A module of `model` at unit 1 of a TCP endpoint, identified on the Module
    // Configuration tab; its I/O tabs are added but not selected.
    void openTcpModule(uint16_t model);
    // USB devices of `models`, listed on the Host tab, the first one chosen.
    void openUsbDevices(const std::vector<uint16_t>& models);
    // Chooses the listed USB device of `model`, as a click in the Host tab's device list.
    void chooseUsbDevice(uint16_t model);

    TabPage1& digital() const;
    TabPage3& programmable() const;
    Bank& panelInSlot(int slot) const;  // fails the test when the slot is empty
    static QString panelClass(const Bank* panel);

    // What the panel's lamps show on the screen, first lamp first: '1' green, '0' grey,
    // '?' unknown.
    static std::string lamps(Bank& panel);
    // The texts of a panel's label controls, first point first.
    static std::vector<std::string> labels(Bank& panel);
    static std::vector<std::string> captions(Bank& panel);

    void clickButton(Bank& panel, int id);
    void clickControl(QWidget& page, int id);

    // Each request the module heard since the last clearRequests(), as
    // "function address count [data bytes in hex]" with the 0-based wire address.
    std::vector<std::string> heard() const;

    velkorsim::ModuleId moduleId;  // the module opened first
    std::vector<velkorsim::ModuleId> usbIds;
};
