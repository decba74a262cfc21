// The main window: the Ethernet modules that answered the last search, the network settings
// of the one last clicked, and "Apply Changes" to send changed settings to it.
#pragma once

#include <corvex/ethernet.h>
#include "ethconfig/change_set.h"
#include "ethconfig/recovery_procedure.h"

#include "ui/dialog.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class FocusReturn;
class QThread;
class QTreeWidget;

namespace ethconfig {

struct EthernetConfigOptions {
    corvex::EthernetService ethernet;
    // The progress bar takes 200 of these steps after settings are sent, while the module
    // takes the settings and restarts.
    std::chrono::milliseconds progressStep{30};
    ethconfig::RecoveryTimeouts recovery;
};

} // namespace ethconfig

class CEthernetConfigDlg : public ui::Dialog {
    Q_OBJECT
public:
    explicit CEthernetConfigDlg(const ethconfig::EthernetConfigOptions& options = {}, QWidget* parent = nullptr);
    ~CEthernetConfigDlg() override;

    // Empties the list and searches on a thread of its own: the search listens for a whole
    // second, and the window stays usable meanwhile. The list fills when it ends; then
    // `afterwards` runs and searchFinished() is emitted.
    void RefreshDeviceList(ceth_device_type type, std::function<void()> afterwards = {});
    bool searching() const;
    void OnSearchDevices();
    void OnDeviceListClick();
    void OnDhcpClicked();
    void OnApplyChanges();
    void OnWirelessConfiguration();
    void OnRecoverModule();
    void OnAbout();

signals:
    void searchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void readFields();
    void writeFields();
    void clearSettingsFields();
    void enableSettingsFields(bool enable);
    ceth_device* recordAt(int row) const;
    int selectedRow() const;
    // set_information's result.
    int sendSettings(ceth_device& record, const ethconfig::SettingCode& code,
                     const ethconfig::NetworkFields& fields);
    // Selects the row of the module with this MAC text and shows its settings, as a click
    // does; false when no row has it.
    bool selectRecordByMac(const QString& mac);
    void runProgress();
    void showFoundDevices();

    QTreeWidget* deviceList() const;

    ethconfig::EthernetConfigOptions m_options;
    std::unique_ptr<CCEthernet> m_ethernet;
    ceth_device* m_devices = nullptr;
    int m_dhcp = 0;
    QString m_name;
    QString m_mac;
    std::unique_ptr<QThread> m_search;
    bool m_searching = false;  // until the list shows what the search found
    int m_found = 0;
    std::function<void()> m_afterSearch;
    // Held from a button's press to the end of the search it starts.
    std::unique_ptr<FocusReturn> m_focusReturn;
};
