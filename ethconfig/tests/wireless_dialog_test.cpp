// The wireless configuration dialog through its widgets, against simulated wireless modules:
// on its own with a handle the test chose, and opened from the main window as a user does.
#include "main_window_fixture.h"
#include "wireless_config.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace ethconfig::testing;
using velkorsim::ethernet::WirelessFault;
using velkorsim::ethernet::WirelessLinkSettings;

namespace {

// The MAC that moduleSettings() builds for serial 7; the tests give the same bytes to
// QXE_ModuleByMAC() as 02-56-48-20-00-07.
const Mac kRadioMac = {0x02, 0x56, 0x48, 0x20, 0x00, 0x07};
constexpr const char* kSuccess = "Sucessfully set the wireless configuration.  Wireless\nmodule will now reboot.  "
                                 "Module will not be visible for several seconds.";

// Serves two kinds of test. Some work on handle and dialog directly; the others open the main
// window, which makes its own dialog, and leave both members null.
class WirelessDialogTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The dialog was built on the handle, so it is destroyed before the handle is cleaned up.
        dialog.reset();
        QXE_Cleanup(handle);
    }

    // The dialog on its own, for the module of `link`, as the main window opens it.
    WirelessConfig& openDialog(const WirelessLinkSettings& link)
    {
        // The module must be on the segment before the search, and the search must have found it
        // before it is chosen by MAC. The search returns the number of modules found, the other
        // two calls 0 on success. A restart time of zero spares the test the wait for the module's
        // reboot.
        segment.addWireless(7, link);
        segment.modules().setRestartTime(std::chrono::milliseconds(0));
        EXPECT_EQ(QXE_Initialize(&handle, segment.service()), 0);
        EXPECT_EQ(QXE_SearchForModules(handle), 1);
        EXPECT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-07"), 0);
        dialog = std::make_unique<WirelessConfig>(handle);
        dialog->show();
        return *dialog;
    }

    template <class Widget>
    Widget* in(int id)
    {
        return dialog->control<Widget>(id);
    }
    QComboBox* topology() { return in<QComboBox>(1023); }
    QComboBox* channel() { return in<QComboBox>(1028); }
    QListWidget* security() { return in<QListWidget>(1026); }
    QComboBox* keyEncoding() { return in<QComboBox>(1024); }
    QLineEdit* ssid() { return in<QLineEdit>(1025); }
    QLineEdit* key() { return in<QLineEdit>(1027); }

    void chooseSecurity(int row)
    {
        // A list's mouse events arrive at its viewport, so the click goes there, at the centre of
        // the row. Rows follow the security codes of the link: row 0 is stored as security 0 and
        // row 6 as 6.
        QTest::mouseClick(security()->viewport(), Qt::LeftButton, {},
                          security()->visualItemRect(security()->item(row)).center());
    }
    void pressOk() { QTest::mouseClick(in<QPushButton>(1), Qt::LeftButton); }
    WirelessLinkSettings moduleLink() { return segment.modules().wirelessLink(kRadioMac).value(); }

    QStringList entries(const QComboBox& box)
    {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i)
            texts << box.itemText(i);
        return texts;
    }

    // Runs `act` on the wireless dialog once the main window has it open modally.
    void whenDialogOpens(std::function<void(WirelessConfig&)> act)
    {
        // Has to be set up before the click that opens the dialog, since that click returns only
        // once the modal dialog has closed. The timer keeps firing in the dialog's own event loop,
        // and the cast gives null as long as no wireless dialog is the active modal widget.
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
            if (auto* open = qobject_cast<WirelessConfig*>(QApplication::activeModalWidget())) {
                // The timer is stopped before act runs, because act handles events and a further
                // tick would run it again. Its connection owns the running lambda, so the deletion
                // is deferred rather than done here.
                poll->deleteLater();
                poll->stop();
                act(*open);
            }
        });
        poll->start(20);
    }

    QXE_HANDLE handle = nullptr;
    std::unique_ptr<WirelessConfig> dialog;
};

