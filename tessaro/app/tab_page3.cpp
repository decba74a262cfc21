/*
 * Shows the direction and presets of one bank of a programmable-I/O module, or of all banks
 * together, and writes the user's changes to it. The buttons and the members m_direction and
 * m_presetRow mirror each other: a handler loads the members with readDialogData, changes them,
 * and puts them back with writeDialogData. Exchanges run as jobs that get a copy of the page's
 * choice, and their results come back through showBankReport. A USB module has directions only; a
 * register module also has presets, held in a register block that is kept from one read to the
 * next write.
 */
#include "tab_page3.h"

#include "link_worker.h"
#include "module_session.h"
#include "page_host.h"

#include <corvex/CorvexW32.h>
#include <corvex/bank_layouts.h>
#include <corvex/qx.h>

#include <ui/control_set.h>
#include <ui/message_service.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <array>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr int kRowCount = 8;

// The code finds the preset buttons by arithmetic, so their ids must stay consecutive: row k has
// OFF at kFirstPresetRadioId + 2k and ON one after it. Row 3, for example, uses offsets 6 and 7.
constexpr ui::ControlSpec kProgrammableControls[] = {
    {ui::kNoId, ControlKind::Static, "Bank Selection", 14, 12, 55, 8},
    {TabPage3::kBankListId, ControlKind::DropDownList, "", 72, 10, 90, 120},
    {ui::kNoId, ControlKind::GroupBox, "IO Direction", 7, 32, 160, 50},
    {TabPage3::kOutputRadioId, ControlKind::RadioButton, "Bank functions as Output", 17, 46, 140, 10, ControlFlag::GroupStart},
    {TabPage3::kInputRadioId, ControlKind::RadioButton, "Bank functions as Input", 17, 62, 140, 10},
    {TabPage3::kPresetBoxId, ControlKind::GroupBox, "Bank Presets", 180, 7, 163, 137},
    {TabPage3::kOffHeadId, ControlKind::Static, "OFF", 252, 20, 22, 8, ControlFlag::AlignCentre},
    {TabPage3::kOnHeadId, ControlKind::Static, "ON", 288, 20, 22, 8, ControlFlag::AlignCentre},
    // Row k: its label, then its OFF and ON buttons, a radio group of their own.
    {TabPage3::kFirstRowLabelId + 0, ControlKind::Static, "Bit 0", 200, 33, 30, 8},
    {TabPage3::kFirstPresetRadioId + 0, ControlKind::RadioButton, "", 258, 32, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 1, ControlKind::RadioButton, "", 294, 32, 10, 10},
    {TabPage3::kFirstRowLabelId + 1, ControlKind::Static, "Bit 1", 200, 46, 30, 8},
    {TabPage3::kFirstPresetRadioId + 2, ControlKind::RadioButton, "", 258, 45, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 3, ControlKind::RadioButton, "", 294, 45, 10, 10},
    {TabPage3::kFirstRowLabelId + 2, ControlKind::Static, "Bit 2", 200, 59, 30, 8},
    {TabPage3::kFirstPresetRadioId + 4, ControlKind::RadioButton, "", 258, 58, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 5, ControlKind::RadioButton, "", 294, 58, 10, 10},
    {TabPage3::kFirstRowLabelId + 3, ControlKind::Static, "Bit 3", 200, 72, 30, 8},
    {TabPage3::kFirstPresetRadioId + 6, ControlKind::RadioButton, "", 258, 71, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 7, ControlKind::RadioButton, "", 294, 71, 10, 10},
    {TabPage3::kFirstRowLabelId + 4, ControlKind::Static, "Bit 4", 200, 85, 30, 8},
    {TabPage3::kFirstPresetRadioId + 8, ControlKind::RadioButton, "", 258, 84, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 9, ControlKind::RadioButton, "", 294, 84, 10, 10},
    {TabPage3::kFirstRowLabelId + 5, ControlKind::Static, "Bit 5", 200, 98, 30, 8},
    {TabPage3::kFirstPresetRadioId + 10, ControlKind::RadioButton, "", 258, 97, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 11, ControlKind::RadioButton, "", 294, 97, 10, 10},
    {TabPage3::kFirstRowLabelId + 6, ControlKind::Static, "Bit 6", 200, 111, 30, 8},
    {TabPage3::kFirstPresetRadioId + 12, ControlKind::RadioButton, "", 258, 110, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 13, ControlKind::RadioButton, "", 294, 110, 10, 10},
    {TabPage3::kFirstRowLabelId + 7, ControlKind::Static, "Bit 7", 200, 124, 30, 8},
    {TabPage3::kFirstPresetRadioId + 14, ControlKind::RadioButton, "", 258, 123, 10, 10, ControlFlag::GroupStart},
    {TabPage3::kFirstPresetRadioId + 15, ControlKind::RadioButton, "", 294, 123, 10, 10},
    {TabPage3::kSetOptionsId, ControlKind::PushButton, "Set Programmable IO Options", 17, 100, 140, 16},
};
constexpr ui::DialogTemplate kProgrammablePage{"Programmable IO", 350, 151, kProgrammableControls};

