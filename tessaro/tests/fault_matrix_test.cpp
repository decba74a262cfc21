// Every page that talks to a module against every way a module can fail: the window never
// crashes or hangs, the page says what is wrong where it polls, and all is well again once
// the module behaves.
#include "adda_diag.h"
#include "io_tabs_fixture.h"
#include "tab_page5.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include <string>

namespace {

using namespace std::chrono_literals;

// The name becomes the end of each test's name, so it may hold only letters, digits and
// underscores.
struct FaultCase {
    const char* name;
    velkorsim::Fault fault;
};

// Late and trickling replies outlast the whole-call bound of a TCP exchange.
const FaultCase kFaults[] = {
    {"NoReply", velkorsim::Fault::noReply()},
    {"LateReply", velkorsim::Fault::lateReply(1500)},
    {"BadChecksum", velkorsim::Fault::badChecksum()},
    {"WrongUnit", velkorsim::Fault::wrongUnit()},
    {"TooShort", velkorsim::Fault::tooShort()},
    {"Exception", velkorsim::Fault::exception(4)},
    {"DropConnection", velkorsim::Fault::dropConnection()},
    {"Trickle", velkorsim::Fault::trickle(150)},
};

// Time for two failed polls and the recovery after them, with room for a loaded machine.
constexpr auto kPageTimeout = 20s;

// The tests share one shape: see the page work, call fail(), check what it shows, then call heal()
// and check that it works again. The self-test is the exception, as its fault lasts for a single
// request.
class FaultMatrix : public IoTabs, public testing::WithParamInterface<FaultCase> {
protected:
    // A fatal assertion needs a function that returns void, and it leaves only this helper: the
    // test calling it is marked as failed but carries on.
    void fail() { ASSERT_TRUE(simulator.setFault(moduleId, GetParam().fault)); }
    void heal() { ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::none())); }
    QString moduleName() const { return module().control<QLabel>(TabPage0::kNameId)->text(); }
};

TEST_P(FaultMatrix, ModuleConfigurationSaysNoModuleAnsweredThenReadsItAgain)
{
    openTcpModule(470);
    // Remembered while the module is healthy, to compare with what is read after the recovery.
    const QString name = moduleName();
    ASSERT_FALSE(name.isEmpty());
    fail();
    readModule(1);
    // The old name must go, or the page would show a module that did not answer.
    EXPECT_TRUE(moduleName().isEmpty());
    // A refusal is an answer, and says which.
    const QString said = GetParam().fault.kind == velkorsim::FaultKind::Exception
        ? QStringLiteral("Slave ID 1 on %1 answered with exception 4 (server device failure)")
        : QStringLiteral("No module answered at slave ID 1 at %1");
    // Both texts have one place left open, which takes the address here. Apart from a refusal, all
    // faults end in the same sentence, whether the reply was missing, late or damaged.
    EXPECT_EQ(module().control<QLabel>(TabPage0::kStatusId)->text(), said.arg(QString::fromStdString(tcpAddress)));
    EXPECT_TRUE(messages.shown().empty());

    heal();
    readModule(1);
    EXPECT_EQ(moduleName(), name);
    EXPECT_FALSE(module().control<QLabel>(TabPage0::kStatusId)->isVisible());
}

TEST_P(FaultMatrix, DigitalIoShowsUnknownPointsAndSaysWhyUntilTheModuleAnswers)
{
    openTcpModule(470);
    selectTab(TAB_DIGITAL_IO);
    ASSERT_TRUE(simulator.setInputPin(moduleId, 2, true));
    // One lit lamp makes a pattern that differs from both all dark and all unknown, so its return
    // after the fault shows a real read.
    ASSERT_TRUE(waitUntil([&] { return lamps(panelInSlot(0)) == "01000000"; }, kPageTimeout));

    fail();
    auto* status = digital().control<QLabel>(TabPage1::kLinkStatusId);
    const QString module = QStringLiteral("Slave ID 1 on %1").arg(window->session().linkAddress());
    ASSERT_TRUE(waitUntil([&] { return !status->text().isEmpty(); }, kPageTimeout));
    // Only the start is compared, because the rest of the sentence depends on the fault.
    EXPECT_TRUE(status->text().startsWith(module)) << status->text().toStdString();
    EXPECT_EQ(lamps(panelInSlot(0)), "????????");
    EXPECT_TRUE(messages.shown().empty());

    heal();
    // The lamps are compared without another wait, so they must already be right when the status
    // line empties.
    ASSERT_TRUE(waitUntil([&] { return status->text().isEmpty(); }, kPageTimeout));
    EXPECT_EQ(lamps(panelInSlot(0)), "01000000");
    EXPECT_EQ(lamps(panelInSlot(1)), "00000000");
}

TEST_P(FaultMatrix, ProgrammableIoReportsAFailedSetAndSetsAgainOnceHealed)
{
    openTcpModule(462);
    selectTab(TAB_PROGRAMMABLE_IO);
    choose(*programmable().control<QComboBox>(TabPage3::kBankListId), QStringLiteral("Bank 2"));
    auto& set = *programmable().control<QAbstractButton>(TabPage3::kSetOptionsId);

    fail();
    click(set);
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown().back().text, "Error in writing");
    // The button must be usable again after the failure, as the second press below depends on it.
    EXPECT_TRUE(set.isEnabled());

    heal();
    // Without this the message of the failed set would still be there and the last check could not
    // pass.
    messages.clear();
    click(set);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(FaultMatrix, SelfTestFailsOnAnExchangeGoneWrongAndPutsTheConfigurationBack)
{
    openTcpModule(470);
    selectTab(TAB_DA_OUTPUTS);
    // Whatever the page sends when it opens has to be finished before the registers are saved, or
    // a late write would look like a configuration that was not put back.
    settle();
    // The registers are taken from the simulator directly and not over the link, so the fault
    // cannot affect the reading.
    auto adConfiguration = [this] {
        std::vector<uint16_t> registers;
        for (int number = 1111; number <= 1119; ++number)
            registers.push_back(*simulator.holdingRegister(moduleId, number));
        return registers;
    };
    const std::vector<uint16_t> saved = adConfiguration();
    clickControl(*window->page(TAB_DA_OUTPUTS), TabPage5::kDiagnosticsId);
    auto* utility = window->page(TAB_DA_OUTPUTS)->findChild<ADDADiag*>();
    ASSERT_NE(utility, nullptr);

    // The first ramp's second reading goes wrong; the module behaves again after it.
    ASSERT_TRUE(simulator.setFault(moduleId, GetParam().fault.afterServing(8).forRequests(1)));
    // The fault is already set and lets eight requests through, so it depends on the exchanges the
    // self-test makes first. One exchange more or less moves the failure to another step.
    clickControl(*utility, ADDADiag::kStartId);
    ASSERT_TRUE(waitUntil([&] { return !utility->running(); }, kPageTimeout));
    const QString results = utility->control<QLabel>(ADDADiag::kResultsId)->text();
    EXPECT_TRUE(results.startsWith(QStringLiteral("ERROR:  Slave ID 1 on %1").arg(window->session().linkAddress())))
        << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("The test was stopped."))) << results.toStdString();
    // A test that was stopped must not give a verdict as if it had measured.
    EXPECT_FALSE(results.contains(QStringLiteral("within tolerance")));
    EXPECT_EQ(adConfiguration(), saved);
}

// Eight faults and four tests make 32 cases, such as one ending in NoReply. A new fault needs only
// a new row in the table.
INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrix, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
