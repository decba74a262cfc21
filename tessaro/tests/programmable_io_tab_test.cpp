// The Programmable IO tab against simulated modules: what a bank shows from its registers
// and the exact register writes of each setting, on register modules and on the USB module.
#include "io_tabs_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QRadioButton>

#include <cstdio>

namespace {

// Works the Programmable IO tab with clicks and compares the requests the simulator heard with the
// expected register writes. A request reads as function, address, count and value, and an address
// is one less than the register number, so register 7 is written as "6 6 1 ...". Register 3 holds
// a direction bit for each bank, set for input; the registers from 4 on hold the presets of two
// banks each, the lower bank in the low byte. Where writes are compared, the heard requests are
// cleared just before Set is pressed, so that the traffic of the setup does not count.
class ProgrammableTab : public IoTabs {
protected:
    // The Programmable IO tab of a TCP module whose registers 3-9 hold `registers`, selected.
    void showProgrammableTab(uint16_t model, std::vector<std::pair<int, uint16_t>> registers = {})
    {
        openTcpModule(model);
        // The registers are filled before the tab is selected, so that it finds them there. A
        // failed ASSERT leaves this helper but not the test that called it.
        for (auto [number, value] : registers) {
            const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
            ASSERT_EQ(window->session().link().Write(1, HOLDING_REGISTERS, static_cast<uint16_t>(number), 1, bytes), 1);
        }
        selectTab(TAB_PROGRAMMABLE_IO);
    }

    void chooseBank(const char* text)
    {
        choose(*programmable().control<QComboBox>(TabPage3::kBankListId), QString::fromLatin1(text));
    }

    QRadioButton& radio(int id) const { return *programmable().control<QRadioButton>(id); }

    // Row k as '1' ("ON" chosen), '0' ("OFF" chosen) or '-' (neither), row 0 first.
    std::string presetRows() const
    {
        // Row 0 is bit 0, so the text runs against the usual binary order: 0x34 reads "00101100".
        std::string rows;
        for (int k = 0; k < 8; ++k) {
            // The ids run in pairs, OFF then ON, so row 7 has the ids 14 and 15 past the first.
            const int off = TabPage3::kFirstPresetRadioId + 2 * k;
            rows += radio(off).isChecked() ? '0' : radio(off + 1).isChecked() ? '1' : '-';
        }
        return rows;
    }

    bool presetsEnabled() const { return radio(TabPage3::kFirstPresetRadioId).isEnabled(); }

    // The writes heard since the last clearRequests().
    std::vector<std::string> writes() const
    {
        std::vector<std::string> found;
        // The space after the 6 keeps out function codes that merely start with that digit; the
        // order of arrival is kept.
        for (const std::string& request : heard())
            if (request.starts_with("6 "))
                found.push_back(request);
        return found;
    }
};

TEST_F(ProgrammableTab, ABankInTheHighDirectionByteTurnsToInputWithAllPresetsSet)
{
    // Register 3 at zero makes bank 8 an output. Its presets are the high byte of register 7,
    // 0xA5; the low byte 0x5A belongs to bank 7.
    showProgrammableTab(462, {{3, 0x0000}, {7, 0xA55A}});
    chooseBank("Bank 8");
    EXPECT_TRUE(radio(TabPage3::kOutputRadioId).isChecked());
    EXPECT_EQ(presetRows(), "10100101");
    EXPECT_TRUE(presetsEnabled());

    click(radio(TabPage3::kInputRadioId));
    EXPECT_EQ(presetRows(), "--------");
    EXPECT_FALSE(presetsEnabled());

    simulator.clearRequests();
    click(*programmable().control<QAbstractButton>(TabPage3::kSetOptionsId));
    // The presets go first: the high byte becomes FF and bank 7's 5A is carried over. Then bank
    // 8's direction bit is set, 0x0200, because the high direction byte starts with bank 7 at bit
    // 8.
    EXPECT_EQ(writes(), (std::vector<std::string>{"6 6 1 FF5A", "6 2 1 0200"}));
    EXPECT_EQ(heard().back(), "3 0 9");  // and the page shows what the module now reports
    EXPECT_TRUE(radio(TabPage3::kInputRadioId).isChecked());
}

TEST_F(ProgrammableTab, AnOutputBankKeepingItsDirectionWritesOnlyItsPresets)
{
    showProgrammableTab(462, {{3, 0x0000}, {5, 0x0000}});
    chooseBank("Bank 3");
    // Offset 1 is ON of row 0 and offset 15 is ON of row 7. Bits 0 and 7 make 0x81, in the low
    // byte of register 5, which is address 4.
    click(radio(TabPage3::kFirstPresetRadioId + 1));
    click(radio(TabPage3::kFirstPresetRadioId + 15));
    EXPECT_EQ(presetRows(), "10000001");

    simulator.clearRequests();
    click(*programmable().control<QAbstractButton>(TabPage3::kSetOptionsId));
    EXPECT_EQ(writes(), std::vector<std::string>{"6 4 1 0081"});
}

TEST_F(ProgrammableTab, AllBanksToOutputWriteEveryPresetRegisterTwiceThenTheDirections)
{
    showProgrammableTab(462);
    chooseBank("All Banks of IO");
    EXPECT_TRUE(radio(TabPage3::kInputRadioId).isChecked());
    EXPECT_EQ(presetRows(), "00000000");
    EXPECT_FALSE(presetsEnabled());
    click(radio(TabPage3::kOutputRadioId));
    EXPECT_TRUE(presetsEnabled());

    simulator.clearRequests();
    click(*programmable().control<QAbstractButton>(TabPage3::kSetOptionsId));
    // Twelve banks, two to a register, take the addresses 3 to 8. Two equal writes to each and the
    // direction word make 13 requests.
    std::vector<std::string> expected;
    for (int address = 3; address <= 8; ++address)
        expected.insert(expected.end(), 2, "6 " + std::to_string(address) + " 1 0000");
    expected.push_back("6 2 1 0000");
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 3), 0x0000);
}

