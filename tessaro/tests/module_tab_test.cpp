// The Module Configuration tab: identification, settings groups, slave-ID changes and
// broadcasts, against simulated modules on a line and on Modbus TCP.
#include "prog_dlg.h"
#include "window_fixture.h"

#include <ui/label.h>

#include <child_process.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

using ModuleTab = TessaroWindow;

// The enabled state of every communication control, in id order 1004-1010.
std::string enabledControls(TabPage0& page)
{
    // One character per control, so position 0 is ID 1004 and position 6 is 1010: "1001000" means
    // that 1004 and 1007 alone are enabled. Walking the range relies on the IDs being consecutive.
    std::string states;
    for (int id = TabPage0::kSlaveIdListId; id <= TabPage0::kBroadcastId; ++id)
        states += page.controlWidget(id)->isEnabled() ? '1' : '0';
    return states;
}

QString labelText(TabPage0& page, int id) { return page.control<ui::CLabel>(id)->text(); }

struct ShownModule {
    SimulatedModule module;
    const char* name;
    const char* interfaceText;
    const char* description;
    std::vector<TabType> tabsAfterHostAndModule;
    const char* enabled;  // 1004 1005 1006 1007 1008 1009 1010
};

// GoogleTest finds this by argument lookup and uses it to describe the case in a failure. int{}
// prints the slave ID as a number where a byte-sized type would come out as a character.
void PrintTo(const ShownModule& c, std::ostream* out) { *out << "model " << c.module.model << " at " << int{c.module.slaveId}; }

class Identification : public TessaroWindow, public testing::WithParamInterface<ShownModule> {};

TEST_P(Identification, ShowsTheModelAndAddsItsTabsHidden)
{
    const ShownModule& expected = GetParam();
    startWindow({expected.module});
    openLine();
    readModule(expected.module.slaveId);

    TabPage0& page = module();
    EXPECT_EQ(labelText(page, TabPage0::kNameId), expected.name);
    EXPECT_EQ(labelText(page, TabPage0::kInterfaceId), expected.interfaceText);
    EXPECT_EQ(labelText(page, TabPage0::kDescriptionId), expected.description);
    std::vector<TabType> tabs{TAB_HOST, TAB_MODULE};
    tabs.insert(tabs.end(), expected.tabsAfterHostAndModule.begin(), expected.tabsAfterHostAndModule.end());
    EXPECT_EQ(tabTypes(), tabs);
    EXPECT_EQ(window->tabs()->currentIndex(), 1) << "device tabs are added hidden";
    EXPECT_EQ(enabledControls(page), expected.enabled);
    EXPECT_EQ(window->session().slaveId(), expected.module.slaveId);
    EXPECT_EQ(window->session().model(), expected.module.model);
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kBaudRateListId)->currentText(), "9600");
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kParityListId)->currentText(), "NONE");
    EXPECT_EQ(page.control<QPushButton>(TabPage0::kGetSettingsId)->text(), "&Get Module Settings");
    EXPECT_TRUE(messages.shown().empty());
}

// The rows vary what decides the outcome. The two 410 rows differ in firmware, the third number
// where given: version 1 gets Digital IO alone, version 2 also gets the Advanced tab. The 421 has
// that tab at version 1 already. The 110 sits at 247, the last ID in the list, and leaves the last
// two controls off; the 6520 leaves just 1004 and 1007 on.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Identification,
    testing::Values(
        ShownModule{{410, 1, 1}, "Velkor 410M", "RS-485 (Modbus RTU)",
                    "16 Optically Isolated Inputs\n16 Reed Relay Outputs\nFirmware Version 1",
                    {TAB_DIGITAL_IO}, "1111111"},
        ShownModule{{410, 7, 2}, "Velkor 410M", "RS-485 (Modbus RTU)",
                    "16 Optically Isolated Inputs\n16 Reed Relay Outputs\nFirmware Version 2",
                    {TAB_DIGITAL_IO, TAB_ADVANCED}, "1111111"},
        ShownModule{{421, 3, 1}, "Velkor 421M", "RS-485 (Modbus RTU)",
                    "8 Optically Isolated Inputs\n12 Form C Outputs\nFirmware Version 1",
                    {TAB_DIGITAL_IO, TAB_ADVANCED}, "1111111"},
        ShownModule{{110, 247}, "Zantor 110M", "RS-485 (Modbus RTU)",
                    "4 Optically Isolated Inputs\n4 Reed Relay Outputs\nFirmware Version 2",
                    {TAB_DIGITAL_IO, TAB_ADVANCED}, "1111100"},
        ShownModule{{9137, 9}, "Velkor 9137", "",
                    "8 16-bit A/D Inputs\n8 Isolated Inputs\n8 Reed Relay Outputs\nFirmware Version 2",
                    {TAB_DIGITAL_IO, TAB_AD_INPUTS, TAB_ADVANCED}, "1111111"},
        ShownModule{{6520, 8}, "Plivra 6520", "", "8 Isolated Analog Outputs\nFirmware Version 1",
                    {TAB_ANALOG_IO}, "1001000"},
        ShownModule{{470, 5}, "Velkor 470M", "RS-485 (Modbus RTU)",
                    "16 A/D Converters\n2 D/A Converters\n8 24 Volt Outputs\n8 Isolated Inputs\nFirmware Version 2",
                    {TAB_DIGITAL_IO, TAB_AD_INPUTS, TAB_DA_OUTPUTS}, "1111111"}));

