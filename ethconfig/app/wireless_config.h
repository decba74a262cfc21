// The wireless configuration dialog: the chosen module's wireless link as it reads it, changed
// by the user and sent back on OK. The main window chooses the module on the handle and
// releases the handle once the dialog has closed.
#pragma once

#include <corvex/wireless.h>

#include "ui/dialog.h"

#include <QString>

class WirelessConfig : public ui::Dialog {
    Q_OBJECT
public:
    explicit WirelessConfig(QXE_HANDLE handle, QWidget* parent = nullptr);
    ~WirelessConfig() override;

    void UpdateControls();
    void OnOK();

    void accept() override { OnOK(); }
    void done(int result) override;

private:
    void OnInitDialog();
    void OnTopologyChanged(int index);
    void OnChannelChanged(int index);
    void OnSecurityChanged(int row);
    void OnKeyEncodingChanged(int index);
    void forgetKey();

    QXE_HANDLE m_handle;
    int m_topology = QXE_INFRASTRUCTURE;
    int m_channel = 0;
    int m_security = QXE_SECURITY_NONE;
    int m_keyEncoding = QXE_KEY_HEXADECIMAL;
    QString m_ssid;
};