constexpr int kLowestSlaveId = 1;
constexpr int kHighestSlaveId = 247;

} // namespace

// The chosen bank as the module reports it, read on the link's thread.
struct TabPage3::BankReport {
    std::array<uint8_t, 4> directions{};  // the USB module: one byte per bank, bit 0 set = input
    // A register module with one bank chosen; a failed read leaves it cleared: an output
    // bank with every preset off.
    std::optional<tessaro::RegisterBlock> block;
};

// What a job needs to know of the page's choice; the job never sees the page itself.
struct TabPage3::Choice {
    bool usb = false;
    uint8_t slave = 0;
    bool all = false;
    // -1 while the list is empty. With the all entry chosen it is one past the last bank: a module
    // with four banks gives bank 4 and bankCount 4, so all must be tested before this is used as a
    // bank number.
    int bank = -1;       // the selected entry
    int bankCount = 0;   // banks in the list, without the all entry
    // 0 is output, 1 input and -1 neither button checked. Code that writes a direction tests for 0
    // only, so -1 is written as input.
    int direction = -1;  // m_direction
    int moduleDirection = -1;
    uint8_t presets = 0;
    tessaro::RegisterBlock block{};
};

struct TabPage3::SetOutcome {
    tessaro::RegisterBlock block{};
    int failedPresetWrites = 0;
    BankReport report;
};

namespace {

TabPage3::BankReport readChosenBank(CCorvexW32& link, const TabPage3::Choice& choice)
{
    TabPage3::BankReport report;
    if (choice.usb) {
        QX_GetPIODirection(link.GetCorvexVersion3Handle(), report.directions.data());
    } else if (!choice.all) {
        report.block.emplace();
        report.block->fill(0);
        link.Read(choice.slave, HOLDING_REGISTERS, tessaro::kFirstBlockRegister, tessaro::kBlockRegisterCount,
                  report.block->data());
    }
    return report;
}

void setOptionsOfUsbModule(CCorvexW32& link, const TabPage3::Choice& choice)
{
    QX_HANDLE handle = link.GetCorvexVersion3Handle();
    // The set call takes the directions of all four banks at once, so the present ones are read
    // first and only the chosen one is changed. With 0, 1, 0, 0 read and entry 2 set to input, 0,
    // 1, 1, 0 is written.
    std::array<uint8_t, 4> directions{};
    QX_GetPIODirection(handle, directions.data());
    const uint8_t chosen = choice.direction == 0 ? 0 : 1;
    if (choice.all)
        directions.fill(chosen);
    else
        directions.at(static_cast<size_t>(choice.bank)) = chosen;
    QX_SetPIODirection(handle, directions.data());
}

// Gives the number of preset writes that failed.
int setOptionsOfRegisterModule(CCorvexW32& link, const TabPage3::Choice& choice, tessaro::RegisterBlock& block)
{
    const int firstBank = choice.all ? 0 : choice.bank;
    const int lastBank = choice.all ? choice.bankCount - 1 : choice.bank;
    int failures = 0;
    for (int bank = firstBank; bank <= lastBank; ++bank) {
        // A write covers a whole register of two bytes, and this bank's presets are one of them.
        // The other byte goes out as the block holds it, which is why the block must come from the
        // module's last report and not start out empty.
        block[static_cast<size_t>(tessaro::presetByteOf(bank))] = choice.presets;
        const int presetRegister = tessaro::presetRegisterOf(bank);
        const std::array<uint8_t, 2> value = tessaro::registerBytes(block, presetRegister);
        if (link.Write(choice.slave, HOLDING_REGISTERS, static_cast<uint16_t>(presetRegister), 1, value.data()) < 0)
            ++failures;
    }

    const bool output = choice.direction == 0;
    if (choice.all)
        tessaro::setAllDirections(block, output ? tessaro::kAllBanksOutput : tessaro::kAllBanksInput);
    else if (choice.direction != choice.moduleDirection)
        tessaro::setBankDirection(block, firstBank, !output);
    else
        return failures;
    // A failed direction write shows in the read that follows.
    const std::array<uint8_t, 2> directions = tessaro::registerBytes(block, tessaro::kDirectionRegister);
    link.Write(choice.slave, HOLDING_REGISTERS, tessaro::kDirectionRegister, 1, directions.data());
    return failures;
}

} // namespace