TEST_F(WirelessDialogTest, OpensWithTheModulesLinkAndAMaskedEmptyKey)
{
    // Each code selects an entry: topology 0 Infrastructure, security 3 the fourth of seven rows,
    // key encoding 1 the second of two. The module holds a key here, so an empty field shows that
    // the dialog does not fill it in.
    openDialog({.topology = 0, .channel = 0, .security = 3, .keyEncoding = 1, .ssid = "Yard North", .key = "secret"});
    EXPECT_EQ(dialog->windowTitle(), "Wireless Configuration");
    EXPECT_EQ(ssid()->text(), "Yard North");
    EXPECT_EQ(topology()->currentText(), "Infrastructure");
    EXPECT_EQ(security()->count(), 7);
    EXPECT_EQ(security()->currentItem()->text(), "128-bit Open WEP");
    EXPECT_EQ(entries(*keyEncoding()), QStringList({"Hexidecimal Key", "Passphrase"}));
    EXPECT_EQ(keyEncoding()->currentText(), "Passphrase");
    EXPECT_TRUE(key()->text().isEmpty()) << "the key is never read from the module";
    EXPECT_EQ(key()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WirelessDialogTest, AdHocWithoutAChannelOpensOnChannelOneAndSendsIt)
{
    // An ad hoc network needs a channel, so the stored 0 opens as 1, and OK sends that 1 to the
    // module. Ad hoc also offers five kinds of security where infrastructure offers seven.
    openDialog({.topology = 1, .channel = 0, .security = 0, .keyEncoding = 0, .ssid = "Field", .key = ""});
    EXPECT_EQ(topology()->currentText(), "Ad Hoc");
    EXPECT_EQ(channel()->currentText(), "1");
    EXPECT_TRUE(channel()->isEnabled());
    EXPECT_EQ(security()->count(), 5);
    pressOk();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, kSuccess);
    EXPECT_EQ(moduleLink().channel, 1);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(WirelessDialogTest, InfrastructureSendsTheChannelItReadBack)
{
    // The channel box is locked in infrastructure mode, but its value still travels: the 9 read
    // from the module must come back as 9, not as 0.
    openDialog({.topology = 0, .channel = 9, .security = 0, .keyEncoding = 0, .ssid = "Yard", .key = ""});
    EXPECT_FALSE(channel()->isEnabled());
    EXPECT_EQ(channel()->currentText(), "9");
    pressOk();
    EXPECT_EQ(moduleLink().channel, 9);
    EXPECT_EQ(moduleLink().topology, 0);
}

TEST_F(WirelessDialogTest, ChangingTopologyKeepsAnUnofferedSecurityWhichTheLibraryRefuses)
{
    // Security 6 is the last of the seven infrastructure rows, while ad hoc has rows 0 to 4. After
    // the change no row is selected, yet the dialog keeps 6 with its single key encoding instead
    // of falling back to another kind. OK then hands that pair to the library, which returns -1
    // without sending.
    openDialog({.topology = 0, .channel = 0, .security = 6, .keyEncoding = 1, .ssid = "Yard", .key = "old"});
    EXPECT_EQ(entries(*keyEncoding()), QStringList({"Passphrase"}));
    topology()->setFocus();
    QTest::keyClick(topology(), Qt::Key_Down);
    ASSERT_EQ(topology()->currentText(), "Ad Hoc");
    EXPECT_EQ(security()->count(), 5);
    EXPECT_EQ(security()->currentItem(), nullptr);
    EXPECT_TRUE(security()->selectedItems().isEmpty());
    EXPECT_TRUE(channel()->isEnabled());
    EXPECT_EQ(entries(*keyEncoding()), QStringList({"Passphrase"}));
    QTest::keyClicks(key(), "a new passphrase");
    pressOk();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Unknown error setting configuration: Error -1.");
    EXPECT_EQ(segment.modules().wirelessSettingsHeard(), 0u) << "WPA has no ad hoc form; nothing was sent";
    EXPECT_EQ(moduleLink().topology, 0);
}

TEST_F(WirelessDialogTest, NoSecurityEmptiesAndDisablesTheKeyControls)
{
    openDialog({.topology = 0, .channel = 0, .security = 1, .keyEncoding = 0, .ssid = "Yard", .key = "0123456789"});
    EXPECT_TRUE(key()->isEnabled());
    QTest::keyClicks(key(), "typed first");
    // Row 0 takes away both the encodings and the key field, and row 4 brings them back. The text
    // typed before must not reach the module when OK is pressed on row 0.
    chooseSecurity(0);
    EXPECT_EQ(keyEncoding()->count(), 0);
    EXPECT_FALSE(keyEncoding()->isEnabled());
    EXPECT_FALSE(key()->isEnabled());
    chooseSecurity(4);
    EXPECT_TRUE(key()->isEnabled());
    EXPECT_EQ(entries(*keyEncoding()), QStringList({"Hexidecimal Key", "Passphrase"}));
    chooseSecurity(0);
    pressOk();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, kSuccess);
    EXPECT_EQ(moduleLink().security, 0);
    EXPECT_TRUE(moduleLink().key.empty()) << "an open network is sent no key";
}

