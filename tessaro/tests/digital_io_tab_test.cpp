// The Digital IO tab against simulated modules: the banks each pair shows and the reads
// they make, lamps and captions that follow the module, the buttons' writes, programmable
// ports, and a page that stays quiet while hidden.
#include "io_tabs_fixture.h"

#include "output_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

using namespace std::chrono_literals;

QComboBox& pairList(TabPage1& page) { return *page.control<QComboBox>(TabPage1::kBankPairListId); }
QComboBox& polarityList(TabPage1& page) { return *page.control<QComboBox>(TabPage1::kPolarityListId); }

// The texts come back in list order, so comparing them checks the order of the entries as well as
// their content.
std::vector<std::string> entries(QComboBox& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.count(); ++i)
        texts.push_back(list.itemText(i).toStdString());
    return texts;
}

class DigitalTab : public IoTabs {
protected:
    // The Digital IO tab of a TCP module, selected.
    void showDigitalTab(uint16_t model)
    {
        // The module is opened before the tab is selected, so the page already has a model to take
        // its pairs from when it is first shown.
        openTcpModule(model);
        selectTab(TAB_DIGITAL_IO);
    }

    void choosePair(const char* text) { choose(pairList(digital()), QString::fromLatin1(text)); }

    // Buttons of a panel have consecutive ids, one per point. In a slot that starts at Bit 9,
    // kButton + 3 is Bit 12 and kButton + 7 is Bit 16.
    static constexpr int kButton = OutputPanel::kFirstButtonId;
};

// One choice in the pair list and what must follow from it: the panel class in each slot, the
// first label of each filled slot and the requests sent to the module.
struct PairCase {
    uint16_t model;
    const char* pair;
    std::vector<std::string> pairs;   // the whole list
    const char* panels[2];
    const char* firstLabels[2];       // nullptr: the slot is empty
    // Each request reads as function, first address, count. "2 0 8" reads eight discrete inputs
    // from address 0, and "1 4 4" reads four coils from address 4, which are relays 5 to 8.
    std::vector<std::string> reads;   // what choosing the pair reads
};

class PairsOnTheTab : public DigitalTab, public testing::WithParamInterface<PairCase> {};

TEST_P(PairsOnTheTab, ShowTheirBanksAndReadOnlyThose)
{
    const PairCase& c = GetParam();
    showDigitalTab(c.model);
    EXPECT_EQ(entries(pairList(digital())), c.pairs);

    // Cleared after the tab is shown, so that what is heard next comes from choosing the pair and
    // not from opening the page. The comparison is exact: a missing, extra or reordered read
    // fails.
    simulator.clearRequests();
    choosePair(c.pair);
    EXPECT_EQ(heard(), c.reads);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(panelClass(digital().slotPanel(slot)).toStdString(), c.panels[slot]) << "slot " << slot;
        // An empty slot has no panel to take labels from, so only its class, "none", is compared.
        if (c.firstLabels[slot] != nullptr) {
            EXPECT_EQ(labels(panelInSlot(slot)).front(), c.firstLabels[slot]);
        }
    }

    // The polls read the same banks and no other.
    simulator.clearRequests();
    // Nothing is touched for three poll periods, so any request heard afterwards was made by the
    // page itself.
    QTest::qWait(3 * TabPage1::kPollPeriod.count());
    const std::vector<std::string> polled = heard();
    // Without this check a page that had stopped polling would pass, because the loop below would
    // have nothing to look at.
    EXPECT_FALSE(polled.empty());
    // Only membership is checked, because the number of polls that fit into the wait, and so the
    // length of the list, is not fixed.
    for (const std::string& request : polled)
        EXPECT_NE(std::ranges::find(c.reads, request), c.reads.end()) << request;
}

// The name takes the first character of the pair, giving Model421Pair1 and Model421Pair3. The
// model alone would give 421 the same name twice, and GoogleTest wants names unique within a suite
// and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Models, PairsOnTheTab, testing::Values(
    PairCase{420, "3 - 4", {"1 - 2", "3 - 4"}, {"OutputBankC", "OutputBankC"}, {"Relay  1", "Relay  5"}, {"1 0 4", "1 4 4"}},
    PairCase{421, "1 - 2", {"1 - 2", "3 - 4"}, {"InputBank", "OutputBankC"}, {"Bit  1", "Relay  1"}, {"2 0 8", "1 0 4"}},
    PairCase{421, "3 - 4", {"1 - 2", "3 - 4"}, {"OutputBankC", "OutputBankC"}, {"Relay  5", "Relay  9"}, {"1 4 4", "1 8 4"}},
    PairCase{130, "1 - 2", {"1 - 2"}, {"InputBankFour", "none"}, {"Bit  1", nullptr}, {"2 0 4"}},
    PairCase{520, "3 - 4", {"1 - 2", "3 - 4"}, {"OutputBankC", "none"}, {"Relay  5", nullptr}, {"1 4 4"}}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model) + "Pair" + info.param.pair[0]; });

