#include "ethernet_config_dlg.h"

#include "about_dlg.h"
#include "beside_window.h"
#include "wireless_config.h"
#include "restore_by_mac.h"

#include "ethconfig/change_set.h"
#include "ethconfig/device_text.h"
#include "ethconfig/netmask.h"

#include "ui/app_icon.h"
#include "ui/ipv4_field.h"
#include "ui/message_service.h"
#include "ui/pause.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

enum ControlId {
    kDeviceList = 1000,
    kAddress = 1001,
    kNetmask = 1002,
    kGateway = 1003,
    kDeviceName = 1004,
    kDhcp = 1005,
    kMac = 1006,
    kApply = 1007,
    kSearch = 1008,
    kProgress = 1009,
    kRecover = 1013,
    kWireless = 1022,
    kStatus = 1040,
    kAbout = 1041,
};

constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Available Velkor Devices", 7, 4, 338, 122},
    {kDeviceList, ControlKind::ListView, "", 14, 16, 324, 84},
    {kSearch, ControlKind::PushButton, "&Search for Velkor Devices", 14, 105, 104, 14},
    {kRecover, ControlKind::PushButton, "Recover Module...", 124, 105, 104, 14},
    // Enabled while a wireless module is selected.
    {kWireless, ControlKind::PushButton, "Wireless Configuration...", 234, 105, 104, 14, ControlFlag::Disabled},
    {ui::kNoId, ControlKind::GroupBox, "Device Network Settings", 7, 130, 338, 80},
    {ui::kNoId, ControlKind::Static, "IP Address", 14, 145, 52, 8},
    {kAddress, ControlKind::Ipv4Address, "", 68, 143, 86, 13},
    {ui::kNoId, ControlKind::Static, "Network Mask", 14, 161, 52, 8},
    {kNetmask, ControlKind::Ipv4Address, "", 68, 159, 86, 13},
    {ui::kNoId, ControlKind::Static, "Gateway", 14, 177, 52, 8},
    {kGateway, ControlKind::Ipv4Address, "", 68, 175, 86, 13},
    {ui::kNoId, ControlKind::Static, "Device Name", 166, 145, 50, 8},
    {kDeviceName, ControlKind::Edit, "", 218, 143, 120, 13},
    {ui::kNoId, ControlKind::Static, "MAC Address", 166, 161, 50, 8},
    {kMac, ControlKind::Edit, "", 218, 159, 120, 13, ControlFlag::Disabled},
    {kDhcp, ControlKind::CheckBox, "", 218, 176, 10, 10},
    {ui::kNoId, ControlKind::Static, "Enable DHCP Configuration", 230, 177, 108, 8},
    {kProgress, ControlKind::ProgressBar, "", 14, 194, 226, 10},
    {kApply, ControlKind::PushButton, "&Apply Changes", 250, 192, 88, 14},
    // Below the frames: what became of the last Apply, and a way to the about box that a
    // user finds by mouse and keyboard alike.
    {kStatus, ControlKind::Static, "", 9, 214, 280, 16},
    {kAbout, ControlKind::PushButton, "Ab&out...", 294, 214, 51, 14},
};

constexpr ui::DialogTemplate kMainWindow{"ethconfig (Varnholt Systems, Inc.)", 352, 234, kControls};

// Each column is as wide as its widest text after every search, so that no column is cut off.
struct Column {
    const char* title;
    Qt::Alignment alignment;
};

constexpr std::array<Column, 5> kColumns = {{
    {"Name", Qt::AlignLeft},
    {"Type", Qt::AlignHCenter},
    {"IP", Qt::AlignHCenter},
    {"Mac", Qt::AlignHCenter},
    {"DHCP", Qt::AlignLeft},
}};

constexpr int kMaxDevices = 20;
constexpr int kProgressSteps = 200;

QString macOf(const ceth_device& record)
{
    return QString::fromStdString(ethconfig::macText(record.mac));
}

// The record's name is bytes, shown as Latin-1; the field's text is compared in that form
// when it can be, so that an untouched name never counts as changed.
std::string nameBytes(const QString& text)
{
    const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
    return latin1 ? text.toLatin1().toStdString() : text.toStdString();
}

ui::Ipv4Octets octetsOf(const std::uint8_t (&address)[4])
{
    return {address[0], address[1], address[2], address[3]};
}

