// The 4-20 mA outputs tab against simulated modules: the slots each model shows, what an
// entry becomes, the one write of every channel after each entry, and a module that does
// not take it ending the program.
#include "io_tabs_fixture.h"
#include "tab_analog_io.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace {

// Types codes into the fields of the 4-20 mA outputs tab and compares the field, the current
// beside it and the write the module hears. showTab opens a module and makes its window active,
// enter types into one slot and finishes the entry with Enter or by moving the focus, and
// moduleCode reads the stored result. An entry sends the codes of all the model's channels in one
// write, so the tests clear the recorded requests before the entry they examine.
class AnalogIoTab : public IoTabs {
protected:
    // The tab of a TCP module, selected, with the window active for typing.
    void showTab(uint16_t model)
    {
        openTcpModule(model);
        window->activateWindow();
        // Keyboard focus needs an active window; without it the focus changes in enter and the
        // check of the focused field would mean nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        selectTab(TAB_ANALOG_IO);
        settle();
    }

    TabAnalogIO& outputs() const
    {
        auto* page = qobject_cast<TabAnalogIO*>(window->page(TAB_ANALOG_IO));
        if (page == nullptr)
            throw std::runtime_error("there is no 4-20 mA outputs tab");
        return *page;
    }

    QLineEdit& entry(int slot) const { return *outputs().control<QLineEdit>(TabAnalogIO::kEntryIds.at(slot)); }
    std::string current(int slot) const
    {
        return outputs().control<QLabel>(TabAnalogIO::kCurrentIds.at(slot))->text().toStdString();
    }

    void enter(int slot, const QString& text, bool withEnter)
    {
        entry(slot).setFocus();
        // The old text is selected so that the typed characters replace it; otherwise 70000 would
        // be added to the 100 already there.
        entry(slot).selectAll();
        QTest::keyClicks(&entry(slot), text);
        if (withEnter)
            QTest::keyClick(&entry(slot), Qt::Key_Return);
        else
            entry(slot == 0 ? 1 : 0).setFocus();
        // The entry is finished either by Enter or by moving to another field, slot 1 for slot 0
        // and slot 0 for the rest. The write that follows must be over before the request record
        // is read.
        settle();
    }

    // Channels count from 1, so slot 2 is channel 3 and holding register 3.
    uint16_t moduleCode(int channel) const { return *simulator.holdingRegister(moduleId, channel); }
};

TEST_F(AnalogIoTab, FourChannelModelShowsFourSlotsAndWritesEightBytes)
{
    startWindow({}, {{6525, 1}});
    moduleId = tcpIds.at(0);
    openTcp();
    simulator.clearRequests();
    readModule(1);
    settle();
    // Four channels of two bytes each make the eight zero bytes, written from address 0 as soon as
    // the module is opened.
    EXPECT_EQ(heard().back(), "16 0 4 0000000000000000") << "the opening write";
    EXPECT_EQ(tabLabels().back(), "D/A Outputs");

    selectTab(TAB_ANALOG_IO);
    // The page has eight slots for every model; those past the fourth are hidden here but still
    // keep their captions.
    for (int slot = 0; slot < 8; ++slot) {
        const bool shown = slot < 4;
        EXPECT_EQ(outputs().control<QGroupBox>(TabAnalogIO::kFrameIds.at(slot))->isVisible(), shown) << slot;
        EXPECT_EQ(entry(slot).isVisible(), shown) << slot;
        EXPECT_EQ(outputs().control<QGroupBox>(TabAnalogIO::kFrameIds.at(slot))->title().toStdString(),
                  "Channel " + std::to_string(slot + 1));
    }
    // Code 0 is the bottom of the scale, which is 4 mA and not 0.
    EXPECT_EQ(current(0), "4.000 mA");
    EXPECT_EQ(entry(0).text(), "0");
    EXPECT_FALSE(outputs().control<QWidget>(TabAnalogIO::kBankListId)->isVisible());
}

struct EntryCase {
    const char* name;
    const char* typed;
    bool withEnter;
    const char* field;  // afterwards; the slot started at 100
    const char* current;
};

class EnteredCodes : public AnalogIoTab, public testing::WithParamInterface<EntryCase> {};

TEST_P(EnteredCodes, SetTheCodeOrKeepItAndWriteEveryChannel)
{
    const EntryCase& c = GetParam();
    showTab(6520);
    // A starting code other than 0 tells a kept value apart from one reset to 0.
    enter(2, QStringLiteral("100"), true);
    simulator.clearRequests();

    enter(2, QString::fromLatin1(c.typed), c.withEnter);
    EXPECT_EQ(entry(2).text().toStdString(), c.field);
    EXPECT_EQ(current(2), c.current);
    // Four hexadecimal digits and the closing zero byte; a code up to 65535 fits exactly, and 100
    // becomes 0064.
    char codeBytes[5];
    std::snprintf(codeBytes, sizeof codeBytes, "%04X", entry(2).text().toUInt());
    // Channels 1-2, then the code of channel 3, then channels 4-8, all in one write.
    EXPECT_EQ(heard(), std::vector<std::string>{"16 0 8 " + std::string(8, '0') + codeBytes + std::string(20, '0')});
    // A rejected entry is followed by a write as well, which then repeats the old code.
    EXPECT_EQ(moduleCode(3), entry(2).text().toUInt());
    if (c.withEnter) {
        EXPECT_EQ(QApplication::focusWidget(), &entry(2)) << "Enter keeps the focus in the field";
    }
}

// The current is 4 + 16 x code / 65535: 100 gives 4.024 mA, 32768 gives 12.000 and 65535 gives
// 20.000. A number outside 0 to 65535 or one with a thousands point keeps the old code, whereas
// text without digits becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, EnteredCodes,
                         testing::Values(EntryCase{"MidScale", "32768", false, "32768", "12.000 mA"},
                                         EntryCase{"TopWithEnter", "65535", true, "65535", "20.000 mA"},
                                         EntryCase{"TooLarge", "70000", false, "100", "4.024 mA"},
                                         EntryCase{"Negative", "-1", true, "100", "4.024 mA"},
                                         EntryCase{"NoDigits", "abc", false, "0", "4.000 mA"},
                                         EntryCase{"GroupedThousands", "32.768", true, "100", "4.024 mA"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalogIoTab, ASilentModuleAtOpeningEndsTheProgramWithAMessage)
{
    startWindow({}, {{6520, 1}});
    moduleId = tcpIds.at(0);
    openTcp();
    readModule(1);
    settle();
    // The first opening must succeed without a message, so that the one counted below belongs to
    // the second opening.
    ASSERT_TRUE(messages.shown().empty());
    simulator.setFault(moduleId, velkorsim::Fault::noReply());
    // Removing the tab and adding it again repeats its opening write, this time to a module that
    // does not reply.
    window->RemoveTab(TAB_ANALOG_IO);
    window->AddTab(TAB_ANALOG_IO, true);
    settle();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Unable to communicate with device!");
    EXPECT_EQ(messages.shown()[0].caption, "Tessaro");
    EXPECT_FALSE(window->isVisible());
}

} // namespace