// Input pins to raise on a module and the lamps a panel must then show, one character per lamp
// with '1' for lit.
struct InputCase {
    uint16_t model;
    int slot;  // of the first pair
    // Numbered as the module numbers them, not from the panel's first lamp: pin 9 lights the first
    // lamp of a panel whose labels start at Bit 9.
    std::vector<int> pinsHigh;
    std::vector<std::string> labels;
    std::string lamps;
};

class InputLamps : public DigitalTab, public testing::WithParamInterface<InputCase> {};

TEST_P(InputLamps, LightWithinAPollOfTheirPins)
{
    const InputCase& c = GetParam();
    showDigitalTab(c.model);
    Bank& panel = panelInSlot(c.slot);
    // All lamps must be dark before a pin is raised, or a lamp that is stuck on would pass. The
    // string of zeros is as long as the expected one, so the number of lamps is checked too.
    EXPECT_EQ(lamps(panel), std::string(c.lamps.size(), '0'));

    for (int pin : c.pinsHigh)
        ASSERT_TRUE(simulator.setInputPin(moduleId, pin, true));
    // QTRY_ macros report nothing to GoogleTest; a timed-out wait must fail here.
    ASSERT_TRUE(waitUntil([&] { return lamps(panel) == c.lamps; }, 3s)) << lamps(panel);
    EXPECT_EQ(labels(panel), c.labels);
}