// What the status line says once the list has been searched again after an Apply.
// `sent` is set_information's result, nothing when nothing had changed.
QString applyOutcome(const QString& mac, std::optional<int> sent, bool listedAgain)
{
    QString text;
    if (!sent)
        text = QStringLiteral("Nothing had changed; no settings were sent.");
    else if (*sent == 0)
        text = QStringLiteral("Module %1 took the new settings.").arg(mac);
    else
        text = QStringLiteral("Module %1: %2.").arg(mac, QString::fromUtf8(ceth_strerror(*sent)));
    if (!listedAgain)
        text += QStringLiteral(" It did not answer the search that followed; "
                               "search again once it has restarted.");
    return text;
}

// What the status line says once the list has been searched again after a recovery through
// the module's setup menu.
QString recoveryOutcome(const QString& mac, bool listedAgain)
{
    const QString text = QStringLiteral("Module %1 took its new settings through its setup menu.").arg(mac);
    if (listedAgain)
        return text;
    return text + QStringLiteral(" It did not answer the search that followed; "
                                 "search again once it has restarted.");
}

} // namespace

// Disabling the focused control hands the focus to the next one, where a second key press
// would act on a control the user never chose. Gives it back once the work is done, or to
// `fallback` when the control stays disabled.
class FocusReturn {
public:
    FocusReturn(QWidget& window, QWidget& fallback) : m_focus(window.focusWidget()), m_fallback(&fallback) {}
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;
    ~FocusReturn()
    {
        if (m_focus != nullptr)
            (m_focus->isEnabled() ? m_focus.get() : m_fallback.get())->setFocus();
    }

private:
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_fallback;
};

