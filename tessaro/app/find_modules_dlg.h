// "Find Modules": sweeps the open serial line for modules whose slave ID, rate or parity
// nobody remembers. The sweep runs on the link's thread; the list fills as modules answer,
// with the progress and the time left beside it, and Cancel ends it after the probe in
// progress. Choosing a found module accepts the dialog; chosenModule() then says which.
#pragma once

#include <corvex/line_sweep.h>

#include <ui/dialog.h>

#include <memory>
#include <optional>
#include <vector>

class LinkWorker;

class CFindModulesDlg : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kRateListId = 1201;
    static constexpr int kParityNoneId = 1202;
    static constexpr int kParityEvenId = 1203;
    static constexpr int kParityOddId = 1204;
    static constexpr int kFirstIdEditId = 1205;
    static constexpr int kLastIdEditId = 1206;
    static constexpr int kStopAtFirstId = 1207;
    static constexpr int kStartId = 1208;
    static constexpr int kCancelId = 1209;
    static constexpr int kUseModuleId = 1210;
    static constexpr int kProgressBarId = 1211;
    static constexpr int kProgressTextId = 1212;
    static constexpr int kFoundListId = 1213;
    static constexpr int kTurnaroundEditId = 1214;
    static constexpr int kCloseId = 2;

    CFindModulesDlg(QWidget* parent, LinkWorker& link);
    ~CFindModulesDlg() override;

    void OnStart();
    void OnCancel();
    void OnUseModule();

    bool sweeping() const { return m_relay != nullptr; }
    const std::optional<corvex::FoundModule>& chosenModule() const { return m_chosen; }

    // Closing while a sweep runs first ends the sweep.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Relay;

    std::optional<corvex::SweepOptions> optionsChosen();
    void showFound(const corvex::FoundModule& module);
    void showProgress(const corvex::SweepProgress& progress);
    void sweepEnded(const corvex::SweepOutcome& outcome);
    void setOptionsEnabled(bool enabled);

    LinkWorker& m_link;
    std::shared_ptr<Relay> m_relay;  // while a sweep runs
    bool m_closeWhenEnded = false;
    std::vector<corvex::FoundModule> m_found;
    std::optional<corvex::FoundModule> m_chosen;
};
