// The A/D Inputs tab against simulated modules: what each model shows, the registers each
// channel group reads, the configuration each choice writes, readings in volts and in
// hexadecimal, a page that stays quiet while hidden and never passes a failed read off as 0 V.
#include "io_tabs_fixture.h"
#include "tab_page4.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Checks the A/D Inputs tab from both ends: what its lists, frames and labels show, and which
// requests and configuration bytes reach the simulated module. showAnalogTab opens a module and
// lets the first exchanges finish, after which a test sets input codes or picks list entries.
// Choices are followed by a configuration write that configurationByte reads from the simulator,
// while readings arrive through periodic polling and are awaited with shows. Slots count from 0 on
// the page and channels from 1 on the module.
std::vector<std::string> entries(QComboBox& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.count(); ++i)
        texts.push_back(list.itemText(i).toStdString());
    return texts;
}

class AnalogTab : public IoTabs {
protected:
    // The A/D Inputs tab of a TCP module, selected, with its opening exchanges over.
    void showAnalogTab(uint16_t model)
    {
        openTcpModule(model);
        selectTab(TAB_AD_INPUTS);
        // Without this wait, opening requests could still arrive after a test has cleared the
        // record and be taken for the effect of its own action.
        settle();
    }

    TabPage4& analog() const
    {
        auto* page = qobject_cast<TabPage4*>(window->page(TAB_AD_INPUTS));
        // An exception is used because the ASSERT macros need a function returning void;
        // GoogleTest reports it as a failure of the test.
        if (page == nullptr)
            throw std::runtime_error("there is no A/D Inputs tab");
        return *page;
    }

    QComboBox& list(int id) const { return *analog().control<QComboBox>(id); }
    // Slots run from 0 to 7; at() throws for a slot beyond the table.
    QComboBox& rangeList(int slot) const { return list(TabPage4::kRangeListIds.at(static_cast<size_t>(slot))); }
    std::string valueText(int slot) const
    {
        return analog().control<QLabel>(TabPage4::kValueIds.at(static_cast<size_t>(slot)))->text().toStdString();
    }
    std::string caption(int slot) const
    {
        return analog().control<QGroupBox>(TabPage4::kFrameIds.at(static_cast<size_t>(slot)))->title().toStdString();
    }
    int shownFrames() const
    {
        // Counts the frames that are really visible, so the tab must be selected, since frames on
        // a hidden page count as 0.
        return static_cast<int>(std::ranges::count_if(TabPage4::kFrameIds, [this](int id) {
            return analog().control<QGroupBox>(id)->isVisible();
        }));
    }

    // True once slot `slot` shows `text`; the polls bring it within a period or two.
    bool shows(int slot, const std::string& text) const
    {
        // Ten poll periods are the limit for a reading that normally needs one or two.
        return waitUntil([&] { return valueText(slot) == text; }, 10 * TabPage4::kPollPeriod);
    }

    // High or low byte of a holding register of the module.
    uint8_t configurationByte(int byte) const
    {
        // Two bytes share a register, the even one in the high half. Byte 4 is the high half of
        // register 1113, and byte 9 the low half of 1115.
        const uint16_t value = *simulator.holdingRegister(moduleId, 1111 + byte / 2);
        return static_cast<uint8_t>(byte % 2 == 0 ? value >> 8 : value & 0xFF);
    }
};

// The expected look of the tab for one model. An empty modes or groups means that the list has no
// entries, which differs from the single entry "Invalid".
struct ModelCase {
    uint16_t model;
    std::vector<std::string> modes;
    std::vector<std::string> groups;
    std::vector<std::string> ranges;  // of slot 1
    int frames;
    bool gain, groupList, modeList, referenceList;
};

class ModelsOnTheTab : public AnalogTab, public testing::WithParamInterface<ModelCase> {};

TEST_P(ModelsOnTheTab, ShowTheirListsAndSlots)
{
    const ModelCase& c = GetParam();
    showAnalogTab(c.model);
    EXPECT_EQ(entries(list(TabPage4::kChannelModeListId)), c.modes);
    EXPECT_EQ(entries(list(TabPage4::kChannelGroupListId)), c.groups);
    EXPECT_EQ(entries(rangeList(0)), c.ranges);
    EXPECT_EQ(shownFrames(), c.frames);
    EXPECT_EQ(analog().control<QCheckBox>(TabPage4::kGainId)->isVisible(), c.gain);
    // The box is disabled for every model here, even where it is visible: it reports the module's
    // gain and cannot change it.
    EXPECT_FALSE(analog().control<QCheckBox>(TabPage4::kGainId)->isEnabled());
    EXPECT_EQ(list(TabPage4::kChannelGroupListId).isVisible(), c.groupList);
    EXPECT_EQ(list(TabPage4::kChannelModeListId).isVisible(), c.modeList);
    EXPECT_EQ(list(TabPage4::kReferenceListId).isVisible(), c.referenceList);
    // A list with one range leaves nothing to choose and is disabled, as for 6511.
    EXPECT_EQ(rangeList(0).isEnabled(), c.ranges.size() != 1);
}