TabPage3::TabPage3(ModuleSession& session, PageHost& host)
    : ui::Page(kProgrammablePage, &host.widget()), m_session(session), m_host(host)
{
    m_presetRow.fill(-1);
    connect(control<QComboBox>(kBankListId), &QComboBox::activated, this, &TabPage3::OnBankChanged);
    // clicked comes from the user's click and not from setChecked, so writeDialogData can set the
    // buttons without running these handlers in the middle of an update.
    connect(control<QRadioButton>(kOutputRadioId), &QRadioButton::clicked, this, &TabPage3::OnOutputChosen);
    connect(control<QRadioButton>(kInputRadioId), &QRadioButton::clicked, this, &TabPage3::OnInputChosen);
    connect(control<QPushButton>(kSetOptionsId), &QPushButton::clicked, this, &TabPage3::OnSetOptions);

    FillBankList(static_cast<uint8_t>(m_session.slaveId()), static_cast<uint16_t>(m_session.model()));
    // Selecting in code does not raise activated, so the first bank's report has to be asked for
    // by the direct call that follows.
    control<QComboBox>(kBankListId)->setCurrentIndex(0);
    OnBankChanged();
}

bool TabPage3::usbModule() const { return m_session.model() == tessaro::kUsbProgrammableModel; }

bool TabPage3::allBanksChosen() const
{
    // An empty list has no selection, and is taken as the all entry: input, presets off.
    const auto* banks = control<QComboBox>(kBankListId);
    // The all entry is the last one: with three banks the count is 4 and position 3 means all. For
    // an empty list the test reads -1 == 0 - 1 and holds as well.
    return banks->currentIndex() == banks->count() - 1;
}

int TabPage3::selectedBank() const { return control<QComboBox>(kBankListId)->currentIndex(); }

void TabPage3::FillBankList(uint8_t slaveId, uint16_t model)
{
    if (slaveId < kLowestSlaveId || slaveId > kHighestSlaveId) {
        ui::showMessage(this, QStringLiteral("Invalid id"));
        return;
    }
    m_moduleDirection = -1;
    auto* banks = control<QComboBox>(kBankListId);
    banks->clear();
    ShowPresets(1);
    const int ports = corvex::programmablePortCount(model);
    if (ports == 0) {
        ui::showMessage(this, QStringLiteral("Invalid PIO model #"));
        return;
    }
    for (int bank = 1; bank <= ports; ++bank)
        banks->addItem(QString::asprintf("Bank %d", bank));
    banks->addItem(QStringLiteral("All Banks of IO"));
    if (model == tessaro::kUsbProgrammableModel)
        ShowPresets(0);
}