TEST_F(ModuleTab, StartsAtSlave247With9600NoneAndOnlyBroadcastUsable)
{
    startWindow({});
    openLine();
    TabPage0& page = module();
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kSlaveIdListId)->count(), 247);
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kSlaveIdListId)->currentText(), "247");
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kBaudRateListId)->currentText(), "9600");
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kParityListId)->currentText(), "NONE");
    // 1007 is usable: choosing slave 247 at start-up ran the selection handler.
    EXPECT_EQ(enabledControls(page), "1001001");
}

// The module at 5 is read first so that the page has labels, tabs and a session to lose when ID 6
// stays silent.
TEST_F(ModuleTab, AModuleThatDoesNotAnswerLeavesNoModuleAndNoMessage)
{
    startWindow({{470, 5}});
    openLine();
    readModule(5);
    ASSERT_EQ(window->session().slaveId(), 5);
    readModule(6);

    TabPage0& page = module();
    for (int label : {TabPage0::kNameId, TabPage0::kInterfaceId, TabPage0::kDescriptionId})
        EXPECT_TRUE(labelText(page, label).isEmpty());
    EXPECT_EQ(window->session().slaveId(), -1);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    EXPECT_EQ(enabledControls(page), "1001001");
    EXPECT_TRUE(messages.shown().empty());
    // No box, but the page says what was tried.
    auto* status = page.control<QLabel>(TabPage0::kStatusId);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "No module answered at slave ID 6, 9600 baud, no parity");
    EXPECT_FALSE(page.controlWidget(TabPage0::kSwitchPortId)->isVisible());

    readModule(5);
    EXPECT_FALSE(status->isVisible()) << "a module that answers replaces the note";
}

// The second list given to startWindow holds the modules reached over TCP. One sits at ID 1, so ID
// 20 goes unanswered, and the note gives the address in place of baud rate and parity.
TEST_F(ModuleTab, ANoteNamesTheTcpAddressNobodyAnsweredAt)
{
    startWindow({}, {{410, 1}});
    openTcp();
    readModule(20);
    EXPECT_EQ(module().control<QLabel>(TabPage0::kStatusId)->text(),
              QStringLiteral("No module answered at slave ID 20 at %1").arg(QString::fromStdString(tcpAddress)));
}

TEST_F(ModuleTab, ADeviceThatIsNotOurModuleIsSaidToHaveAnsweredWithItsException)
{
    // An independent Modbus server with no module information: it refuses the request for
    // it with exception 2. On a loopback address of this test's own, short enough to fit the
    // Host tab's address field with the port.
    const std::string host = "127." + std::to_string(10 + getpid() % 90) + ".0.2";
    velkorsim::testing::ChildProcess peer({"/usr/bin/python3", PYMODBUS_PEER_SCRIPT, host, "5020"});
    ASSERT_TRUE(peer.started());
    std::optional<std::string> line;
    // Skips whatever else the server prints. The loop also ends when readLine returns nothing,
    // which leaves line empty for the check below.
    do
        line = peer.readLine(std::chrono::seconds(10));
    while (line && *line != "ready");
    ASSERT_TRUE(line) << "the pymodbus server did not start";
    startWindow({});
    tcpAddress = host + ":5020";
    // It says it is ready just before it listens.
    CCorvexW32 probe;
    std::string connection = "varnholt_tcp://" + tcpAddress;
    // Open returns 0 on success, so this retries until the server accepts a connection; without it
    // the window could connect too early and fail for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return probe.Open(connection.data()) == 0; }, std::chrono::seconds(5)));
    probe.Close();

    openTcp();
    readModule(1);
    EXPECT_EQ(window->session().slaveId(), -1);
    EXPECT_TRUE(messages.shown().empty());
    auto* status = module().control<QLabel>(TabPage0::kStatusId);
    EXPECT_EQ(status->text().toStdString(),
              "Slave ID 1 on " + tcpAddress
                  + " answered with exception 2 (illegal data address): not a Varnholt module, or not one at this "
                    "slave ID");
    EXPECT_LE(status->heightForWidth(status->width()), status->height()) << "the note is cut off";
}

