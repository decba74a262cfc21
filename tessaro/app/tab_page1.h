// The "Digital IO" tab: the module's digital banks two at a time, one panel per slot, read
// every 250 ms while the page is shown and enabled. The output panels switch points through
// the page. For programmable-I/O modules the banks are the ports, input or output as the
// module reports their directions each time the page is shown.
//
// Every exchange runs on the link's thread (LinkWorker) and its result comes back to the
// page, so a module that does not answer never freezes the window; the page then says so
// and its lamps show the points as unknown. A poll that reads what the page shows already
// gives nothing back: an idle page costs its tick and the exchange, nothing more.
#pragma once

#include <tessaro/digital_banks.h>
#include <tessaro/digital_exchanges.h>
#include <tessaro/link_status.h>

#include <corvex/corvex_types.h>

#include <ui/page.h>

#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Bank;
class LinkJob;
class ModuleSession;
class PageHost;
class PollTimer;

class TabPage1 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage1(ModuleSession& session, PageHost& host);
    ~TabPage1() override;

    static constexpr int kBankPairListId = 1029;
    static constexpr int kPolarityListId = 1030;
    static constexpr int kLinkStatusId = 1031;  // says when the module does not answer
    static constexpr std::chrono::milliseconds kPollPeriod{250};

    void ApplyBankPair();
    void ShowBankInSlot(bank_io_type kind, int slot);
    // Switches point `point` (1-based on the module) to *state (1 on, 0 off). The result
    // shows in the refresh that follows.
    void WritePoint(velkor_type_t type, unsigned short point, const unsigned char* state);
    // Reads the first `slotCount` shown banks (at most two) and refreshes their panels.
    void RefreshBanks(int slotCount);

    void OnBankPairChanged();
    void OnPolarityChanged();
    // One poll of the shown banks; false when there is nothing to read.
    bool OnTimer();
    void OnShowWindow(bool show);
    void OnDestroy();

    // The panel shown in slot 0 or 1, or nullptr while the slot is empty.
    Bank* slotPanel(int slot) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Readings;
    class ShownReadings;
    struct Lists;
    // FillBankLists and ResetBankLists, as one job so nothing runs between them.
    enum class ListStep { Fill, Reset };

    bool pioMode() const { return m_banks.pioImage.has_value(); }
    tessaro::DigitalModule module() const;
    bool canRead(int slotCount) const;
    void runListSteps(std::vector<ListStep> steps);
    void showLists(const Lists& lists);
    template <class Job, class Done>
    void runAction(Job job, Done done);
    // Reads the first `slotCount` shown banks, on the link's thread.
    std::function<Readings(LinkJob&)> bankReader(int slotCount) const;
    // Whether the module answered the poll at all: what its first bank read found.
    static tessaro::LinkStatus firstReadStatus(const Readings& readings);
    // A user's action's read: the wait cursor shows until its result is back.
    void readShownBanks(int slotCount);
    void pollShownBanks();
    void showReadings(int layout, const Readings& readings);
    void showLinkStatus();
    void setBusy(bool busy);

    ModuleSession& m_session;
    PollTimer* m_poller;
    // One panel of each class per slot, in the order of the panel-class table.
    std::array<std::vector<Bank*>, tessaro::kSlotCount> m_panels;
    std::array<Bank*, tessaro::kSlotCount> m_slotPanel{};
    tessaro::SlotBanks m_shown;
    tessaro::ModuleBanks m_banks;
    int m_bankCount = 0;
    int m_selectedPair = -1;
    // Counts changes of what the slots show: a reading made for an earlier layout is stale.
    int m_layout = 0;
    int m_actionsInFlight = 0;
    QPointer<QWidget> m_focusBeforeAction;
    tessaro::AnswerWatch m_answers;
    std::shared_ptr<ShownReadings> m_shownReadings;
};
