// The D/A Outputs tab against a simulated module with two D/A outputs: what typed values
// become, which actions write a code and which only show it, and the full-scale labels.
#include "io_tabs_fixture.h"
#include "tab_page5.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>

namespace {

// A point on the slider's groove, well past its handle at 0.
QPoint grooveNearTheTop(const QSlider& slider)
{
    // QSlider keeps its own initStyleOption() protected, so the option is filled by hand from the
    // slider's public values. The style needs range, position and orientation to lay out the parts
    // as they are on screen.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.subControls = QStyle::SC_All;
    const QRect groove = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    // Four pixels in from the right end keeps the point inside the groove, at half its height.
    return {groove.right() - 4, groove.center().y()};
}

class DaTab : public IoTabs {
protected:
    // The D/A Outputs tab of a 470 whose D/A channels have these range codes, selected,
    // with its opening writes over and the request record empty.
    void showDaTab(int16_t range1 = 0, int16_t range2 = 2)
    {
        // The order matters: the range codes must be in the simulator before the module is read,
        // and the request record is cleared last because showing the tab writes both channels.
        // Without that, each test's list of writes would start with the two opening ones.
        startWindow({}, {{470, 1}});
        moduleId = tcpIds.at(0);
        ASSERT_TRUE(simulator.setDaConfiguration(moduleId, 0, range1, range2));
        openTcp();
        readModule(1);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        selectTab(TAB_DA_OUTPUTS);
        settle();
        simulator.clearRequests();
    }

    TabPage5& da() const
    {
        // The cast gives null for a missing page and for a page of another type. It throws because
        // a gtest ASSERT cannot be used in a function that returns a value.
        auto* page = qobject_cast<TabPage5*>(window->page(TAB_DA_OUTPUTS));
        if (page == nullptr)
            throw std::runtime_error("there is no D/A Outputs tab");
        return *page;
    }

    // Channels count from 0 in these helpers: channel 0 writes register 1 and channel 1 writes
    // register 2.
    QSlider& slider(int channel) const { return *da().control<QSlider>(TabPage5::kSliderIds.at(channel)); }
    QLineEdit& field(int channel) const { return *da().control<QLineEdit>(TabPage5::kValueIds.at(channel)); }
    std::string fieldText(int channel) const { return field(channel).text().toStdString(); }
    std::string label(int channel) const
    {
        return da().control<QLabel>(TabPage5::kFullScaleIds.at(channel))->text().toStdString();
    }

    // Selecting everything first makes the keys replace the old text. Nothing is confirmed here;
    // the caller sends Enter or leaves the field.
    void type(int channel, const QString& text)
    {
        field(channel).setFocus();
        field(channel).selectAll();
        QTest::keyClicks(&field(channel), text);
    }
    // Focus moves to the diagnostics button without clicking it, so the field loses focus and no
    // utility opens. settle() then lets the resulting write finish.
    void leaveField()
    {
        da().control<QPushButton>(TabPage5::kDiagnosticsId)->setFocus();
        settle();
    }

    // The D/A writes the module heard: "6 0 1 07FF" is register 1 given 07 FF.
    std::vector<std::string> daWrites() const
    {
        // Keeps the requests with function 6 at address 0 or 1, in the order heard, and drops
        // everything else the module was asked.
        std::vector<std::string> writes;
        std::ranges::copy_if(heard(), std::back_inserter(writes),
                             [](const std::string& line) { return line.starts_with("6 0 ") || line.starts_with("6 1 "); });
        return writes;
    }
};

// The two ways to finish typing differ for a negative number: leaving the field turns -1 into 0
// and writes it, while Enter leaves the text as typed and writes nothing.
enum class Confirm { Enter, LeaveField };

struct TypedCase {
    const char* name;
    int16_t range;  // of channel 1
    const char* typed;
    Confirm confirm;
    // Where the slider ends up; 1000, the position set before typing, means that the text was not
    // taken.
    int position;
    const char* shown;
    // Empty when the typed text leads to no write at all.
    std::vector<std::string> writes;
};

class TypedValues : public DaTab, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValues, MoveTheSliderAndWriteTheCodeTheFieldShows)
{
    const TypedCase& c = GetParam();
    showDaTab(c.range);
    // A start away from 0 tells a refused text, which leaves 1000, from one that was taken as
    // zero.
    slider(0).setValue(1000);  // as the arrow keys would: shown, not written
    type(0, QString::fromLatin1(c.typed));
    if (c.confirm == Confirm::Enter) {
        QTest::keyClick(&field(0), Qt::Key_Return);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), &field(0));
        EXPECT_TRUE(window->isVisible()) << "Enter goes no further than the field";
    } else {
        leaveField();
    }
    EXPECT_EQ(slider(0).value(), c.position);
    EXPECT_EQ(fieldText(0), c.shown);
    EXPECT_EQ(daWrites(), c.writes);
}

