// The Host PC Configuration tab: opening serial, TCP and USB links, and the PC port's settings.
#include "window_fixture.h"

#include <corvex/port_settings.h>

#include <portlock/port_lock.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QTest>

#include <QInputDialog>
#include <QTimer>
#include <QWheelEvent>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>


namespace {


using HostTab = TessaroWindow;

QComboBox& linkList(TabPage2& page) { return *page.control<QComboBox>(TabPage2::kLinkListId); }
QComboBox& rateList(TabPage2& page) { return *page.control<QComboBox>(TabPage2::kBaudRateListId); }
QComboBox& parityList(TabPage2& page) { return *page.control<QComboBox>(TabPage2::kParityListId); }

// Nothing is chosen at the start, so everything that depends on a link is disabled or hidden.
TEST_F(HostTab, ListsEthernetTavrinLiteThenTheSerialPorts)
{
    startWindow({});
    QComboBox& links = linkList(host());
    ASSERT_GE(links.count(), 3);
    EXPECT_EQ(links.itemText(0), "Ethernet");
    EXPECT_EQ(links.itemText(1), "Tavrin Lite");
    // Counted from the end, because the machine's own serial ports may be listed before the
    // simulated line.
    EXPECT_EQ(links.itemText(links.count() - 2).toStdString(), linePath);
    EXPECT_EQ(links.itemText(links.count() - 1), "Other port...");
    EXPECT_EQ(links.currentIndex(), -1);
    EXPECT_FALSE(rateList(host()).isEnabled());
    EXPECT_FALSE(parityList(host()).isEnabled());
    EXPECT_EQ(rateList(host()).count(), 13);
    EXPECT_TRUE(host().control<QLineEdit>(TabPage2::kAddressEditId)->isReadOnly());
    EXPECT_FALSE(host().control<QLineEdit>(TabPage2::kAddressEditId)->isEnabled())
        << "a field that takes no typing must look it";
    EXPECT_TRUE(host().control<QListWidget>(TabPage2::kDeviceListId)->isHidden());
}

// Choosing a port sets it up from scratch, in the port itself, in the lists and in the session;
// all three are checked, since they could drift apart.
TEST_F(HostTab, OpeningASerialPortSets9600NoParity8BitsWhateverWasThereBefore)
{
    startWindow({{410, 1}});
    choose(linkList(host()), QString::fromStdString(linePath));
    // The user chose other settings; choosing the port again starts over.
    choose(rateList(host()), QStringLiteral("19200"));
    choose(parityList(host()), QStringLiteral("ODD"));
    // Shows that the other rate really reached the port, so that finding 9600 later proves a
    // reset.
    ASSERT_EQ(corvex::portRate(window->session().link().getCommHandle()), 19200u);
    choose(linkList(host()), QString::fromStdString(linePath));

    // Read from the port itself, not from what the session remembers.
    termios now{};
    tcgetattr(window->session().link().getCommHandle(), &now);
    EXPECT_EQ(cfgetospeed(&now), B9600);
    // A pseudo-terminal always clears PARENB; PARODD shows the odd parity is gone.
    EXPECT_EQ(now.c_cflag & PARODD, 0u);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(rateList(host()).currentText(), "9600");
    EXPECT_EQ(parityList(host()).currentText(), "NONE");
    EXPECT_TRUE(rateList(host()).isEnabled());
    EXPECT_EQ(window->session().baudRate(), 9600u);
    // Kind 0 is a serial link; a TCP link gives 1, as the tests with a typed address show.
    EXPECT_EQ(window->session().linkKind(), 0);
    EXPECT_EQ(window->session().linkAddress().toStdString(), "varnholt_rtu://" + linePath);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    EXPECT_EQ(window->tabs()->currentIndex(), 0) << "the Module Configuration tab is added hidden";
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(HostTab, RateAndParityListsChangeTheOpenPort)
{
    startWindow({{410, 1}});
    choose(linkList(host()), QString::fromStdString(linePath));
    choose(rateList(host()), QStringLiteral("14400"));
    // The descriptor is taken once and used to the end, so the later changes must act on the port
    // that is already open.
    const int port = window->session().link().getCommHandle();
    EXPECT_EQ(window->session().baudRate(), 14400u);
    // Linux termios has no B constant for 14400, so the rate is read with portRate() instead of
    // cfgetospeed().
    EXPECT_EQ(corvex::portRate(port), 14400u);

    // A pseudo-terminal always clears PARENB; PARODD tells odd from even.
    termios now{};
    choose(parityList(host()), QStringLiteral("ODD"));
    tcgetattr(port, &now);
    EXPECT_NE(now.c_cflag & PARODD, 0u);
    choose(parityList(host()), QStringLiteral("EVEN"));
    tcgetattr(port, &now);
    EXPECT_EQ(now.c_cflag & PARODD, 0u);
    // Setting the parity writes the port's settings again, which could easily put back another
    // rate.
    EXPECT_EQ(corvex::portRate(port), 14400u) << "a parity change keeps the rate";
}

// A good port is opened first, so the test also shows that a failed choice does not leave the
// earlier link or its tab behind.
TEST_F(HostTab, APortThatCannotBeOpenedLeavesNoLink)
{
    // The third argument adds a port to the list that does not exist on the machine, so opening it
    // fails with ENOENT.
    startWindow({}, {}, {QStringLiteral("/nonexistent/ttyUSB9")});
    choose(linkList(host()), QString::fromStdString(linePath));
    choose(linkList(host()), QStringLiteral("/nonexistent/ttyUSB9"));

    ASSERT_EQ(messages.shown().size(), 1u);
    // The reason follows on a second line.
    EXPECT_EQ(messages.shown()[0].text.toStdString(),
              "Failed to open COM port.\n" + portlock::openFailureReason("/nonexistent/ttyUSB9", ENOENT));
    EXPECT_EQ(messages.shown()[0].caption, "COM Failure");
    EXPECT_EQ(linkList(host()).currentIndex(), -1);
    EXPECT_FALSE(rateList(host()).isEnabled());
    EXPECT_FALSE(parityList(host()).isEnabled());
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST}) << "the earlier link's tab is gone";
}

