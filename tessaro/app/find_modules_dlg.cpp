/*
 * Lets the user pick rates, parities, slave IDs and a reply time, runs the sweep as one job on the
 * LinkWorker, and lists the modules that answer. OnStart checks the choices and creates a Relay,
 * which the job shares; the sweep's callbacks go through it to showFound and showProgress, and
 * sweepEnded finishes the run. m_relay is set from OnStart until sweepEnded, which is what
 * sweeping() reports. Cancelling only asks the sweep to stop: a dialog that is to close waits for
 * sweepEnded, where m_closeWhenEnded and m_chosen decide how it closes.
 */
#include "find_modules_dlg.h"

#include "link_worker.h"

#include <tessaro/line_lists.h>
#include <values/model_catalogue.h>

#include <corvex/baud_codes.h>

#include <ui/control_table.h>
#include <ui/message_service.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <mutex>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// The texts "1" and "247" are the slave IDs the dialog starts with. Cancel and Use Module start
// disabled to match an idle dialog with an empty list; setOptionsEnabled() and the list's
// selection switch them later.
constexpr ui::ControlSpec kFindControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Baud Rates", 7, 7, 80, 150},
    {CFindModulesDlg::kRateListId, ControlKind::ListBox, "", 13, 19, 68, 132},
    {ui::kNoId, ControlKind::GroupBox, "Parity", 94, 7, 100, 52},
    {CFindModulesDlg::kParityNoneId, ControlKind::CheckBox, "NONE", 102, 19, 80, 10},
    {CFindModulesDlg::kParityEvenId, ControlKind::CheckBox, "EVEN", 102, 31, 80, 10},
    {CFindModulesDlg::kParityOddId, ControlKind::CheckBox, "ODD", 102, 43, 80, 10},
    {ui::kNoId, ControlKind::GroupBox, "Slave IDs", 94, 63, 100, 48},
    {ui::kNoId, ControlKind::Static, "From", 102, 77, 30, 8},
    {CFindModulesDlg::kFirstIdEditId, ControlKind::Edit, "1", 136, 75, 40, 12, ControlFlag::DigitsOnly, 3},
    {ui::kNoId, ControlKind::Static, "To", 102, 93, 30, 8},
    {CFindModulesDlg::kLastIdEditId, ControlKind::Edit, "247", 136, 91, 40, 12, ControlFlag::DigitsOnly, 3},
    {CFindModulesDlg::kStopAtFirstId, ControlKind::CheckBox, "Stop at the first module", 94, 119, 100, 10},
    {ui::kNoId, ControlKind::Static, "Replies within", 94, 137, 52, 8},
    {CFindModulesDlg::kTurnaroundEditId, ControlKind::Edit, "", 148, 135, 28, 12, ControlFlag::DigitsOnly, 4},
    {ui::kNoId, ControlKind::Static, "ms", 180, 137, 14, 8},
    {CFindModulesDlg::kStartId, ControlKind::DefaultButton, "&Start", 203, 7, 90, 14},
    {CFindModulesDlg::kCancelId, ControlKind::PushButton, "&Cancel", 203, 25, 90, 14, ControlFlag::Disabled},
    {CFindModulesDlg::kUseModuleId, ControlKind::PushButton, "&Use Module", 203, 43, 90, 14, ControlFlag::Disabled},
    {CFindModulesDlg::kCloseId, ControlKind::PushButton, "Close", 203, 143, 90, 14},
    {CFindModulesDlg::kProgressBarId, ControlKind::ProgressBar, "", 7, 163, 286, 10},
    {CFindModulesDlg::kProgressTextId, ControlKind::Static, "", 7, 176, 286, 8},
    {CFindModulesDlg::kFoundListId, ControlKind::ListView, "", 7, 188, 286, 70},
};
constexpr ui::DialogTemplate kFindDialog{"Find Modules", 300, 265, kFindControls};

