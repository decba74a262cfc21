// The "A/D Inputs" tab: up to eight channels of the module's analog inputs at a time, each
// with its reading and its input range, read twice a second while the page is shown and
// enabled. Every choice in a list is written to the module at once.
//
// Every exchange runs on the link's thread (LinkWorker) and its result comes back to the
// page, so a module that does not answer never freezes the window; the page then says so
// and shows its readings as unknown, never as a real-looking 0 V.
#pragma once

#include <values/analog_exchanges.h>
#include <values/analog_inputs.h>
#include <tessaro/link_status.h>

#include <corvex/corvex_types.h>

#include <ui/page.h>

#include <array>
#include <chrono>
#include <optional>

class ModuleSession;
class PageHost;
class PollTimer;

class TabPage4 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage4(ModuleSession& session, PageHost& host);
    ~TabPage4() override;

    static constexpr int kReferenceListId = 1081;
    static constexpr int kChannelModeListId = 1075;
    static constexpr int kChannelGroupListId = 1076;
    static constexpr int kHexadecimalId = 1131;
    static constexpr int kGainId = 1132;
    static constexpr std::array<int, values::kChannelsPerGroup> kFrameIds = {1123, 1124, 1125, 1126,
                                                                            1127, 1128, 1129, 1130};
    static constexpr std::array<int, values::kChannelsPerGroup> kRangeListIds = {1085, 1086, 1087, 1088,
                                                                                1077, 1078, 1079, 1080};
    static constexpr std::array<int, values::kChannelsPerGroup> kValueIds = {1082, 1083, 1084, 1089,
                                                                            1090, 1091, 1092, 1093};
    static constexpr int kLinkStatusId = 1140;  // says when the module does not answer
    static constexpr std::chrono::milliseconds kPollPeriod{500};

    void OnRangeChanged(int slot);
    void OnChannelModeChanged();
    void OnChannelGroupChanged();
    void OnReferenceChanged();
    // One refresh of the shown channels; false when there is nothing to read.
    bool OnTimer();
    void OnDestroy();

    // The configuration as the page last sent or read it.
    const ad_config_s& configuration() const { return m_configuration; }

private:
    struct Change;

    values::AnalogModule module() const;
    const values::AnalogModel& model() const { return values::analogModel(m_model); }
    void showOpening(const values::AnalogOpening& opening);
    void FillRangeLists();
    void FillChannelModes();
    void RebuildChannelGroups();
    void ShowSlots();
    void ShowCodes();
    void ApplyVisibility();
    int shownSlots() const;
    int group() const;
    // Writes the configuration, then reads the channels the page now shows.
    void writeAndRefresh();
    void readChannels(bool afterAction);
    void showReadings(int layout, const values::ChannelReadings& readings);
    void showLinkStatus();

    ModuleSession& m_session;
    PollTimer* m_poller;
    uint16_t m_model = 0;
    ad_config_s m_configuration{};
    bool m_opened = false;
    // Counts changes of the channels shown: a reading made for an earlier group is stale.
    int m_layout = 0;
    int m_actionsInFlight = 0;
    tessaro::AnswerWatch m_answers;
};
