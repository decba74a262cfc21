// The programs themselves, for the runs that end before a transfer's pauses begin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "edition.h"
#include "test_support.h"

// POSIX leaves this declaration to the program. It has to stand outside the namespaces to name the
// C library's variable, which runProgram passes on to the child.
extern char** environ;

namespace varnholt::updater {
namespace {

// What a finished program left behind; status is its exit status, or -1 when it did not exit
// normally, for example after a signal.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

std::string contents(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// Runs with standard input at its end, as under CI, so a key press never waits.
ProgramRun runProgram(const char* program, std::vector<std::string> args, const fixtures::TempDir& dir) {
    // The output goes to files and not to pipes, so a child that prints a lot cannot block on a
    // full pipe while this process sits in waitpid. O_TRUNC lets several runs share one directory
    // without mixing their texts.
    const auto out = dir.path() / "stdout";
    const auto err = dir.path() / "stderr";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program's own name comes first, as updaterMain skips argv[0]. It is inserted before the
    // pointers are collected, because inserting moves the strings they would point to.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, program, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(out), contents(err)};
}

// The complete usage text with its leading error line, as printed after a command line error;
// --help leaves that first line out.
std::string usage(const Edition& edition) {
    std::string text;
    for (const auto line : edition.usageLines) text += line;
    return text;
}

const std::string kRiftupBanner = "Riftup firmware updater for Varnholt modules -- Version 1.3\n";
const std::string kVelriftupBanner = "Velriftup firmware updater for Varnholt modules -- Version 1.2\n";
// Four bytes that every path sends.
const std::string kSmallFile = ":0409000001020304E9\n:00000001FF\n";
// What the reader prints for kSmallFile in an edition that reports its reading. Velriftup is
// silent there, so its runs are compared without this text.
const std::string kSmallFileReport = "reading file\nlength = 4\nshould be end\nlength = 0\nreading file complete\n";

TEST(Program, CommandLineErrorsPrintTheUsageText) {
    const fixtures::TempDir dir;
    const auto riftup = runProgram(RIFTUP_PATH, {"/c=1", "/b=299", "/a=1", "fw.hex"}, dir);
    EXPECT_EQ(riftup.status, 2);
    EXPECT_EQ(riftup.out, kRiftupBanner + usage(kRiftup));
    EXPECT_NE(riftup.err.find("baud rate"), std::string::npos) << riftup.err;

    const auto velriftup = runProgram(VELRIFTUP_PATH, {"/c=1", "/b=9600", "/a=1", "/t=918x", "fw.hex"}, dir);
    EXPECT_EQ(velriftup.status, 2);
    EXPECT_EQ(velriftup.out, kVelriftupBanner + usage(kVelriftup));
}

TEST(Program, HelpDescribesTheForms) {
    const fixtures::TempDir dir;
    const auto run = runProgram(RIFTUP_PATH, {"--help"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Riftup /i=nnn.nnn.nnn.nnn /a=unit filename\n"), std::string::npos);
    // The usage text begins with an error line, which must not appear when the user asked for
    // help.
    EXPECT_EQ(run.out.find("Error"), std::string::npos);
}

TEST(Program, VersionIsTheBannerAlone) {
    const fixtures::TempDir dir;
    const auto riftup = runProgram(RIFTUP_PATH, {"--version"}, dir);
    EXPECT_EQ(riftup.status, 0);
    EXPECT_EQ(riftup.out, kRiftupBanner);
    const auto velriftup = runProgram(VELRIFTUP_PATH, {"--version"}, dir);
    EXPECT_EQ(velriftup.status, 0);
    EXPECT_EQ(velriftup.out, kVelriftupBanner);
}

TEST(Program, AMissingFileGivesItsTextAndTheUsage) {
    const fixtures::TempDir dir;
    const auto run = runProgram(RIFTUP_PATH, {"/i=127.0.0.1", "/a=1", (dir.path() / "none.hex").string()}, dir);
    EXPECT_EQ(run.status, 2);
    // The address echo has no line end, so the file error follows it directly. The echo comes
    // first because parsing is over before the file is opened.
    EXPECT_EQ(run.out, kRiftupBanner + "IPaddress=127.0.0.1ERROR opening file\n" + usage(kRiftup));
}

TEST(Program, ABadAddressIsFoundAfterTheFileIsRead) {
    const fixtures::TempDir dir;
    const auto file = dir.write("fw.hex", kSmallFile);
    const auto run = runProgram(RIFTUP_PATH, {"/i=modulehost", "/a=1", file.string()}, dir);
    EXPECT_EQ(run.status, 2);
    // The parser accepts any short enough text as an address; the conversion that rejects
    // "modulehost" runs after the reading, so the full report comes before the error.
    EXPECT_EQ(run.out, kRiftupBanner + "IPaddress=modulehost" + kSmallFileReport + "Bad IP address!");
}

TEST(Program, ADamagedFileNamesItsLineAndNothingIsSent) {
    const fixtures::TempDir dir;
    // The second record announces four data bytes and holds three. The first record is sound, yet
    // it must not be sent either, because the whole file is read before a path starts.
    const auto file = dir.write("fw.hex", ":0400100001020304E2\n:04001000010203\n:00000001FF\n");
    const auto run = runProgram(RIFTUP_PATH, {"/i=" + fixtures::processLoopbackAddress(), "/a=1", file.string()}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out.find("StreamClient"), std::string::npos);
    EXPECT_NE(run.err.find("fw.hex, line 2: data byte 4 of 4 runs past the end of the line; nothing was sent"),
              std::string::npos)
        << run.err;
}

// Start and end frames alone would look like an update that went through: such a file is
// refused before the port is opened or the connection made, and the run says why.
TEST(Program, AFileWithNothingForTheModuleIsRefusedBeforeTheModuleIsTouched) {
    const fixtures::TempDir dir;
    const std::string file = (dir.path() / "fw.hex").string();
    const auto refusal = [&](const std::string& program, const std::string& range) {
        return program + ": " + file + " holds no data for " + range + "; nothing was sent\n";
    };
    // Each file holds data only where its path does not go. 0x0100 is below the TCP range, and
    // 0x7F01 is one past the top of the 918x range. The extended address record moves 0x0900 to
    // 0x10900, which must not wrap back into the serial range. 0x1A00 still fits the older
    // edition's image of 0x2000 bytes but lies above 0x18FF. The last file has no data at all.
    const struct {
        const char* what;
        const char* program;
        std::vector<std::string> target;
        std::string hex;
        std::string err;
    } cases[] = {
        {"TCP below its range", RIFTUP_PATH, {"/i=" + fixtures::processLoopbackAddress(), "/a=1"},
         ":0101000011ED\n:00000001FF\n", refusal("riftup", "0x0800-0x7FFF")},
        {"above 64 KiB", RIFTUP_PATH, {"/c=255", "/b=9600", "/a=1"},
         ":020000040001F9\n:0409000001020304E9\n:00000001FF\n", refusal("riftup", "0x0003-0x18FF")},
        {"918x layout above its range", RIFTUP_PATH, {"/c=255", "/b=9600", "/a=1", "/t=918x"},
         ":017F010011xx\n:00000001FF\n", refusal("riftup", "0x0000-0x7F00")},
        {"older edition above its range", VELRIFTUP_PATH, {"/c=255", "/b=9600", "/a=1"},
         ":011A000011xx\n:00000001FF\n", refusal("velriftup", "0x0003-0x18FF")},
        {"older edition, no records", VELRIFTUP_PATH, {"/i=" + fixtures::processLoopbackAddress(), "/a=1"},
         ":00000001FF\n", refusal("velriftup", "0x0003-0x18FF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same file, since the expected messages were built with its path
        // beforehand.
        dir.write("fw.hex", c.hex);
        std::vector<std::string> args = c.target;
        args.push_back(file);
        const auto run = runProgram(c.program, args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        // Either text would show that a path had started: the first belongs to the TCP connection,
        // the second to opening the serial port.
        EXPECT_EQ(run.out.find("StreamClient"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Unable to open"), std::string::npos) << run.out;
    }
}

TEST(Program, AFileWithoutLineEndsStopsAtTheLineLimit) {
    const fixtures::TempDir dir;
    for (const char* program : {RIFTUP_PATH, VELRIFTUP_PATH}) {
        SCOPED_TRACE(program);
        // /dev/zero never ends and holds no line end, so this run finishes only because the reader
        // gives up at its length limit.
        const auto run = runProgram(program, {"/i=" + fixtures::processLoopbackAddress(), "/a=1", "/dev/zero"}, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("/dev/zero, line 1: the record is longer than 299 characters"), std::string::npos)
            << run.err;
    }
}

TEST(Program, ARefusedConnectionIsReportedOnTheErrorStream) {
    const fixtures::TempDir dir;
    const auto file = dir.write("fw.hex", kSmallFile);
    const auto run = runProgram(RIFTUP_PATH, {"/i=" + fixtures::processLoopbackAddress(), "/a=1", file.string()}, dir);
    // The status is 1 and not 2, because the TCP path had already started when the connection was
    // refused.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.ends_with("23")) << run.out;
    EXPECT_EQ(run.err, "\nsocket(): WSAECONNREFUSED: Connection refused\n");
}

TEST(Program, ASerialFailureDoesNotWaitWithoutInput) {
    const fixtures::TempDir dir;
    const auto file = dir.write("fw.hex", kSmallFile);
    const auto run = runProgram(VELRIFTUP_PATH, {"/c=255", "/b=9600", "/a=1", file.string()}, dir);
    EXPECT_EQ(run.status, 1);
    // No reading report stands between banner and error, as this edition prints none. Standard
    // input is at its end, so the prompt appears but the wait for a key returns at once.
    EXPECT_EQ(run.out, kVelriftupBanner + "Unable to open com255.\n\nPress any key to exit.");
}

}  // namespace
}  // namespace varnholt::updater