// For the 470 the position in this list is also the stored code, so "+/- 5 Volts" is 1 and "+/- 10
// Volts" is 3. That does not hold for each model: the first entry of the 370 is stored as 2.
const std::vector<std::string> kVoltRanges = {"0 to 5 Volts", "+/- 5 Volts", "0 to 10 Volts", "+/- 10 Volts"};

INSTANTIATE_TEST_SUITE_P(
    Models, ModelsOnTheTab,
    testing::Values(
        ModelCase{470, {"16 Single-Ended A/D Inputs", "8 Differential A/D Inputs", "8 Current Loop A/D Inputs"},
                  {"Channel 1 - 8", "Channel 9 - 16"}, kVoltRanges, 8, true, true, true, false},
        ModelCase{170, {"8 Single-Ended A/D Inputs", "4 Differential A/D Inputs"}, {"Channel 1 - 8"}, kVoltRanges, 8,
                  false, true, true, false},
        ModelCase{370, {"2 Single-Ended A/D Inputs"}, {"Channel 1 - 2"}, {"0 to 10 VDC", "0 to 24 mA"}, 2, false, true,
                  true, false},
        ModelCase{570, {"Invalid"}, {"Channel 1 - 8"}, {"+/- 5 Volts", "+/- 15 Volts"}, 8, false, false, false, true},
        ModelCase{6511, {"Invalid"}, {"Channel 1 - 6"}, {"0 to 5 Volts"}, 6, false, true, false, false},
        ModelCase{6510, {}, {}, {"RAW Hex", "0 to 5 VDC", "0 to 10 VDC", "0 to 20 mA"}, 8, false, false, false, false},
        ModelCase{9243, {}, {}, {"+/- 10 VDC", "+/- 5 VDC", "+/- 1 VDC", "+/- 0.5 VDC", "+/- 0.15 VDC", "0 to 25 mA"}, 8,
                  false, false, false, false}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model); });

TEST_F(AnalogTab, OpeningReadsTheConfigurationAndStartsSingleEnded)
{
    startWindow({}, {{470, 1}});
    moduleId = tcpIds.at(0);
    openTcp();
    // Cleared between connecting and reading the module, so the record starts with the exchanges
    // that reading it sets off.
    simulator.clearRequests();
    readModule(1);
    settle();
    const std::vector<std::string> requests = heard();
    // The tab reads nine configuration registers, reads three input registers at address 1020,
    // writes the configuration and then reads eight channels. The 36 zeros are the 18 bytes of
    // those nine registers; byte 1, the channel mode, is 0 for single-ended.
    const std::vector<std::string> opening = {"3 1110 9", "4 1020 3", "16 1110 9 000000000000000000000000000000000000",
                                              "4 0 8"};
    // The module tab's own reads come first, the D/A Outputs tab's opening read after; the
    // A/D Inputs tab's opening goes in one piece.
    EXPECT_FALSE(std::ranges::search(requests, opening).empty()) << testing::PrintToString(requests);
}

TEST_F(AnalogTab, GainRecordTicksTheBoxAndScalesTheReadingsDown)
{
    startWindow({}, {{470, 1}});
    moduleId = tcpIds.at(0);
    // The gain record must be in the module before the window opens it, because the tab reads it
    // during its opening.
    ASSERT_TRUE(simulator.setDaConfiguration(moduleId, 1, 0, 0));
    simulator.setAnalogInput(moduleId, 1, 0x0800);
    openTcp();
    readModule(1);
    selectTab(TAB_AD_INPUTS);
    EXPECT_TRUE(analog().control<QCheckBox>(TabPage4::kGainId)->isChecked());
    // Code 0x0800 is 2048, and 2048 x 5 / 4096 is 2.5 V. The tenfold gain brings it down to 0.25
    // V, shown with one decimal more than without gain.
    EXPECT_TRUE(shows(0, "+0.2500 V"));
}