CEthernetConfigDlg::CEthernetConfigDlg(const ethconfig::EthernetConfigOptions& options, QWidget* parent)
    : ui::Dialog(kMainWindow, parent), m_options(options)
{
    connect(control<QPushButton>(kSearch), &QPushButton::clicked, this, &CEthernetConfigDlg::OnSearchDevices);
    connect(control<QPushButton>(kApply), &QPushButton::clicked, this, &CEthernetConfigDlg::OnApplyChanges);
    connect(control<QCheckBox>(kDhcp), &QCheckBox::clicked, this, &CEthernetConfigDlg::OnDhcpClicked);
    connect(control<QPushButton>(kAbout), &QPushButton::clicked, this, &CEthernetConfigDlg::OnAbout);
    connect(control<QPushButton>(kWireless), &QPushButton::clicked, this,
            &CEthernetConfigDlg::OnWirelessConfiguration);
    connect(control<QPushButton>(kRecover), &QPushButton::clicked, this, &CEthernetConfigDlg::OnRecoverModule);
    // No button is pressed by Enter unless it has the focus: Enter in a field must not search
    // or apply behind the user's back.
    for (auto* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    deviceList()->viewport()->installEventFilter(this);
    deviceList()->installEventFilter(this);
    OnInitDialog();
    // The selected row is the module the fields show, however it was chosen: arrow keys, Home
    // and End fill them as a click does, so that Apply and "Wireless Configuration..." act on
    // the row the user sees highlighted.
    connect(deviceList()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CEthernetConfigDlg::OnDeviceListClick);
}

CEthernetConfigDlg::~CEthernetConfigDlg()
{
    // The search writes into the chain freed below.
    if (m_search)
        m_search->wait();
    if (m_ethernet)
        m_ethernet->Free(m_devices);
}

QTreeWidget* CEthernetConfigDlg::deviceList() const
{
    return control<QTreeWidget>(kDeviceList);
}

void CEthernetConfigDlg::OnInitDialog()
{
    // Linux window managers offer no system menu to extend, so the about item lives in the
    // window's own context menu (right click, or the menu key), beside the "About..." button.
    auto* about = new QAction(QStringLiteral("&About ethconfig..."), this);
    connect(about, &QAction::triggered, this, &CEthernetConfigDlg::OnAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(ui::applicationIcon());
    QTreeWidget* list = deviceList();
    list->setColumnCount(static_cast<int>(kColumns.size()));
    auto* header = list->headerItem();
    for (int index = 0; index < static_cast<int>(kColumns.size()); ++index) {
        const Column& column = kColumns[static_cast<std::size_t>(index)];
        header->setText(index, QString::fromUtf8(column.title));
        header->setTextAlignment(index, column.alignment | Qt::AlignVCenter);
    }

    m_ethernet = std::make_unique<CCEthernet>(m_options.ethernet);
    m_devices = m_ethernet->Alloc(kMaxDevices);
    RefreshDeviceList(CETH_FIND_ALL);
}

void CEthernetConfigDlg::readFields()
{
    m_dhcp = control<QCheckBox>(kDhcp)->isChecked() ? 1 : 0;
    m_name = control<QLineEdit>(kDeviceName)->text();
    m_mac = control<QLineEdit>(kMac)->text();
}

void CEthernetConfigDlg::writeFields()
{
    control<QCheckBox>(kDhcp)->setChecked(m_dhcp != 0);
    control<QLineEdit>(kDeviceName)->setText(m_name);
    control<QLineEdit>(kMac)->setText(m_mac);
}

void CEthernetConfigDlg::clearSettingsFields()
{
    for (int id : {kAddress, kNetmask, kGateway})
        control<ui::Ipv4Field>(id)->clear();
    m_mac.clear();
    m_name.clear();
    m_dhcp = 0;
}

void CEthernetConfigDlg::enableSettingsFields(bool enable)
{
    for (int id : {kAddress, kNetmask, kGateway, kDhcp, kDeviceName, kApply})
        controlWidget(id)->setEnabled(enable);
}

void CEthernetConfigDlg::RefreshDeviceList(ceth_device_type type, std::function<void()> afterwards)
{
    QTreeWidget* list = deviceList();
    list->clear();
    control<QLabel>(kStatus)->setText(QStringLiteral("Searching for Velkor devices..."));
    clearSettingsFields();
    writeFields();
    enableSettingsFields(false);
    // The focus leaves the button that started the search for the empty list, where a second
    // key press does nothing; disabling the button would pass it on to the next control.
    if (m_focusReturn)
        list->setFocus();
    control<QPushButton>(kSearch)->setEnabled(false);
    // A search chooses no module: the wireless button waits for the next choice.
    control<QPushButton>(kWireless)->setEnabled(false);
    auto* progress = control<QProgressBar>(kProgress);
    progress->setRange(0, 0);  // busy, for as long as the modules may answer

    m_searching = true;
    m_afterSearch = std::move(afterwards);
    // Nothing on this thread touches the chain or the library until the search has ended:
    // the list is empty and Apply is disabled.
    m_search.reset(QThread::create([this, type] { m_found = m_ethernet->find_devices(type, kMaxDevices, m_devices); }));
    connect(m_search.get(), &QThread::finished, this, &CEthernetConfigDlg::showFoundDevices);
    // Started from the event loop, after the window's first paint has had its turn.
    QTimer::singleShot(0, m_search.get(), [search = m_search.get()] { search->start(); });
}

bool CEthernetConfigDlg::searching() const
{
    return m_searching;
}

void CEthernetConfigDlg::showFoundDevices()
{
    m_searching = false;
    QTreeWidget* list = deviceList();
    control<QLabel>(kStatus)->clear();
    auto* progress = control<QProgressBar>(kProgress);
    progress->setRange(0, kProgressSteps);
    progress->setValue(0);
    // A failed search looks like an empty one: the list stays empty and nothing is said.
    const ceth_device* record = m_devices;
    for (int row = 0; row < m_found && record != nullptr; ++row, record = record->next) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::fromLatin1(ethconfig::nameColumnText(*record)));
        item->setText(1, QString::fromStdString(ethconfig::deviceTypeName(record->type)));
        item->setText(2, QString::fromStdString(ethconfig::ipColumnText(record->ip)));
        item->setText(3, macOf(*record));
        item->setText(4, QString::fromStdString(ethconfig::dhcpColumnText(*record)));
        for (int column = 0; column < static_cast<int>(kColumns.size()); ++column)
            item->setTextAlignment(column, kColumns[static_cast<std::size_t>(column)].alignment | Qt::AlignVCenter);
    }
    for (int column = 0; column < static_cast<int>(kColumns.size()); ++column)
        list->resizeColumnToContents(column);
    // The list may have had the focus while empty; the row a focused list starts on is the
    // first, so that Space and the arrows work at once, and nothing is selected by that.
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    control<QPushButton>(kSearch)->setEnabled(true);
    if (auto afterwards = std::exchange(m_afterSearch, {}))
        afterwards();
    m_focusReturn.reset();
    emit searchFinished();
}

void CEthernetConfigDlg::OnSearchDevices()
{
    if (searching())
        return;
    m_focusReturn = std::make_unique<FocusReturn>(*this, *deviceList());
    RefreshDeviceList(CETH_FIND_ALL);
}

