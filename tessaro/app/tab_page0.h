// The "Module Configuration" tab: reads a module's identity and line settings, adds the
// tabs of its model, and changes its slave ID or line settings, one module or all at once.
#pragma once

#include <corvex/corvex_types.h>

#include <ui/page.h>

#include <chrono>

class CTessaroDlg;

class TabPage0 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage0(CTessaroDlg* main);

    static constexpr int kSlaveIdListId = 1004;
    static constexpr int kBaudRateListId = 1005;
    static constexpr int kParityListId = 1006;
    static constexpr int kGetSettingsId = 1007;
    static constexpr int kSetSettingsId = 1008;
    static constexpr int kChangeSlaveIdId = 1009;
    static constexpr int kBroadcastId = 1010;
    static constexpr int kNameId = 1136;
    static constexpr int kDescriptionId = 1137;
    static constexpr int kInterfaceId = 1138;

    void OnGetModuleSettings();
    void OnSlaveIdChanged();
    void OnBroadcastClicked();
    void OnSetSettings();
    void OnChangeSlaveId();

    // Tests shorten the broadcast pause; the program always waits the full time.
    void setBroadcastPauseStep(std::chrono::milliseconds step) { m_broadcastPauseStep = step; }

private:
    void setControlsEnabled(std::initializer_list<int> ids, bool enabled);
    void applySettingsGroup(int model);
    // The rest of OnGetModuleSettings, once the module has answered or not.
    void showModuleSettings(int slaveId, int result, const module_info_s& info);

    CTessaroDlg* m_main;
    std::chrono::milliseconds m_broadcastPauseStep;
};