TEST_F(ModuleTab, AModuleMovedToOtherSettingsCanBeFollowedByThePort)
{
    startWindow({{410, 1}});
    openLine();
    readModule(1);
    TabPage0& page = module();
    // The change moves the module and not the port, which stays at 9600, so the module is no
    // longer heard and the session falls back to -1.
    choose(*page.control<QComboBox>(TabPage0::kBaudRateListId), QStringLiteral("38400"));
    click(*page.control<QPushButton>(TabPage0::kSetSettingsId));

    ASSERT_EQ(window->session().slaveId(), -1) << "the module no longer answers at the port's 9600";
    EXPECT_EQ(page.control<QLabel>(TabPage0::kStatusId)->text(),
              "The module at slave ID 1 now talks at 38400 baud, no parity; this port is still at "
              "9600 baud, no parity.");
    auto* switchPort = page.control<QPushButton>(TabPage0::kSwitchPortId);
    ASSERT_TRUE(switchPort->isVisible());
    // The button brings the host tab's baud list and the port to 38400 and has the module read
    // again, which returns the session to ID 1.
    click(*switchPort);

    EXPECT_EQ(host().control<QComboBox>(TabPage2::kBaudRateListId)->currentText(), "38400");
    EXPECT_EQ(window->session().baudRate(), 38400u);
    EXPECT_EQ(window->session().slaveId(), 1);
    EXPECT_EQ(labelText(page, TabPage0::kNameId), "Velkor 410M");
    EXPECT_FALSE(page.controlWidget(TabPage0::kStatusId)->isVisible());
    EXPECT_FALSE(switchPort->isVisible());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ModuleTab, TheLongestDescriptionShowsWholeOnTheWindowBackground)
{
    startWindow({{470, 5}});
    openLine();
    readModule(5);
    auto* description = module().control<ui::CLabel>(TabPage0::kDescriptionId);
    ASSERT_EQ(description->text().count('\n'), 4) << "five lines, the last the firmware";
    // Measures the text wrapped at the label's real width, with 10000 as a height that does not
    // limit it, so the result is the height the text needs.
    const QRect needed = QFontMetrics(description->font())
                             .boundingRect(QRect(0, 0, description->width(), 10000),
                                           Qt::AlignHCenter | Qt::TextWordWrap, description->text());
    EXPECT_GE(description->height(), needed.height());

    // The labels draw no box of their own: a label's empty corner is the page around it.
    const QImage page = module().grab().toImage();
    for (int id : {TabPage0::kNameId, TabPage0::kInterfaceId, TabPage0::kDescriptionId}) {
        const QRect label = module().controlWidget(id)->geometry();
        // Compares the label's corner pixel with the page two pixels to its left; a box or fill of
        // the label's own would make them differ.
        EXPECT_EQ(page.pixel(label.topLeft()), page.pixel(label.topLeft() - QPoint(2, 0))) << id;
    }
}

// TAB_DA_OUTPUTS and TAB_ANALOG_IO share the label "D/A Outputs", and AddTab skips a label that
// exists. The first module's tabs therefore have to go before the second's are added, or the old
// type would stay.
TEST_F(ModuleTab, ASecondModuleReplacesTheTabsOfTheFirst)
{
    startWindow({{470, 5}, {6520, 8}});
    openLine();
    readModule(5);
    QWidget* daPage = window->page(TAB_DA_OUTPUTS);
    ASSERT_EQ(window->tabTypeAt(window->tabs()->indexOf(daPage)), TAB_DA_OUTPUTS);

    readModule(8);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE, TAB_ANALOG_IO}));
    EXPECT_EQ(window->tabs()->tabText(2), "D/A Outputs");
}

