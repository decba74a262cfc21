/*
 * Lets the user enter a MAC address, an interface and network settings, then runs the recovery on
 * a worker thread while the window stays responsive. A timer polls the MAC text and keeps the
 * other settings locked until it is valid. OnOK stops that timer, freezes the inputs and copies
 * them into a request, so the worker never touches a control. Steps and the result come back as
 * queued calls, and finishRecovery closes the dialog. A non-null m_worker means a recovery is
 * running; m_cancelled is the flag through which the window's thread asks the worker to stop.
 */
#include "restore_by_mac.h"

#include "ethconfig/recovery_interfaces.h"

#include "ui/ipv4_field.h"
#include "ui/masked_bitmap.h"
#include "ui/message_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// These numbers tie the template below to the code: control<T>() and controlWidget() look a
// control up by them, and T has to fit the kind the template gives that control.
enum ControlId {
    kOk = 1,
    kCancel = 2,
    kMacText = 1016,
    kAddress = 1017,
    kNetmask = 1018,
    kGateway = 1019,
    kDhcp = 1020,
    kIndicator = 1021,
    kInterfaceGroup = 1028,
    kInterfaces = 1029,
    kInterfaceLabel = 1030,
    kProgress = 1040,
};

// The four numbers of an entry are its left, top, width and height. The group boxes run from 7 to
// 7 + 160 = 167 in a dialog 174 wide, which leaves 7 on both sides; a wider control needs a wider
// template.
constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::Static,
     "Before recovery, please ensure that the module is connected to the PC via a cross-over Ethernet cable or "
     "hub. Then use the drop down box to select the network interface the device is connected to.",
     7, 7, 160, 42},
    {ui::kNoId, ControlKind::Static,
     "Enter the module's MAC address (found on the bottom box label) below with dashed-octet format: "
     "XX-XX-XX-XX-XX-XX.",
     7, 52, 160, 26},
    {kInterfaceGroup, ControlKind::GroupBox, "Network Interface", 7, 80, 160, 30},
    {kInterfaceLabel, ControlKind::Static, "Network", 12, 93, 30, 8, ControlFlag::AlignRight},
    {kInterfaces, ControlKind::DropDownList, "", 46, 91, 114, 100},
    {ui::kNoId, ControlKind::GroupBox, "MAC Address", 7, 114, 160, 32},
    {kMacText, ControlKind::Edit, "", 30, 127, 100, 13, ControlFlag::AlignCentre},
    {kIndicator, ControlKind::Picture, "", 136, 125, 16, 16, ControlFlag::Hidden},
    {ui::kNoId, ControlKind::GroupBox, "Network Settings", 7, 150, 160, 80},
    {kDhcp, ControlKind::CheckBox, "", 14, 163, 10, 10},
    {ui::kNoId, ControlKind::Static, "Enable DHCP Configuration", 26, 164, 130, 8},
    {ui::kNoId, ControlKind::Static, "IP Address", 14, 181, 54, 8},
    {kAddress, ControlKind::Ipv4Address, "", 70, 179, 86, 13},
    {ui::kNoId, ControlKind::Static, "Network Mask", 14, 197, 54, 8},
    {kNetmask, ControlKind::Ipv4Address, "", 70, 195, 86, 13},
    {ui::kNoId, ControlKind::Static, "Gateway", 14, 213, 54, 8},
    {kGateway, ControlKind::Ipv4Address, "", 70, 211, 86, 13},
    // Which step runs while the module is recovered; the original has no such line.
    {kProgress, ControlKind::Static, "", 7, 233, 160, 16},
    {kCancel, ControlKind::PushButton, "Cancel", 7, 249, 60, 14},
    {kOk, ControlKind::PushButton, "Recover Module...", 87, 249, 80, 14},
};

constexpr ui::DialogTemplate kModuleReset{"Module Reset", 174, 268, kControls};

