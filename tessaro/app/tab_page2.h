// The "Host PC Configuration" tab: how the PC reaches the modules (a serial port, a
// Modbus TCP address, or a Tavrin Lite USB device), and the PC port's rate and parity.
#pragma once

#include <ui/page.h>

#include <QString>

class CTessaroDlg;

class TabPage2 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage2(CTessaroDlg* main);

    static constexpr int kLinkListId = 1017;
    static constexpr int kBaudRateListId = 1018;
    static constexpr int kParityListId = 1019;
    static constexpr int kAddressEditId = 1062;
    static constexpr int kDeviceFrameId = 1063;
    static constexpr int kDeviceListId = 1061;

    // Positions of the link list before the serial ports.
    static constexpr int kEthernetEntry = 0;
    static constexpr int kTavrinEntry = 1;
    static constexpr int kFirstSerialEntry = 2;

    void OnLinkChosen(int index);
    void OnBaudRateChosen(int index);
    void OnParityChosen(int index);
    void OnDeviceChosen(int row);
    void OnAddressEntered();

protected:
    void onEnterOrEscape(QWidget* focus) override;

private:
    void ResetDevicePanel();
    void ShowDevicePanel();
    void openSerialPort(const QString& port);
    void searchEthernetModules();
    void searchTavrinDevices();
    void openDiscoveredModule(const QString& address);
    void openTavrinDevice(const QString& entry);
    void setLineListsEnabled(bool enabled);

    CTessaroDlg* m_main;
};