// Two ways to set all banks to input: a click on Input empties the rows and writes ones, while the
// page left as first shown writes the zeros its rows display.
struct AllInputCase {
    bool inputClicked;
    uint16_t presets;
};

class AllBanksToInput : public ProgrammableTab, public testing::WithParamInterface<AllInputCase> {};

TEST_P(AllBanksToInput, WriteThePresetsAsShownAndEveryDirectionBit)
{
    showProgrammableTab(160, {{3, 0x0000}});
    chooseBank("All Banks of IO");
    if (GetParam().inputClicked)
        click(radio(TabPage3::kInputRadioId));
    simulator.clearRequests();
    click(*programmable().control<QAbstractButton>(TabPage3::kSetOptionsId));

    const std::vector<std::string> written = writes();
    // Two preset registers written twice and the directions once make 5. ASSERT stops here, so
    // that the indexes below stay in range.
    ASSERT_EQ(written.size(), 5u);
    char presets[5];
    std::snprintf(presets, sizeof presets, "%04X", GetParam().presets);
    // Indexes 1 and 3 are the second write to each address, the one that decides what the register
    // keeps.
    EXPECT_EQ(written[1], "6 3 1 " + std::string(presets));
    EXPECT_EQ(written[3], "6 4 1 " + std::string(presets));
    EXPECT_EQ(written[4], "6 2 1 3F3F");
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 4), GetParam().presets);
}

INSTANTIATE_TEST_SUITE_P(Rows, AllBanksToInput, testing::Values(AllInputCase{true, 0xFFFF}, AllInputCase{false, 0x0000}),
                         [](const auto& info) { return info.param.inputClicked ? "InputClicked" : "RowsAsShown"; });

TEST_F(ProgrammableTab, ChoosingOutputShowsTheBanksOwnStoredPresets)
{
    // The two bytes of 0x1234 differ, so showing bank 2's 0x12 by mistake would give "01001000"
    // and fail.
    showProgrammableTab(462, {{3, 0x0001}, {4, 0x1234}});
    chooseBank("Bank 1");
    EXPECT_TRUE(radio(TabPage3::kInputRadioId).isChecked());
    EXPECT_FALSE(presetsEnabled());

    click(radio(TabPage3::kOutputRadioId));
    EXPECT_EQ(presetRows(), "00101100");  // 0x34, the low byte of register 4
    EXPECT_TRUE(presetsEnabled());
}

TEST_F(ProgrammableTab, AFailedPresetWriteIsReportedAndThePageShowsTheClearedBlock)
{
    // Bank 2's stored preset 0x01 shows as "10000000", so the zeros expected at the end cannot be
    // the old rows left standing.
    showProgrammableTab(462, {{3, 0x0002}, {4, 0x0100}});
    chooseBank("Bank 2");
    click(radio(TabPage3::kOutputRadioId));
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::exception(4)));
    click(*programmable().control<QAbstractButton>(TabPage3::kSetOptionsId));

    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Error in writing");
    EXPECT_EQ(messages.shown()[0].caption, "Tessaro");
    EXPECT_TRUE(radio(TabPage3::kOutputRadioId).isChecked());
    EXPECT_EQ(presetRows(), "00000000");
}

TEST_F(ProgrammableTab, SetOnASilentModuleWaitsWithTheWaitCursorThenShowsTheClearedBlock)
{
    showProgrammableTab(462, {{3, 0x0002}, {4, 0x0100}});
    chooseBank("Bank 2");
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::noReply()));
    auto& set = *programmable().control<QAbstractButton>(TabPage3::kSetOptionsId);
    // Clicked directly, with settle() held back, so that the checks below see the page while the
    // request still waits for its reply.
    set.click();

    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_FALSE(set.isEnabled()) << "a second set could start before the first is over";
    EXPECT_FALSE(programmable().controlWidget(TabPage3::kBankListId)->isEnabled());
    settle();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(set.isEnabled());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Error in writing");
    EXPECT_TRUE(radio(TabPage3::kOutputRadioId).isChecked());
    EXPECT_EQ(presetRows(), "00000000");
}

TEST_F(ProgrammableTab, TheUsbModuleHidesItsPresetsAndSetsDirectionsOnly)
{
    openUsbDevices({8126});
    selectTab(TAB_PROGRAMMABLE_IO);
    for (int id : {TabPage3::kPresetBoxId, TabPage3::kFirstRowLabelId, TabPage3::kOffHeadId, TabPage3::kOnHeadId,
                   TabPage3::kFirstPresetRadioId, TabPage3::kFirstPresetRadioId + 15})
        EXPECT_FALSE(programmable().controlWidget(id)->isVisible()) << id;
    EXPECT_TRUE(radio(TabPage3::kInputRadioId).isChecked());

    chooseBank("All Banks of IO");
    click(radio(TabPage3::kOutputRadioId));
    simulator.clearRequests();
    click(*programmable().control<QAbstractButton>(TabPage3::kSetOptionsId));
    EXPECT_EQ(writes(), std::vector<std::string>{"6 2 1 0000"});
    EXPECT_FALSE(programmable().controlWidget(TabPage3::kPresetBoxId)->isVisible());
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