int CEthernetConfigDlg::selectedRow() const
{
    const auto selected = deviceList()->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return -1;
    return selected.front().row();
}

ceth_device* CEthernetConfigDlg::recordAt(int row) const
{
    ceth_device* record = m_devices;
    for (int i = 0; i < row && record != nullptr; ++i)
        record = record->next;
    return record;
}

bool CEthernetConfigDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Space is the keyboard's click on the current row: it selects the row the list starts on
    // after a search, which has the focus frame but no selection.
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (watched == deviceList() && key != nullptr && key->key() == Qt::Key_Space &&
        key->modifiers() == Qt::NoModifier) {
        if (QTreeWidgetItem* current = deviceList()->currentItem()) {
            deviceList()->setCurrentItem(current);
            current->setSelected(true);
            OnDeviceListClick();
        }
        return true;
    }
    // A click is handled once the list has made its selection; a click below the last row
    // selects nothing, as the list of the original design does.
    if (watched == deviceList()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (deviceList()->itemAt(mouse->position().toPoint()) == nullptr)
                deviceList()->clearSelection();
            OnDeviceListClick();
        }
    }
    return ui::Dialog::eventFilter(watched, event);
}

void CEthernetConfigDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape must not close the program, and Enter presses only the button that has the
    // focus, as Space does.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr && button->isEnabled())
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        ui::Dialog::keyPressEvent(event);
    }
}

void CEthernetConfigDlg::OnDeviceListClick()
{
    readFields();
    const int row = selectedRow();
    const ceth_device* record = row < 0 ? nullptr : recordAt(row);
    if (record == nullptr) {
        clearSettingsFields();
        control<QPushButton>(kWireless)->setEnabled(false);
        enableSettingsFields(false);
        writeFields();
        return;
    }
    control<ui::Ipv4Field>(kAddress)->setAddress(octetsOf(record->ip));
    control<ui::Ipv4Field>(kNetmask)->setAddress(octetsOf(record->netmask));
    control<ui::Ipv4Field>(kGateway)->setAddress(octetsOf(record->gateway));
    m_mac = macOf(*record);
    m_name = QString::fromLatin1(record->name);
    m_dhcp = record->dhcp != 0 ? 1 : 0;
    controlWidget(kDeviceName)->setEnabled(true);
    controlWidget(kDhcp)->setEnabled(true);
    controlWidget(kApply)->setEnabled(true);
    control<QPushButton>(kWireless)->setEnabled(ethconfig::isConfigurableWireless(*record));
    writeFields();
    OnDhcpClicked();
}

void CEthernetConfigDlg::OnDhcpClicked()
{
    readFields();
    for (int id : {kAddress, kNetmask, kGateway})
        controlWidget(id)->setEnabled(m_dhcp == 0);
}

void CEthernetConfigDlg::OnApplyChanges()
{
    const int row = selectedRow();
    if (row < 0) {
        ui::showMessage(this, QStringLiteral("Please select a device"));
        return;
    }
    readFields();
    ceth_device* record = recordAt(row);
    const QString recordMac = macOf(*record);
    if (recordMac != m_mac) {
        ui::showMessage(this, QStringLiteral("ERROR: MAC Address (%1) does not match device (%2)").arg(m_mac, recordMac));
        return;
    }

    ethconfig::NetworkFields fields;
    fields.dhcp = m_dhcp != 0;
    fields.name = nameBytes(m_name);
    fields.address = control<ui::Ipv4Field>(kAddress)->address();
    fields.netmask = control<ui::Ipv4Field>(kNetmask)->address();
    fields.gateway = control<ui::Ipv4Field>(kGateway)->address();
    const auto code = ethconfig::settingCodeFor(ethconfig::changeSetFor(fields, *record));

    if (code.sendsAddress &&
        !IsValidNetmask(fields.netmask[0], fields.netmask[1], fields.netmask[2], fields.netmask[3])) {
        ui::showMessage(this, QStringLiteral("Invalid Netmask - ***Request not sent***"));
        writeFields();
        return;
    }
    if (code.sendsName) {
        if (const auto problem = ethconfig::deviceNameProblem(fields.name)) {
            ui::showMessage(this, QString::fromStdString(*problem));
            writeFields();
            return;
        }
    }

    m_focusReturn = std::make_unique<FocusReturn>(*this, *deviceList());
    std::optional<int> sent;
    if (code.code != 0)
        sent = sendSettings(*record, code, fields);
    runProgress();
    RefreshDeviceList(CETH_FIND_ALL, [this, recordMac, sent] {
        writeFields();
        // The search cleared the selection; showing the module again confirms what it took.
        const bool listedAgain = selectRecordByMac(recordMac);
        control<QLabel>(kStatus)->setText(applyOutcome(recordMac, sent, listedAgain));
    });
}

