// The A/D - D/A diagnostic utility against a simulated module whose self-test references
// are made to stray: the results box line for line, the reference fields, the module's A/D
// configuration back as it was on every path, and the D/A codes the tab writes again after.
#include "adda_diag.h"
#include "io_tabs_fixture.h"
#include "tab_page5.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;

// Runs the utility against a simulated module and compares its results box, its reference labels
// and the registers it leaves behind. openUtility sets the module to differential, copies its A/D
// configuration and opens the utility from the D/A tab; runTest starts the self-test and waits for
// its end; expectFinishedAndRestored compares the configuration with that copy. openUtility has to
// come first, because the other helpers use the pointer and the copy it fills. Stray readings and
// faults go into the simulator between opening and running.
const std::string kPassed = "Checking A/D ground offset...\n"
                            "Ramping output from D/A channel 1 to A/D Channel 1...\n"
                            "Ramping output from D/A channel 2 to A/D Channel 2...\n"
                            "\n"
                            "A/D & D/A converters are within tolerance.\n";
// This is the whole text of the box, compared for equality, so the progress line about the ground
// check must be gone once the error shows.
const std::string kGroundFailed =
    "ERROR:  Ground offset is outside tolerance.  Please contact technical support for more information.\n";

class SelfTest : public IoTabs {
protected:
    // A 470 with its A/D Inputs tab set to differential, so the test's own configuration
    // (single-ended) shows if it is left behind; then the utility opened from the D/A tab.
    void openUtility(int16_t gain = 0)
    {
        startWindow({}, {{470, 1}});
        moduleId = tcpIds.at(0);
        // The gain goes in before the window connects, so whatever the program reads while opening
        // already carries the case's value.
        ASSERT_TRUE(simulator.setDaConfiguration(moduleId, gain, 0, 2));
        openTcp();
        readModule(1);
        selectTab(TAB_AD_INPUTS);
        choose(*window->page(TAB_AD_INPUTS)->findChild<QComboBox*>(QStringLiteral("1075")),
               QStringLiteral("8 Differential A/D Inputs"));
        selectTab(TAB_DA_OUTPUTS);
        // The choice above causes a write to the module; letting it finish first keeps the copy
        // below from catching the old mode.
        settle();
        savedConfiguration = adConfiguration();
        ASSERT_EQ(savedConfiguration[0], 0x0001) << "byte 1, the channel mode, is differential";

        clickControl(da(), TabPage5::kDiagnosticsId);
        // The utility is looked up as a child of the D/A page, which exists once the button has
        // been clicked. The ASSERT macros return from this helper alone, which is why it is void.
        utility = da().findChild<ADDADiag*>();
        ASSERT_NE(utility, nullptr);
        ASSERT_TRUE(utility->isVisible());
    }

    TabPage5& da() const { return *qobject_cast<TabPage5*>(window->page(TAB_DA_OUTPUTS)); }

    std::vector<uint16_t> adConfiguration() const
    {
        // Nine registers hold 18 bytes, the high byte first, so byte 1 is the low half of register
        // 1111. Register numbers count from 1, one above the address in a request: 1111 travels as
        // 1110.
        std::vector<uint16_t> registers;
        for (int number = 1111; number <= 1119; ++number)
            registers.push_back(*simulator.holdingRegister(moduleId, number));
        return registers;
    }

    void runTest()
    {
        clickControl(*utility, ADDADiag::kStartId);
        // The self-test goes on after the click returns, so its end is awaited through running(),
        // for at most 20 seconds.
        ASSERT_TRUE(waitUntil([this] { return !utility->running(); }, 20s)) << "the test did not end";
        settle();
    }

    std::string text(int id) const { return utility->control<QLabel>(id)->text().toStdString(); }
    std::string results() const { return text(ADDADiag::kResultsId); }

    // Holds for a passed, a failed and an interrupted test alike: the Cancel button has become
    // Close, and Start stays disabled, so one opening of the utility gives one run.
    void expectFinishedAndRestored() const
    {
        EXPECT_EQ(adConfiguration(), savedConfiguration) << "the A/D configuration is written back";
        auto* close = utility->control<QPushButton>(ADDADiag::kCancelId);
        EXPECT_EQ(close->text(), "Close");
        EXPECT_TRUE(close->isEnabled());
        EXPECT_FALSE(utility->control<QPushButton>(ADDADiag::kStartId)->isEnabled());
    }

    // Taken after the tab's write has settled and before the utility opens; a later copy could
    // already hold the test's own configuration.
    std::vector<uint16_t> savedConfiguration;
    ADDADiag* utility = nullptr;
};

TEST_F(SelfTest, PassesEndToEndAndTheTabTakesItsOutputsBackOnClosing)
{
    openUtility();
    EXPECT_EQ(results(), "Click 'Start' to begin testing the A/D & D/A functionality...\n\n"
                         "Please make sure that there are no external connections to the D/A channels, A/D channel 1, "
                         "or A/D channel 2.\n");
    runTest();
    EXPECT_EQ(results(), kPassed);
    EXPECT_EQ(text(ADDADiag::kGroundOffsetId), "0.000 V ");
    // Both ramps end at code 4095, but channel 1 is shown on a 5 V span and channel 2 on a 10 V
    // span, hence 5.000 and 10.000.
    EXPECT_EQ(text(ADDADiag::kChannel1ReferenceId), "5.000 V ");
    EXPECT_EQ(text(ADDADiag::kChannel2ReferenceId), "10.000 V ");
    expectFinishedAndRestored();
    // The ramps leave both outputs at their top code. The zeros expected further down therefore
    // prove a new write by the tab, not outputs that were left alone.
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 1), 4095);
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 2), 4095);

    clickControl(*utility, ADDADiag::kCancelId);
    settle();
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 1), 0) << "the slider's code again";
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 2), 0);
}

