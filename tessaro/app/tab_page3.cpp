#include "tab_page3.h"

#include "tessaro_dlg.h"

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
constexpr int kCloseButtonId = 1;

} // namespace

TabPage3::TabPage3(CTessaroDlg* main) : ui::Page(kProgrammablePage, main), m_main(main)
{
    m_presetRow.fill(-1);
    connect(control<QComboBox>(kBankListId), &QComboBox::activated, this, &TabPage3::OnBankChanged);
    connect(control<QRadioButton>(kOutputRadioId), &QRadioButton::clicked, this, &TabPage3::OnOutputChosen);
    connect(control<QRadioButton>(kInputRadioId), &QRadioButton::clicked, this, &TabPage3::OnInputChosen);
    connect(control<QPushButton>(kSetOptionsId), &QPushButton::clicked, this, &TabPage3::OnSetOptions);

    FillBankList(static_cast<uint8_t>(m_main->m_slaveId), static_cast<uint16_t>(m_main->m_model));
    control<QComboBox>(kBankListId)->setCurrentIndex(0);
    OnBankChanged();
}

bool TabPage3::usbModule() const { return m_main->m_model == tessaro::kUsbProgrammableModel; }

bool TabPage3::allBanksChosen() const
{
    // An empty list has no selection, and is taken as the all entry: input, presets off.
    const auto* banks = control<QComboBox>(kBankListId);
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

void TabPage3::OnBankChanged()
{
    if (usbModule()) {
        std::array<uint8_t, 4> directions{};
        QX_GetPIODirection(m_main->m_link->GetCorvexVersion3Handle(), directions.data());
        if (allBanksChosen()) {
            OnInputChosen();
            m_direction = m_moduleDirection = 1;
            PresetsFromByte(0);
            ShowPresets(1);
        } else {
            m_direction = m_moduleDirection = directions.at(static_cast<size_t>(selectedBank())) & 1;
            EnablePresets(0);
            ShowPresets(0);
        }
    } else {
        readDialogData();
        if (allBanksChosen()) {
            OnInputChosen();
            m_direction = m_moduleDirection = 1;
            PresetsFromByte(0);
        } else {
            // A failed read leaves the block cleared: an output bank with every preset off.
            const int bank = selectedBank();
            m_registerBlock.fill(0);
            m_main->m_link->Read(static_cast<uint8_t>(m_main->m_slaveId), HOLDING_REGISTERS,
                                 tessaro::kFirstBlockRegister, tessaro::kBlockRegisterCount, m_registerBlock.data());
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
    readDialogData();
    if (usbModule())
        setOptionsOfUsbModule();
    else
        setOptionsOfRegisterModule();
    OnBankChanged();
    writeDialogData();
}

void TabPage3::setOptionsOfUsbModule()
{
    QX_HANDLE handle = m_main->m_link->GetCorvexVersion3Handle();
    std::array<uint8_t, 4> directions{};
    QX_GetPIODirection(handle, directions.data());
    const uint8_t chosen = m_direction == 0 ? 0 : 1;
    if (allBanksChosen())
        directions.fill(chosen);
    else
        directions.at(static_cast<size_t>(selectedBank())) = chosen;
    QX_SetPIODirection(handle, directions.data());
}

void TabPage3::setOptionsOfRegisterModule()
{
    const auto slave = static_cast<uint8_t>(m_main->m_slaveId);
    const bool all = allBanksChosen();
    const int firstBank = all ? 0 : selectedBank();
    const int lastBank = all ? control<QComboBox>(kBankListId)->count() - 2 : selectedBank();

    for (int bank = firstBank; bank <= lastBank; ++bank) {
        m_registerBlock[static_cast<size_t>(tessaro::presetByteOf(bank))] = PresetsToByte();
        const int presetRegister = tessaro::presetRegisterOf(bank);
        const std::array<uint8_t, 2> value = tessaro::registerBytes(m_registerBlock, presetRegister);
        if (m_main->m_link->Write(slave, HOLDING_REGISTERS, static_cast<uint16_t>(presetRegister), 1, value.data()) < 0)
            ui::showMessage(this, QStringLiteral("Error in writing"));
    }

    const bool output = m_direction == 0;
    if (all)
        tessaro::setAllDirections(m_registerBlock, output ? tessaro::kAllBanksOutput : tessaro::kAllBanksInput);
    else if (m_direction != m_moduleDirection)
        tessaro::setBankDirection(m_registerBlock, firstBank, !output);
    else
        return;
    // A failed direction write shows in the read that follows.
    const std::array<uint8_t, 2> directions = tessaro::registerBytes(m_registerBlock, tessaro::kDirectionRegister);
    m_main->m_link->Write(slave, HOLDING_REGISTERS, tessaro::kDirectionRegister, 1, directions.data());
}

void TabPage3::PresetsFromByte(uint8_t presets) { m_presetRow = tessaro::PresetsFromByte(presets); }

uint8_t TabPage3::PresetsToByte() const { return tessaro::PresetsToByte(m_presetRow); }

void TabPage3::ClearPresets()
{
    readDialogData();
    m_presetRow.fill(-1);
    writeDialogData();
}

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
    for (int id = kPresetBoxId; id <= kOnHeadId; ++id)
        controlWidget(id)->setVisible(*show);
}

void TabPage3::readDialogData()
{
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
        m_main->control<QPushButton>(kCloseButtonId)->setFocus(Qt::TabFocusReason);
        return true;
    }
    return ui::Page::eventFilter(watched, event);
}