// The lamp and the locks can lag behind the typed text by about this long, which is why OnOK
// checks the text again.
constexpr int kValidationPeriodMs = 100;

// An unfinished address is no error yet, so it leaves the lamp off, as an empty field should look,
// and only text that can no longer be right shows the fault.
ui::Lamp lampFor(ethconfig::MacTextState state)
{
    switch (state) {
    case ethconfig::MacTextState::Valid: return ui::Lamp::On;
    case ethconfig::MacTextState::Invalid: return ui::Lamp::Fault;
    case ethconfig::MacTextState::Incomplete: break;
    }
    return ui::Lamp::Off;
}

ethconfig::Ipv4 octetsOf(const ui::Ipv4Octets& octets)
{
    return {octets[0], octets[1], octets[2], octets[3]};
}

} // namespace

// The signals are connected before OnInitDialog fills the controls, so adding the first interface
// already reaches OnInterfaceChanged. The check box uses clicked, which setChecked() does not
// emit, so only the user's own clicks arrive that way.
RestoreByMAC::RestoreByMAC(const ethconfig::RecoveryTimeouts& timeouts, QWidget* parent)
    : ui::Dialog(kModuleReset, parent), m_timeouts(timeouts)
{
    auto* mac = control<QLineEdit>(kMacText);
    // Letters become capitals as they are typed, the cursor staying where it was.
    connect(mac, &QLineEdit::textEdited, this, [mac](const QString& text) {
        // setText() moves the cursor to the end, so its place is read first. It does not emit
        // textEdited, so this handler does not call itself.
        const int cursor = mac->cursorPosition();
        mac->setText(text.toUpper());
        mac->setCursorPosition(cursor);
    });
    connect(control<QCheckBox>(kDhcp), &QCheckBox::clicked, this, &RestoreByMAC::OnDhcpClicked);
    connect(control<QComboBox>(kInterfaces), &QComboBox::currentIndexChanged, this, &RestoreByMAC::OnInterfaceChanged);
    // Enter in a field must not start a recovery the user did not press for.
    for (auto* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    OnInitDialog();
}

RestoreByMAC::~RestoreByMAC()
{
    // The procedure puts the neighbour table back before it ends; that must not be cut short.
    m_cancelled = true;
    // The worker reads m_timeouts and m_cancelled through this object, so it must have ended
    // before the members go. finishRecovery does not run on this path.
    if (m_worker)
        m_worker->wait();
}

void RestoreByMAC::OnInitDialog()
{
    control<QCheckBox>(kDhcp)->setChecked(true);
    // The picture control stays hidden and only marks a place: paintEvent draws the lamp on the
    // dialog itself at this corner.
    m_indicator = controlWidget(kIndicator)->geometry().topLeft();
    LockInputs();
    m_validation = new QTimer(this);
    connect(m_validation, &QTimer::timeout, this, &RestoreByMAC::ValidateMacText);
    m_validation->start(kValidationPeriodMs);

    m_interfaces = ethconfig::recoveryInterfaces();
    auto* list = control<QComboBox>(kInterfaces);
    // Entries are added in the order of m_interfaces, so a row number in the list is also an index
    // into that vector. Sorting or filtering the list would send the recovery through the wrong
    // interface.
    for (const auto& interface : m_interfaces)
        list->addItem(QString::fromStdString(ethconfig::dottedText(interface.address)));
    if (list->count() > 0) {
        list->setCurrentIndex(0);
        list->setMaxVisibleItems(list->count());
    }
    // With no interface the list emits no signal; this call records its current index of -1, which
    // OnOK refuses.
    OnInterfaceChanged();
}

void RestoreByMAC::OnInterfaceChanged()
{
    m_interfaceIndex = control<QComboBox>(kInterfaces)->currentIndex();
}

// Runs on each timer tick, not only when the text changes. While the text is valid every tick
// enables the inputs again, so code that wants them disabled has to stop m_validation first.
void RestoreByMAC::ValidateMacText()
{
    const auto check = ethconfig::checkMacText(control<QLineEdit>(kMacText)->text().toStdString());
    const ui::Lamp lamp = lampFor(check.state);
    // Only a changed lamp is repainted, and only its own rectangle, so the ticks do not redraw the
    // dialog ten times a second.
    if (lamp != m_lamp) {
        m_lamp = lamp;
        update(QRect(m_indicator, QSize(ui::kLampSize, ui::kLampSize)));
    }
    if (check.state == ethconfig::MacTextState::Valid)
        UnlockInputs();
    else
        LockInputs();
}

void RestoreByMAC::paintEvent(QPaintEvent* event)
{
    ui::Dialog::paintEvent(event);
    QPainter painter(this);
    ui::DrawMaskedBitmap(painter, ui::lampImage(m_lamp), m_indicator.x(), m_indicator.y(), ui::kLampKeyColour);
}

void RestoreByMAC::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the button that has the focus, as Space does, and nothing else: typing
    // the MAC address and pressing Enter must not start a recovery.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr && button->isEnabled())
            button->click();
        // Taken even when no enabled button has the focus, so that the base class never sees Enter
        // and cannot press a button for it.
        event->accept();
        return;
    }
    ui::Dialog::keyPressEvent(event);
}