TEST_F(WirelessDialogTest, KeyChecksAndRefusalShowTheirMessages)
{
    struct Case {
        int security;       // row to click
        int encodingDowns;  // Down presses in the key encoding box
        const char* key;
        const char* ssid;
        const char* message;
    };
    // Covered are five characters where 64-bit hex needs ten, characters outside hexadecimal, an
    // empty passphrase and an empty SSID. The second key also has the wrong length, seven
    // characters instead of 26, so its message shows that the characters are checked before the
    // length.
    const Case cases[] = {
        {1, 0, "12345", "Yard", "Invalid key.  64-bit hex keys require 10 characters; 128-bit\nrequires 26 characters."},
        {3, 0, "not hex", "Yard", "Error.  Hexidecimal key contains non-hexidecimal characters.\n"},
        {2, 1, "", "Yard", "Key must be at least one character and less than 64."},
        {0, 0, "", "", "Invalid SSID."},
    };
    // Added once for all rounds, as a refused setting leaves the module unchanged; the count after
    // the loop confirms that none was sent.
    segment.addWireless(7, {.topology = 0, .channel = 0, .security = 0, .keyEncoding = 0,
                                           .ssid = "Yard", .key = ""});
    for (const Case& each : cases) {
        messages.clear();
        ASSERT_EQ(QXE_Initialize(&handle, segment.service()), 0);
        ASSERT_EQ(QXE_SearchForModules(handle), 1);
        ASSERT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-07"), 0);
        dialog = std::make_unique<WirelessConfig>(handle);
        dialog->show();
        // Security comes first because it decides what the encoding box offers; the Down presses
        // then move within that list.
        chooseSecurity(each.security);
        keyEncoding()->setFocus();
        for (int i = 0; i < each.encodingDowns; ++i)
            QTest::keyClick(keyEncoding(), Qt::Key_Down);
        ssid()->setText(each.ssid);
        QTest::keyClicks(key(), each.key);
        pressOk();
        ASSERT_EQ(messages.shown().size(), 1u) << each.message;
        EXPECT_EQ(messages.shown()[0].text, each.message);
        dialog.reset();
        // The handle becomes null as it is given up, so that TearDown() does not clean up the same
        // one again.
        QXE_Cleanup(std::exchange(handle, nullptr));
    }
    EXPECT_EQ(segment.modules().wirelessSettingsHeard(), 0u);
}