// On model 410 the second slot starts at Bit 9, so pins 9, 11, 14 and 16 are its lamps 1, 3, 6 and
// 8, which gives "10100101".
INSTANTIATE_TEST_SUITE_P(Panels, InputLamps, testing::Values(
    InputCase{410, 1, {9, 11, 14, 16}, {"Bit  9", "Bit 10", "Bit 11", "Bit 12", "Bit 13", "Bit 14", "Bit 15", "Bit 16"}, "10100101"},
    InputCase{570, 1, {5, 6, 7, 8}, {"Bit  5", "Bit  6", "Bit  7", "Bit  8"}, "1111"},
    InputCase{170, 0, {2}, {"Bit  1", "Bit  2"}, "01"}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// Buttons to press on one panel, the write each must send, and the captions and lamps the panel
// must show afterwards.
struct ButtonCase {
    uint16_t model;
    const char* pair;
    int slot;
    std::vector<int> presses;  // button ids, in order
    std::vector<std::string> writes;
    std::vector<std::string> labels;
    std::vector<std::string> captions;
    std::string lamps;  // relays: normally open, then normally closed, per relay
};

class OutputButtons : public DigitalTab, public testing::WithParamInterface<ButtonCase> {};

TEST_P(OutputButtons, SwitchTheirPointAndShowWhatTheModuleReports)
{
    const ButtonCase& c = GetParam();
    showDigitalTab(c.model);
    choosePair(c.pair);
    Bank& panel = panelInSlot(c.slot);

    // Cleared after the pair is chosen, so the reads made by that choice are not among the
    // requests of the presses.
    simulator.clearRequests();
    for (int button : c.presses)
        clickButton(panel, button);
    // The presses also cause reads, and polls may fall in between. Only the single-coil writes,
    // function 5, are kept, in the order they were sent.
    std::vector<std::string> writes;
    for (const std::string& request : heard())
        if (request.starts_with("5 "))
            writes.push_back(request);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(labels(panel), c.labels);
    // Captions and lamps are compared without a further wait, so the read that follows a press
    // must have reached the panel by the time the press is dealt with.
    EXPECT_EQ(captions(panel), c.captions);
    EXPECT_EQ(lamps(panel), c.lamps);
}

// The coil address is the point number less one: button 1026 is the eighth of a slot starting at
// Bit 9, so it is Bit 16 and writes coil 15. A relay that is on shows "10" and one that is off
// "01", so relays 5 to 8 with only the first on give "10010101".
INSTANTIATE_TEST_SUITE_P(Panels, OutputButtons, testing::Values(
    ButtonCase{410, "3 - 4", 1, {1019, 1026}, {"5 8 1 FF00", "5 15 1 FF00"},
               {"Bit  9", "Bit 10", "Bit 11", "Bit 12", "Bit 13", "Bit 14", "Bit 15", "Bit 16"},
               {"ON", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "ON"}, "10000001"},
    ButtonCase{110, "1 - 2", 1, {1020, 1022}, {"5 1 1 FF00", "5 3 1 FF00"},
               {"Bit  1", "Bit  2", "Bit  3", "Bit  4"}, {"OFF", "ON", "OFF", "ON"}, "0101"},
    ButtonCase{170, "1 - 2", 1, {1019}, {"5 0 1 FF00"}, {"Bit  1", "Bit  2"}, {"ON", "OFF"}, "10"},
    ButtonCase{420, "3 - 4", 1, {1019}, {"5 4 1 FF00"},
               {"Relay  5", "Relay  6", "Relay  7", "Relay  8"}, {"ON", "OFF", "OFF", "OFF"}, "10010101"},
    ButtonCase{370, "1 - 2", 0, {1020}, {"5 1 1 FF00"}, {"Relay  1", "Relay  2"}, {"OFF", "ON"}, "0110"}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// The paint events a widget gets and the region they cover.
class PaintRecorder : public QObject {
public:
    // The filter sees the events of this one widget and not those of its children, so a button
    // repainting itself is not counted.
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }

    int count = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            // The regions are added up over all paint events, so several small paints are judged
            // together. The cast relies on the type check above it.
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false passes the event on, so the widget still paints as it would without the
        // recorder.
        return false;
    }
};

TEST_F(DigitalTab, APollThatFindsNothingChangedPaintsNoLampAndAChangePaintsOnlyItsLamp)
{
    showDigitalTab(410);
    Bank& panel = panelInSlot(1);
    // The first answer turns the lamps from unknown to off, which is a change and paints.
    // Recording starts only once that has happened.
    ASSERT_TRUE(waitUntil([&] { return lamps(panel) == "00000000"; }, 3s));
    const PaintRecorder paints(panel);

    simulator.clearRequests();
    // Waiting for requests instead of a fixed time proves that polls really ran while nothing was
    // painted.
    ASSERT_TRUE(waitUntil([&] { return heard().size() >= 6; }, 5s));  // a few polls
    // An update a poll asked for is painted only when events are processed; this gives such a
    // paint the chance to be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);

    ASSERT_TRUE(simulator.setInputPin(moduleId, 9, true));
    ASSERT_TRUE(waitUntil([&] { return paints.count > 0; }, 3s));
    // Pin 9 is the first lamp of this slot. Nothing is left after subtracting its rectangle only
    // if all painting stayed inside it.
    EXPECT_TRUE(paints.painted.subtracted(panel.lampRect(0)).isEmpty()) << paints.painted.boundingRect().width();
    EXPECT_EQ(lamps(panel), "10000000");
}

TEST_F(DigitalTab, AButtonShowingOnSwitchesOffAndBothBanksAreReadAtOnce)
{
    showDigitalTab(410);
    choosePair("3 - 4");
    Bank& panel = panelInSlot(1);
    clickButton(panel, kButton + 7);
    // The second press means "off" only if the first one really switched the point on, so the test
    // stops here otherwise.
    ASSERT_TRUE(*simulator.outputPin(moduleId, 16));

    simulator.clearRequests();
    clickButton(panel, kButton + 7);
    // FF00 switches a coil on and 0000 switches it off; Bit 16 is coil 15. After the write both
    // banks of the pair are read, "1 0 8" for slot 0 and "1 8 8" for slot 1, though only slot 1
    // was pressed.
    EXPECT_EQ(heard(), (std::vector<std::string>{"5 15 1 0000", "1 0 8", "1 8 8"}));
    EXPECT_FALSE(*simulator.outputPin(moduleId, 16));
    EXPECT_EQ(captions(panel).back(), "OFF");
}

// Desktops that add keyboard accelerators change a caption to "&OFF"; the press still asks
// for the opposite of the state the module reported.
TEST_F(DigitalTab, AButtonSwitchesByItsPointsStateWhateverItsCaptionReads)
{
    showDigitalTab(470);
    Bank& outputs = panelInSlot(1);
    // The order matters: the first press finds the point off and switches it on, and the second
    // relies on that to switch it off.
    const std::pair<const char*, const char*> presses[] = {{"&OFF", "5 0 1 FF00"}, {"&ON", "5 0 1 0000"}};
    for (const auto& [caption, write] : presses) {
        outputs.control<QPushButton>(kButton)->setText(QString::fromLatin1(caption));
        simulator.clearRequests();
        clickButton(outputs, kButton);
        const std::vector<std::string> requests = heard();
        // Taking the front of an empty vector is undefined, so a press that sent nothing ends the
        // test here.
        ASSERT_FALSE(requests.empty()) << caption;
        EXPECT_EQ(requests.front(), write) << caption;
    }
}

struct RelayPanelCase {
    uint16_t model;
    const char* pair;
    int slot;
};

class RelayMarks : public DigitalTab, public testing::WithParamInterface<RelayPanelCase> {};

TEST_P(RelayMarks, StandClearOfTheirLamps)
{
    const RelayPanelCase& c = GetParam();
    showDigitalTab(c.model);
    choosePair(c.pair);
    Bank& relays = panelInSlot(c.slot);
    int marks = 0;
    // This finds the point labels as well, so the marks are told apart by their text.
    for (QLabel* mark : relays.findChildren<QLabel*>()) {
        if (mark->text() != "NO" && mark->text() != "NC")
            continue;
        ++marks;
        // Right-aligned: the text ends at the label's right edge.
        const QRect text = mark->geometry().adjusted(mark->width() - mark->fontMetrics().horizontalAdvance(mark->text()), 0, 0, 0);
        // The text is widened by one pixel on the right before the comparison, so a mark that ends
        // directly against a lamp fails although the two do not overlap.
        for (int lamp = 0; lamp < relays.lampCount(); ++lamp)
            EXPECT_FALSE(text.adjusted(0, 0, 1, 0).intersects(relays.lampRect(lamp)))
                << mark->text().toStdString() << " touches lamp " << lamp;
    }
    // Each relay has two lamps and so two marks: eight for relays 5 to 8 of model 420, four for
    // the two relays of model 370. The count also stops the test from passing when no mark was
    // found.
    EXPECT_EQ(marks, relays.lampCount());
}

INSTANTIATE_TEST_SUITE_P(Panels, RelayMarks, testing::Values(RelayPanelCase{420, "3 - 4", 1}, RelayPanelCase{370, "1 - 2", 0}),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

TEST_F(DigitalTab, HiddenPageReadsNothingAndShowsAfreshWithItsDefaultPolarity)
{
    showDigitalTab(410);
    choosePair("3 - 4");
    choose(polarityList(digital()), QStringLiteral("Active-Low"));
    // Register 1105 holds the polarity, 1 for Active-Low and 0 for Active-High. It is read from
    // the simulator, so the choice must have reached the module and not just the list.
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 1105), 1);

    selectTab(TAB_MODULE);
    // Cleared after leaving the tab, so that a poll made while it was still showing does not count
    // against the hidden page.
    simulator.clearRequests();
    QTest::qWait(3 * TabPage1::kPollPeriod.count());
    EXPECT_TRUE(heard().empty());

    selectTab(TAB_DIGITAL_IO);
    EXPECT_EQ(pairList(digital()).currentText(), "1 - 2");
    EXPECT_EQ(panelClass(digital().slotPanel(1)), "InputBank");
    EXPECT_EQ(polarityList(digital()).currentText(), "Active-High");
    // Going back to the default is written to the module too; otherwise the list would say
    // Active-High while the module still worked as Active-Low.
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 1105), 0);
}