// Leaves the MAC field, the interface list and Cancel usable, since the user must still be able to
// complete the address. OnOK disables those three itself.
void RestoreByMAC::LockInputs()
{
    for (int id : {kOk, kDhcp, kAddress, kGateway, kNetmask})
        controlWidget(id)->setEnabled(false);
}

void RestoreByMAC::UnlockInputs()
{
    controlWidget(kOk)->setEnabled(true);
    controlWidget(kDhcp)->setEnabled(true);
    // The address fields follow the check box instead of simply being enabled: with DHCP ticked
    // they stay disabled.
    OnDhcpClicked();
}

void RestoreByMAC::OnDhcpClicked()
{
    const bool manual = !control<QCheckBox>(kDhcp)->isChecked();
    for (int id : {kAddress, kGateway, kNetmask})
        controlWidget(id)->setEnabled(manual);
}

// With DHCP ticked, whatever the address fields hold is ignored and the three addresses keep the
// defaults of RecoverySettings.
ethconfig::RecoverySettings RestoreByMAC::settingsFromFields() const
{
    ethconfig::RecoverySettings settings;
    settings.dhcp = control<QCheckBox>(kDhcp)->isChecked();
    if (!settings.dhcp) {
        settings.address = octetsOf(control<ui::Ipv4Field>(kAddress)->address());
        settings.netmask = octetsOf(control<ui::Ipv4Field>(kNetmask)->address());
        settings.gateway = octetsOf(control<ui::Ipv4Field>(kGateway)->address());
    }
    return settings;
}

void RestoreByMAC::accept()
{
    OnOK();
}

// During a recovery this only raises the flag and leaves the dialog open; finishRecovery closes it
// once the worker has ended. Closing at once would abandon the worker before it has restored the
// table.
void RestoreByMAC::reject()
{
    if (recovering()) {
        m_cancelled = true;
        showStep(QStringLiteral("Cancelling; putting the ARP table back..."));
        return;
    }
    ui::Dialog::reject();
}