TEST_F(AnalogTab, SecondGroupReadsRegisters9To16UnderTheirOwnCaptions)
{
    showAnalogTab(470);
    // Each channel gets a code of its own, so a reading placed in the wrong slot would show a
    // different voltage.
    for (int channel = 9; channel <= 16; ++channel)
        simulator.setAnalogInput(moduleId, channel, static_cast<uint16_t>(channel * 0x100));

    simulator.clearRequests();
    choose(list(TabPage4::kChannelGroupListId), QStringLiteral("Channel 9 - 16"));
    // Input registers 9 to 16 have the addresses 8 to 15, read as one block of eight. Changing the
    // group writes no configuration.
    EXPECT_EQ(heard(), std::vector<std::string>{"4 8 8"});
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(caption(slot), "Channel " + std::to_string(slot + 9));
    EXPECT_EQ(valueText(0), "+2.812 V");   // 0x900 of 4096 in 0 to 5 V
    EXPECT_EQ(valueText(7), "+5.000 V");   // 0x1000 is past 12 bits: the span times one
}

TEST_F(AnalogTab, DifferentialModeHalvesTheChannelsAndIsWritten)
{
    showAnalogTab(470);
    simulator.clearRequests();
    choose(list(TabPage4::kChannelModeListId), QStringLiteral("8 Differential A/D Inputs"));
    const std::vector<std::string> requests = heard();
    // The new mode must be written before the readings are fetched, so the order of the two
    // requests matters.
    ASSERT_EQ(requests.size(), 2u);
    // The first 12 characters reach as far as byte 0, which stays 0 here; the mode itself is byte
    // 1 and is checked in the module below.
    EXPECT_EQ(requests[0].substr(0, 12), "16 1110 9 00");
    EXPECT_EQ(requests[1], "4 0 8");
    EXPECT_EQ(configurationByte(1), 1);
    // Eight differential pairs fit into one group, so the second group disappears and the list has
    // nothing left to choose.
    EXPECT_EQ(entries(list(TabPage4::kChannelGroupListId)), std::vector<std::string>{"Channel 1 - 8"});
    EXPECT_FALSE(list(TabPage4::kChannelGroupListId).isEnabled());
    EXPECT_EQ(shownFrames(), 8);
}

TEST_F(AnalogTab, CurrentLoopShowsMilliampsThroughTheShunt)
{
    showAnalogTab(470);
    simulator.setAnalogInput(moduleId, 2, 0x0800);
    choose(list(TabPage4::kChannelModeListId), QStringLiteral("8 Current Loop A/D Inputs"));
    EXPECT_EQ(configurationByte(1), 2);
    // The code 2048 is 2.5 V on the 5 V span, and 10.040 mA is that voltage across 249 ohms.
    EXPECT_TRUE(shows(1, "10.040 mA"));
}

// One list entry and the byte and code it must leave in the module. Ranges begin at byte 2, one
// for each channel, so in the first group byte is slot + 2.
struct RangeCase {
    uint16_t model;
    int slot;
    const char* entry;
    int byte;  // of ad_config_s
    uint8_t code;
};

class RangeChoices : public AnalogTab, public testing::WithParamInterface<RangeCase> {};

TEST_P(RangeChoices, ReachTheModulesStoredConfiguration)
{
    const RangeCase& c = GetParam();
    showAnalogTab(c.model);
    choose(rangeList(c.slot), QString::fromLatin1(c.entry));
    EXPECT_EQ(configurationByte(c.byte), c.code);
    // The page's own copy has to agree with the module; its range array starts at byte 2, hence
    // the subtraction.
    EXPECT_EQ(analog().configuration().range[c.byte - 2], c.code);
}

