// The Advanced tab against simulated modules: the range constraints it shows and writes,
// the checks a range passes first, the slave-ID reset and the reading from 247 after it, and
// the firmware file it proposes.
#include "advanced.h"
#include "io_tabs_fixture.h"

#include <ui/file_open_service.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;

// Drives the Advanced tab of a window connected to simulated modules and compares its fields, its
// message boxes and the requests the modules hear. showAdvancedTab connects, reads the module at
// unit 1 and selects the tab; the tests then fill the fields, press a button and look at the
// outcome. Recorded messages and requests pile up in the shared fixture, so tests that count them
// clear them just before the press they examine.
class AdvancedTab : public IoTabs {
protected:
    // A module of `model` at unit 1 of a TCP endpoint, with `others` beside it.
    void showAdvancedTab(uint16_t model, std::vector<SimulatedModule> others = {})
    {
        // The module under test goes in front of the others, because the next lines take its
        // simulator handle from position 0.
        others.insert(others.begin(), {model, 1});
        startWindow({}, others);
        moduleId = tcpIds.at(0);
        openTcp();
        readModule(1);
        ASSERT_NE(window->page(TAB_ADVANCED), nullptr);
        selectTab(TAB_ADVANCED);
    }

    Advanced& advanced() const { return *qobject_cast<Advanced*>(window->page(TAB_ADVANCED)); }
    QLineEdit& field(int id) const { return *advanced().control<QLineEdit>(id); }
    QComboBox& list(int id) const { return *advanced().control<QComboBox>(id); }
    void press(int id) { click(*advanced().control<QPushButton>(id)); }

    // The fields and lists as a user reads them: "low high lowRate highRate".
    std::string shownConstraints() const
    {
        // An empty field or list still adds its separator, so a missing rate shows as extra
        // blanks: two zeros and no rates give "0 0" followed by two blanks.
        return (QStringList{field(Advanced::kLowSlaveIdId).text(), field(Advanced::kHighSlaveIdId).text(),
                            list(Advanced::kLowBaudListId).currentText(), list(Advanced::kHighBaudListId).currentText()})
            .join(' ')
            .toStdString();
    }

    // Text is set directly instead of typed, so values outside the permitted range reach the check
    // behind the Set button.
    void typeRange(const char* low, const char* high)
    {
        field(Advanced::kLowSlaveIdId).setText(QString::fromLatin1(low));
        field(Advanced::kHighSlaveIdId).setText(QString::fromLatin1(high));
    }
};

TEST_F(AdvancedTab, ShowsTheConstraintsTheModuleKeeps)
{
    showAdvancedTab(410);
    EXPECT_EQ(shownConstraints(), "1 247 1200 115200");
    EXPECT_EQ(list(Advanced::kLowBaudListId).count(), 10);
}

TEST_F(AdvancedTab, RefusesARangeOutsideTheSlaveIdsWithoutWriting)
{
    struct Case {
        const char* low;
        const char* high;
        const char* message;
    };
    // Each row fails a different way: a low ID below 1, no number at all, a high ID above 247, a
    // number too large for a 64-bit integer, and two valid IDs in the wrong order. The messages
    // repeat the text as entered, the low one without a blank before it, so an empty field adds
    // nothing.
    const Case cases[] = {
        {"0", "10", "Invalid Low Address Range0"},
        {"", "10", "Invalid Low Address Range"},
        {"1", "250", "Invalid High Address Range 250"},
        {"1", "99999999999999999999", "Invalid High Address Range 99999999999999999999"},
        {"20", "10", "Low Address is greater than high address"},
    };
    showAdvancedTab(410);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.low) + "-" + c.high);
        // One window serves all rows, so messages and requests of the previous row must go before
        // this one is counted.
        messages.clear();
        simulator.clearRequests();
        typeRange(c.low, c.high);
        press(Advanced::kSetId);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].text.toStdString(), c.message);
        EXPECT_EQ(messages.shown()[0].caption, "Tessaro");
        EXPECT_TRUE(heard().empty());
    }
}

TEST_F(AdvancedTab, SetWritesTheFourRegistersHighByteFirstAndShowsWhatTheModuleKeeps)
{
    showAdvancedTab(410);
    typeRange("1", "247");
    // The rates are chosen by their text, which keeps the test independent of their order in the
    // list.
    list(Advanced::kLowBaudListId).setCurrentIndex(list(Advanced::kLowBaudListId).findText("9600"));
    list(Advanced::kHighBaudListId).setCurrentIndex(list(Advanced::kHighBaudListId).findText("115200"));
    simulator.clearRequests();
    press(Advanced::kSetId);

    ASSERT_FALSE(heard().empty());
    // Function 16 writes four registers from address 299, which are registers 300 to 303: 0001 is
    // the low ID 1, 00F7 the high ID 247, 0004 the code for 9600 and 000A the code for 115200.
    EXPECT_EQ(heard().front(), "16 299 4 000100F70004000A");
    // The last request reads the same four registers back, so the constraints compared below come
    // from the module and not from what was entered.
    EXPECT_EQ(heard().back(), "3 299 4");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Constraints successfully set");
    EXPECT_EQ(messages.shown()[0].caption, "Warning");
    // Success is reported with the warning icon and caption, as the reset does too when it
    // succeeds.
    EXPECT_EQ(messages.shown()[0].icon, ui::MessageIcon::Warning);
    EXPECT_EQ(shownConstraints(), "1 247 9600 115200");
    EXPECT_EQ(*simulator.holdingRegister(moduleId, 303), 10);
}

