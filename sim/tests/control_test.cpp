// The control requests a running simulator takes, as one JSON object a line: what each does
// to the modules and what a malformed or impossible one is told.
#include "control_requests.h"
#include "control_socket.h"
#include "flat_json.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace velkorsim::testing {
namespace {

// The values sit in a variant, so std::get checks the type as well as the content: a number kept
// as text would throw here instead of comparing unequal.
TEST(FlatObjects, TakeScalarsAndRefuseWhatARequestNeverHolds)
{
    auto request = parseFlatObject(R"( {"cmd": "set_ad", "raw": -12, "high": true, "note": "a\"b\u00e9", "x": null} )");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(std::get<std::string>(request->at("cmd")), "set_ad");
    EXPECT_EQ(std::get<int64_t>(request->at("raw")), -12);
    EXPECT_TRUE(std::get<bool>(request->at("high")));
    // U+00E9 takes two bytes in UTF-8, C3 A9.
    EXPECT_EQ(std::get<std::string>(request->at("note")), "a\"b\xC3\xA9");
    EXPECT_EQ(parseFlatObject("{}")->size(), 0u);
    // A surrogate pair becomes one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
    // four bytes in UTF-8 and not two groups of three.
    EXPECT_EQ(std::get<std::string>(parseFlatObject(R"({"a": "\ud83d\ude00"})")->at("a")), "\xF0\x9F\x98\x80");
    // The same kind of character given as raw bytes instead of an escape passes through unchanged.
    EXPECT_EQ(std::get<std::string>(parseFlatObject("{\"a\": \"\xE2\x82\xAC\"}")->at("a")), "\xE2\x82\xAC");

    // Each text is paired with a fragment of the error it must produce, so a refusal for the wrong
    // reason fails as well. The surrogate cases are a high half alone, the halves in reverse
    // order, and a high half followed by an ordinary character. The byte cases are an encoded
    // surrogate (ED A0 80), a byte UTF-8 never uses (FF), an overlong '/' (C0 AF) and a sequence
    // cut before its third byte (E2 82).
    const std::pair<const char*, const char*> refused[] = {
        {R"({"a": {"b": 1}})", "nested"},
        {R"({"a": [1]})", "nested"},
        {R"({"a": 1.5})", "whole number"},
        {R"({"a": 1, "a": 2})", "given twice"},
        {R"({"a": 1} x)", "nothing after"},
        {R"({"a": "open)", "not closed"},
        {R"({"a" 1})", "':'"},
        {R"({"a": 1)", "',' or '}'"},
        {"", "JSON object"},
        {R"({"a": "\ud800"})", "lone surrogate"},
        {R"({"a": "\udc00\ud800"})", "lone surrogate"},
        {R"({"a": "\ud800\u0041"})", "lone surrogate"},
        {"{\"a\": \"\xED\xA0\x80\"}", "not UTF-8"},
        {"{\"a\": \"\xFF\"}", "not UTF-8"},
        {"{\"a\": \"\xC0\xAF\"}", "not UTF-8"},
        {"{\"a\": \"\xE2\x82\"}", "not UTF-8"},
    };
    for (const auto& [text, reason] : refused) {
        auto parsed = parseFlatObject(text);
        // Has to stop the test, since the next check reads an error that a successful parse does
        // not carry.
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().find(reason), std::string::npos) << text << ": " << parsed.error();
    }
}