TEST_F(HostTab, APortAnotherProgramHoldsNamesTheHolder)
{
    startWindow({{410, 1}});
    // A second descriptor on the same line plays the other program. It belongs to this process, so
    // the PID the message must name is the test's own.
    const int other = open(linePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // A false result means that the lock was taken; a true one would carry an error.
    ASSERT_FALSE(portlock::lockPort(other));  // as an updater flashing this line would

    choose(linkList(host()), QString::fromStdString(linePath));
    ASSERT_EQ(messages.shown().size(), 1u);
    const std::string text = messages.shown()[0].text.toStdString();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with the usual failure line.
    EXPECT_EQ(text.rfind("Failed to open COM port.\n", 0), 0u) << text;
    EXPECT_NE(text.find("port in use by PID " + std::to_string(getpid())), std::string::npos) << text;
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
    close(other);
}

// Starts from an open serial link. Choosing Ethernet opens nothing by itself: it closes the old
// link, removes its tab and waits for a device or an address.
TEST_F(HostTab, EthernetShowsTheDeviceListAndMakesTheAddressEditable)
{
    startWindow({{410, 1}});
    choose(linkList(host()), QString::fromStdString(linePath));
    choose(linkList(host()), QStringLiteral("Ethernet"));

    EXPECT_FALSE(host().control<QListWidget>(TabPage2::kDeviceListId)->isHidden());
    EXPECT_TRUE(host().control<QListWidget>(TabPage2::kDeviceListId)->isEnabled());
    EXPECT_FALSE(host().control<QGroupBox>(TabPage2::kDeviceFrameId)->isHidden());
    EXPECT_FALSE(host().control<QLineEdit>(TabPage2::kAddressEditId)->isReadOnly());
    EXPECT_TRUE(host().control<QLineEdit>(TabPage2::kAddressEditId)->isEnabled());
    EXPECT_FALSE(rateList(host()).isEnabled());
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
    // A handle of -1 means that no serial port is open.
    EXPECT_EQ(window->session().link().getCommHandle(), -1) << "the serial link is closed";
}

// The parameter is the key that ends the typing. Return and Escape must do the same, although
// Escape would normally close a dialog.
class TypedAddress : public TessaroWindow, public testing::WithParamInterface<Qt::Key> {};

TEST_P(TypedAddress, ConnectsToTheTypedAddress)
{
    // The module is reached over TCP only; the serial line has none, so the answer at the end can
    // come only through the typed address.
    startWindow({}, {{410, 1}});
    choose(linkList(host()), QStringLiteral("Ethernet"));
    auto* address = host().control<QLineEdit>(TabPage2::kAddressEditId);
    address->setFocus();
    QTest::keyClicks(address, QString::fromStdString(tcpAddress));
    QTest::keyClick(address, GetParam());

    EXPECT_TRUE(window->isVisible()) << "the key must not close the window";
    EXPECT_TRUE(messages.shown().empty());
    // Kind 1 is a TCP link. Its address is kept as typed, without the scheme that a serial link's
    // address carries.
    EXPECT_EQ(window->session().linkKind(), 1);
    EXPECT_EQ(window->session().linkAddress().toStdString(), tcpAddress);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));

    // The link works: the module answers through it.
    module_info_s info{};
    // Opening alone does not prove that anyone is there, so the module at slave ID 1 is asked for
    // its model; a result above 0 means it answered.
    EXPECT_GT(window->session().link().Ioctl(1, IOCTL_GET_MODULE_INFO, &info), 0);
    EXPECT_EQ(info.model_code, 410);
}

