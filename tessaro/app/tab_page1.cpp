/*
 * Shows the banks of the selected pair in two slots, keeps them current by polling, and carries
 * the user's presses to the module. Page functions copy what a request needs into a job for the
 * link's worker, and what was read comes back to showLists or showReadings, which change the
 * panels. User actions go through runAction, whose count of actions in flight disables the
 * controls and holds polls off. m_layout goes up whenever the slots may change, so that readings
 * asked for under an earlier arrangement are not drawn.
 */
#include "tab_page1.h"

#include "bank.h"
#include "input_bank.h"
#include "input_bank_four.h"
#include "input_bank_two.h"
#include "link_status_line.h"
#include "module_session.h"
#include "output_bank_a.h"
#include "output_bank_a_four.h"
#include "output_bank_a_two.h"
#include "output_bank_c.h"
#include "output_bank_c_two.h"
#include "page_host.h"
#include "poll_timer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QShowEvent>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kDigitalControls[] = {
    {ui::kNoId, ControlKind::Static, "Bank Selection", 8, 9, 50, 8},
    {TabPage1::kBankPairListId, ControlKind::DropDownList, "", 60, 7, 60, 80},
    {ui::kNoId, ControlKind::Static, "Polarity", 150, 9, 30, 8},
    {TabPage1::kPolarityListId, ControlKind::DropDownList, "", 182, 7, 70, 40},
    {TabPage1::kLinkStatusId, ControlKind::Static, "", 124, 19, 222, 9},
};
constexpr ui::DialogTemplate kDigitalPage{"Digital IO", 350, 150, kDigitalControls};

// Where the two slots' panels stand on the page, in dialog units.
constexpr std::array<QPoint, tessaro::kSlotCount> kSlotPositions = {QPoint(2, 23), QPoint(2, 86)};

template <class Panel>
Bank* makePanel(TabPage1& tab)
{
    return new Panel(tab);
}

// Which panel class shows a bank of each kind; every slot holds one panel of each class,
// made in this order.
struct PanelClass {
    bank_io_type kind;
    Bank* (*make)(TabPage1& tab);
};
// An entry's position here is also its panel's position in m_panels: BANK_INPUT2 is entry 2, so
// its panel is m_panels[slot][2]. The constructor and ShowBankInSlot both rely on it.
constexpr std::array<PanelClass, 8> kPanelClasses = {{
    {BANK_INPUT8, &makePanel<InputBank>},
    {BANK_INPUT4, &makePanel<InputBankFour>},
    {BANK_INPUT2, &makePanel<InputBankTwo>},
    {BANK_OUTPUT8, &makePanel<OutputBankA>},
    {BANK_OUTPUT4, &makePanel<OutputBankAFour>},
    {BANK_OUTPUT2, &makePanel<OutputBankATwo>},
    {BANK_RELAY4, &makePanel<OutputBankC>},
    {BANK_RELAY2, &makePanel<OutputBankCTwo>},
}};

// The position in this list is the value passed to sendPolarity: 0 for Active-High, 1 for
// Active-Low.
const QStringList kPolarityTexts = {QStringLiteral("Active-High"), QStringLiteral("Active-Low")};

} // namespace

// The port image is part of the comparison, so a change in it counts as news even when the shown
// banks read the same.
struct TabPage1::Readings {
    tessaro::SlotReadings bySlot;
    std::optional<tessaro::PioImage> pioImage;
    bool operator==(const Readings&) const = default;
};

// What the page shows, kept for the polls: a poll compares its reading with it on the link's
// thread and hands back only what would change the page.
class TabPage1::ShownReadings {
public:
    void record(int layout, const Readings& readings)
    {
        const std::lock_guard lock(m_mutex);
        m_shown = {layout, readings};
    }

    // True when the page shows `readings` for `layout` already, every bank having answered:
    // a failed read always goes back, for the page to count the failures in a row.
    bool showsAlready(int layout, const Readings& readings) const
    {
        const bool answered = std::ranges::all_of(readings.bySlot, [](const auto& reading) {
            return !reading || reading->status == tessaro::LinkStatus::Ok;
        });
        const std::lock_guard lock(m_mutex);
        return answered && m_shown && m_shown->first == layout && m_shown->second == readings;
    }

private:
    // Needed because record runs on the page's side and showsAlready on the link's thread.
    mutable std::mutex m_mutex;
    std::optional<std::pair<int, Readings>> m_shown;
};

