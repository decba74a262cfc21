/*
 * Shows and stores one port's interface setting. ReadInterfaceSetting fetches the port's byte and
 * its access data, and ShowSettings decodes the byte into m_choice. Each new interface or TX mode
 * changes m_choice and redraws through showChoice, which displays what the port would read back
 * rather than the raw choice. WriteInterfaceSetting encodes the displayed controls and writes them
 * with the access data, so it stores nothing until a reading has succeeded.
 */
#include "serialmode/advanced_page.h"

#include "serialmode/interface_byte.h"

#include "ui/message_service.h"
#include "ui/wait_cursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>

#include <utility>

namespace serialmode {

namespace {

// What the page shows for a port it cannot use: RS-232, with every setting disabled.
constexpr std::uint8_t kFallbackInterfaceByte = 0x01;

constexpr ui::ControlSpec kInterfaceSettingsControls[] = {
    {kClassIcon, ui::ControlKind::Picture, "", 7, 7, 21, 20},
    {kFriendlyName, ui::ControlKind::Static, "", 36, 13, 204, 8},
    {ui::kNoId, ui::ControlKind::Static, kInterfaceLabelText, 7, 42, 48, 8},
    {kInterfaceList, ui::ControlKind::DropDownList, "", 60, 40, 80, 60},
    {kRs485Group, ui::ControlKind::GroupBox, "RS-485 Advanced Configuration", 7, 62, 233, 66},
    {kTxModeLabel, ui::ControlKind::Static, "TX Mode:", 17, 80, 38, 8},
    {kTxModeList, ui::ControlKind::DropDownList, "", 60, 78, 80, 60},
    {kTerminationBox, ui::ControlKind::CheckBox, "Enable Termination", 17, 96, 90, 10},
    {kEchoBox, ui::ControlKind::CheckBox, "Enable Echo", 17, 110, 90, 10},
    {kPortMessage, ui::ControlKind::Static, "", 7, 140, 233, 36},
};

constexpr ui::DialogTemplate kInterfaceSettingsPage{"Interface Settings", 247, 183, kInterfaceSettingsControls};

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void fillSorted(QComboBox& list, const QStringList& texts)
{
    // ReadInterfaceSetting may run again on the same page, so the old entries go first; otherwise
    // each one would be listed twice.
    list.clear();
    list.addItems(texts);
    list.model()->sort(0);
}

// Entries are chosen and read by their text, so the sorted order never matters.
void choose(QComboBox& list, std::string_view text) { list.setCurrentIndex(list.findText(toQString(text))); }

bool shows(const QComboBox& list, std::string_view text) { return list.currentText().toStdString() == text; }

}  // namespace

CAdvancedPage::CAdvancedPage(const DeviceInfoSet& deviceInfoSet, DeviceInfoData deviceInfoData, D2xx& d2xx)
    : ui::PropertyPage(kInterfaceSettingsPage),
      m_deviceInfoSet(deviceInfoSet),
      m_deviceInfoData(deviceInfoData),
      m_d2xx(d2xx)
{
    // Activation and clicks are the user's choices only, so filling the controls runs no handler.
    connect(control<QComboBox>(kInterfaceList), &QComboBox::activated, this, &CAdvancedPage::OnSelchangeInterface);
    connect(control<QComboBox>(kTxModeList), &QComboBox::activated, this, &CAdvancedPage::OnSelchangeTxMode);
    // The boxes affect no other control, so their handlers only record the choice. Termination
    // switched on under RS-485 stays in m_choice while RS-232 is shown without it, and appears
    // again when RS-485 is chosen back.
    connect(control<QCheckBox>(kTerminationBox), &QCheckBox::clicked, this, [this](bool checked) {
        m_choice.termination = checked;
    });
    connect(control<QCheckBox>(kEchoBox), &QCheckBox::clicked, this, [this](bool checked) { m_choice.echo = checked; });
}

void CAdvancedPage::ReadInterfaceSetting()
{
    // Cleared before anything can fail, so that a failed reading cannot leave
    // WriteInterfaceSetting with the access data of an earlier one.
    m_access.reset();
    auto instanceId = m_deviceInfoSet.deviceInstanceId(m_deviceInfoData);
    if (!instanceId) {
        showPortUnusable(kClosePortsMessage);
        return;
    }
    // The lambda limits the wait cursor to the reading itself; it is gone before the result is
    // shown.
    auto reading = [&] {
        ui::WaitCursor busy;  // a whole EEPROM is read word by word
        return readPortSetting(m_d2xx, instanceId.value());
    }();
    if (!reading) {
        const QString reason = QString::fromStdString(reading.error().message);
        switch (reading.error().kind) {
        case ErrorKind::notFound:
        case ErrorKind::noSetting:
            showPortUnusable(kClosePortsMessage);
            break;
        case ErrorKind::busy:
            showPortUnusable(QString(kClosePortsMessage) + "\n" + reason);
            break;
        case ErrorKind::unsupported:
            showPortUnusable(tr("This adapter's interface cannot be set here: %1.").arg(reason));
            break;
        default:
            showPortUnusable(tr("The adapter's settings cannot be read: %1.").arg(reason));
            break;
        }
        return;
    }
    // The access data carries the adapter serial and byte position for the later write. The byte
    // is kept to tell then whether the stored value really changed.
    m_access = reading.value().access;
    m_interfaceByte = reading.value().interfaceByte;
    ShowSettings();
}

void CAdvancedPage::showPortUnusable(const QString& message)
{
    // The fallback takes the normal display path first, because ShowSettings sets the enabled
    // state of the RS-485 controls. The disabling must follow it, and also covers the interface
    // list, which enableRs485Controls leaves alone.
    m_interfaceByte = kFallbackInterfaceByte;
    ShowSettings();
    for (int id : {kInterfaceList, kTxModeLabel, kEchoBox, kRs485Group, kTxModeList, kTerminationBox})
        controlWidget(id)->setEnabled(false);
    // The label has no id of its own in the page's layout; it is found by its text.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->text() == kInterfaceLabelText)
            label->setEnabled(false);
    }
    control<QLabel>(kPortMessage)->setText(message);
}

