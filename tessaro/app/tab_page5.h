// The "D/A Outputs" tab of a module with two 12-bit analog outputs: a slider and a value
// in volts for each. Dragging a slider shows the volts; letting go of it, or applying a
// typed value, writes its code at once. Showing or hiding the page writes both codes, so
// the outputs follow the sliders whatever else (the self-test) has set them to.
//
// Every exchange runs on the link's thread; a write the module does not take is said on the
// page, and the slider and field keep what the user set. Enter in a channel's field, or leaving
// it, sends that channel's code again until the module takes it.
#pragma once

#include <values/analog_outputs.h>
#include <tessaro/link_status.h>

#include <corvex/corvex_types.h>

#include <ui/page.h>

#include <array>

class ModuleSession;
class PageHost;
class QLineEdit;
class QSlider;

class TabPage5 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage5(ModuleSession& session, PageHost& host);
    ~TabPage5() override;

    static constexpr std::array<int, values::kDaChannels> kSliderIds = {1102, 1103};
    static constexpr std::array<int, values::kDaChannels> kValueIds = {1062, 1063};
    static constexpr std::array<int, values::kDaChannels> kFullScaleIds = {1118, 1119};
    static constexpr int kDiagnosticsId = 1117;
    static constexpr int kLinkStatusId = 1140;  // says when the module did not take a write

    // Channels count from 0 here.
    void ShowChannel(int channel, bool write);
    void ApplyTypedValue(int channel);
    void OnDiagnosticsUtility();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onEnterOrEscapeKey(QWidget* focus, int key) override;

private:
    QSlider* slider(int channel) const;
    QLineEdit* valueField(int channel) const;
    int channelOf(QObject* control, const std::array<int, values::kDaChannels>& ids) const;
    void showConfiguration(const da_config_s& configuration);
    void ShowBothChannels();
    void showLinkStatus(tessaro::LinkStatus status);

    ModuleSession& m_session;
    // The range code of each channel; until the module has told them, neither has a scale.
    std::array<int, values::kDaChannels> m_ranges{-1, -1};
    // Whether the module failed to take the last code written to each channel.
    std::array<bool, values::kDaChannels> m_lastWriteFailed{};
};