TEST_P(TypedAddress, AnAddressNobodyAnswersIsReported)
{
    startWindow({{410, 1}});
    // An earlier serial link is opened so that its tab would show up below if the failed address
    // had left anything behind.
    choose(linkList(host()), QString::fromStdString(linePath));
    choose(linkList(host()), QStringLiteral("Ethernet"));
    auto* address = host().control<QLineEdit>(TabPage2::kAddressEditId);
    address->setFocus();
    // Nothing is expected to listen on port 1 of the loopback interface, so the connection is
    // refused at once and the test need not sit out a timeout.
    QTest::keyClicks(address, QStringLiteral("127.0.0.1:1"));
    QTest::keyClick(address, GetParam());

    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Failed to open IP address.");
    EXPECT_EQ(messages.shown()[0].caption, "TCP/IP Open Failure");
    EXPECT_TRUE(window->session().linkAddress().isEmpty());
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
    EXPECT_TRUE(window->isVisible());
}

// Both tests above run once with each key.
INSTANTIATE_TEST_SUITE_P(EnterOrEscape, TypedAddress, testing::Values(Qt::Key_Return, Qt::Key_Escape));

// Simulated USB devices, each a module of its model at slave ID 1 behind its own port.
class TavrinDevices : public TessaroWindow {
protected:
    // Has to be called before "Tavrin Lite" is chosen, because that choice fills the device list.
    void announce(int model)
    {
        auto device = simulator.addUsbDevice(static_cast<uint16_t>(model));
        ASSERT_TRUE(device) << device.error();
    }

    // Picks the device entry of `model` from the list the Tavrin Lite choice filled.
    void pickDevice(int model)
    {
        auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
        // An entry ends with its model in parentheses, as in " (8112)". The blank and the
        // parentheses keep a model from matching part of another number.
        const QString suffix = QStringLiteral(" (%1)").arg(model);
        for (int row = 0; row < devices->count(); ++row)
            if (devices->item(row)->text().endsWith(suffix)) {
                // A real click on the middle of the entry, so the choice takes the same way as a
                // user's. The entry's rectangle is in the viewport's coordinates, hence the click
                // on the viewport and not on the list.
                QTest::mouseClick(devices->viewport(), Qt::LeftButton, {},
                                  devices->visualItemRect(devices->item(row)).center());
                return;
            }
        // Reached only when no entry matched, so a missing device fails here and not in a later
        // check.
        FAIL() << "no device of model " << model << " is listed";
    }
};

// Goes through three devices in one window: first digital I/O only, then one with programmable I/O
// as well, then back to digital only. The last step shows that a page is taken away again, not
// just added.
TEST_F(TavrinDevices, EachDeviceShowsTheTabsOfItsOwnModelOnly)
{
    startWindow({});
    announce(8112);
    announce(8126);
    announce(8111);
    choose(linkList(host()), QStringLiteral("Tavrin Lite"));

    pickDevice(8112);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_DIGITAL_IO}));
    EXPECT_EQ(window->session().model(), 8112);
    EXPECT_EQ(window->session().slaveId(), 1);

    pickDevice(8126);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_DIGITAL_IO, TAB_PROGRAMMABLE_IO}));
    EXPECT_EQ(window->session().model(), 8126);

    // An 8111 has no programmable I/O: the 8126's page must not stay to fail on every write.
    pickDevice(8111);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_DIGITAL_IO}));
    EXPECT_EQ(window->session().model(), 8111);
    EXPECT_TRUE(messages.shown().empty());
}