bool CEthernetConfigDlg::selectRecordByMac(const QString& mac)
{
    QTreeWidget* list = deviceList();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (item->text(3) != mac)
            continue;
        list->setCurrentItem(item);
        item->setSelected(true);
        OnDeviceListClick();
        return true;
    }
    return false;
}

int CEthernetConfigDlg::sendSettings(ceth_device& record, const ethconfig::SettingCode& code,
                                     const ethconfig::NetworkFields& fields)
{
    const auto address = ethconfig::addressArgument(fields.address);
    const auto netmask = ethconfig::addressArgument(fields.netmask);
    const auto gateway = ethconfig::addressArgument(fields.gateway);
    const char* name = fields.name.c_str();
    if (code.sendsAddress && code.sendsName)
        return m_ethernet->set_information(&record, code.code, address, netmask, gateway, name);
    if (code.sendsAddress)
        return m_ethernet->set_information(&record, code.code, address, netmask, gateway);
    if (code.sendsName)
        return m_ethernet->set_information(&record, code.code, name);
    return m_ethernet->set_information(&record, code.code);
}

void CEthernetConfigDlg::runProgress()
{
    auto* progress = control<QProgressBar>(kProgress);
    progress->setRange(0, kProgressSteps);
    for (int step = 1; step <= kProgressSteps; ++step) {
        progress->setValue(step);
        ui::pauseWithRepaint(m_options.progressStep);
    }
}

void CEthernetConfigDlg::OnWirelessConfiguration()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const ceth_device* record = recordAt(row);
    QXE_HANDLE handle = nullptr;
    if (QXE_Initialize(&handle, m_options.ethernet) != 0)
        return;
    // Released on every way out of here.
    std::unique_ptr<corvex_qxe, decltype(&QXE_Cleanup)> held(handle, &QXE_Cleanup);
    const QByteArray mac = macOf(*record).toLatin1();
    int found = 0;
    ethconfig::runBesideWindow([&] {
        QXE_SearchForModules(handle);
        found = QXE_ModuleByMAC(handle, mac.constData());
    });
    if (found != 0) {
        ui::showMessage(this, QStringLiteral("Error locating wireless module by MAC address."), QStringLiteral("Error"));
        return;
    }
    if (QXE_IsReachable(handle) == 0) {
        ui::showMessage(this,
                        QStringLiteral("This device is not on your current subnet and is unreachable.  Please "
                                       "contact\nyour local network administrator for more details."),
                        QStringLiteral("Limited Connectivity"));
        return;
    }
    {
        WirelessConfig dialog(handle, this);
        dialog.exec();
    }
    held.reset();
    OnSearchDevices();
}

void CEthernetConfigDlg::OnRecoverModule()
{
    std::optional<ethconfig::Mac> recovered;
    {
        RestoreByMAC dialog(m_options.recovery, this);
        dialog.exec();
        recovered = dialog.recoveredThroughSetupMenu();
    }
    // The dialog and its last message box are gone; no window manager is bound to hand the
    // keyboard back to this window, so it takes it.
    activateWindow();
    controlWidget(kRecover)->setFocus(Qt::OtherFocusReason);
    // A module recovered through its setup menu closes the dialog without a message, so the
    // status line says what became of it. No module confirms the broadcast; the dialog's own
    // message says so.
    if (!recovered)
        return;
    std::uint8_t octets[6];
    std::copy(recovered->begin(), recovered->end(), octets);
    const QString mac = QString::fromStdString(ethconfig::macText(octets));
    m_focusReturn = std::make_unique<FocusReturn>(*this, *deviceList());
    // The module restarts with its new settings, as after Apply.
    runProgress();
    RefreshDeviceList(CETH_FIND_ALL, [this, mac] {
        const bool listed = selectRecordByMac(mac);
        control<QLabel>(kStatus)->setText(recoveryOutcome(mac, listed));
    });
}

void CEthernetConfigDlg::OnAbout()
{
    CAboutDlg(this).exec();
}