TEST_F(AdvancedTab, AFailedSetSaysSoAndShowsTheModuleUnchanged)
{
    showAdvancedTab(410);
    typeRange("5", "6");
    // The fault has no request limit, so it refuses both the write and the read after it. The
    // entered 5 and 6 therefore do not stay on the page.
    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::exception(2)));
    press(Advanced::kSetId);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Problem with connection");
    EXPECT_EQ(messages.shown()[0].caption, "Error");
    EXPECT_EQ(messages.shown()[0].icon, ui::MessageIcon::Error);
    // The refused read that follows leaves zeros and no rate, as a failed read does.
    EXPECT_EQ(shownConstraints(), "0 0  ");
}

// The silent case gives the module a fault that drops its replies; message and icon are what the
// reset button then reports.
struct ResetCase {
    bool silent;
    const char* message;
    ui::MessageIcon icon;
};

class AdvancedReset : public AdvancedTab, public testing::WithParamInterface<ResetCase> {};

TEST_P(AdvancedReset, AlwaysMovesThePageToSlaveId247AndReadsFromThereASecondLater)
{
    const ResetCase& c = GetParam();
    // A silent module stays at its ID: another module at 247 hears where the page reads next.
    showAdvancedTab(410, c.silent ? std::vector<SimulatedModule>{{410, 247}} : std::vector<SimulatedModule>{});
    if (c.silent) {
        ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::noReply()));
    }
    // Opening the tab produced requests as well; clearing them means a read found below came after
    // the reset.
    simulator.clearRequests();
    press(Advanced::kResetId);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, c.message);
    EXPECT_EQ(messages.shown()[0].icon, c.icon);
    // The session moves to 247 even when the reset got no reply, so this check stands outside the
    // silent condition.
    EXPECT_EQ(window->session().slaveId(), 247);
    // The Module Configuration tab shows the module where the pages now find it.
    EXPECT_EQ(module().control<QComboBox>(TabPage0::kSlaveIdListId)->currentText(), "247");
    // Function 3 reads holding registers; the reset's own write to another unit cannot satisfy
    // this search.
    auto readFrom247 = [&] {
        for (const velkorsim::ServedRequest& request : simulator.requests())
            if (request.unit == 247 && request.function == 3)
                return true;
        return false;
    };
    // The read comes about a second after the reset, so it is awaited, with 5 seconds as a
    // generous limit.
    EXPECT_TRUE(waitUntil(readFrom247, 5s)) << "the page did not read from slave ID 247";
    if (!c.silent) {
        // The request is recorded before its answer reaches the page, so the fields are compared
        // after things have settled.
        settle();
        EXPECT_EQ(shownConstraints(), "1 247 1200 115200");
    }
}

INSTANTIATE_TEST_SUITE_P(AnsweringAndSilent, AdvancedReset,
                         testing::Values(ResetCase{false, "address ID reset to default", ui::MessageIcon::Warning},
                                         ResetCase{true, "Problem with connection", ui::MessageIcon::Error}));

// proposed and suffix are what the file dialog is offered at first: 370 expects a bin file and 410
// a hex file. constraints tells whether the range controls are shown.
struct ModelCase {
    uint16_t model;
    const char* proposed;
    const char* suffix;
    bool constraints;
};

class AdvancedModel : public AdvancedTab, public testing::WithParamInterface<ModelCase> {};

TEST_P(AdvancedModel, ProposesItsFirmwareFileAndShowsConstraintsOnlyWhereItHasThem)
{
    const ModelCase& c = GetParam();
    showAdvancedTab(c.model);
    // Qt reports a widget as visible when its parents are visible too, so this check needs the
    // Advanced tab to be the selected one.
    EXPECT_EQ(advanced().controlWidget(Advanced::kConstraintsBoxId)->isVisible(), c.constraints);
    EXPECT_EQ(field(Advanced::kLowSlaveIdId).isVisible(), c.constraints);
    EXPECT_EQ(list(Advanced::kHighBaudListId).isVisible(), c.constraints);
    EXPECT_TRUE(advanced().controlWidget(Advanced::kFirmwareBoxId)->isVisible());

    // The script has to exist before Browse is pressed, because it supplies the answer and records
    // the request in place of a dialog.
    ui::FileOpenScript files;
    // The blank inside the path shows that the chosen name reaches the field in one piece.
    files.scriptChoice(QStringLiteral("/tmp/firm ware/new.bin"));
    press(Advanced::kBrowseId);
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].initialPath, c.proposed);
    EXPECT_EQ(files.requests()[0].defaultSuffix, c.suffix);
    EXPECT_EQ(files.requests()[0].nameFilter, "Firmware Files (*.hex *.bin)");
    EXPECT_EQ(field(Advanced::kFirmwarePathId).text(), "/tmp/firm ware/new.bin");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutConstraints, AdvancedModel,
                         testing::Values(ModelCase{370, "370.bin", "bin", false},
                                         ModelCase{410, "410.hex", "hex", true}));

} // namespace