// Codes run from 0 to 4095 and are cut, not rounded. On the 5 V range 2.5 gives 2.5 * 4095 / 5 =
// 2047.5, so 2047 or 07FF, and the field then shows 2047 * 5 / 4095 = 2.499. A 7 is held at 4095.
// Range code 2 means 10 V. Range code 1 has no scale, so a typed 3 ends as code 0 with an empty
// field. A decimal comma is not read as a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedValues,
    testing::Values(
        TypedCase{"HalfOfFiveVolts", 0, "2.5", Confirm::Enter, 2047, "2.499", {"6 0 1 07FF"}},
        TypedCase{"AboveFullScale", 0, "7", Confirm::LeaveField, 4095, "5.000", {"6 0 1 0FFF"}},
        TypedCase{"TenVoltChannel", 2, "10", Confirm::Enter, 4095, "10.000", {"6 0 1 0FFF"}},
        TypedCase{"NegativeOnLeaving", 0, "-1", Confirm::LeaveField, 0, "0.000", {"6 0 1 0000"}},
        TypedCase{"NegativeWaitsForLeaving", 0, "-1", Confirm::Enter, 1000, "-1", {}},
        TypedCase{"NoNumber", 0, "volts", Confirm::LeaveField, 1000, "volts", {}},
        TypedCase{"DecimalCommaOnLeaving", 0, "3,5", Confirm::LeaveField, 1000, "3,5", {}},
        TypedCase{"DecimalCommaWithEnter", 0, "2,5", Confirm::Enter, 1000, "2,5", {}},
        TypedCase{"NoScale", 1, "3", Confirm::LeaveField, 0, "", {"6 0 1 0000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DaTab, TheFocusPassingThroughAFieldWritesNothing)
{
    showDaTab(0);
    type(0, QStringLiteral("2.5"));
    QTest::keyClick(&field(0), Qt::Key_Return);
    settle();
    // 2.499 read back would be code 2046: leaving the field or Enter again must not creep down.
    QTest::keyClick(&field(0), Qt::Key_Return);
    leaveField();
    field(0).setFocus();
    leaveField();
    EXPECT_EQ(slider(0).value(), 2047);
    EXPECT_EQ(fieldText(0), "2.499");
    // The single write belongs to the first Enter; the second Enter and both departures found the
    // code already taken.
    EXPECT_EQ(daWrites(), std::vector<std::string>{"6 0 1 07FF"});
}

TEST_F(DaTab, LabelsFollowTheRangeCodesAndAChannelWithoutScaleStillWrites)
{
    showDaTab(1, 2);
    EXPECT_EQ(label(0), "");
    EXPECT_EQ(label(1), "10 Volts");
    EXPECT_EQ(fieldText(0), "");
    EXPECT_EQ(fieldText(1), "0.000");
    EXPECT_EQ(slider(0).maximum(), 4095);
    // A tenth of the full range in whole numbers: 4095 / 10 = 409.
    EXPECT_EQ(slider(0).tickInterval(), 409);

    // Held down on the groove, the slider pages toward the pointer; the release writes.
    const QPoint nearTheTop = grooveNearTheTop(slider(0));
    QTest::mousePress(&slider(0), Qt::LeftButton, {}, nearTheTop);
    // Long enough for Qt to start repeating the page step while the button is held.
    QTest::qWait(700);
    QTest::mouseRelease(&slider(0), Qt::LeftButton, {}, nearTheTop);
    ASSERT_GT(slider(0).value(), 0);
    EXPECT_TRUE(daWrites().empty()) << "nothing is written while the button is down";
    // The release's write is posted from the event loop; on a busy machine it may come after
    // the first settling.
    waitUntil([&] { return !daWrites().empty(); }, std::chrono::seconds(5));
    settle();
    EXPECT_EQ(fieldText(0), "");
    char expected[16];
    // How far the slider pages depends on style and timing, so the expected write is built from
    // its final position, as four upper-case hex digits.
    std::snprintf(expected, sizeof expected, "6 0 1 %04X", slider(0).value());
    EXPECT_EQ(daWrites(), std::vector<std::string>{expected});
}

TEST_F(DaTab, KeyboardMovesShowTheVoltsAndWriteNothingUntilThePageIsLeft)
{
    showDaTab(0, 0);
    slider(1).setFocus();
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(&slider(1), Qt::Key_Right);
    QTest::keyClick(&slider(1), Qt::Key_PageUp);
    settle();
    // Three single steps and one page step of 409 make 412, and 412 * 5 / 4095 shows as 0.503.
    EXPECT_EQ(slider(1).value(), 412);
    EXPECT_EQ(fieldText(1), "0.503");
    EXPECT_TRUE(daWrites().empty());

    selectTab(TAB_MODULE);
    // Leaving the page writes both channels, including the one never touched; 412 is 019C. Coming
    // back writes the same pair again, so the slider positions outlive the change of tab.
    EXPECT_EQ(daWrites(), (std::vector<std::string>{"6 0 1 0000", "6 1 1 019C"}));
    simulator.clearRequests();
    selectTab(TAB_DA_OUTPUTS);
    EXPECT_EQ(daWrites(), (std::vector<std::string>{"6 0 1 0000", "6 1 1 019C"}));
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 2), 412);
}

TEST_F(DaTab, FirstShowWritesBothChannelsAtZero)
{
    // Set up by hand and not through showDaTab(), which would clear the very writes this test
    // looks for.
    startWindow({}, {{470, 1}});
    moduleId = tcpIds.at(0);
    openTcp();
    readModule(1);
    simulator.clearRequests();
    selectTab(TAB_DA_OUTPUTS);
    settle();
    EXPECT_EQ(daWrites(), (std::vector<std::string>{"6 0 1 0000", "6 1 1 0000"}));
    EXPECT_EQ(label(0), "5 Volts");
    EXPECT_EQ(fieldText(0), "0.000");
}

TEST_F(DaTab, AWriteTheModuleRefusesIsSaidOnThePage)
{
    showDaTab();
    auto* status = da().control<QLabel>(TabPage5::kLinkStatusId);
    EXPECT_TRUE(status->text().isEmpty());
    simulator.setFault(moduleId, velkorsim::Fault::exception(4));
    type(0, QStringLiteral("1"));
    leaveField();
    // One volt of five is 4095 / 5 = 819. Slider and field keep the new value although the module
    // refused it; only the status text tells of the failure.
    EXPECT_EQ(slider(0).value(), 819);
    EXPECT_EQ(fieldText(0), "1.000");
    EXPECT_FALSE(status->text().isEmpty());

    simulator.setFault(moduleId, velkorsim::Fault::none());
    type(0, QStringLiteral("2"));
    leaveField();
    EXPECT_TRUE(status->text().isEmpty());
}

TEST_F(DaTab, EnterOrLeavingTheFieldSendsAFailedCodeAgainUntilTheModuleTakesIt)
{
    showDaTab();
    auto* status = da().control<QLabel>(TabPage5::kLinkStatusId);
    for (const Confirm confirm : {Confirm::LeaveField, Confirm::Enter}) {
        simulator.setFault(moduleId, velkorsim::Fault::exception(4));
        // Each round needs a value the module has not yet taken. Typing 1 again in the second
        // round would send nothing, so there would be no failure to repeat.
        type(0, confirm == Confirm::Enter ? QStringLiteral("2") : QStringLiteral("1"));
        leaveField();
        ASSERT_FALSE(status->text().isEmpty());

        simulator.setFault(moduleId, velkorsim::Fault::none());
        // Drops the refused request from the record, so the list below holds only what is sent
        // again.
        simulator.clearRequests();
        field(0).setFocus();
        if (confirm == Confirm::Enter) {
            QTest::keyClick(&field(0), Qt::Key_Return);
            settle();
        } else {
            leaveField();
        }
        // 2 V is code 1638, or 0666, and 1 V is code 819, or 0333. The text is not typed again;
        // finishing the field is enough to resend.
        const std::string code = confirm == Confirm::Enter ? "6 0 1 0666" : "6 0 1 0333";
        EXPECT_EQ(daWrites(), std::vector<std::string>{code}) << "the code shown, sent again";
        EXPECT_TRUE(status->text().isEmpty()) << "the module took it";

        // Taken: the focus passing through the field writes nothing any more.
        simulator.clearRequests();
        field(0).setFocus();
        QTest::keyClick(&field(0), Qt::Key_Return);
        leaveField();
        EXPECT_TRUE(daWrites().empty());
    }
}

} // namespace