// The codes belong to the model and need not follow the order of the list: "0 to 10 VDC" is the
// first entry of the 370 and is stored as 2, while "+/- 10 Volts" is the fourth of the 470 and is
// stored as 3.
INSTANTIATE_TEST_SUITE_P(Models, RangeChoices,
                         testing::Values(RangeCase{470, 2, "+/- 10 Volts", 4, 3}, RangeCase{370, 1, "0 to 10 VDC", 3, 2},
                                         RangeCase{9137, 0, "+/- 15 Volts", 2, 3},
                                         RangeCase{6513, 7, "+/- 0.5 VDC", 9, 5},
                                         RangeCase{6510, 5, "0 to 20 mA", 7, 3}),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

TEST_F(AnalogTab, SecondGroupRangeLandsOnItsOwnChannel)
{
    showAnalogTab(470);
    choose(list(TabPage4::kChannelGroupListId), QStringLiteral("Channel 9 - 16"));
    choose(rangeList(0), QStringLiteral("+/- 5 Volts"));
    // Slot 0 of the second group is channel 9, whose range is byte 10, the high half of register
    // 1116. Byte 2 belongs to channel 1, which shares the slot and must keep its 0.
    EXPECT_EQ(configurationByte(2 + 8), 1);
    EXPECT_EQ(configurationByte(2), 0);
    choose(list(TabPage4::kChannelGroupListId), QStringLiteral("Channel 1 - 8"));
    // Returning to the first group must fill the list from channel 1 again, not leave the choice
    // made for channel 9.
    EXPECT_EQ(rangeList(0).currentText(), "0 to 5 Volts");
}

TEST_F(AnalogTab, Model370ShowsTwoSlotsAndItsCurrentRangeInMilliamps)
{
    showAnalogTab(370);
    simulator.setAnalogInput(moduleId, 1, 2048);
    EXPECT_EQ(shownFrames(), 2);
    EXPECT_EQ(rangeList(0).currentText(), "0 to 24 mA");  // code 0 as the module starts
    // The entry says 24 mA but the scale reaches 25 mA at 4096: 2048 x 25 / 4096 = 12.5.
    EXPECT_TRUE(shows(0, "12.500 mA"));
    // Slots beyond the module's two channels stay blank instead of showing a zero.
    EXPECT_EQ(valueText(2), "");
}

TEST_F(AnalogTab, FloatingReferenceIsWrittenForModelsThatOfferIt)
{
    showAnalogTab(570);
    EXPECT_EQ(configurationByte(0), 1);  // ground referenced from the start
    // The entry's text begins with a blank, which is part of the name to be matched.
    choose(list(TabPage4::kReferenceListId), QStringLiteral(" Floating"));
    EXPECT_EQ(configurationByte(0), 3);
}

TEST_F(AnalogTab, HexadecimalShowsTheRawReadingFromTheNextRefresh)
{
    showAnalogTab(470);
    simulator.setAnalogInput(moduleId, 1, 0x0ABC);
    // 0x0ABC is 2748, and 2748 x 5 / 4096 gives 3.354 V.
    EXPECT_TRUE(shows(0, "+3.354 V"));
    click(*analog().control<QCheckBox>(TabPage4::kHexadecimalId));
    // The raw code appears as four digits without a unit. It is awaited because ticking the box
    // does not redraw the old reading.
    EXPECT_TRUE(shows(0, "0ABC"));
}

TEST_F(AnalogTab, UnknownModelListsInvalidAndShowsNoSlot)
{
    openTcpModule(410);
    // The page is added and enabled by hand so that a model without lists of its own for this tab
    // gets to see it.
    window->AddTab(TAB_AD_INPUTS, true);
    window->page(TAB_AD_INPUTS)->setEnabled(true);
    settle();
    EXPECT_EQ(entries(list(TabPage4::kChannelModeListId)), std::vector<std::string>{"Invalid"});
    EXPECT_EQ(shownFrames(), 0);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(valueText(slot), "") << "slot " << slot;
}

TEST_F(AnalogTab, HiddenPageReadsNothing)
{
    showAnalogTab(470);
    selectTab(TAB_MODULE);
    // Cleared after leaving the tab, so what is heard from here on would come from a page that is
    // hidden.
    simulator.clearRequests();
    // qWait keeps the event loop running, so a poll timer still active would have three periods in
    // which to send a request.
    QTest::qWait(3 * TabPage4::kPollPeriod.count());
    EXPECT_TRUE(heard().empty()) << testing::PrintToString(heard());
}

TEST_F(AnalogTab, SilentModuleShowsUnknownReadingsUntilItAnswersAgain)
{
    showAnalogTab(470);
    simulator.setAnalogInput(moduleId, 1, 0x0800);
    // A real reading must be on show first; otherwise the unknown value below could be the state
    // the page opened with.
    ASSERT_TRUE(shows(0, "+2.500 V"));

    // The module answers each request with an exception from here on. The page must show a
    // placeholder, because 0 V would look like a measurement.
    simulator.setFault(moduleId, velkorsim::Fault::exception(4));
    EXPECT_TRUE(shows(0, "?.?? V"));
    EXPECT_TRUE(waitUntil([&] { return !analog().control<QLabel>(TabPage4::kLinkStatusId)->text().isEmpty(); },
                          10 * TabPage4::kPollPeriod));

    simulator.setFault(moduleId, velkorsim::Fault::none());
    // Polling has to continue through the failures for the value to return without any action by
    // the user, and the status text must clear with it.
    EXPECT_TRUE(shows(0, "+2.500 V"));
    EXPECT_TRUE(analog().control<QLabel>(TabPage4::kLinkStatusId)->text().isEmpty());
}

} // namespace
