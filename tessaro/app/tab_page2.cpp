/*
 * Opens the link the user picks and tells the session and the main window about it. A serial port
 * opens as soon as it is chosen, while the Ethernet and Tavrin entries only fill the device list;
 * a selection there, or an address typed beside it, then does the opening. Choosing a link first
 * closes the one before and removes its tabs, so a failed attempt leaves nothing open. In the rate
 * and parity lists a choice by the user reaches the port, whereas a change made in code only
 * informs the session.
 */
#include "tab_page2.h"

#include "find_modules_dlg.h"
#include "module_session.h"
#include "page_host.h"

#include <tessaro/connection_strings.h>
#include <tessaro/ethernet_discovery.h>
#include <tessaro/line_lists.h>
#include <values/model_catalogue.h>
#include <corvex/port_settings.h>
#include <tessaro/serial_ports.h>

#include <corvex/tavrin.h>

#include <ui/message_service.h>
#include <ui/tab_redirect.h>
#include <ui/wait_cursor.h>

#include <corvex/baud_codes.h>
#include <corvex/corvex_errors.h>
#include <corvex/serial_device_path.h>
#include <portlock/port_lock.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <cerrno>
#include <string>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlSpec kHostControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Host Communications Settings", 7, 7, 160, 136},
    {1014, ControlKind::Static, "COM Port", 15, 24, 50, 8},
    {TabPage2::kLinkListId, ControlKind::DropDownList, "", 68, 22, 92, 120},
    {1015, ControlKind::Static, "Baud Rate", 15, 44, 50, 8},
    {TabPage2::kBaudRateListId, ControlKind::DropDownList, "", 68, 42, 92, 120, ControlFlag::Disabled},
    {1016, ControlKind::Static, "Parity", 15, 64, 50, 8},
    {TabPage2::kParityListId, ControlKind::DropDownList, "", 68, 62, 92, 60, ControlFlag::Disabled},
    {1020, ControlKind::Static, "IP Address", 15, 84, 50, 8},
    {TabPage2::kAddressEditId, ControlKind::Edit, "", 68, 82, 92, 12,
     ControlFlag::AlignCentre | ControlFlag::ReadOnly, 16},
    {TabPage2::kFindModulesId, ControlKind::PushButton, "&Find Modules...", 68, 102, 92, 14, ControlFlag::Disabled},
    {TabPage2::kDeviceFrameId, ControlKind::GroupBox, "Devices Found", 175, 7, 168, 136, ControlFlag::Hidden},
    {TabPage2::kDeviceListId, ControlKind::ListBox, "", 183, 20, 152, 116,
     ControlFlag::Hidden | ControlFlag::Disabled},
};
constexpr ui::DialogTemplate kHostPage{"Host PC Configuration", 350, 150, kHostControls};

// Positions in the two lists, not rates. openSerialPort uses them both to select the entries and,
// converted, to set the port, so what the lists show and what the port gets come from one value.
constexpr int kOpeningRateIndex = 3;  // 9600
constexpr int kOpeningParityIndex = 0;  // NONE

// The last entry of the link list: a port this machine does not list, by its path.
const QString kOtherPortEntry = QStringLiteral("Other port...");

// Where udev adds and removes port nodes and their stable names.
const QString kDeviceFolder = QStringLiteral("/dev");
const QString kStableNameFolder = QStringLiteral("/dev/serial/by-id");

QString qtext(const std::string& text) { return QString::fromStdString(text); }

} // namespace