TEST_F(ModuleTab, SetSettingsIsOnlyForTheModuleShown)
{
    startWindow({{410, 5}});
    openLine();
    readModule(5);
    auto* setSettings = module().control<QPushButton>(TabPage0::kSetSettingsId);
    EXPECT_TRUE(setSettings->isEnabled());
    // The choice alone does not change the module shown, which stays 5; the button is enabled
    // while the chosen ID equals it.
    choose(*module().control<QComboBox>(TabPage0::kSlaveIdListId), QStringLiteral("6"));
    EXPECT_FALSE(setSettings->isEnabled());
    choose(*module().control<QComboBox>(TabPage0::kSlaveIdListId), QStringLiteral("5"));
    EXPECT_TRUE(setSettings->isEnabled());
}

TEST_F(ModuleTab, ClearingBroadcastReturnsToTheModuleShownOrToNoSelection)
{
    startWindow({{410, 5}});
    openLine();
    TabPage0& page = module();
    auto* broadcast = page.control<QCheckBox>(TabPage0::kBroadcastId);
    auto* slaveIds = page.control<QComboBox>(TabPage0::kSlaveIdListId);

    // With no module read, broadcast leaves the ID list without a choice and switches off 1004,
    // 1007 and 1009, so that 1005, 1006, 1008 and the box itself remain usable.
    click(*broadcast);
    EXPECT_EQ(slaveIds->currentIndex(), -1) << "no module read yet";
    EXPECT_EQ(enabledControls(page), "0110101");
    // Clearing the box has no module to return to, so no ID is chosen; 1004 to 1007 are all on
    // now, but 1008 goes off again.
    click(*broadcast);
    EXPECT_EQ(slaveIds->currentIndex(), -1);
    EXPECT_EQ(enabledControls(page), "1111001");

    readModule(5);
    // Picks an ID other than the module's. Ticking broadcast now keeps that 9 in the list, and
    // clearing it goes back to 5, the module shown.
    choose(*slaveIds, QStringLiteral("9"));
    click(*broadcast);
    EXPECT_EQ(slaveIds->currentText(), "9");
    click(*broadcast);
    EXPECT_EQ(slaveIds->currentText(), "5");
    EXPECT_EQ(enabledControls(page), "1111111");
}

struct RefusedSettings {
    const char* rate;    // nullptr: no rate chosen
    const char* parity;  // nullptr: no parity chosen
    const char* message;
};

void PrintTo(const RefusedSettings& c, std::ostream* out)
{
    *out << (c.rate ? c.rate : "no rate") << ", " << (c.parity ? c.parity : "no parity");
}

class RefusedOverTcp : public TessaroWindow, public testing::WithParamInterface<RefusedSettings> {};

TEST_P(RefusedOverTcp, NothingIsSent)
{
    startWindow({}, {{410, 1}});
    openTcp();
    readModule(1);
    TabPage0& page = module();
    // Over TCP the Set Settings button is off until broadcast is ticked, so the refusals can be
    // reached in this mode alone.
    click(*page.control<QCheckBox>(TabPage0::kBroadcastId));
    auto* rates = page.control<QComboBox>(TabPage0::kBaudRateListId);
    auto* parities = page.control<QComboBox>(TabPage0::kParityListId);
    if (GetParam().rate != nullptr)
        choose(*rates, QString::fromLatin1(GetParam().rate));
    else
        rates->setCurrentIndex(-1);  // as after a module reported a rate the list lacks
    if (GetParam().parity != nullptr)
        choose(*parities, QString::fromLatin1(GetParam().parity));
    else
        parities->setCurrentIndex(-1);
    // Drops the requests of the read above, so that an empty log after the click means nothing was
    // sent.
    simulator.clearRequests();

    click(*page.control<QPushButton>(TabPage0::kSetSettingsId));

    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, GetParam().message);
    EXPECT_EQ(messages.shown()[0].caption, "Tessaro");
    EXPECT_TRUE(simulator.requests().empty());
}

