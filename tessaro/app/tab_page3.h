// The "Programmable IO" tab: one bank of a programmable-I/O module, or all of them, with
// its direction and the preset byte the module keeps for an output bank. Register modules
// (160, 460-463) keep both in holding registers; the USB module 8126 has directions only,
// behind the direction functions, and the preset part of the page stays hidden for it.
#pragma once

#include <tessaro/pio_registers.h>

#include <ui/page.h>

#include <cstdint>
#include <optional>

class ModuleSession;
class PageHost;

class TabPage3 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage3(ModuleSession& session, PageHost& host);

    static constexpr int kBankListId = 1069;
    static constexpr int kOutputRadioId = 1070;
    static constexpr int kInputRadioId = 1071;
    static constexpr int kFirstPresetRadioId = 1072;  // row k: OFF 1072 + 2k, ON 1073 + 2k
    static constexpr int kPresetBoxId = 1153;
    static constexpr int kFirstRowLabelId = 1154;
    static constexpr int kOffHeadId = 1162;
    static constexpr int kOnHeadId = 1163;
    static constexpr int kSetOptionsId = 1068;

    void FillBankList(uint8_t slaveId, uint16_t model);
    void OnBankChanged();
    void OnOutputChosen();
    void OnInputChosen();
    void OnSetOptions();

    struct BankReport;
    struct Choice;
    struct SetOutcome;

    void PresetsFromByte(uint8_t presets);
    uint8_t PresetsToByte() const;
    void ClearPresets();
    void EnablePresets(int flag);
    void ShowPresets(int flag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool usbModule() const;
    bool allBanksChosen() const;
    int selectedBank() const;
    void readDialogData();
    void writeDialogData();
    // The page's choice, as the jobs on the link's thread take it.
    Choice choice() const;
    void showBankReport(const BankReport& report);
    template <class Job, class Done>
    void runAction(Job job, Done done);
    // The flag an Enable/ShowPresets call goes on with; nothing when it is not a truth value.
    std::optional<bool> presetFlag(int flag);

    ModuleSession& m_session;
    PageHost& m_host;
    tessaro::PresetRows m_presetRow;
    int m_direction = -1;        // -1 none, 0 output, 1 input
    int m_moduleDirection = -1;  // the selected bank's direction as last read
    tessaro::RegisterBlock m_registerBlock{};
};