TabPage2::TabPage2(ModuleSession& session, PageHost& host)
    : ui::Page(kHostPage, &host.widget()), m_session(session), m_host(host)
{
    auto* links = control<QComboBox>(kLinkListId);
    links->addItems({QStringLiteral("Ethernet"), QStringLiteral("Tavrin Lite")});
    RefreshPortList();
    // Qt makes the first entry current when an empty combo box is filled, which would show
    // Ethernet as chosen; -1 leaves the list without a choice.
    links->setCurrentIndex(-1);
    // Adapters come and go while the program runs; the list follows them.
    connect(&m_deviceWatcher, &QFileSystemWatcher::directoryChanged, this, &TabPage2::RefreshPortList);

    auto* rates = control<QComboBox>(kBaudRateListId);
    for (const std::string& rate : tessaro::baudRateListTexts())
        rates->addItem(QString::fromStdString(rate));
    auto* parities = control<QComboBox>(kParityListId);
    for (std::string_view parity : tessaro::kParityListTexts)
        parities->addItem(QString::fromLatin1(parity.data(), static_cast<int>(parity.size())));
    rates->setCurrentIndex(-1);
    parities->setCurrentIndex(-1);
    // The Module tab tells what this port is at, and may ask for the settings a module was given.
    for (QComboBox* list : {rates, parities})
        connect(list, &QComboBox::currentIndexChanged, this,
                [this] { m_session.setPortSettings(portRateIndex(), portParityIndex()); });
    connect(&session, &ModuleSession::portSettingsRequested, this, &TabPage2::switchPortTo);

    ResetDevicePanel();
    new ui::TabRedirect(*this, *links, host.closeButton());

    // activated fires only for a choice the user makes, even of the entry already current, so the
    // setCurrentIndex calls elsewhere on this page do not open a link or touch the port by
    // themselves.
    connect(links, &QComboBox::activated, this, &TabPage2::OnLinkChosen);
    connect(rates, &QComboBox::activated, this, &TabPage2::OnBaudRateChosen);
    connect(parities, &QComboBox::activated, this, &TabPage2::OnParityChosen);
    connect(control<QPushButton>(kFindModulesId), &QPushButton::clicked, this, &TabPage2::OnFindModules);
    // A choice is a selection the user makes (click, arrow keys, Space; Enter below). The list
    // makes an entry current, unselected, when the focus enters it: that opens nothing.
    connect(control<QListWidget>(kDeviceListId), &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = control<QListWidget>(kDeviceListId)->selectedItems();
        if (!chosen.isEmpty())
            OnDeviceChosen(control<QListWidget>(kDeviceListId)->row(chosen.front()));
    });
}

// Rebuilds the entries after the two fixed ones: ports found, stable names, the host's extra
// ports, typed ports, a chosen port that has gone, and last the entry that asks for a path. The
// choice is kept by its text, since positions shift as adapters come and go.
void TabPage2::RefreshPortList()
{
    auto* links = control<QComboBox>(kLinkListId);
    const QString chosen = links->currentIndex() >= kFirstSerialEntry ? links->currentText() : QString();
    QStringList ports;
    for (const std::string& port : tessaro::findSerialPorts())
        ports << qtext(port);
    for (const std::string& port : tessaro::findStablePortNames(kStableNameFolder.toStdString()))
        ports << qtext(port);
    ports << m_host.extraSerialPorts() << m_typedPorts;
    // The open port stays listed, and chosen, even when its device has just gone.
    if (!chosen.isEmpty() && !ports.contains(chosen))
        ports << chosen;
    ports.removeDuplicates();

    // Taking out the current entry makes Qt pick another, which is why the choice is set again
    // below. Ethernet and Tavrin sit before this range, so a choice of either is left alone.
    while (links->count() > kFirstSerialEntry)
        links->removeItem(kFirstSerialEntry);
    links->addItems(ports);
    links->addItem(kOtherPortEntry);
    if (!chosen.isEmpty())
        links->setCurrentIndex(links->findText(chosen));
    // The stable names are long; the open list is as wide as they are.
    links->view()->setMinimumWidth(links->view()->sizeHintForColumn(0) + links->view()->frameWidth() * 2);

    // A folder that does not exist cannot be watched, and one that is removed drops out of the
    // watch. Each refresh therefore adds whatever is present and not yet watched; a change in the
    // device folder is what gets a newly made folder of stable names picked up.
    for (const QString& folder : {kDeviceFolder, kStableNameFolder})
        if (QFileInfo(folder).isDir() && !m_deviceWatcher.directories().contains(folder))
            m_deviceWatcher.addPath(folder);
}

int TabPage2::askForPortPath()
{
    bool given = false;
    const QString path = QInputDialog::getText(this, QStringLiteral("Other Port"),
                                               QStringLiteral("Device path of the serial port:"),
                                               QLineEdit::Normal, QStringLiteral("/dev/"), &given)
                             .trimmed();
    if (!given || path.isEmpty())
        return -1;
    auto* links = control<QComboBox>(kLinkListId);
    if (links->findText(path) < 0) {
        // Remembered apart from the list, because RefreshPortList discards the entries and builds
        // them anew; a typed path that is not the chosen one would otherwise vanish at the next
        // refresh.
        m_typedPorts << path;
        // Goes in just before the entry that asks for a path, which has to stay last. With two
        // fixed entries, one port and that entry the count is 4, so the path lands at position 3
        // and the asking entry moves to 4.
        links->insertItem(links->count() - 1, path);
    }
    return links->findText(path);
}