// What filling the lists found, worked out on the link's thread.
struct TabPage1::Lists {
    tessaro::ModuleBanks banks;
    bool filled = false;  // false: the lists are left empty
    int activeLow = 0;
    int selectedPair = -1;
    tessaro::SlotBanks shown;
    Readings readings;
};

// Makes a hidden panel of each of the 8 classes for each of the 2 slots, 16 in total, so that a
// later change of banks just shows and hides.
TabPage1::TabPage1(ModuleSession& session, PageHost& host)
    : ui::Page(kDigitalPage, &host.widget()), m_session(session),
      m_poller(new PollTimer(*this, kPollPeriod, [this] { return OnTimer(); })),
      m_shownReadings(std::make_shared<ShownReadings>())
{
    for (int slot = 0; slot < tessaro::kSlotCount; ++slot) {
        const QPoint position = kSlotPositions[static_cast<size_t>(slot)];
        for (const PanelClass& panelClass : kPanelClasses) {
            Bank* panel = panelClass.make(*this);
            panel->move(units().x(position.x()), units().y(position.y()));
            panel->setAttribute(Qt::WA_ShowWithoutActivating);
            panel->hide();
            m_panels[static_cast<size_t>(slot)].push_back(panel);
        }
    }
    tessaro::makeLinkStatusLine(*control<QLabel>(kLinkStatusId));

    connect(control<QComboBox>(kBankPairListId), &QComboBox::activated, this, &TabPage1::OnBankPairChanged);
    connect(control<QComboBox>(kPolarityListId), &QComboBox::activated, this, &TabPage1::OnPolarityChanged);

    // The three steps run in one job, so the page gets the lists once, as the last Fill leaves
    // them.
    runListSteps({ListStep::Fill, ListStep::Reset, ListStep::Fill});
}

TabPage1::~TabPage1() { OnDestroy(); }

Bank* TabPage1::slotPanel(int slot) const { return m_slotPanel.at(static_cast<size_t>(slot)); }

tessaro::DigitalModule TabPage1::module() const
{
    return {static_cast<uint16_t>(m_session.model()), m_session.slaveId()};
}

// Disables the controls for the first action and enables them after the last: with two in flight,
// the first result takes the count from 2 to 1 and they stay disabled. The count goes down before
// done runs, because ShowBankInSlot enables a panel only when it is 0.
template <class Job, class Done>
void TabPage1::runAction(Job job, Done done)
{
    if (m_actionsInFlight++ == 0)
        setBusy(true);
    m_session.worker().postAction(*this, std::move(job), [this, done = std::move(done)](auto result) {
        if (--m_actionsInFlight == 0)
            setBusy(false);
        done(std::move(result));
    });
}

void TabPage1::setBusy(bool busy)
{
    // The lists and buttons wait for the action's result: a second press before it would
    // switch a point from a state the module has not confirmed.
    if (busy)
        m_focusBeforeAction = QApplication::focusWidget();
    control<QComboBox>(kBankPairListId)->setEnabled(!busy);
    control<QComboBox>(kPolarityListId)->setEnabled(!busy);
    for (Bank* panel : m_slotPanel)
        if (panel != nullptr)
            panel->setEnabled(!busy);
    // Disabling a control takes its focus away, so it is given back here, unless the focus was
    // outside this page or the control is disabled now.
    if (!busy && m_focusBeforeAction != nullptr && isAncestorOf(m_focusBeforeAction) && m_focusBeforeAction->isEnabled())
        m_focusBeforeAction->setFocus();
}

void TabPage1::ApplyBankPair()
{
    ++m_layout;
    m_shown = tessaro::slotsOfPair(m_banks.kinds, m_selectedPair, pioMode());
    for (int slot = 0; slot < tessaro::kSlotCount; ++slot)
        ShowBankInSlot(m_shown.kinds[static_cast<size_t>(slot)], slot);
}

void TabPage1::ShowBankInSlot(bank_io_type kind, int slot)
{
    Bank*& shown = m_slotPanel.at(static_cast<size_t>(slot));
    if (shown != nullptr)
        shown->hide();
    shown = nullptr;
    const auto panelClass = std::ranges::find(kPanelClasses, kind, &PanelClass::kind);
    if (panelClass == kPanelClasses.end())
        return;
    shown = m_panels[static_cast<size_t>(slot)][static_cast<size_t>(panelClass - kPanelClasses.begin())];
    shown->setEnabled(m_actionsInFlight == 0);
    shown->show();
}