// The constructor ticks these boxes and optionsChosen() reads them in this order, which is also
// the order in which the parities reach the sweep.
constexpr std::pair<int, corvex::PortParity> kParityBoxes[] = {
    {CFindModulesDlg::kParityNoneId, corvex::PortParity::None},
    {CFindModulesDlg::kParityEvenId, corvex::PortParity::Even},
    {CFindModulesDlg::kParityOddId, corvex::PortParity::Odd},
};

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Tries each index of the parity list until portParityOfListIndex() maps one to this parity.
// fromLatin1() gets only a pointer, so each text must end in a null character.
QString parityText(corvex::PortParity parity)
{
    for (int index = 0; index < static_cast<int>(tessaro::kParityListTexts.size()); ++index)
        if (tessaro::portParityOfListIndex(index) == parity)
            return QString::fromLatin1(tessaro::kParityListTexts[static_cast<size_t>(index)].data());
    return {};
}

QString modelText(const corvex::FoundModule& module)
{
    // A module found without its info is still listed and can be chosen; only this column depends
    // on the info.
    if (!module.info)
        return QStringLiteral("(refused the request)");
    return qtext(values::describeModule(*module.info).name);
}

} // namespace

// Hands the sweep's news from the link's thread to the dialog for as long as the dialog
// lives: the lock keeps the dialog from going while a call to it is being queued.
struct CFindModulesDlg::Relay {
    std::mutex mutex;
    // Null once the dialog is destroyed; send() then drops the call. Read and cleared under the
    // mutex.
    CFindModulesDlg* dialog = nullptr;
    std::stop_source stop;

    template <class Call>
    void send(Call call)
    {
        // The call is queued, not run, under the lock, so the sweep does not wait for the window
        // to draw. A call still queued when the dialog is destroyed is dropped by Qt.
        const std::lock_guard held(mutex);
        if (dialog != nullptr)
            QMetaObject::invokeMethod(dialog, [dialog = dialog, call = std::move(call)] { call(*dialog); },
                                      Qt::QueuedConnection);
    }
};

CFindModulesDlg::CFindModulesDlg(QWidget* parent, LinkWorker& link) : ui::Dialog(kFindDialog, parent), m_link(link)
{
    auto* rates = control<QListWidget>(kRateListId);
    for (uint32_t rate : corvex::kRatesByUse) {
        auto* item = new QListWidgetItem(QString::number(rate), rates);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // optionsChosen() reads the rate back from here as a number, so the item's text is free to
        // change.
        item->setData(Qt::UserRole, rate);
    }
    // With everything left ticked and the IDs at 1 to 247, each rate has 3 x 247 = 741
    // combinations of parity and slave ID.
    for (auto [id, parity] : kParityBoxes)
        control<QCheckBox>(id)->setChecked(true);
    ui::setColumns(*control<QTreeWidget>(kFoundListId), units(),
                   {{"Slave ID", 40}, {"Model", 110}, {"Baud Rate", 60}, {"Parity", 50}});
    control<QProgressBar>(kProgressBarId)->setValue(0);
    control<QLineEdit>(kTurnaroundEditId)->setText(QString::number(corvex::kSweepTurnaround.count()));

    connect(control<QPushButton>(kStartId), &QPushButton::clicked, this, &CFindModulesDlg::OnStart);
    connect(control<QPushButton>(kCancelId), &QPushButton::clicked, this, &CFindModulesDlg::OnCancel);
    connect(control<QPushButton>(kUseModuleId), &QPushButton::clicked, this, &CFindModulesDlg::OnUseModule);
    auto* found = control<QTreeWidget>(kFoundListId);
    connect(found, &QTreeWidget::itemSelectionChanged, this,
            [this, found] { control<QPushButton>(kUseModuleId)->setEnabled(!found->selectedItems().isEmpty()); });
    // A double click, or Enter on the current entry.
    connect(found, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // OnUseModule() goes by the selection, not by the activated item, so the two must agree
        // first.
        item->setSelected(true);
        OnUseModule();
    });
}

CFindModulesDlg::~CFindModulesDlg()
{
    // A relay here means the job may still be running. Taking the lock waits out a send() in
    // progress; after that the job finds no dialog, and the stop request ends its sweep. The job's
    // own share keeps the relay alive until it is done.
    if (m_relay) {
        const std::lock_guard held(m_relay->mutex);
        m_relay->dialog = nullptr;
        m_relay->stop.request_stop();
    }
}