TEST_F(DigitalTab, AModelWithoutBanksListsNothingAndReadsNothing)
{
    showDigitalTab(9156);
    EXPECT_EQ(pairList(digital()).count(), 0);
    EXPECT_EQ(pairList(digital()).currentIndex(), -1);
    EXPECT_EQ(digital().slotPanel(0), nullptr);
    EXPECT_EQ(digital().slotPanel(1), nullptr);

    simulator.clearRequests();
    QTest::qWait(3 * TabPage1::kPollPeriod.count());
    // Other requests are allowed; only reads of coils and discrete inputs are ruled out. The space
    // after the digit keeps "1 " from matching a request of function 15 or 16.
    for (const std::string& request : heard())
        EXPECT_FALSE(request.starts_with("1 ") || request.starts_with("2 ")) << request;
}

TEST_F(DigitalTab, PortsSetOnTheProgrammableTabShowAtTheNextVisitAndSwitchAsAWholeImage)
{
    openTcpModule(462);
    selectTab(TAB_PROGRAMMABLE_IO);
    auto* banks = programmable().control<QComboBox>(TabPage3::kBankListId);
    // All banks become outputs first, and only then are banks 1 and 3 turned back to inputs. The
    // other way round, setting all banks would undo the two.
    choose(*banks, QStringLiteral("All Banks of IO"));
    clickControl(programmable(), TabPage3::kOutputRadioId);
    clickControl(programmable(), TabPage3::kSetOptionsId);
    for (const char* bank : {"Bank 1", "Bank 3"}) {
        choose(*banks, QString::fromLatin1(bank));
        clickControl(programmable(), TabPage3::kInputRadioId);
        clickControl(programmable(), TabPage3::kSetOptionsId);
    }

    selectTab(TAB_DIGITAL_IO);
    EXPECT_EQ(panelClass(digital().slotPanel(0)), "InputBank");
    EXPECT_EQ(panelClass(digital().slotPanel(1)), "OutputBankA");
    EXPECT_EQ(labels(panelInSlot(0)).front(), "Bit  1");
    EXPECT_EQ(labels(panelInSlot(1)).front(), "Bit  9");
    // No polarity was chosen in this test, so Active-Low is what the page itself selects for this
    // model, where model 410 gets Active-High.
    EXPECT_EQ(polarityList(digital()).currentText(), "Active-Low");
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 1105), 1);
    // Active-low: the unwired input ports read all on, the outputs all off.
    EXPECT_EQ(lamps(panelInSlot(0)), "11111111");

    // Point 12 is port 2, bit 3; the input ports 1 and 3 go out as 0.
    simulator.clearRequests();
    clickButton(panelInSlot(1), kButton + 3);
    const std::vector<std::string> requests = heard();
    ASSERT_FALSE(requests.empty());
    // All 96 points go out in one write of 12 bytes, one byte per port with its lowest point in
    // bit 0. Point 12 is bit 3 of the second byte, hence 08 there.
    EXPECT_EQ(requests.front(), "15 0 96 000800000000000000000000");
    EXPECT_EQ(captions(panelInSlot(1))[3], "ON");

    choosePair("11 - 12");
    EXPECT_EQ(labels(panelInSlot(1)).back(), "Bit 96");
}