// The second row has neither value and still expects the parity message, which shows that parity
// is checked before the rate. The three refused rates need a valid parity to get that far, and the
// last row shows that it need not be NONE.
INSTANTIATE_TEST_SUITE_P(
    Messages, RefusedOverTcp,
    testing::Values(RefusedSettings{"9600", nullptr, "Invalid Parity"},
                    RefusedSettings{nullptr, nullptr, "Invalid Parity"},
                    RefusedSettings{nullptr, "ODD", "Invalid Baudrate"},
                    RefusedSettings{"1200", "NONE", "Baud Rates: 1200, 2400, 14400 not supported in TCP Mode"},
                    RefusedSettings{"2400", "NONE", "Baud Rates: 1200, 2400, 14400 not supported in TCP Mode"},
                    RefusedSettings{"14400", "EVEN", "Baud Rates: 1200, 2400, 14400 not supported in TCP Mode"}));

// Names the modal windows that open while `action` runs.
template <class Action>
std::vector<QString> modalWindowsDuring(Action action)
{
    std::vector<QString> seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        const QString name = modal ? QString::fromLatin1(modal->metaObject()->className()) : QString();
        // Adds a name just when it differs from the last one, so a window seen on many ticks
        // counts once; two of the same class in a row also count once.
        if (modal && (seen.empty() || seen.back() != name))
            seen.push_back(name);
    });
    // The timer fires only while the action runs an event loop, as a modal window does. It closes
    // nothing, so the window has to end by itself for the action to return.
    watcher.start(1);
    action();
    return seen;
}

// The read of IOCTL_GET_MODULE_INFO: input registers from 1001.
bool isModuleInfoRead(const velkorsim::ServedRequest& request, uint8_t unit)
{
    // Function 4 reads input registers, and the address on the wire counts from 0, so register
    // 1001 goes out as 1000.
    return request.unit == unit && request.function == 4 && request.address == 1000;
}

bool isBroadcastOfSettings(const velkorsim::ServedRequest& request, uint8_t baudCode, uint8_t parityCode)
{
    // Unit 0 addresses every module, and function 16 writes several registers. The data are two
    // 16-bit registers, high byte first: 19200 EVEN, with codes 6 and 2, is 0, 6, 0, 2.
    return request.unit == 0 && request.function == 16
        && request.data == std::vector<uint8_t>{0, baudCode, 0, parityCode};
}

TEST_F(ModuleTab, BroadcastOverTcpWaitsThenReconnectsAndReadsTheModuleAgain)
{
    startWindow({}, {{410, 1}});
    openTcp();
    readModule(1);
    TabPage0& page = module();
    // Shortens each step of the wait after the broadcast to one millisecond so that the test does
    // not sit through the full pause.
    page.setBroadcastPauseStep(std::chrono::milliseconds(1));
    EXPECT_FALSE(page.control<QPushButton>(TabPage0::kSetSettingsId)->isEnabled()) << "TCP: broadcast only";

    click(*page.control<QCheckBox>(TabPage0::kBroadcastId));
    choose(*page.control<QComboBox>(TabPage0::kBaudRateListId), QStringLiteral("19200"));
    choose(*page.control<QComboBox>(TabPage0::kParityListId), QStringLiteral("EVEN"));
    simulator.clearRequests();
    const auto modals = modalWindowsDuring([&] { click(*page.control<QPushButton>(TabPage0::kSetSettingsId)); });

    EXPECT_EQ(modals, std::vector<QString>{QStringLiteral("CProgDlg")});
    const auto requests = simulator.requests();
    // At least two, because reading the module again may send more than the information read;
    // ASSERT also keeps the indexing below in range.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_TRUE(isBroadcastOfSettings(requests[0], 6, 2));
    EXPECT_TRUE(isModuleInfoRead(requests[1], 1)) << "the module is read again after the reconnect";
    EXPECT_EQ(simulator.lineSettings(tcpIds[0])->baudCode, 6);
    EXPECT_EQ(window->session().slaveId(), 1);
    EXPECT_EQ(page.control<QComboBox>(TabPage0::kBaudRateListId)->currentText(), "19200");
    EXPECT_FALSE(page.control<QCheckBox>(TabPage0::kBroadcastId)->isChecked());
    EXPECT_EQ(window->session().linkAddress().toStdString(), tcpAddress);
}