// Focus entering the device list makes its first entry current; only a choice opens one.
TEST_F(TavrinDevices, TabbingIntoTheListOpensNothingEnterOpensTheCurrentEntry)
{
    startWindow({});
    announce(8126);
    choose(linkList(host()), QStringLiteral("Tavrin Lite"));
    auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
    ASSERT_GE(devices->count(), 1);

    // Qt reports a focus widget only while one of the program's windows is active, so the focus
    // checks below need the window to be active first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* address = host().control<QLineEdit>(TabPage2::kAddressEditId);
    address->setFocus();
    // The list comes right after the address field in the tab order, so one Tab enters it.
    QTest::keyClick(address, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), devices);
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
    // Model 0 means that no module has been opened yet.
    EXPECT_EQ(window->session().model(), 0);

    QTest::keyClick(devices, Qt::Key_Escape);
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST}) << "Escape chooses nothing";
    QTest::keyClick(devices, Qt::Key_Return);
    EXPECT_TRUE(devices->item(0)->isSelected());
    EXPECT_NE(window->session().model(), 0) << "the current entry is opened";
    EXPECT_TRUE(window->isVisible());
}

// The model is taken from the entry's text, so a renamed entry is enough to try a model for which
// no simulated I/O page is needed.
TEST_F(TavrinDevices, AModelWithoutIoPagesOpensButAddsNoTab)
{
    startWindow({});
    announce(8111);
    choose(linkList(host()), QStringLiteral("Tavrin Lite"));
    auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
    QString entry;
    for (int row = 0; row < devices->count(); ++row)
        if (devices->item(row)->text().endsWith(QStringLiteral(" (8111)")))
            entry = devices->item(row)->text();
    ASSERT_FALSE(entry.isEmpty());
    // The same device, listed with a model of no I/O pages.
    devices->addItem(entry.replace(QStringLiteral("(8111)"), QStringLiteral("(8116)")));
    pickDevice(8116);

    // Having no page to show is not an error: the device is open, the session knows its model, and
    // only the Host tab is there.
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(window->session().model(), 8116);
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
}

TEST_F(TavrinDevices, ADeviceThatCannotBeOpenedIsReported)
{
    startWindow({});
    choose(linkList(host()), QStringLiteral("Tavrin Lite"));
    // No such device was announced, so opening it must fail. The text still ends like a real
    // entry, so that pickDevice() finds it.
    host().control<QListWidget>(TabPage2::kDeviceListId)->addItem(QStringLiteral("Tavrin Lite 999 (8111)"));
    pickDevice(8111);

    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Error opening the Tavrin Lite device.");
    EXPECT_EQ(messages.shown()[0].caption, "Tessaro");
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});
}

} // namespace

namespace {

// Walks the focus with the Tab key on both pages. It must go from the tab bar to the page's first
// control, stay inside the page and end on the button that closes the program.
TEST_F(TessaroWindow, TabRunsFromTheTabsThroughThePageToCloseTessaro)
{
    startWindow({{410, 1}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Opening the line adds the Module Configuration tab, the second page the loop walks through.
    openLine();
    auto* close = window->control<QPushButton>(1);
    for (int type : {TAB_HOST, TAB_MODULE}) {
        SCOPED_TRACE(type);
        selectTab(type);
        QWidget* page = window->page(type);
        QWidget* firstStop = type == TAB_HOST ? host().controlWidget(TabPage2::kLinkListId)
                                              : module().controlWidget(TabPage0::kSlaveIdListId);
        // Each page starts from the tab bar, so both walks begin at the same place.
        window->tabs()->tabBar()->setFocus();
        std::vector<QWidget*> stops;
        // The limit of 20 stops ends the walk if the focus goes round without reaching the button;
        // the check of the last stop then fails, and the test does not hang.
        while (stops.size() < 20 && QApplication::focusWidget() != close) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.push_back(QApplication::focusWidget());
        }
        // At least one control of the page and the button; it also guards front() and back()
        // against an empty list.
        ASSERT_GE(stops.size(), 2u);
        EXPECT_EQ(stops.front(), firstStop);
        EXPECT_EQ(stops.back(), close);
        // The last stop is left out because the button belongs to the window and not to the page.
        for (size_t i = 0; i + 1 < stops.size(); ++i)
            EXPECT_TRUE(page->isAncestorOf(stops[i])) << "stop " << i;
    }
}

} // namespace

namespace {

using PortList = TessaroWindow;

// Answers the next modal text question with `answer`, or cancels it when empty.
void answerNextQuestion(const QString& answer)
{
    // choose() does not return while the question is open, so the answer has to be arranged
    // beforehand. The timer fires in the event loop that the question itself runs, when it is the
    // active modal widget.
    QTimer::singleShot(0, [answer] {
        auto* question = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        if (answer.isEmpty()) {
            question->reject();
            return;
        }
        question->setTextValue(answer);
        question->accept();
    });
}

// Looking for ports again must not disturb the one in use: same descriptor, same tabs, still the
// chosen entry.
TEST_F(PortList, RefreshingKeepsTheOpenLinkAndItsEntry)
{
    startWindow({{410, 1}});
    choose(linkList(host()), QString::fromStdString(linePath));
    const int port = window->session().link().getCommHandle();
    host().RefreshPortList();

    EXPECT_EQ(linkList(host()).currentText().toStdString(), linePath);
    EXPECT_EQ(window->session().link().getCommHandle(), port);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    EXPECT_EQ(linkList(host()).itemText(linkList(host()).count() - 1), "Other port...");
    // The open port must be listed once, not once as found and again as the one being kept.
    int listed = 0;
    for (int index = 0; index < linkList(host()).count(); ++index)
        listed += linkList(host()).itemText(index).toStdString() == linePath;
    EXPECT_EQ(listed, 1);
}

TEST_F(PortList, APortTypedByItsPathOpensAndStaysListed)
{
    int master = -1;
    int typedPort = -1;
    // A pseudo-terminal of the test's own gives a path that can really be opened but was not among
    // the ports handed to the window.
    ASSERT_EQ(openpty(&master, &typedPort, nullptr, nullptr, nullptr), 0);
    const QString path = QString::fromLocal8Bit(ttyname(typedPort));
    startWindow({{410, 1}});
    choose(linkList(host()), QString::fromStdString(linePath));

    // Cancelled: the line stays open and chosen.
    answerNextQuestion({});
    choose(linkList(host()), QStringLiteral("Other port..."));
    EXPECT_EQ(linkList(host()).currentText().toStdString(), linePath);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));