// Whether `bytes` lie anywhere in this process's heap: its writable memory that belongs to no
// file and no stack, read through /proc/self/mem so that freed blocks are seen as they are.
// Regions larger than any heap of a test (a sanitizer's shadow) are passed over.
bool heapHolds(std::span<const std::byte> bytes)
{
    constexpr std::uintptr_t kLargestRegion = std::uintptr_t{1} << 30;
    std::ifstream maps("/proc/self/maps");
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    // Without this check a failed open would read nothing and pass for a wiped key.
    EXPECT_GE(memory, 0);
    bool found = false;
    std::vector<std::byte> chunk(std::size_t{1} << 20);
    for (std::string line; !found && std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        // A line such as 7f10-7f30 rw-p 0 00:00 0 has no sixth field, so path stays empty and
        // marks anonymous memory. Named areas such as [stack] are left out, which lets the tests
        // keep the keys they look for in local variables.
        fields >> range >> permissions >> offset >> device >> inode >> path;
        if (permissions.rfind("rw", 0) != 0 || !(path.empty() || path == "[heap]"))
            continue;
        const std::uintptr_t begin = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (end - begin > kLargestRegion)
            continue;
        // Chunks overlap by the length of `bytes`, so that none is missed at a boundary.
        for (std::uintptr_t at = begin; !found && at < end; at += chunk.size() - bytes.size()) {
            // With 1 MiB chunks and the 28 bytes of a 14-character UTF-16 key, each step advances
            // 1,048,548 bytes, so a key cut by a chunk's end lies whole in the next one.
            const std::size_t wanted = std::min<std::uintptr_t>(chunk.size(), end - at);
            const ssize_t got = ::pread(memory, chunk.data(), wanted, static_cast<off_t>(at));
            if (got <= 0)
                break;
            // The search stops at got, because the rest of the buffer may still hold bytes of an
            // earlier read. A short read means that the region has ended or that the next page
            // could not be read, so the loop leaves the region.
            found = std::search(chunk.begin(), chunk.begin() + got, bytes.begin(), bytes.end()) != chunk.begin() + got;
            if (static_cast<std::size_t>(got) < chunk.size())
                break;
        }
    }
    ::close(memory);
    return found;
}

// A key typed into the dialog key by key, and what it looks like in memory as a Qt string
// holds it (UTF-16) and as it is sent (UTF-8); the test itself never puts either on the heap.
template <std::size_t N>
class TypedKey {
public:
    // N counts the terminating zero, which is left out: a 14-character key is an array of 15 and
    // gives 14 bytes of text and 14 UTF-16 units, or 28 bytes. Copying char by char yields the
    // true UTF-16 and UTF-8 forms for ASCII, so the keys must stay ASCII.
    explicit constexpr TypedKey(const char (&text)[N])
    {
        std::copy(text, text + N - 1, m_text.begin());
        std::copy(text, text + N - 1, m_utf16.begin());
    }
    // One character per call, since keyClicks() takes a QString and would itself put the whole key
    // on the heap.
    void typeInto(QLineEdit& field) const
    {
        for (char c : m_text)
            QTest::keyClick(&field, c);
    }
    bool onHeapAsQtString() const { return heapHolds(std::as_bytes(std::span(m_utf16))); }
    bool onHeapAsSent() const { return heapHolds(std::as_bytes(std::span(m_text))); }

private:
    std::array<char, N - 1> m_text{};
    std::array<char16_t, N - 1> m_utf16{};
};

TEST_F(WirelessDialogTest, TheTypedKeyIsWipedOnceTheDialogHasClosed)
{
    // Sent, and closed by OK. The module keeps the key as it took it (UTF-8).
    const TypedKey sent("Q7x9-wipe-Kz2v");
    openDialog({.topology = 0, .channel = 0, .security = 6, .keyEncoding = 1, .ssid = "Yard", .key = ""});
    sent.typeInto(*key());
    pressOk();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, kSuccess);
    // The field holds its text as long as it exists, so the dialog must be destroyed before the
    // heap is searched.
    dialog.reset();
    EXPECT_FALSE(sent.onHeapAsQtString());

    const auto reopen = [&] {
        dialog.reset();
        QXE_Cleanup(std::exchange(handle, nullptr));
        ASSERT_EQ(QXE_Initialize(&handle, segment.service()), 0);
        ASSERT_EQ(QXE_SearchForModules(handle), 1);
        ASSERT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-07"), 0);
        dialog = std::make_unique<WirelessConfig>(handle);
        dialog->show();
    };
    // Refused before anything was sent (a hexadecimal key of letters): only the dialog and
    // the library ever held it, in either form.
    const TypedKey refused("R8y0-wipe-La3w");
    reopen();
    chooseSecurity(1);
    keyEncoding()->setCurrentIndex(0);  // "Hexidecimal Key"
    refused.typeInto(*key());
    pressOk();
    // The recorder still has the success message of the first part, so the newest entry is the one
    // to look at.
    EXPECT_EQ(messages.shown().back().text, "Error.  Hexidecimal key contains non-hexidecimal characters.\n");
    dialog.reset();
    EXPECT_FALSE(refused.onHeapAsQtString());
    EXPECT_FALSE(refused.onHeapAsSent());

    const TypedKey cancelled("S9z1-wipe-Mb4x");
    reopen();
    // The key field accepts typing because the module still has security 6: the first part stored
    // it and the refused one changed nothing.
    cancelled.typeInto(*key());
    QTest::keyClick(key(), Qt::Key_Escape);
    dialog.reset();
    EXPECT_FALSE(cancelled.onHeapAsQtString());
    EXPECT_FALSE(cancelled.onHeapAsSent());
}