TEST_F(ModuleTab, BroadcastOverSerialGoesToSlave0WithoutPauseAndReadsAtOnce)
{
    startWindow({{410, 1}, {420, 2}});
    openLine();
    readModule(1);
    TabPage0& page = module();
    click(*page.control<QCheckBox>(TabPage0::kBroadcastId));
    choose(*page.control<QComboBox>(TabPage0::kParityListId), QStringLiteral("NONE"));
    // Rate and parity are the ones the modules already use, codes 4 and 0 in the request below, so
    // module 1 still answers at the port's settings and can be read at once.
    choose(*page.control<QComboBox>(TabPage0::kBaudRateListId), QStringLiteral("9600"));
    simulator.clearRequests();
    const auto modals = modalWindowsDuring([&] { click(*page.control<QPushButton>(TabPage0::kSetSettingsId)); });

    EXPECT_TRUE(modals.empty());
    const auto requests = simulator.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_TRUE(isBroadcastOfSettings(requests[0], 4, 0));
    EXPECT_TRUE(isModuleInfoRead(requests[1], 1));
    EXPECT_EQ(window->session().slaveId(), 1);
}

TEST_F(ModuleTab, BroadcastOverSerialChangesEveryModuleButNotThePort)
{
    startWindow({{410, 1}, {420, 2}});
    openLine();
    readModule(1);
    TabPage0& page = module();
    click(*page.control<QCheckBox>(TabPage0::kBroadcastId));
    choose(*page.control<QComboBox>(TabPage0::kBaudRateListId), QStringLiteral("38400"));
    click(*page.control<QPushButton>(TabPage0::kSetSettingsId));

    // Code 8 is 38400 and 0 is NONE; both modules on the line must have taken them, not just the
    // one shown.
    for (velkorsim::ModuleId id : lineIds)
        EXPECT_EQ(*simulator.lineSettings(id), (velkorsim::LineSettings{8, 0}));
    EXPECT_EQ(window->session().baudRate(), 9600u);
    // The module now listens at 38400 while the PC stays at 9600: no answer.
    EXPECT_EQ(window->session().slaveId(), -1);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ModuleTab, SetSettingsChangesTheModuleShown)
{
    startWindow({{410, 1}, {420, 2}});
    openLine();
    readModule(2);
    choose(*module().control<QComboBox>(TabPage0::kParityListId), QStringLiteral("ODD"));
    click(*module().control<QPushButton>(TabPage0::kSetSettingsId));

    // Module 2 goes to ODD, code 1, at an unchanged 9600, code 4. Module 1 keeps NONE, because the
    // write is meant for the module shown and is not a broadcast.
    EXPECT_EQ(*simulator.lineSettings(lineIds[1]), (velkorsim::LineSettings{4, 1}));
    EXPECT_EQ(*simulator.lineSettings(lineIds[0]), (velkorsim::LineSettings{4, 0}));
}

TEST_F(ModuleTab, ChangeSlaveIdMovesTheModuleShownAndReadsItAtItsNewId)
{
    startWindow({{410, 5}});
    openLine();
    readModule(5);
    choose(*module().control<QComboBox>(TabPage0::kSlaveIdListId), QStringLiteral("12"));
    simulator.clearRequests();
    click(*module().control<QPushButton>(TabPage0::kChangeSlaveIdId));

    const auto requests = simulator.requests();
    ASSERT_GE(requests.size(), 2u);
    // The write still goes to the old ID, 5, as the module answers there until it has taken the
    // new one. Function 6 writes one register, here 12 as high byte 0 and low byte 12, and the
    // read after it already uses 12.
    EXPECT_EQ(requests[0].unit, 5);
    EXPECT_EQ(requests[0].function, 6);
    EXPECT_EQ(requests[0].data, (std::vector<uint8_t>{0, 12}));
    EXPECT_TRUE(isModuleInfoRead(requests[1], 12));
    EXPECT_EQ(*simulator.slaveId(lineIds[0]), 12);
    EXPECT_EQ(window->session().slaveId(), 12);
    EXPECT_EQ(labelText(module(), TabPage0::kNameId), "Velkor 410M");
}

TEST_F(ModuleTab, ChoosingAnotherLinkRemovesTheModuleAndDeviceTabs)
{
    startWindow({{410, 1}});
    openLine();
    readModule(1);
    ASSERT_EQ(tabTypes().size(), 4u);
    // The host page is enabled only while its tab is selected, so it has to come to the front
    // before its list can be used.
    selectTab(TAB_HOST);
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QStringLiteral("Ethernet"));
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
}

} // namespace
