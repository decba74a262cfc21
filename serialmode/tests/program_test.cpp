/*
 * Checks the program from outside and its parts from inside. The Program tests start the built
 * executable through runProgram, which gathers its output and exit code, and compare both with
 * what a user should see. The other tests call the code in this process: one works the property
 * sheet against an adapter kept in memory and reads the stored byte back, the rest check how a
 * port is named, parsed and chosen.
 */
#include "command_line.h"
#include "demo_adapter.h"
#include "port_naming.h"
#include "port_properties.h"

#include "serialmode/advanced_page.h"
#include "serialmode/port_setting.h"

#include "ui/message_service.h"
#include "ui/service_slot.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace serialmode {
namespace {

struct ProgramRun {
    // Stays -1 when the pipe, the spawn or the wait fails, or when a signal ends the child, so it
    // cannot pass for an expected status of 0, 1 or 2.
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs the program without a display and without standard input, as CI does.
ProgramRun runProgram(std::vector<std::string> arguments)
{
    // The program's path must go in before the pointers are taken: argv borrows the strings' own
    // buffers, and an insertion may move them.
    arguments.insert(arguments.begin(), SERIALMODE_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added. Any read of its standard input
    // meets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading: read reports end of file only when no
    // process holds that end open, so the loop below would never finish.
    close(pipeEnds[1]);

    ProgramRun run;
    std::array<char, 512> chunk{};
    ssize_t got = 0;
    // The pipe is drained before waitpid, because a child that fills the pipe blocks until someone
    // reads and would never exit.
    while ((got = read(pipeEnds[0], chunk.data(), chunk.size())) > 0)
        run.output.append(chunk.data(), static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(Program, ExplainsItselfWithHelp)
{
    const ProgramRun run = runProgram({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Usage: serialmode"), std::string::npos) << run.output;
}

TEST(Program, SaysSoWhenNoAdapterIsAttached)
{
    const ProgramRun run = runProgram({});
    // Either sign means real hardware answered, and then the message for an empty machine cannot
    // be tested.
    if (run.output.find("VH") != std::string::npos || run.exitCode == 0)
        GTEST_SKIP() << "an adapter of the maker is attached to this machine";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("serialmode: no Varnholt USB-to-serial adapter found"), std::string::npos) << run.output;
}

TEST(Program, RejectsUnknownOptionsAndUnknownPorts)
{
    // A command line that cannot be understood exits with 2, a well-formed one that names an
    // absent port with 1.
    const ProgramRun option = runProgram({"--frobnicate"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_NE(option.output.find("unknown option '--frobnicate'"), std::string::npos) << option.output;

    const ProgramRun port = runProgram({"--demo", "ttyUSB9"});
    EXPECT_EQ(port.exitCode, 1);
    EXPECT_NE(port.output.find("no attached adapter port is named 'ttyUSB9'"), std::string::npos) << port.output;
    // The refusal must also name a port that does exist, so the user can correct the command.
    EXPECT_NE(port.output.find("VH3F0C2AB"), std::string::npos) << port.output;
}

// The demonstration shows what its simulated adapter holds after OK, read back as the page reads.
TEST(Demonstration, ShowsWhatTheSimulatedAdapterStoredAfterOk)
{
    MemoryD2xx adapters;
    const std::vector<AdapterPort> ports = addDemoAdapter(adapters);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(storedSettingText(adapters, ports[1]),
              "Port VH3F0C2AB now holds 0x2C (RS-485, Half-Duplex, termination off, echo on) in byte 15 of its "
              "adapter's user area.");

    ui::ServiceSlot<D2xx> installed(adapters);
    ui::MessageRecorder messages;
    auto properties = PortProperties::create(ports[1], QIcon());
    ASSERT_TRUE(properties) << properties.error().message;
    ui::PropertySheet& sheet = properties.value()->sheet();
    EXPECT_EQ(sheet.windowTitle(), "USB Serial Port (VH3F0C2AB) Properties");
    sheet.show();
    auto* page = sheet.findChild<CAdvancedPage*>();
    ASSERT_NE(page, nullptr);
    auto* txMode = page->control<QComboBox>(kTxModeList);
    // The key depends on the current entry so that the selection moves either way. From
    // Half-Duplex, as stored above, Up must land on Full-Duplex, and the assertion confirms it
    // before OK is clicked.
    QTest::keyClick(txMode, txMode->currentText() == "Half-Duplex" ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(txMode->currentText(), "Full-Duplex");
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);

    // Only bit 0x20 may change with the mode: 0x2C becomes 0x0C, and the other settings in the
    // byte keep their values.
    EXPECT_EQ(storedSettingText(adapters, ports[1]),
              "Port VH3F0C2AB now holds 0x0C (RS-485, Full-Duplex, termination off, echo on) in byte 15 of its "
              "adapter's user area.");
}

TEST(PortNaming, TheInstanceIdentifierLeadsThePageBackToThePort)
{
    AdapterPort port;
    port.vendorId = 0x1A2B;
    port.productId = 0xA00D;
    port.adapterSerial = "VH3F0C2A";
    port.portIndex = 1;
    // Port index 1 adds the letter B to the adapter's serial, so VH3F0C2A becomes VH3F0C2AB.
    // Parsing must give that whole name back, port letter included.
    EXPECT_EQ(instanceIdOf(port), "USB\\VID_1A2B&PID_A00D\\VH3F0C2AB");
    auto identity = parseInstanceId(instanceIdOf(port));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity.value().productCode, "A00D");
    EXPECT_EQ(identity.value().serialNumber, "VH3F0C2AB");
    // Without a tty name the port's serial number stands in the brackets; once ttyName is set, it
    // takes that place.
    EXPECT_EQ(friendlyNameOf(port), "USB Serial Port (VH3F0C2AB)");
    port.ttyName = "ttyUSB3";
    EXPECT_EQ(friendlyNameOf(port), "USB Serial Port (ttyUSB3)");
}

TEST(PortNaming, ChoosesThePortByItsSerialNumberOrTty)
{
    std::vector<AdapterPort> ports(2);
    for (unsigned index = 0; index < 2; ++index) {
        ports[index].adapterSerial = "VH3F0C2A";
        ports[index].portIndex = index;
        ports[index].ttyName = "ttyUSB" + std::to_string(index);
    }
    auto portsNamed = [&](const std::optional<std::string>& name) {
        std::vector<unsigned> indices;
        const auto candidates = candidatePorts(ports, name);
        for (const AdapterPort& port : candidates.value())
            indices.push_back(port.portIndex);
        return indices;
    };
    EXPECT_EQ(portsNamed("VH3F0C2AB"), std::vector<unsigned>{1});
    // The stored tty name has no directory, yet the full device path must find it too.
    EXPECT_EQ(portsNamed("/dev/ttyUSB0"), std::vector<unsigned>{0});
    EXPECT_EQ(portsNamed(std::nullopt), (std::vector<unsigned>{0, 1}));  // the user chooses in a window
    EXPECT_EQ(candidatePorts({}, std::nullopt).error().kind, ErrorKind::notFound);
}

}  // namespace
}  // namespace serialmode