void CAdvancedPage::ShowSettings()
{
    const QIcon icon = m_deviceInfoSet.classIcon(m_deviceInfoData);
    control<QLabel>(kClassIcon)->setPixmap(icon.pixmap(units().size(21, 20)));
    auto name = m_deviceInfoSet.friendlyName(m_deviceInfoData);
    control<QLabel>(kFriendlyName)->setText(name ? QString::fromStdString(name.value()) : QString());

    QStringList interfaces;
    for (const InterfaceChoice& choice : kInterfaceChoices)
        interfaces << toQString(choice.text);
    fillSorted(*control<QComboBox>(kInterfaceList), interfaces);
    fillSorted(*control<QComboBox>(kTxModeList), {toQString(kHalfDuplexText), toQString(kFullDuplexText)});

    // This replaces m_choice as a whole, so choices not yet stored are dropped in favour of the
    // byte last read.
    m_choice = decodeInterfaceByte(m_interfaceByte);
    showChoice();
}

// Displays m_choice as it would come back from the adapter, without changing it. With RS-422
// chosen, the byte is 0x1A, so echo and termination appear checked and the mode full duplex,
// whatever m_choice holds for them.
void CAdvancedPage::showChoice()
{
    const InterfaceSettings shown = storedSettings(m_choice);
    auto& interfaceList = *control<QComboBox>(kInterfaceList);
    // With no interface the list is left without a selection. Its text is then empty, which
    // WriteInterfaceSetting turns into no byte to store.
    if (shown.interface)
        choose(interfaceList, interfaceText(*shown.interface));
    else
        interfaceList.setCurrentIndex(-1);
    control<QCheckBox>(kEchoBox)->setChecked(shown.echo);
    control<QCheckBox>(kTerminationBox)->setChecked(shown.termination);
    // The TX mode must be set before enableRs485Controls runs, since that method reads the list's
    // text to decide about the echo box.
    choose(*control<QComboBox>(kTxModeList), shown.halfDuplex ? kHalfDuplexText : kFullDuplexText);

    enableRs485Controls(shown.interface == PortInterface::rs485);
}

void CAdvancedPage::OnSelchangeInterface()
{
    m_choice.interface = interfaceFromText(control<QComboBox>(kInterfaceList)->currentText().toStdString());
    showChoice();
}

void CAdvancedPage::OnSelchangeTxMode()
{
    // Going from half duplex with echo off (0x24) to full duplex (0x0C) shows echo as on. Going
    // back shows it off again, because m_choice.echo was never touched.
    m_choice.halfDuplex = shows(*control<QComboBox>(kTxModeList), kHalfDuplexText);
    showChoice();
}

void CAdvancedPage::enableRs485Controls(bool rs485)
{
    for (int id : {kRs485Group, kTxModeList, kTxModeLabel, kTerminationBox})
        controlWidget(id)->setEnabled(rs485);
    // Echo can be chosen only in half duplex. In full duplex the box stays checked but disabled,
    // as the stored byte has the echo bit set.
    control<QCheckBox>(kEchoBox)->setEnabled(rs485 && shows(*control<QComboBox>(kTxModeList), kHalfDuplexText));
}

void CAdvancedPage::WriteInterfaceSetting()
{
    // The settings are taken from the controls, not from m_choice, so the byte stored matches what
    // the user sees.
    InterfaceSettings settings;
    settings.interface = interfaceFromText(control<QComboBox>(kInterfaceList)->currentText().toStdString());
    settings.halfDuplex = shows(*control<QComboBox>(kTxModeList), kHalfDuplexText);
    settings.termination = control<QCheckBox>(kTerminationBox)->isChecked();
    settings.echo = control<QCheckBox>(kEchoBox)->isChecked();
    const auto byte = encodeInterfaceByte(settings);
    // Without a selected interface there is no byte, and without a successful reading there is no
    // known place to put it.
    if (!byte || !m_access)
        return;
    auto written = [&] {
        ui::WaitCursor busy;
        return writePortSetting(m_d2xx, *m_access, *byte);
    }();
    if (!written) {
        // m_interfaceByte keeps its old value here, so a later attempt that succeeds still counts
        // as a change and asks for the re-plug.
        reportNotStored(written.error());
        return;
    }
    // The chip reads its EEPROM only at power-up; an unchanged byte needs no re-plug.
    if (std::exchange(m_interfaceByte, *byte) != *byte)
        ui::showMessage(this, tr(kReplugMessage), {}, ui::MessageIcon::Information);
}

void CAdvancedPage::reportNotStored(const Error& error)
{
    const QString reason = QString::fromStdString(error.message);
    if (error.kind == ErrorKind::busy)
        ui::showMessage(this, QString(kClosePortsMessage) + "\n" + reason, {}, ui::MessageIcon::Warning);
    else
        ui::showMessage(this, tr("The interface setting was not stored in the adapter: %1.").arg(reason), {},
                        ui::MessageIcon::Error);
}

}  // namespace serialmode
