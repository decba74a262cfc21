// The "Host PC Configuration" tab: how the PC reaches the modules (a serial port, a
// Modbus TCP address, or a Tavrin Lite USB device), and the PC port's rate and parity.
#pragma once

#include <corvex/line_sweep.h>

#include <ui/page.h>

#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>

class ModuleSession;
class PageHost;

class TabPage2 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage2(ModuleSession& session, PageHost& host);

    static constexpr int kLinkListId = 1017;
    static constexpr int kBaudRateListId = 1018;
    static constexpr int kParityListId = 1019;
    static constexpr int kAddressEditId = 1062;
    static constexpr int kDeviceFrameId = 1063;
    static constexpr int kDeviceListId = 1061;
    static constexpr int kFindModulesId = 1190;

    // Positions of the link list before the serial ports.
    static constexpr int kEthernetEntry = 0;
    static constexpr int kTavrinEntry = 1;
    static constexpr int kFirstSerialEntry = 2;

    void OnLinkChosen(int index);
    void OnBaudRateChosen(int index);
    void OnParityChosen(int index);
    void OnDeviceChosen(int row);
    void OnAddressEntered();
    // Lists the ports present now, keeping the chosen entry and the open link as they are.
    void RefreshPortList();

    // The open port's rate and parity as positions of this page's lists.
    int portRateIndex() const;
    int portParityIndex() const;
    // Gives the open port other settings, as choosing them in the two lists does.
    void switchPortTo(int rateIndex, int parityIndex);
    // Sweeps the open serial line for modules; the one the user picks gets the port's rate
    // and parity, and is read on the Module Configuration tab.
    void OnFindModules();

protected:
    void onEnterOrEscapeKey(QWidget* focus, int key) override;

private:
    void ResetDevicePanel();
    void ShowDevicePanel();
    void openSerialPort(const QString& port);
    void searchEthernetModules();
    void searchTavrinDevices();
    void openDiscoveredModule(const QString& address);
    void openTavrinDevice(const QString& entry);
    void setLineListsEnabled(bool enabled);
    void useFoundModule(const corvex::FoundModule& module);
    // Asks for a port by its path and lists it; the path's entry, or -1 when none was given.
    int askForPortPath();

    ModuleSession& m_session;
    PageHost& m_host;
    QStringList m_typedPorts;
    QString m_chosenLink;  // the link list's entry of the link open now
    QFileSystemWatcher m_deviceWatcher;
};