void TabPage1::WritePoint(velkor_type_t type, unsigned short point, const unsigned char* state)
{
    // The state is copied out of the pointer now, because the job runs later on the link's thread.
    // Nothing is drawn from the result: the point's new state reaches its panel with a later
    // reading.
    runAction([module = module(), banks = m_banks, type, point, state = *state](LinkJob& job) {
                  return tessaro::writePoint(job.link, module, banks, type, point, state);
              },
              [](int) {});
}

bool TabPage1::canRead(int slotCount) const
{
    return slotCount >= 1 && !m_banks.kinds.empty() && m_selectedPair >= 0;
}

// The job works on copies of the banks and the selection, so the page may change its own
// meanwhile. The port image is taken from the copy after the read and goes back with the readings.
std::function<TabPage1::Readings(LinkJob&)> TabPage1::bankReader(int slotCount) const
{
    return [module = module(), banks = m_banks, pair = m_selectedPair, shown = m_shown, slotCount](LinkJob& job) mutable {
        Readings readings;
        readings.bySlot = tessaro::readShownBanks(job.link, module, banks, pair, shown, slotCount,
                                                 [&job] { return job.cancelled(); });
        readings.pioImage = banks.pioImage;
        return readings;
    };
}

void TabPage1::readShownBanks(int slotCount)
{
    runAction(bankReader(slotCount),
              [this, layout = m_layout](const Readings& readings) { showReadings(layout, readings); });
}

void TabPage1::pollShownBanks()
{
    const int layout = m_layout;
    // Unlike an action, a poll leaves the controls enabled. It shares ownership of the shown
    // readings, and calls finished before comparing, so its end is reported even when nothing is
    // handed back to the page.
    auto poll = [read = bankReader(m_bankCount), shownReadings = m_shownReadings, layout,
                 finished = m_poller->finisher(), rider = m_session.pollRider()](LinkJob& job) mutable {
        Readings readings = read(job);
        letRide(rider.get(), job, firstReadStatus(readings));
        finished();
        return shownReadings->showsAlready(layout, readings) ? std::nullopt : std::optional(std::move(readings));
    };
    m_session.worker().postUnlessEmpty(*this, std::move(poll),
                                       [this, layout](const Readings& readings) { showReadings(layout, readings); });
}

tessaro::LinkStatus TabPage1::firstReadStatus(const Readings& readings)
{
    const auto first = std::ranges::find_if(readings.bySlot, [](const auto& reading) { return reading.has_value(); });
    return first != readings.bySlot.end() ? (*first)->status : tessaro::LinkStatus::Ok;
}

void TabPage1::RefreshBanks(int slotCount)
{
    if (canRead(slotCount))
        readShownBanks(slotCount);
}

// False tells the timer that no poll was posted, so there is no finish to wait for.
bool TabPage1::OnTimer()
{
    // An action in flight reads the banks itself when it is done.
    if (m_actionsInFlight > 0 || !canRead(m_bankCount))
        return false;
    pollShownBanks();
    return true;
}

void TabPage1::showReadings(int layout, const Readings& readings)
{
    // One failure outweighs the other slot's success: Ok followed by a failure gives the failure,
    // and a failure followed by Ok keeps it.
    std::optional<tessaro::LinkStatus> status;
    for (const std::optional<tessaro::BankReading>& reading : readings.bySlot)
        if (reading && (!status || *status == tessaro::LinkStatus::Ok))
            status = reading->status;
    if (status) {
        m_answers.record(*status);
        showLinkStatus();
    }
    // The link status above counts for any layout, but the values belong to banks that the slots
    // may no longer show.
    if (layout != m_layout)
        return;
    if (pioMode() && readings.pioImage)
        m_banks.pioImage = readings.pioImage;
    for (int slot = 0; slot < tessaro::kSlotCount; ++slot) {
        const std::optional<tessaro::BankReading>& reading = readings.bySlot[static_cast<size_t>(slot)];
        Bank* panel = m_slotPanel[static_cast<size_t>(slot)];
        if (!reading || panel == nullptr)
            continue;
        const int runIndex = m_shown.runIndexes[static_cast<size_t>(slot)];
        if (reading->status == tessaro::LinkStatus::Ok)
            panel->Refresh(runIndex, reading->value);
        else
            panel->ShowUnknown(runIndex);
    }
    m_shownReadings->record(layout, readings);
}

// A failure shows only once m_answers reports that the link is not answering; until then the line
// is set as for Ok.
void TabPage1::showLinkStatus()
{
    tessaro::showLinkStatus(*control<QLabel>(kLinkStatusId), m_session,
                            m_answers.notAnswering() ? m_answers.lastStatus() : tessaro::LinkStatus::Ok);
}