std::optional<corvex::SweepOptions> CFindModulesDlg::optionsChosen()
{
    // The lists are cleared before filling so that only ticked entries are swept, whatever a fresh
    // SweepOptions holds.
    corvex::SweepOptions options;
    options.rates.clear();
    auto* rates = control<QListWidget>(kRateListId);
    for (int row = 0; row < rates->count(); ++row)
        if (rates->item(row)->checkState() == Qt::Checked)
            options.rates.push_back(rates->item(row)->data(Qt::UserRole).toUInt());
    options.parities.clear();
    for (auto [id, parity] : kParityBoxes)
        if (control<QCheckBox>(id)->isChecked())
            options.parities.push_back(parity);
    bool firstGiven = false;
    bool lastGiven = false;
    const int first = control<QLineEdit>(kFirstIdEditId)->text().toInt(&firstGiven);
    const int last = control<QLineEdit>(kLastIdEditId)->text().toInt(&lastGiven);
    bool turnaroundGiven = false;
    const int turnaround = control<QLineEdit>(kTurnaroundEditId)->text().toInt(&turnaroundGiven);
    options.stopAtFirst = control<QCheckBox>(kStopAtFirstId)->isChecked();

    if (options.rates.empty()) {
        ui::showMessage(this, QStringLiteral("Choose at least one baud rate."));
        return std::nullopt;
    }
    if (options.parities.empty()) {
        ui::showMessage(this, QStringLiteral("Choose at least one parity."));
        return std::nullopt;
    }
    // An empty box fails toInt() and is refused here. Checking first >= 1, last <= 247 and first
    // <= last bounds both ends: 10 to 5 fails the last test, 1 to 300 the second.
    if (!firstGiven || !lastGiven || first < 1 || last > 247 || first > last) {
        ui::showMessage(this, QStringLiteral("Slave IDs run from 1 to 247, and the first may not be above the last."));
        return std::nullopt;
    }
    if (!turnaroundGiven || turnaround < 1 || turnaround > corvex::kLongestSweepTurnaround.count()) {
        ui::showMessage(this, QStringLiteral("A module may be given from 1 to %1 ms to begin its reply.")
                                  .arg(corvex::kLongestSweepTurnaround.count()));
        return std::nullopt;
    }
    options.turnaround = std::chrono::milliseconds(turnaround);
    // The range check above must come first: a uint8_t would turn 300 into 44 without notice.
    options.firstSlaveId = static_cast<uint8_t>(first);
    options.lastSlaveId = static_cast<uint8_t>(last);
    return options;
}

void CFindModulesDlg::OnStart()
{
    // A second start would replace m_relay, and Cancel could no longer reach the first sweep.
    if (sweeping())
        return;
    std::optional<corvex::SweepOptions> options = optionsChosen();
    // Refused options return before anything is cleared, so the earlier results stay on the list.
    if (!options)
        return;
    // Cleared together with the list widget: row n of the list must stay entry n of m_found.
    m_found.clear();
    control<QTreeWidget>(kFoundListId)->clear();
    control<QProgressBar>(kProgressBarId)->setValue(0);
    control<QLabel>(kProgressTextId)->setText(QStringLiteral("Searching..."));
    setOptionsEnabled(false);

    // A new relay for each sweep, because a stop source that has been asked to stop cannot be
    // reset. The dialog is filled in without the lock, as no other thread has the relay before
    // post().
    m_relay = std::make_shared<Relay>();
    m_relay->dialog = this;
    // The job holds copies of the relay and the options, so it touches no dialog member from the
    // link's thread. The last function may use `this`, since the worker drops the result once the
    // dialog is gone.
    m_link.post(
        *this,
        [relay = m_relay, options = *options](LinkJob& job) {
            return corvex::sweepLine(
                job.link, options,
                {.found = [relay](const corvex::FoundModule& module) {
                     relay->send([module](CFindModulesDlg& dialog) { dialog.showFound(module); });
                 },
                 .progress = [relay, &job](const corvex::SweepProgress& progress) {
                     // The window is closing: the sweep must not hold it up.
                     if (job.cancelled())
                         relay->stop.request_stop();
                     relay->send([progress](CFindModulesDlg& dialog) { dialog.showProgress(progress); });
                 }},
                relay->stop.get_token());
        },
        [this](const corvex::SweepOutcome& outcome) { sweepEnded(outcome); });
}

void CFindModulesDlg::OnCancel()
{
    // Does nothing when idle and may be called repeatedly. m_relay stays set, so sweeping()
    // remains true until sweepEnded() arrives.
    if (m_relay)
        m_relay->stop.request_stop();
}