// Called on the window's thread while the job is being made, so the job works on values that later
// clicks cannot change. Direction and presets come from the members, which must be loaded from the
// buttons beforehand.
TabPage3::Choice TabPage3::choice() const
{
    Choice chosen;
    chosen.usb = usbModule();
    chosen.slave = static_cast<uint8_t>(m_session.slaveId());
    chosen.all = allBanksChosen();
    chosen.bank = selectedBank();
    chosen.bankCount = control<QComboBox>(kBankListId)->count() - 1;
    chosen.direction = m_direction;
    chosen.moduleDirection = m_moduleDirection;
    chosen.presets = PresetsToByte();
    chosen.block = m_registerBlock;
    return chosen;
}

template <class Job, class Done>
void TabPage3::runAction(Job job, Done done)
{
    // The list and the button wait for the module, so a second choice cannot overtake it.
    for (int id : {kBankListId, kSetOptionsId})
        controlWidget(id)->setEnabled(false);
    // The bank list stays disabled until the result is back and done runs straight after it is
    // enabled, so done may ask the page which bank is selected and get the one the job was made
    // for. The job's return value, whatever its type, is passed on to done.
    m_session.worker().postAction(*this, std::move(job), [this, done = std::move(done)](auto result) {
        for (int id : {kBankListId, kSetOptionsId})
            controlWidget(id)->setEnabled(true);
        done(std::move(result));
    });
}

void TabPage3::OnBankChanged()
{
    if (!usbModule() && allBanksChosen()) {
        showBankReport({});  // the module is not read
        return;
    }
    runAction([chosen = choice()](LinkJob& job) { return readChosenBank(job.link, chosen); },
              [this](const BankReport& report) { showBankReport(report); });
}

void TabPage3::showBankReport(const BankReport& report)
{
    if (usbModule()) {
        if (allBanksChosen()) {
            // OnInputChosen reloads m_direction from the buttons, so the assignment has to come
            // after it; the other way round the earlier choice would come back.
            OnInputChosen();
            m_direction = m_moduleDirection = 1;
            PresetsFromByte(0);
            ShowPresets(1);
        } else {
            m_direction = m_moduleDirection = report.directions.at(static_cast<size_t>(selectedBank())) & 1;
            EnablePresets(0);
            ShowPresets(0);
        }
    } else {
        readDialogData();
        if (allBanksChosen() || !report.block) {
            OnInputChosen();
            m_direction = m_moduleDirection = 1;
            PresetsFromByte(0);
        } else {
            const int bank = selectedBank();
            // Kept as the base for the next write and for the presets that OnOutputChosen brings
            // back.
            m_registerBlock = *report.block;
            const bool input = tessaro::bankIsInput(m_registerBlock, bank);
            m_direction = m_moduleDirection = input ? 1 : 0;
            EnablePresets(input ? 0 : 1);
            PresetsFromByte(m_registerBlock[static_cast<size_t>(tessaro::presetByteOf(bank))]);
        }
    }
    writeDialogData();
}

void TabPage3::OnOutputChosen()
{
    readDialogData();
    // Choosing input clears the rows, so choosing output again fills them from the last block
    // read. Preset clicks not yet sent to the module are lost by this.
    PresetsFromByte(allBanksChosen() ? 0 : m_registerBlock[static_cast<size_t>(tessaro::presetByteOf(selectedBank()))]);
    if (!usbModule())
        EnablePresets(1);
    writeDialogData();
}

void TabPage3::OnInputChosen()
{
    readDialogData();
    ClearPresets();
    EnablePresets(0);
    writeDialogData();
}

void TabPage3::OnSetOptions()
{
    if (selectedBank() < 0)
        return;
    // Preset clicks have no handler and live only in the buttons until now; without this, choice()
    // would pack the rows as they were last loaded.
    readDialogData();
    // The writes and the read that shows their effect are one job: nothing comes between.
    runAction(
        [chosen = choice()](LinkJob& job) {
            SetOutcome outcome;
            outcome.block = chosen.block;
            if (chosen.usb)
                setOptionsOfUsbModule(job.link, chosen);
            else
                outcome.failedPresetWrites = setOptionsOfRegisterModule(job.link, chosen, outcome.block);
            // A register module with all banks chosen is not read back: the report stays without a
            // block, and showBankReport shows the entry as it does when the user selects it, as
            // input with presets off.
            if (chosen.usb || !chosen.all)
                outcome.report = readChosenBank(job.link, chosen);
            return outcome;
        },
        [this](const SetOutcome& outcome) {
            m_registerBlock = outcome.block;
            for (int failure = 0; failure < outcome.failedPresetWrites; ++failure)
                ui::showMessage(this, QStringLiteral("Error in writing"));
            showBankReport(outcome.report);
        });
}