void TabPage1::runListSteps(std::vector<ListStep> steps)
{
    auto job = [module = module(), banks = m_banks, steps = std::move(steps)](LinkJob& job) mutable {
        Lists lists;
        lists.banks = std::move(banks);
        // Reset finds the banks anew and leaves the lists empty; Fill fills them, finding the
        // banks itself when none are known. Without a slave ID Fill does nothing, so after a Reset
        // the lists stay empty.
        for (ListStep step : steps) {
            if (step == ListStep::Reset) {
                lists.banks = tessaro::determineBanks(job.link, module);
                lists.filled = false;
                continue;
            }
            if (module.slaveId < 0)
                continue;  // the lists stay as they are
            if (lists.banks.kinds.empty())
                lists.banks = tessaro::determineBanks(job.link, module);
            lists.filled = true;
            lists.selectedPair = lists.banks.kinds.empty() ? -1 : 0;
            // Fill puts the polarity back to the model's default, so the user's choice does not
            // outlive a return to the page. It is sent before the banks are read, so that the
            // readings are taken under it.
            lists.activeLow = tessaro::defaultPolarity(module.model);
            tessaro::sendPolarity(job.link, lists.activeLow);
            const bool ports = lists.banks.pioImage.has_value();
            lists.shown = tessaro::slotsOfPair(lists.banks.kinds, lists.selectedPair, ports);
            lists.readings = {};
            if (lists.selectedPair >= 0)
                lists.readings.bySlot = tessaro::readShownBanks(
                    job.link, module, lists.banks, lists.selectedPair, lists.shown,
                    static_cast<int>(lists.banks.kinds.size()), [&job] { return job.cancelled(); });
            lists.readings.pioImage = lists.banks.pioImage;
        }
        return lists;
    };
    runAction(std::move(job), [this](const Lists& lists) {
        showLists(lists);
        update();
    });
}

void TabPage1::showLists(const Lists& lists)
{
    m_banks = lists.banks;
    m_bankCount = static_cast<int>(m_banks.kinds.size());
    auto* pairs = control<QComboBox>(kBankPairListId);
    auto* polarity = control<QComboBox>(kPolarityListId);
    pairs->clear();
    polarity->clear();
    if (!lists.filled) {
        // Makes readings still on their way stale, though no new banks are put up.
        ++m_layout;
        return;
    }
    for (const std::string& text : tessaro::bankPairTexts(m_bankCount))
        pairs->addItem(QString::fromStdString(text));
    m_selectedPair = lists.selectedPair;
    pairs->setCurrentIndex(m_selectedPair);
    polarity->addItems(kPolarityTexts);
    polarity->setCurrentIndex(lists.activeLow);

    // Must run before showReadings: it raises m_layout and puts up the panels, and the readings,
    // taken in the same job as the lists, are then drawn into them.
    ApplyBankPair();
    showReadings(m_layout, lists.readings);
}

void TabPage1::OnBankPairChanged()
{
    m_selectedPair = control<QComboBox>(kBankPairListId)->currentIndex();
    ApplyBankPair();
    RefreshBanks(tessaro::kSlotCount);
    update();
}

void TabPage1::OnPolarityChanged()
{
    const int activeLow = control<QComboBox>(kPolarityListId)->currentIndex() == 1 ? 1 : 0;
    runAction([activeLow](LinkJob& job) { return tessaro::sendPolarity(job.link, activeLow); },
              [this](int) { update(); });
}

void TabPage1::showEvent(QShowEvent* event)
{
    ui::Page::showEvent(event);
    // A spontaneous show is the whole window coming back (restored from the task bar); only
    // a tab change brings the user back to this page.
    if (!event->spontaneous())
        OnShowWindow(true);
}

void TabPage1::OnShowWindow(bool show)
{
    if (!show)
        return;
    // The user may have changed port directions on the Programmable IO tab, or another USB
    // device may have been chosen on the Host tab, since the page was last shown.
    runListSteps({ListStep::Reset, ListStep::Fill});
}

void TabPage1::OnDestroy()
{
    // The order matters: the timer stops first so that it posts no new poll, and the page's jobs
    // are cancelled before the panels their results would be drawn into are deleted.
    m_poller->stop();
    m_session.worker().cancel(*this);
    for (std::vector<Bank*>& panels : m_panels) {
        for (Bank* panel : panels)
            delete panel;
        // Emptying these lists and m_slotPanel leaves no pointer to a deleted panel, so a second
        // call, as from the destructor, deletes nothing twice.
        panels.clear();
    }
    m_slotPanel = {};
    m_banks.pioImage.reset();
}