void TabPage2::ResetDevicePanel()
{
    auto* devices = control<QListWidget>(kDeviceListId);
    devices->hide();
    devices->setEnabled(false);
    devices->clear();
    control<QGroupBox>(kDeviceFrameId)->hide();
    auto* address = control<QLineEdit>(kAddressEditId);
    address->clear();
    address->setReadOnly(true);
    // A read-only field looks like any other and seems to ignore typing; disabled, it shows
    // that it takes nothing now and is left out of the Tab order.
    address->setEnabled(false);
    update();
}

void TabPage2::ShowDevicePanel()
{
    auto* devices = control<QListWidget>(kDeviceListId);
    devices->show();
    control<QGroupBox>(kDeviceFrameId)->show();
    devices->setEnabled(true);
    control<QLineEdit>(kAddressEditId)->setReadOnly(false);
    control<QLineEdit>(kAddressEditId)->setEnabled(true);
    update();
}

void TabPage2::setLineListsEnabled(bool enabled)
{
    control<QComboBox>(kBaudRateListId)->setEnabled(enabled);
    control<QComboBox>(kParityListId)->setEnabled(enabled);
    control<QPushButton>(kFindModulesId)->setEnabled(enabled);
}

// Runs for the user's choice and also after a discovered module fails to open, which repeats the
// Ethernet search. The old link is given up before the new one is tried; only a cancelled path box
// returns early enough to keep it.
void TabPage2::OnLinkChosen(int index)
{
    auto* links = control<QComboBox>(kLinkListId);
    if (index >= kFirstSerialEntry && links->itemText(index) == kOtherPortEntry) {
        index = askForPortPath();
        // Nothing typed: the link that was open stays open, and chosen.
        links->setCurrentIndex(index >= 0 ? index : links->findText(m_chosenLink));
        if (index < 0)
            return;
    }
    m_chosenLink = links->itemText(index);

    m_session.link().Close();
    m_host.RemoveTab(TAB_MODULE);
    m_host.RemoveDeviceTabs();
    ResetDevicePanel();
    // The rate and parity belong to an open serial port; without one they would change nothing.
    setLineListsEnabled(false);

    if (index >= kFirstSerialEntry)
        openSerialPort(control<QComboBox>(kLinkListId)->itemText(index));
    else if (index == kEthernetEntry)
        searchEthernetModules();
    else if (index == kTavrinEntry)
        searchTavrinDevices();
    update();
}

void TabPage2::openSerialPort(const QString& port)
{
    std::string connection = tessaro::serialConnection(port.toStdString());
    // Zeroed so that a failure which sets no errno is not explained by a stale value from an
    // earlier call.
    errno = 0;
    if (const int result = m_session.link().Open(connection.data()); result != 0) {
        // The open's own errno, before anything else can overwrite it; a port another program
        // of the suite holds is busy, whatever the lock attempt left in errno.
        const int failure = result == CORVEX_ERROR_PORT_IN_USE ? EBUSY : errno;
        control<QComboBox>(kLinkListId)->setCurrentIndex(-1);
        m_chosenLink.clear();
        const std::string device = corvex::serialDevicePath(port.toStdString()).value_or(port.toStdString());
        const std::string reason = portlock::openFailureReason(device, failure);
        ui::showMessage(this, QStringLiteral("Failed to open COM port.\n") + qtext(reason),
                        QStringLiteral("COM Failure"));
        return;
    }
    m_session.setLink(ModuleSession::kSerialLink, QString::fromStdString(connection));
    // Setting the positions in code tells the session but does not touch the port, as only
    // activated leads there; the port gets rate, parity and data bits in one change at the end.
    control<QComboBox>(kBaudRateListId)->setCurrentIndex(kOpeningRateIndex);
    control<QComboBox>(kParityListId)->setCurrentIndex(kOpeningParityIndex);
    setLineListsEnabled(true);
    m_host.AddTab(TAB_MODULE, false);

    // Whatever the port was left at by an earlier program, a module line starts at 9600 8N1.
    const corvex::PortChange opening{
        .rate = tessaro::baudRateOfListIndex(kOpeningRateIndex),
        .parity = tessaro::portParityOfListIndex(kOpeningParityIndex),
        .eightDataBits = true,
    };
    // 0 replaces the rate when the change fails, so the session does not go on holding the rate of
    // an earlier port.
    m_session.setBaudRate(corvex::changePortSettings(m_session.link().getCommHandle(), opening).value_or(0));
}