// groundOffset is the raw code the ground check reads. loopError is added to the loopback reading
// of loopChannel from output code fromCode upwards, so 300 from 1055 turns 1055 into 1355.
struct StrayCase {
    const char* name;
    int16_t gain;
    uint16_t groundOffset;
    int loopChannel;  // 0: none strays
    int loopError;
    uint16_t fromCode;
    std::string results;
    const char* ground;
    const char* channel1;
    const char* channel2;
};

class StrayReferences : public SelfTest, public testing::WithParamInterface<StrayCase> {};

TEST_P(StrayReferences, PassOrFailAsTheTolerancesSay)
{
    const StrayCase& c = GetParam();
    openUtility(c.gain);
    ASSERT_TRUE(simulator.setGroundOffset(moduleId, c.groundOffset));
    // Channel 0 stands for no stray channel and must not reach the simulator call.
    if (c.loopChannel > 0) {
        ASSERT_TRUE(simulator.setLoopbackError(moduleId, c.loopChannel, c.loopError, c.fromCode));
    }
    runTest();
    EXPECT_EQ(results(), c.results);
    EXPECT_EQ(text(ADDADiag::kGroundOffsetId), c.ground);
    EXPECT_EQ(text(ADDADiag::kChannel1ReferenceId), c.channel1);
    EXPECT_EQ(text(ADDADiag::kChannel2ReferenceId), c.channel2);
    expectFinishedAndRestored();
}

// The ramp lines are missing because the gain skips both ramps, yet the closing line still reports
// a pass on the ground check alone.
const std::string kGainWarning = "Checking A/D ground offset...\n\n"
                                 "WARNING:  The 10x A/D gain is hardware enabled.  A/D, D/A loopback results would be "
                                 "inaccurate.  Disable 10x gain option to enable these tests.\n"
                                 "\nA/D & D/A converters are within tolerance.\n";

// The voltages follow from code x span / 4095. Ground code 4 gives 4 x 10 / 4095 = 0.010 V and
// passes, while 5 gives 0.012 V and fails. On channel 1 an error of -9 ends the ramp at 4086, or
// 4.989 V; -10 fails at code 95 with reading 85, or 0.104 V. On channel 2, 1355 x 10 / 4095 =
// 3.309 V. References of tests that were not reached stay empty, while skipped ramps show N/A.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrayReferences,
    testing::Values(
        StrayCase{"GroundReadingOf4Passes", 0, 4, 0, 0, 0, kPassed, "0.010 V ", "5.000 V ", "10.000 V "},
        StrayCase{"GroundReadingOf5Fails", 0, 5, 0, 0, 0, kGroundFailed, "0.012 V ", "", ""},
        // Only the ramps wrap a reading above the top code; the ground shows what it reads.
        StrayCase{"GroundReadingAboveTheTopCode", 0, 4200, 0, 0, 0, kGroundFailed, "10.256 V ", "", ""},
        StrayCase{"RampReadingOf86ForCode95Passes", 0, 0, 1, -9, 0, kPassed, "0.000 V ", "4.989 V ", "10.000 V "},
        StrayCase{"RampReadingOf85ForCode95Fails", 0, 0, 1, -10, 0,
                  "ERROR:  D/A channel 1 output is outside tolerance.  Please contact technical support for more "
                  "information.\n",
                  "0.000 V ", "0.104 V ", ""},
        StrayCase{"SecondRampFailsAtTheChosenCode", 0, 0, 2, 300, 1055,
                  "ERROR:  D/A channel 2 output is outside tolerance.  Please contact technical support for more "
                  "information.\n",
                  "0.000 V ", "5.000 V ", "3.309 V "},
        StrayCase{"GainSkipsTheRamps", 1, 0, 0, 0, 0, kGainWarning, "0.000 V ", "N/A", "N/A"},
        StrayCase{"GainWithAFailedGroundOnlyReportsTheGround", 1, 5, 0, 0, 0, kGroundFailed, "0.012 V ", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelfTest, AModuleThatStopsAnsweringMidTestFailsIt)
{
    // The count below is 2 + 2 + 1 + 4 x 2 = 13 requests, so 12 are served and the 13th is lost.
    // The fault covers that one request, which leaves the module able to take its configuration
    // back.
    openUtility();
    // Two configuration reads, the ground test's write and read, the first ramp's write,
    // then four codes written and read: its fourth reading goes unanswered.
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::noReply().afterServing(12).forRequests(1)));
    runTest();
    EXPECT_EQ(results(), "ERROR:  Slave ID 1 on " + window->session().linkAddress().toStdString()
                             + " is not answering (reading A/D channel 1).  The test was stopped.\n");
    expectFinishedAndRestored();
}

TEST_F(SelfTest, AModuleThatCannotTakeItsConfigurationBackIsReported)
{
    openUtility();
    // The two configuration reads and the ground test's write and read are served. The fifth
    // request, the first ramp's configuration write, is refused, and so is the write-back, since
    // this fault has no request limit; that gives the two error lines. The restored state is not
    // checked here for the same reason.
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::exception(4).afterServing(4)));
    runTest();
    EXPECT_EQ(results(), "ERROR:  Slave ID 1 on " + window->session().linkAddress().toStdString()
                             + " refuses the request (writing the A/D configuration).  The test was stopped.\n"
                               "ERROR:  The module's A/D configuration could not be written back.  Check its A/D "
                               "settings.\n");
}

} // namespace