    answerNextQuestion(path);
    choose(linkList(host()), QStringLiteral("Other port..."));
    EXPECT_EQ(linkList(host()).currentText(), path);
    // The typed port replaces the open line, and its address gets the same scheme as that of a
    // listed port.
    EXPECT_EQ(window->session().linkAddress(), QStringLiteral("varnholt_rtu://") + path);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    host().RefreshPortList();
    // findText() gives -1 when nothing matches, so this checks at once that the path is still
    // there and that it stands among the serial ports, after the fixed entries.
    EXPECT_GE(linkList(host()).findText(path), TabPage2::kFirstSerialEntry) << "a typed port stays listed";
    EXPECT_TRUE(messages.shown().empty());
    // The window goes before the terminal pair is closed, so the program lets go of its port while
    // that still exists.
    window.reset();
    close(typedPort);
    close(master);
}

// Choosing an entry opens a link, so a wheel step that changed the list by accident would drop the
// one in use. The extra port that does not exist would also raise a message if a step landed on
// it.
TEST_F(PortList, AWheelStepOverTheUnfocusedListKeepsTheLink)
{
    startWindow({{410, 1}}, {}, {QStringLiteral("/nonexistent/ttyUSB9")});
    choose(linkList(host()), QString::fromStdString(linePath));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Moves the focus away from the list, since only the unfocused case is under test.
    window->tabs()->tabBar()->setFocus();

    QComboBox& links = linkList(host());
    const QPointF centre(links.width() / 2.0, links.height() / 2.0);
    // A delta of 120 is one notch of a usual wheel. Two steps that both took effect would end on
    // the same entry again, which is why the tabs and the messages are checked as well as the
    // text.
    for (int delta : {-120, 120}) {
        QWheelEvent step(centre, links.mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&links, &step);
    }
    EXPECT_EQ(links.currentText().toStdString(), linePath);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    EXPECT_TRUE(messages.shown().empty());
}

using EthernetList = TessaroWindow;

TEST_F(EthernetList, TabbingIntoTheListOpensNothingSpaceOpensTheCurrentEntry)
{
    // Has to be set before startWindow(), so that the search for devices finds the simulated
    // endpoint.
    listTcpEndpoint = true;
    startWindow({}, {{410, 1}});
    choose(linkList(host()), QStringLiteral("Ethernet"));
    auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
    const QList<QListWidgetItem*> listed = devices->findItems(QString::fromStdString(tcpAddress), Qt::MatchExactly);
    ASSERT_EQ(listed.size(), 1) << "the endpoint is listed under Devices Found";
    // NoUpdate makes the entry current without selecting it, the state in which the focus alone
    // would leave it. Nothing may open from that.
    devices->setCurrentItem(listed[0], QItemSelectionModel::NoUpdate);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* address = host().control<QLineEdit>(TabPage2::kAddressEditId);
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), devices);
    EXPECT_EQ(tabTypes(), std::vector<TabType>{TAB_HOST});

    // Space chooses the current entry, and the address in the session shows that it was this one
    // that opened.
    QTest::keyClick(devices, Qt::Key_Space);
    EXPECT_EQ(window->session().linkAddress().toStdString(), tcpAddress);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