void TabPage2::searchEthernetModules()
{
    ui::WaitCursor busy;
    ShowDevicePanel();
    const std::vector<tessaro::Ipv4Address> found = tessaro::findEthernetModules(m_host.ethernetSearch());
    auto* devices = control<QListWidget>(kDeviceListId);
    for (const std::string& address : tessaro::uniqueAddressTexts(found))
        devices->addItem(QString::fromStdString(address));
    for (const QString& address : m_host.extraTcpModules())
        if (devices->findItems(address, Qt::MatchExactly).isEmpty())
            devices->addItem(address);
}

// An entry's text is all that is kept of a device: openTavrinDevice parses it back into a device
// number and a model. If the library does not start, the panel stays open with an empty list.
void TabPage2::searchTavrinDevices()
{
    ShowDevicePanel();
    TVL_HANDLE usb = nullptr;
    if (TVL_Initialize(&usb) != 0)
        return;
    auto* devices = control<QListWidget>(kDeviceListId);
    const int count = TVL_SearchForDevices(usb);
    for (int device = 0; device < count; ++device) {
        int model = 0;
        char name[TVL_NAME_SIZE] = {};
        if (TVL_GetModel(usb, &model) == 0 && TVL_GetName(usb, name) == 0)
            devices->addItem(QString::fromStdString(tessaro::tavrinListEntry(name, model)));
        // Steps on even when a device gave no model or name, so that one is left out and those
        // after it are still listed.
        TVL_NextDevice(usb);
    }
    TVL_Cleanup(usb);
}

void TabPage2::OnDeviceChosen(int row)
{
    // Emptying the list also reports a change, to no row.
    if (row < 0)
        return;
    // Has to be a copy: a failed Ethernet open searches again, which clears the list and deletes
    // this item while the callee still holds a reference to the text.
    const QString entry = control<QListWidget>(kDeviceListId)->item(row)->text();
    const int link = control<QComboBox>(kLinkListId)->currentIndex();
    if (link == kEthernetEntry)
        openDiscoveredModule(entry);
    else if (link == kTavrinEntry)
        openTavrinDevice(entry);
}

void TabPage2::openDiscoveredModule(const QString& address)
{
    std::string connection = tessaro::tcpConnection(address.toStdString());
    bool opened = false;
    {
        ui::WaitCursor busy;
        m_session.link().Close();
        opened = m_session.link().Open(connection.data()) == 0;
    }
    if (!opened) {
        ui::showMessage(this, QStringLiteral("Open IP failed"));
        OnLinkChosen(kEthernetEntry);
        return;
    }
    m_session.setLink(ModuleSession::kTcpLink, address);
    control<QLineEdit>(kAddressEditId)->setText(address);
    m_host.AddTab(TAB_MODULE, false);
}

void TabPage2::openTavrinDevice(const QString& entry)
{
    m_session.link().Close();
    const std::optional<tessaro::TavrinEntry> device = tessaro::parseTavrinListEntry(entry.toStdString());
    // An entry that does not parse leaves the connection empty, and the test below returns before
    // Open is called with it. Either failure leaves the link closed, as the former one was given
    // up first.
    std::string connection = device ? tessaro::tavrinConnection(device->deviceNumber) : std::string();
    if (!device || m_session.link().Open(connection.data()) != 0) {
        ui::showMessage(this, QStringLiteral("Error opening the Tavrin Lite device."));
        return;
    }
    // What the link is now, not the serial port opened before it: the updater must not be
    // pointed at that port.
    m_session.setLink(ModuleSession::kSerialLink, QString::fromStdString(connection));
    // A USB device tells no firmware version.
    m_session.setModule(1, device->model, 0);
    // A page of the earlier device that this model lacks would drive it as the other model
    // (a Programmable IO page left from an 8126 fails on every write to an 8111).
    const std::vector<TabType> shown = m_host.tabTypes();
    // The loop walks a copy of the tab list, from the last tab to the first, so removing tabs does
    // not upset it.
    for (auto tab = shown.rbegin(); tab != shown.rend(); ++tab)
        if (*tab != TAB_HOST && *tab != TAB_MODULE && !values::usbDeviceCanKeep(device->model, *tab))
            m_host.RemoveTab(*tab);
    for (TabType tab : values::usbDeviceTabs(device->model))
        m_host.AddTab(tab, false);
}