TEST_F(DigitalTab, TheUsbProgrammableModuleSwitchesAPointByReadModifyWrite)
{
    openUsbDevices({8126});
    selectTab(TAB_PROGRAMMABLE_IO);
    choose(*programmable().control<QComboBox>(TabPage3::kBankListId), QStringLiteral("Bank 2"));
    clickControl(programmable(), TabPage3::kOutputRadioId);
    simulator.clearRequests();
    clickControl(programmable(), TabPage3::kSetOptionsId);
    // Ports 1, 3 and 4 stay inputs.
    const std::vector<std::string> directionWrite = heard();
    // A set bit marks an input port: 000D is binary 1101, so ports 1, 3 and 4 are inputs and port
    // 2 is an output. The write is searched for because setting the options may send other
    // requests around it.
    EXPECT_NE(std::ranges::find(directionWrite, "6 2 1 000D"), directionWrite.end());

    // A raised input gives the image read back a bit that has to survive the write below.
    ASSERT_TRUE(simulator.setInputPin(moduleId, 1, true));
    selectTab(TAB_DIGITAL_IO);
    EXPECT_EQ(panelClass(digital().slotPanel(1)), "OutputBankA");
    EXPECT_EQ(lamps(panelInSlot(0)), "10000000");

    simulator.clearRequests();
    clickButton(panelInSlot(1), kButton + 3);
    const std::vector<std::string> requests = heard();
    ASSERT_GE(requests.size(), 2u);
    // The whole image is read first and then written with one bit changed. The 01 in the first
    // byte is input pin 1 as it was read, and the 08 in the second is point 12. Model 462 sends
    // its input ports as 0 instead.
    EXPECT_EQ(requests[0], "2 0 96");
    EXPECT_EQ(requests[1], "15 0 96 010800000000000000000000");
    EXPECT_TRUE(*simulator.outputPin(moduleId, 12));
}

TEST_F(DigitalTab, AKeptPageFollowsANewUsbDeviceAtItsNextShow)
{
    openUsbDevices({8111, 8221});
    selectTab(TAB_DIGITAL_IO);
    // Kept to show further down that the same page object is shown again, so its new pairs come
    // from a refresh and not from a new page.
    QWidget* page = &digital();
    EXPECT_EQ(entries(pairList(digital())), std::vector<std::string>{"1 - 2"});
    EXPECT_EQ(panelClass(digital().slotPanel(1)), "OutputBankAFour");

    selectTab(TAB_HOST);
    // The device changes while the Digital IO page is hidden, so the page can only take it up when
    // it is next shown.
    chooseUsbDevice(8221);
    selectTab(TAB_DIGITAL_IO);
    EXPECT_EQ(&digital(), page);
    EXPECT_EQ(entries(pairList(digital())), (std::vector<std::string>{"1 - 2", "3 - 4"}));
    choosePair("3 - 4");
    EXPECT_EQ(panelClass(digital().slotPanel(0)), "OutputBankA");
    EXPECT_EQ(panelClass(digital().slotPanel(1)), "OutputBankA");
}

} // namespace
