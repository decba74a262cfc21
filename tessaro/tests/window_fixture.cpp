/*
 * Builds simulated modules, opens the main window on them and drives its widgets with list picks,
 * clicks and keys. startWindow must come first, since the other window helpers use the window it
 * creates; openLine or openTcp then brings up the module tab that readModule needs. The picking
 * and clicking helpers end in settle, so a test can check results straight after them.
 */
#include "window_fixture.h"

#include "updater_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

UpdaterRun updaterWaitingForAKey(const QTemporaryDir& folder)
{
    const QString hex = folder.filePath(QStringLiteral("waiting.hex"));
    QFile file(hex);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // One data record and the end record: the first holds byte 01 at address 0100, and its sum
    // 01+01+00+00+01 = 03 gives the checksum FD. The text reaches the disk when `file` closes on
    // return, before a caller can start the updater.
    file.write(":0101000001FD\n:00000001FF\n");
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/velriftup"),
            {"/c=" + folder.filePath(QStringLiteral("no-such-port")), "/b=9600", "/a=1", hex},
            {}};
}

void TessaroWindow::startWindow(const std::vector<SimulatedModule>& lineModules,
                                const std::vector<SimulatedModule>& tcpModules, QStringList morePorts)
{
    auto line = simulator.openLine();
    // A failed ASSERT leaves only this function, so the caller goes on with `window` still null.
    ASSERT_TRUE(line) << line.error();
    linePath = *simulator.linePath(*line);
    for (const SimulatedModule& m : lineModules) {
        auto id = simulator.addModule(*line, m.model, {.slaveId = m.slaveId, .baudCode = m.baudCode,
                                                       .parityCode = m.parityCode, .firmware = m.firmware});
        ASSERT_TRUE(id) << id.error();
        // IDs are kept in the order of `lineModules`, so lineIds[0] belongs to its first entry.
        lineIds.push_back(*id);
    }
    if (!tcpModules.empty()) {
        // Port 0 lets the system pick a free port, which is read back below for the address.
        auto endpoint = simulator.openTcp(tcpHost, 0);
        ASSERT_TRUE(endpoint) << endpoint.error();
        tcpEndpoint = *endpoint;
        tcpAddress = tcpHost + ":" + std::to_string(*simulator.tcpPort(*endpoint));
        for (const SimulatedModule& m : tcpModules) {
            auto id = simulator.addModule(*endpoint, m.model, {.slaveId = m.slaveId, .firmware = m.firmware});
            ASSERT_TRUE(id) << id.error();
            tcpIds.push_back(*id);
        }
    }
    ASSERT_TRUE(simulator.start());

    QStringList listedEndpoints;
    if (listTcpEndpoint)
        listedEndpoints << QString::fromStdString(tcpAddress);
    window = std::make_unique<CTessaroDlg>(QStringList{QString::fromStdString(linePath)} + morePorts, listedEndpoints);
    // The "Ethernet" entry's search stays on loopback: no test sends onto this computer's networks.
    window->m_ethernetSearch.loopbackOnly = true;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void TessaroWindow::TearDown()
{
    // The window goes while the simulator still runs, so it is never left open on a stopped line.
    window.reset();
    simulator.stop();
}

TabPage2& TessaroWindow::host() const
{
    auto* page = qobject_cast<TabPage2*>(window->page(TAB_HOST));
    EXPECT_NE(page, nullptr);
    return *page;
}

TabPage0& TessaroWindow::module() const
{
    auto* page = qobject_cast<TabPage0*>(window->page(TAB_MODULE));
    // ASSERT cannot be used in a function that returns a reference; the exception ends the test
    // instead.
    if (page == nullptr)
        throw std::runtime_error("there is no Module Configuration tab");
    return *page;
}

bool TessaroWindow::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition met in the last round still counts. It can run many times
    // and must bear that.
    return condition();
}

void TessaroWindow::settle()
{
    // Generous: a silent module ahead of the barrier costs about a second per exchange.
    ASSERT_TRUE(window->session().worker().settle()) << "the link's jobs did not end";
}

void TessaroWindow::choose(QComboBox& list, const QString& text)
{
    // The calls below would work on a disabled list too, where a user could pick nothing.
    ASSERT_TRUE(list.isEnabled()) << "list " << list.objectName().toStdString() << " is disabled";
    const int index = list.findText(text);
    ASSERT_GE(index, 0) << "list " << list.objectName().toStdString() << " has no " << text.toStdString();
    // What the list itself does when a user picks an entry, by mouse or keyboard.
    list.setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice.
    emit list.activated(index);
    settle();
}

void TessaroWindow::click(QAbstractButton& button)
{
    // On the left edge: a check box takes clicks on its box and its text only.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, button.height() / 2));
    settle();
}

void TessaroWindow::selectTab(int type)
{
    QTabBar* bar = window->tabs()->tabBar();
    const int index = window->tabs()->indexOf(window->page(type));
    // An absent page gives index -1.
    ASSERT_GE(index, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(window->tabs()->currentIndex(), index);
    settle();
}

void TessaroWindow::openLine()
{
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QString::fromStdString(linePath));
    ASSERT_NE(window->page(TAB_MODULE), nullptr);
    selectTab(TAB_MODULE);
}

void TessaroWindow::openTcp()
{
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QStringLiteral("Ethernet"));
    auto* address = host().control<QLineEdit>(TabPage2::kAddressEditId);
    address->setFocus();
    QTest::keyClicks(address, QString::fromStdString(tcpAddress));
    QTest::keyClick(address, Qt::Key_Return);
    // Nothing settles between Return and this check, so the tab must be there once the key is
    // handled.
    ASSERT_NE(window->page(TAB_MODULE), nullptr);
    selectTab(TAB_MODULE);
}

void TessaroWindow::readModule(int slaveId)
{
    choose(*module().control<QComboBox>(TabPage0::kSlaveIdListId), QString::number(slaveId));
    click(*module().control<QAbstractButton>(TabPage0::kGetSettingsId));
}

std::vector<std::string> TessaroWindow::tabLabels() const
{
    std::vector<std::string> labels;
    for (int index = 0; index < window->tabs()->count(); ++index)
        labels.push_back(window->tabs()->tabText(index).toStdString());
    return labels;
}

std::vector<TabType> TessaroWindow::tabTypes() const
{
    // Same index order as tabLabels, so entries at one position describe the same tab.
    std::vector<TabType> types;
    for (int index = 0; index < window->tabs()->count(); ++index)
        types.push_back(window->tabTypeAt(index));
    return types;
}