// Each refusal returns before any control is locked, so the user can correct the entry and press
// again.
void RestoreByMAC::OnOK()
{
    if (recovering())
        return;
    // The text may have changed since the last tick, so the button being enabled does not prove
    // that it is valid now.
    const auto check = ethconfig::checkMacText(control<QLineEdit>(kMacText)->text().toStdString());
    if (check.state != ethconfig::MacTextState::Valid)
        return;
    // Said before anything is changed, rather than failing half-way.
    if (const auto missing = ethconfig::missingRecoveryPermissions()) {
        ui::showMessage(this, QString::fromStdString(*missing));
        return;
    }
    if (m_interfaceIndex < 0 || m_interfaceIndex >= static_cast<int>(m_interfaces.size())) {
        ui::showMessage(this, QStringLiteral("No network interface is up to reach the module through.\n"
                                             "Connect the module's cable, bring the interface up and open "
                                             "this window again."));
        return;
    }

    // The timer stops before the locking: the MAC text is still valid, so the next tick would
    // unlock everything. It is not started again, because the dialog closes when the recovery
    // ends.
    m_validation->stop();
    LockInputs();
    controlWidget(kMacText)->setEnabled(false);
    controlWidget(kCancel)->setEnabled(false);
    controlWidget(kInterfaces)->setEnabled(false);

    const ethconfig::RecoveryRequest request{check.mac, m_interfaces[static_cast<std::size_t>(m_interfaceIndex)],
                                             settingsFromFields()};
    m_cancelled = false;
    m_mac = check.mac;
    // Shared by the worker and the finished handler. The worker writes it before the thread
    // finishes and the handler reads it afterwards, so it needs no lock.
    auto outcome = std::make_shared<ethconfig::RecoveryOutcome>();
    m_worker.reset(QThread::create([this, request, outcome] {
        // The procedure has put the table back by the time anything reaches here.
        try {
            *outcome = ethconfig::recoverModule(
                request, m_timeouts,
                [this](const std::string& step) {
                    // Controls may be touched only on the window's thread, so the step is queued
                    // to it. The text is copied because the reference need not outlive this call.
                    QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(step)] { showStep(text); },
                                              Qt::QueuedConnection);
                },
                m_cancelled);
        } catch (const std::exception& error) {
            // An exception that left the thread's function would end the whole program; here it
            // becomes a message for finishRecovery to show.
            outcome->messages = {std::string("The recovery stopped: ") + error.what()};
        }
    }));
    // Connected before the start, so that even a very short run is noticed. Naming this as the
    // context makes the handler run on the dialog's thread.
    connect(m_worker.get(), &QThread::finished, this, [this, outcome] { finishRecovery(*outcome); });
    m_worker->start();
}

void RestoreByMAC::showStep(const QString& step)
{
    control<QLabel>(kProgress)->setText(step);
}

void RestoreByMAC::finishRecovery(const ethconfig::RecoveryOutcome& outcome)
{
    // The finished signal comes slightly before the thread has really ended, and destroying a
    // running QThread aborts the program. The reset after it makes recovering() false.
    m_worker->wait();
    m_worker.reset();
    // A close asked for after the worker ended but before this ran counts as a cancel too: even an
    // accepted outcome then closes the dialog as rejected.
    const bool cancelled = m_cancelled;
    showStep({});
    // Every control is still disabled, so none holds the focus; without one the dialog would
    // take no key once a message box below has closed, until a click. Cancel holds it until
    // the dialog closes.
    controlWidget(kCancel)->setEnabled(true);
    controlWidget(kCancel)->setFocus(Qt::OtherFocusReason);
    // A user who cancelled has nothing to learn from the step that was cut short.
    if (!cancelled)
        for (const auto& message : outcome.messages)
            ui::showMessage(this, QString::fromStdString(message));
    // Shown after a cancel as well, because it concerns this computer's own ARP table and not the
    // module.
    if (outcome.tableNotRestored)
        ui::showMessage(this, QString::fromStdString(*outcome.tableNotRestored), {}, ui::MessageIcon::Warning);
    // Emitted while the dialog is still open and before m_recoveredThroughMenu is set, so a
    // listener that needs that value has to wait for the dialog to close.
    emit recoveryFinished();
    if (outcome.throughSetupMenu && !cancelled)
        m_recoveredThroughMenu = m_mac;
    // The base class is named on purpose: this class's own accept() would go to OnOK and try to
    // start another recovery.
    if (outcome.accepted && !cancelled)
        QDialog::accept();
    else
        QDialog::reject();
}
