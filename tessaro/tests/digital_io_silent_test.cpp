// The Digital IO tab when its module stops answering: the window keeps running, the page
// says which module is silent and shows its points as unknown, the polls do not pile up, and
// everything returns at the module's first answer. Closing the tab meanwhile is safe.
#include "io_tabs_fixture.h"

#include "output_panel.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

class SilentModule : public IoTabs {
protected:
    // Model 470: slot 0 inputs 1-8 (read "2 0 8"), slot 1 outputs 1-8 (read "1 0 8").
    void showDigitalTab()
    {
        openTcpModule(470);
        selectTab(TAB_DIGITAL_IO);
    }

    QString linkStatus() const { return digital().control<QLabel>(TabPage1::kLinkStatusId)->text(); }
    QString notAnswering() const
    {
        return QStringLiteral("Slave ID 1 on %1 is not answering").arg(window->session().linkAddress());
    }

    static constexpr std::chrono::seconds kStatusTimeout{15};
};

TEST_F(SilentModule, ShowsItsPointsUnknownAndSaysSoUntilItsFirstAnswer)
{
    showDigitalTab();
    ASSERT_TRUE(simulator.setInputPin(moduleId, 1, true));
    ASSERT_TRUE(waitUntil([&] { return lamps(panelInSlot(0)) == "10000000"; }, 3s));
    EXPECT_TRUE(linkStatus().isEmpty());

    simulator.clearRequests();
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::noReply()));
    ASSERT_TRUE(waitUntil([&] { return !linkStatus().isEmpty(); }, kStatusTimeout));
    EXPECT_EQ(linkStatus(), notAnswering());
    EXPECT_EQ(lamps(panelInSlot(0)), "????????");
    EXPECT_EQ(lamps(panelInSlot(1)), "????????");
    EXPECT_EQ(captions(panelInSlot(1)), std::vector<std::string>(8, "?"));
    EXPECT_FALSE(panelInSlot(1).control<QPushButton>(OutputPanel::kFirstButtonId)->isEnabled());
    // A tick whose first read found the module silent does not try the second bank.
    for (const velkorsim::ServedRequest& request : simulator.requests()) {
        if (request.fault == velkorsim::FaultKind::NoReply) {
            EXPECT_EQ(request.function, 2) << "the output bank was read from a silent module";
        }
    }

    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::none()));
    ASSERT_TRUE(waitUntil([&] { return linkStatus().isEmpty(); }, kStatusTimeout));
    EXPECT_EQ(lamps(panelInSlot(0)), "10000000");
    EXPECT_EQ(lamps(panelInSlot(1)), "00000000");
    EXPECT_EQ(captions(panelInSlot(1)), std::vector<std::string>(8, "OFF"));
    EXPECT_TRUE(panelInSlot(1).control<QPushButton>(OutputPanel::kFirstButtonId)->isEnabled());
}

TEST_F(SilentModule, AChoiceWaitingOnItShowsTheWaitCursorWhileTheWindowRuns)
{
    showDigitalTab();
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::noReply()));
    auto* polarity = digital().control<QComboBox>(TabPage1::kPolarityListId);
    polarity->setCurrentIndex(1);
    emit polarity->activated(1);

    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_FALSE(polarity->isEnabled()) << "a second choice could overtake the first";
    bool ran = false;
    QTimer::singleShot(0, &digital(), [&ran] { ran = true; });
    ASSERT_TRUE(waitUntil([&ran] { return ran; }, 1s));
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the module answered nothing yet";

    settle();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(polarity->isEnabled());
}

TEST_F(SilentModule, ClosingTheTabWhileAPollWaitsEndsThePollAfterItsFirstRead)
{
    showDigitalTab();
    settle();
    simulator.clearRequests();
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::lateReply(600)));
    ASSERT_TRUE(waitUntil([&] { return !simulator.requests().empty(); }, 5s));  // a poll waits for its reply

    window->RemoveDeviceTabs();
    EXPECT_EQ(window->page(TAB_DIGITAL_IO), nullptr);
    settle();
    QTest::qWait(3 * TabPage1::kPollPeriod.count());
    EXPECT_EQ(heard(), std::vector<std::string>{"2 0 8"});
}

} // namespace