TEST_F(WirelessDialogTest, ARefusalShowsTheUnknownErrorWithItsCode)
{
    // Here the module itself turns the setting down and the library reports -9, in contrast to the
    // -1 for a combination it refuses before sending.
    openDialog({.topology = 0, .channel = 0, .security = 0, .keyEncoding = 0, .ssid = "Yard", .key = ""});
    ASSERT_TRUE(segment.modules().setWirelessFault(kRadioMac, WirelessFault::Refuses).ok());
    pressOk();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Unknown error setting configuration: Error -9.");
    EXPECT_EQ(messages.shown()[0].caption, "ethconfig");
    EXPECT_FALSE(dialog->isVisible()) << "a refused setting closes the dialog too";
}

TEST_F(WirelessDialogTest, AnUnreadableModuleIsSaidSo)
{
    // Written out instead of using openDialog(), because the fault must be in place before the
    // constructor reads the module. The fault spares the search, which still finds one module, so
    // the error comes from reading the link.
    segment.addWireless(7);
    ASSERT_TRUE(segment.modules().setWirelessFault(kRadioMac, WirelessFault::NoAnswer).ok());
    ASSERT_EQ(QXE_Initialize(&handle, segment.service()), 0);
    ASSERT_EQ(QXE_SearchForModules(handle), 1);
    ASSERT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-07"), 0);
    dialog = std::make_unique<WirelessConfig>(handle);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].caption, "Error");
    EXPECT_TRUE(ssid()->text().isEmpty());
    pressOk();
    EXPECT_EQ(messages.shown().back().text, "Invalid SSID.");
}

