// The "D/A Outputs" tab of the modules with isolated 4-20 mA outputs: an entry field for
// each channel's 16-bit output code, with the current it stands for. Every confirmed entry
// writes the codes of all channels at once, so the outputs always equal the page. A module
// that does not take them can no longer be trusted to follow the page: the program says so
// and ends.
#pragma once

#include <values/analog_outputs.h>

#include <ui/page.h>

#include <array>
#include <cstdint>

class ModuleSession;
class PageHost;

class TabAnalogIO : public ui::Page {
    Q_OBJECT
public:
    explicit TabAnalogIO(ModuleSession& session, PageHost& host);
    ~TabAnalogIO() override;

    static constexpr std::array<int, values::kCurrentSlots> kFrameIds = {1123, 1124, 1125, 1126,
                                                                        1127, 1128, 1129, 1130};
    static constexpr std::array<int, values::kCurrentSlots> kEntryIds = {1177, 1062, 1063, 1064,
                                                                        1066, 1067, 1068, 1069};
    static constexpr std::array<int, values::kCurrentSlots> kCurrentIds = {1082, 1083, 1084, 1089,
                                                                          1090, 1091, 1092, 1093};
    static constexpr int kBankLabelId = 1028;
    static constexpr int kBankListId = 1029;

    // Slots count from 0 here.
    void TakeEntry(int slot);
    void ShowCodes();

    const std::array<uint16_t, values::kCurrentSlots>& codes() const { return m_codes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onEnterOrEscapeKey(QWidget* focus, int key) override;

private:
    int slotOf(QObject* control) const;
    void writeFailed();

    ModuleSession& m_session;
    PageHost& m_host;
    int m_channels = 0;
    std::array<uint16_t, values::kCurrentSlots> m_codes{};
    bool m_failed = false;  // the program is ending: no second message
};
