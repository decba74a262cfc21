// The "Module Configuration" tab: reads a module's identity and line settings, adds the
// tabs of its model, and changes its slave ID or line settings, one module or all at once.
#pragma once

#include <corvex/corvex_types.h>

#include <ui/page.h>

#include <chrono>
#include <optional>

class ModuleSession;
class PageHost;

class TabPage0 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage0(ModuleSession& session, PageHost& host);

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
    static constexpr int kStatusId = 1146;
    static constexpr int kSwitchPortId = 1147;

    void OnGetModuleSettings();
    void OnSlaveIdChanged();
    void OnBroadcastClicked();
    void OnSetSettings();
    void OnChangeSlaveId();
    // Sets the PC port to the settings the module was just given, and reads it again.
    void OnSwitchPort();
    // Shows `slaveId` as the module's, as the session's slave ID now is.
    void showSlaveId(int slaveId);
    // Selects the slave ID and reads that module, as choosing it and pressing the button does.
    void readModuleAt(int slaveId);

    // Tests shorten the broadcast pause; the program always waits the full time.
    void setBroadcastPauseStep(std::chrono::milliseconds step) { m_broadcastPauseStep = step; }

private:
    // Line settings given to a module on a serial link, as list positions.
    struct GivenSettings {
        int rateIndex;
        int parityIndex;
        bool broadcast;
    };

    void setControlsEnabled(std::initializer_list<int> ids, bool enabled);
    void applySettingsGroup(int model);
    void fitDescriptionToCatalogue();
    // What "Get Module Settings" heard: the library's result, the record, and the
    // exception code when a device refused to say what it is.
    struct Identity {
        int result = 0;
        module_info_s info{};
        int exceptionCode = 0;
    };

    // Says on the page why no module shows, and offers the port switch the module needs.
    void showNoAnswer(int slaveId, int exceptionCode);
    void clearStatus();
    // The rest of OnGetModuleSettings, once the module has answered or not; the button gets
    // the keyboard focus back when it had it.
    void showModuleSettings(int slaveId, const Identity& identity, bool keyboardOnButton);

    ModuleSession& m_session;
    PageHost& m_host;
    std::chrono::milliseconds m_broadcastPauseStep;
    std::optional<GivenSettings> m_givenSettings;  // until the module has been read again
    std::optional<GivenSettings> m_offeredSettings;  // what "Switch This Port" sets
};