// Drops the tabs and the former link before trying the address, as choosing a link does, but
// leaves the panel and the typed text in place, so a mistyped address can be corrected and tried
// again.
void TabPage2::OnAddressEntered()
{
    const QString typed = control<QLineEdit>(kAddressEditId)->text().left(tessaro::kTypedAddressLimit);
    std::string connection = tessaro::tcpConnection(typed.toStdString());
    m_host.RemoveDeviceTabs();
    m_host.RemoveTab(TAB_MODULE);
    m_session.link().Close();
    if (m_session.link().Open(connection.data()) != 0) {
        m_session.setLink(m_session.linkKind(), QString());
        ui::showMessage(this, QStringLiteral("Failed to open IP address."),
                        QStringLiteral("TCP/IP Open Failure"));
        return;
    }
    m_session.setLink(ModuleSession::kTcpLink, typed);
    m_host.AddTab(TAB_MODULE, false);
}

void TabPage2::onEnterOrEscapeKey(QWidget* focus, int key)
{
    if (focus == control<QLineEdit>(kAddressEditId)) {
        OnAddressEntered();
        return;
    }
    // Enter on the device list chooses the entry the list shows as current.
    auto* devices = control<QListWidget>(kDeviceListId);
    // Selecting raises itemSelectionChanged, which opens the entry. An entry that is selected
    // already raises no change, so a second Enter does not open it again.
    if (focus == devices && key != Qt::Key_Escape && devices->currentItem() != nullptr)
        devices->currentItem()->setSelected(true);
}

void TabPage2::OnBaudRateChosen(int index)
{
    corvex::PortChange change;
    change.rate = tessaro::baudRateOfListIndex(index);
    if (std::optional<uint32_t> rate = corvex::changePortSettings(m_session.link().getCommHandle(), change))
        m_session.setBaudRate(*rate);
}

int TabPage2::portRateIndex() const { return control<QComboBox>(kBaudRateListId)->currentIndex(); }

int TabPage2::portParityIndex() const { return control<QComboBox>(kParityListId)->currentIndex(); }

// Setting a list in code raises no activated signal, so each handler is called by hand to carry
// the setting to the port; the lists' change signals tell the session.
void TabPage2::switchPortTo(int rateIndex, int parityIndex)
{
    control<QComboBox>(kBaudRateListId)->setCurrentIndex(rateIndex);
    OnBaudRateChosen(rateIndex);
    control<QComboBox>(kParityListId)->setCurrentIndex(parityIndex);
    OnParityChosen(parityIndex);
}

void TabPage2::OnParityChosen(int index)
{
    corvex::PortChange change;
    change.parity = tessaro::portParityOfListIndex(index);
    corvex::changePortSettings(m_session.link().getCommHandle(), change);
}

void TabPage2::OnFindModules()
{
    // Made on the heap because open() returns at once and the dialog lives on; it deletes itself
    // when closed. The handler allows for an accepted dialog with no module chosen.
    auto* dialog = new CFindModulesDlg(this, m_session.worker());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (dialog->chosenModule())
            useFoundModule(*dialog->chosenModule());
    });
    dialog->open();
}

void TabPage2::useFoundModule(const corvex::FoundModule& module)
{
    const std::optional<int> rateIndex = tessaro::listIndexOfBaudCode(corvex::baudCodeOfRate(module.rate).value_or(0));
    int parityIndex = 0;
    // A position past the last parity gives no value, which ends the search. For a module whose
    // parity is at position 2 the loop passes 0 and 1 and stops at 2; without a match it stops
    // past the end, and the test below returns before the port is touched.
    while (tessaro::portParityOfListIndex(parityIndex) && tessaro::portParityOfListIndex(parityIndex) != module.parity)
        ++parityIndex;
    if (!rateIndex || !tessaro::portParityOfListIndex(parityIndex))
        return;
    switchPortTo(*rateIndex, parityIndex);
    // The port has to be at the module's settings before the read is asked for, as a module
    // answers only at its own rate and parity.
    if (m_host.showTab(TAB_MODULE))
        m_session.requestModuleRead(module.slaveId);
}