TEST_F(WirelessDialogTest, EscapeCancelsAndSendsNothing)
{
    openDialog({.topology = 0, .channel = 0, .security = 0, .keyEncoding = 0, .ssid = "Yard", .key = ""});
    QTest::keyClicks(ssid(), " changed");
    QTest::keyClick(ssid(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(segment.modules().wirelessSettingsHeard(), 0u);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WirelessDialogTest, TabReachesEveryControlInTurn)
{
    // Ad hoc enables the channel box and security 1 the key controls, so no stop in the order is
    // missing because it is disabled.
    openDialog({.topology = 1, .channel = 3, .security = 1, .keyEncoding = 0, .ssid = "Yard", .key = ""});
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    ssid()->setFocus(Qt::TabFocusReason);
    // The list starts and ends with the SSID field: nine entries, eight presses of Tab, the last
    // of which checks that the order wraps round.
    const QList<QWidget*> order = {ssid(), topology(), channel(), security(), keyEncoding(), key(),
                                   in<QPushButton>(1), in<QPushButton>(2), ssid()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "after Tab " << i;
    }
}

// From the main window, as a user does it.

TEST_F(WirelessDialogTest, NoSelectedRowDoesNothing)
{
    segment.addWireless(7);
    open();
    // Called directly, as the button is disabled without a chosen row and a click would not get
    // this far. The one search counted is the window's own at opening.
    window->OnWirelessConfiguration();
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(window->searching());
    EXPECT_EQ(segment.modules().searchesHeard(), 1u);
}

TEST_F(WirelessDialogTest, OnlyAVelkorWirelessModuleEnablesTheButton)
{
    segment.addWireless(7);
    segment.add(moduleSettings(8, 6));
    segment.add(moduleSettings(9, 7));
    open();
    for (int row = 0; row < 3; ++row) {
        clickRow(row);
        EXPECT_EQ(button(1022)->isEnabled(), cell(row, 1) == "Velkor Wireless") << cell(row, 1).toStdString();
    }
    clickRow(0);
    clickBelowRows();
    EXPECT_FALSE(button(1022)->isEnabled());
}

TEST_F(WirelessDialogTest, AModuleOffTheSubnetIsUnreachable)
{
    segment.add(moduleSettings(9, 3, "Far Shed"));  // 192.168.1.9, beyond a rig limited to loopback
    open();
    clickRow(0);
    QTest::mouseClick(button(1022), Qt::LeftButton);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "This device is not on your current subnet and is unreachable.  Please "
                                        "contact\nyour local network administrator for more details.");
    EXPECT_EQ(messages.shown()[0].caption, "Limited Connectivity");
    EXPECT_FALSE(window->searching()) << "an early stop does not search again";
}

TEST_F(WirelessDialogTest, AModuleGoneSinceTheSearchIsNotLocated)
{
    segment.addWireless(7);
    open();
    clickRow(0);
    // Silenced after the window's search, so the row can still be chosen although the module no
    // longer answers when it is looked up again.
    ASSERT_TRUE(segment.modules().setSilent(kRadioMac, true).ok());
    QTest::mouseClick(button(1022), Qt::LeftButton);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Error locating wireless module by MAC address.");
    EXPECT_EQ(messages.shown()[0].caption, "Error");
}

TEST_F(WirelessDialogTest, TheSettingsReachTheModuleWhichIsListedAgainAfterItsRestart)
{
    segment.add(moduleSettings(1, 1, "Boiler Room"));
    segment.addWireless(7, {.topology = 0, .channel = 0, .security = 0, .keyEncoding = 0,
                                           .ssid = "Yard", .key = ""});
    segment.modules().setRestartTime(std::chrono::milliseconds(0));
    open();
    ASSERT_EQ(cell(1, 1), "Velkor Wireless");
    clickRow(1);
    whenDialogOpens([this](WirelessConfig& open) {
        auto* ssidField = open.control<QLineEdit>(1025);
        ssidField->selectAll();
        QTest::keyClicks(ssidField, "Depot");
        auto* list = open.control<QListWidget>(1026);
        // Row 6 offers the passphrase as its single encoding, which is why encoding 1 arrives at
        // the module without being chosen here.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(6)).center());
        QTest::keyClicks(open.control<QLineEdit>(1027), "depot passphrase");
        QTest::mouseClick(open.control<QPushButton>(1), Qt::LeftButton);
    });
    QTest::mouseClick(button(1022), Qt::LeftButton);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, kSuccess);
    EXPECT_EQ(moduleLink().ssid, "Depot");
    EXPECT_EQ(moduleLink().security, 6);
    EXPECT_EQ(moduleLink().keyEncoding, 1);
    // Written with == so that a failure does not print the stored key, as EXPECT_EQ would.
    EXPECT_TRUE(moduleLink().key == "depot passphrase");
    for (const auto& shown : messages.shown())
        EXPECT_FALSE(shown.text.contains("depot passphrase"));

    // The window searches again once the dialog has closed; no module is chosen then, so the
    // button waits for the next choice.
    EXPECT_TRUE(window->searching());
    EXPECT_FALSE(button(1022)->isEnabled());
    waitForSearch();
    EXPECT_EQ(segment.modules().searchesHeard(), 3u);  // the window's, the library's, and this one
    EXPECT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_FALSE(button(1022)->isEnabled());
}

} // namespace