void CFindModulesDlg::OnUseModule()
{
    auto* found = control<QTreeWidget>(kFoundListId);
    const QList<QTreeWidgetItem*> selected = found->selectedItems();
    if (selected.isEmpty())
        return;
    // The row doubles as the index into m_found, which holds only while the list keeps the order
    // in which showFound() added the items.
    const int row = found->indexOfTopLevelItem(selected.front());
    if (row < 0 || row >= static_cast<int>(m_found.size()))
        return;
    m_chosen = m_found[static_cast<size_t>(row)];
    OnCancel();
    if (sweeping()) {
        // The sweep puts the port back as it found it; the module's settings go on after.
        m_closeWhenEnded = true;
        return;
    }
    accept();
}

void CFindModulesDlg::reject()
{
    // Also withdraws a module chosen while the sweep was still stopping, so sweepEnded() rejects
    // instead of accepting.
    m_chosen.reset();
    if (sweeping()) {
        m_closeWhenEnded = true;
        OnCancel();
        return;
    }
    ui::Dialog::reject();
}

void CFindModulesDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter on the list of modules chooses the current one (the list reports it activated);
    // it must not also press Start.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only the list swallows the key; Enter in any other control still goes to the base dialog.
    if (enter && control<QTreeWidget>(kFoundListId)->hasFocus())
        return;
    ui::Dialog::keyPressEvent(event);
}

void CFindModulesDlg::showFound(const corvex::FoundModule& module)
{
    m_found.push_back(module);
    auto* item = new QTreeWidgetItem(control<QTreeWidget>(kFoundListId));
    item->setText(0, QString::number(module.slaveId));
    item->setText(1, modelText(module));
    item->setText(2, QString::number(module.rate));
    item->setText(3, parityText(module.parity));
}

void CFindModulesDlg::showProgress(const corvex::SweepProgress& progress)
{
    auto* bar = control<QProgressBar>(kProgressBarId);
    // The range goes before the value because QProgressBar ignores a value outside its range: 150
    // of 741 would be lost against the default maximum of 100.
    bar->setRange(0, static_cast<int>(progress.probesTotal));
    bar->setValue(static_cast<int>(progress.probesDone));
    // The last two texts go in through one arg() call, so a percent sign in the first is not taken
    // for a place marker.
    control<QLabel>(kProgressTextId)
        ->setText(QStringLiteral("%1 baud, %2: %3")
                      .arg(progress.rate)
                      .arg(parityText(progress.parity), qtext(corvex::timeLeftText(progress.timeLeft))));
}

void CFindModulesDlg::sweepEnded(const corvex::SweepOutcome& outcome)
{
    // Makes sweeping() false before the dialog is unlocked or closed, so a new sweep can start and
    // closing no longer waits.
    m_relay.reset();
    setOptionsEnabled(true);
    const size_t count = outcome.modules.size();
    QString summary = count == 0 ? QStringLiteral("No module answered.")
                                 : QStringLiteral("%1 %2 found.").arg(count).arg(count == 1 ? "module" : "modules");
    // Each prefix goes in front of the last, so the error leads: "The search stopped: ... .
    // Cancelled. 2 modules found."
    if (outcome.cancelled)
        summary = QStringLiteral("Cancelled. ") + summary;
    if (outcome.error != 0)
        summary = QStringLiteral("The search stopped: %1. ").arg(QString::fromLatin1(corvex_strerror(outcome.error))) + summary;
    control<QLabel>(kProgressTextId)->setText(summary);
    if (!m_closeWhenEnded)
        return;
    // Cleared so that a later sweep in the same dialog does not close it on ending.
    m_closeWhenEnded = false;
    if (m_chosen)
        accept();
    else
        ui::Dialog::reject();
}

// Cancel is enabled exactly when the options are not. Use Module is left out because it follows
// the selection, so a module can be chosen in the middle of a sweep.
void CFindModulesDlg::setOptionsEnabled(bool enabled)
{
    for (int id : {kRateListId, kParityNoneId, kParityEvenId, kParityOddId, kFirstIdEditId, kLastIdEditId,
                   kStopAtFirstId, kTurnaroundEditId, kStartId})
        control<QWidget>(id)->setEnabled(enabled);
    control<QPushButton>(kCancelId)->setEnabled(!enabled);
}