void TabPage3::PresetsFromByte(uint8_t presets) { m_presetRow = tessaro::PresetsFromByte(presets); }

uint8_t TabPage3::PresetsToByte() const { return tessaro::PresetsToByte(m_presetRow); }

// Reads the buttons first because writeDialogData sets the direction too; a stale m_direction
// would undo the user's latest click.
void TabPage3::ClearPresets()
{
    readDialogData();
    m_presetRow.fill(-1);
    writeDialogData();
}

// Turns the flag into a yes or no for EnablePresets and ShowPresets. A USB module gets no whatever
// the flag, so even ShowPresets(1) hides the presets there. A flag other than 0 or 1 gives a
// message and no value, and the callers then change nothing.
std::optional<bool> TabPage3::presetFlag(int flag)
{
    if (usbModule())
        return false;
    if (flag != 0 && flag != 1) {
        ui::showMessage(this, QStringLiteral("Invalid BOOL type"));
        return std::nullopt;
    }
    return flag == 1;
}

void TabPage3::EnablePresets(int flag)
{
    const std::optional<bool> enable = presetFlag(flag);
    if (!enable)
        return;
    for (int k = 0; k < 2 * kRowCount; ++k)
        controlWidget(kFirstPresetRadioId + k)->setEnabled(*enable);
}

void TabPage3::ShowPresets(int flag)
{
    const std::optional<bool> show = presetFlag(flag);
    if (!show)
        return;
    for (int k = 0; k < 2 * kRowCount; ++k)
        controlWidget(kFirstPresetRadioId + k)->setVisible(*show);
    // Walks every id from the box to the ON heading, so these ids must stay in one run with a
    // control behind each.
    for (int id = kPresetBoxId; id <= kOnHeadId; ++id)
        controlWidget(id)->setVisible(*show);
}

void TabPage3::readDialogData()
{
    // Gives 0 for the first button, 1 for the second and -1 when neither is checked, the same
    // coding for the direction and the rows. Row 2 with ON checked, at offsets 4 and 5, becomes 1.
    auto choiceOf = [this](int offId, int onId) {
        if (control<QRadioButton>(offId)->isChecked())
            return 0;
        return control<QRadioButton>(onId)->isChecked() ? 1 : -1;
    };
    m_direction = choiceOf(kOutputRadioId, kInputRadioId);
    for (int k = 0; k < kRowCount; ++k)
        m_presetRow[static_cast<size_t>(k)] = choiceOf(kFirstPresetRadioId + 2 * k, kFirstPresetRadioId + 2 * k + 1);
}

void TabPage3::writeDialogData()
{
    auto show = [this](int offId, int onId, int choice) {
        if (choice < 0)
            ui::clearRadioGroup(*control<QRadioButton>(offId));
        else
            control<QRadioButton>(choice == 0 ? offId : onId)->setChecked(true);
    };
    show(kOutputRadioId, kInputRadioId, m_direction);
    for (int k = 0; k < kRowCount; ++k)
        show(kFirstPresetRadioId + 2 * k, kFirstPresetRadioId + 2 * k + 1, m_presetRow[static_cast<size_t>(k)]);
}

bool TabPage3::eventFilter(QObject* watched, QEvent* event)
{
    // Tab leaves the page from its last control for the main window's button, so the
    // focus does not wander back through the tab bar.
    if (event->type() == QEvent::KeyPress && watched == controlWidget(kSetOptionsId)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        m_host.closeButton().setFocus(Qt::TabFocusReason);
        return true;
    }
    // Shift+Tab and other keys, and events of other controls, keep the base page's handling;
    // returning true above stops the Tab from moving the focus a second time.
    return ui::Page::eventFilter(watched, event);
}