// Whatever a client sends, the reply is UTF-8 that any JSON reader takes.
TEST(ControlRequests, ALoneSurrogateIsRefusedAndNeverEchoed)
{
    Simulator simulator;
    // The first two arrive as JSON escapes, the third as the raw bytes that would encode U+D800,
    // so both ways into a string are covered.
    for (const char* request : {R"({"cmd":"\ud800"})", R"({"cmd":"\udfff"})", "{\"cmd\":\"\xED\xA0\x80\"}"}) {
        const std::string reply = runControlRequest(simulator, request);
        EXPECT_TRUE(reply.starts_with(R"({"ok": false, "error": ")")) << reply;
        // Pure ASCII is stricter than valid UTF-8 and easier to check. The bytes must be unsigned:
        // as a signed char, 0xED would be negative and pass the comparison.
        for (unsigned char byte : reply)
            EXPECT_LT(byte, 0x80) << request << ": " << reply;
    }
}

// The simulator is never started here: the control requests act on the modules' state directly,
// and the test reads that state back through the simulator's own methods.
TEST(ControlRequests, DriveTheModulesAndSayWhyTheyCannot)
{
    Simulator simulator;
    auto line = simulator.openLine();
    ASSERT_TRUE(line);
    auto analog = simulator.addModule(*line, 470, {.slaveId = 1});
    ASSERT_TRUE(analog);
    // The simulator hands out the id, so it is spliced into the requests rather than assumed.
    const std::string id = std::to_string(analog->value);
    auto run = [&](const std::string& request) { return runControlRequest(simulator, request); };

    // Compared as exact text, so the order of the keys and the spacing are part of what is
    // checked. The transport of a module on a line is the path of that line.
    EXPECT_EQ(run(R"({"cmd": "list"})"), R"({"ok": true, "modules": [{"module": )" + id +
                                             R"(, "model": 470, "slave_id": 1, "transport": ")" +
                                             *simulator.linePath(*line) + R"("}]})");
    // 4095 set on channel 3 must show up in input register 3.
    EXPECT_EQ(run(R"({"cmd": "set_ad", "module": )" + id + R"(, "channel": 3, "raw": 4095})"), R"({"ok": true})");
    EXPECT_EQ(*simulator.inputRegister(*analog, 3), 4095);
    EXPECT_EQ(run(R"({"cmd": "set_input", "module": )" + id + R"(, "point": 2, "high": true})"), R"({"ok": true})");
    // The two settings land in separate registers, gain in 1021 and range2 in 1023; different
    // values are used so that a mix-up would show.
    EXPECT_EQ(run(R"({"cmd": "set_da_config", "module": )" + id + R"(, "gain": 1, "range2": 2})"), R"({"ok": true})");
    EXPECT_EQ(*simulator.inputRegister(*analog, 1021), 1);
    EXPECT_EQ(*simulator.inputRegister(*analog, 1023), 2);
    EXPECT_EQ(run(R"({"cmd": "set_ground_offset", "module": )" + id + R"(, "raw": 5})"), R"({"ok": true})");
    // Output 2 is accepted on this model, while the same request for output 3 is among the refused
    // ones below.
    EXPECT_EQ(run(R"({"cmd": "set_loop_error", "module": )" + id + R"(, "channel": 2, "error": -10, "from": 95})"),
              R"({"ok": true})");
    EXPECT_EQ(run(R"({"cmd": "set_fault", "module": )" + id + R"(, "fault": "late_reply", "delay_ms": 10})"),
              R"({"ok": true})");
    EXPECT_EQ(run(R"({"cmd": "set_fault", "module": )" + id + R"(, "fault": "no_reply", "after": 12, "times": 1})"),
              R"({"ok": true})");
    EXPECT_EQ(run(R"({"cmd": "clear_fault", "module": )" + id + "}"), R"({"ok": true})");
    // Nothing has been served over the line, so the record is empty and starts at 0. The control
    // requests made above do not count as served requests.
    EXPECT_EQ(run(R"({"cmd": "requests"})"), R"({"ok": true, "dropped": 0, "requests": [], "next": 0, "more": false})");

    // The quotes in the expected reasons carry a backslash because the reply is searched as raw
    // JSON text, where a quote inside the error is escaped. Several cases sit just past a limit:
    // 65536 is one more than a 16-bit register holds, and -1 is one below the lowest count. The
    // number 1 is not taken for true.
    const std::pair<std::string, const char*> refused[] = {
        {R"({"module": 1})", R"(\"cmd\" must be a string)"},
        {R"({"cmd": "reboot"})", R"(unknown cmd \"reboot\")"},
        {R"({"cmd": "set_ad", "channel": 1, "raw": 1})", R"(\"module\" must be a whole number)"},
        {R"({"cmd": "set_ad", "module": )" + id + R"(, "channel": 17, "raw": 1})", "A/D channel"},
        {R"({"cmd": "set_ad", "module": )" + id + R"(, "channel": 1, "raw": 65536})", R"(\"raw\" must be from 0 to 65535)"},
        {R"({"cmd": "set_input", "module": )" + id + R"(, "point": 1, "high": 1})", R"(\"high\" must be true or false)"},
        {R"({"cmd": "set_fault", "module": )" + id + R"(, "fault": "gremlins"})", R"(unknown fault \"gremlins\")"},
        {R"({"cmd": "set_loop_error", "module": )" + id + R"(, "channel": 3, "error": 1})", "D/A output 3"},
        {R"({"cmd": "set_fault", "module": )" + id + R"(, "fault": "no_reply", "times": -1})", R"(\"times\" must be from 0)"},
        {R"({"cmd": "clear_fault", "module": 999})", "999"},
        {R"({"cmd": "list")", "',' or '}'"},
        {R"({"cmd": "requests", "from": -1})", R"(\"from\" must be from 0)"},
    };
    for (const auto& [request, reason] : refused) {
        const std::string reply = run(request);
        // The prefix ends with the opening quote of the error text, so the reason is looked for in
        // a reply already known to be a refusal.
        EXPECT_TRUE(reply.starts_with(R"({"ok": false, "error": ")")) << request << ": " << reply;
        EXPECT_NE(reply.find(reason), std::string::npos) << request << ": " << reply;
    }
}

// Opens the control socket on a path in two states, an ordinary file and a dead socket, then
// checks what is left once the control socket is gone.
TEST(ControlSocketFile, IsPrivateAndReplacesOnlyAStaleSocket)
{
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("velkorsim-control-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Simulator simulator;

    // A file that is somebody's data stays as it is.
    const std::string taken = (folder / "notes.txt").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the path is tried.
    std::ofstream(taken) << "keep me";
    auto refused = ControlSocket::open(simulator, taken);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not a socket"), std::string::npos) << refused.error();
    std::string kept;
    std::getline(std::ifstream(taken), kept);
    EXPECT_EQ(kept, "keep me");

    // A socket nobody listens on any more, as a killed simulator leaves it, is replaced.
    const std::string path = (folder / "control.sock").string();
    // Binding creates the socket file, and closing the descriptor does not remove it. What remains
    // is a path of type socket with no one behind it.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
    {
        // Lives in its own block so that it is destroyed before the check that the file is gone.
        auto control = ControlSocket::open(simulator, path);
        ASSERT_TRUE(control) << control.error();
        struct stat status{};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // The mask drops the file type bits; what is left is read and write for the owner and
        // nothing for others.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // The simulator has no modules and was never started, yet the socket answers.
        EXPECT_EQ(*sendControlRequest(path, R"({"cmd": "list"})"), R"({"ok": true, "modules": []})");
    }
    // Destroying the control socket takes its file away, so an orderly end leaves no stale socket
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace velkorsim::testing
