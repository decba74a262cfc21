/*
 * Builds one JSON request from the words after "ctl", sends it to a simulator's socket and prints
 * the reply. runControlCommand first lets socketToUse settle the path and take its option off the
 * arguments, then requestOf turns the remaining words into the request. Errors before a reply
 * arrives go to the error stream with status 2; otherwise the reply itself decides between 0 and
 * 1.
 */
#include "control_client.h"

#include "control_requests.h"
#include "control_socket.h"
#include "flat_json.h"

#include <charconv>
#include <cstdlib>

namespace velkorsim {
namespace {

// KEY=VALUE as a JSON member: true, false, null and whole numbers as themselves, anything
// else as a string.
std::string member(std::string_view argument)
{
    // Splits at the first "=", so a value may contain more of them: "a=b=c" has the key "a" and
    // the value "b=c".
    const size_t equals = argument.find('=');
    const std::string_view key = argument.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A number counts only when it fills the whole value and fits a long long. "2048" goes out
    // bare, while "12x" and an empty value become strings.
    const bool literal = value == "true" || value == "false" || value == "null" ||
                         (!value.empty() && error == std::errc() && end == value.data() + value.size());
    return jsonString(key) + ": " + (literal ? std::string(value) : jsonString(value));
}

Result<std::string> requestOf(std::span<const std::string> words)
{
    if (words.empty())
        return Error{"no command given"};
    // Words that begin with a brace are passed on unparsed; the simulator judges whether they are
    // valid JSON.
    if (words.front().starts_with("{"))
        return words.size() == 1 ? Result<std::string>(words.front())
                                 : Result<std::string>(Error{"a JSON request comes alone"});
    // "set_ad module=4 raw=2048" becomes {"cmd": "set_ad", "module": 4, "raw": 2048}.
    std::string request = "{\"cmd\": " + jsonString(words.front());
    for (const std::string& word : words.subspan(1)) {
        if (word.find('=') == std::string::npos)
            return Error{"\"" + word + "\" is not KEY=VALUE"};
        request += ", " + member(word);
    }
    return request + "}";
}

// Shortens the caller's span when it uses up "--socket PATH", so it has to run before requestOf.
// The option is seen only in first place.
Result<std::string> socketToUse(std::span<const std::string>& arguments)
{
    if (!arguments.empty() && arguments.front() == "--socket") {
        if (arguments.size() < 2)
            return Error{"--socket needs a path"};
        std::string path = arguments[1];
        arguments = arguments.subspan(2);
        return path;
    }
    // A variable that is set but empty counts as not set.
    if (const char* fromEnvironment = std::getenv("VELKORSIM_CONTROL"); fromEnvironment != nullptr && *fromEnvironment)
        return std::string(fromEnvironment);
    const std::vector<std::string> running = runningControlSockets();
    if (running.size() == 1)
        return running.front();
    if (running.empty())
        return Error{"no running velkorsim found; give --socket PATH (velkorsim prints its control socket)"};
    std::string list;
    for (const std::string& path : running)
        list += "\n  " + path;
    return Error{"several simulators are running; choose one with --socket PATH:" + list};
}

} // namespace

int runControlCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.empty()) {
        err << controlCommandUsage();
        return 2;
    }
    if (arguments.front() == "--help" || arguments.front() == "-h") {
        out << controlCommandUsage();
        return 0;
    }
    auto path = socketToUse(arguments);
    // Carries a path error over into request, so one test covers both and *path is read only when
    // it holds a value.
    auto request = path ? requestOf(arguments) : Result<std::string>(Error{path.error()});
    if (!request) {
        err << "velkorsim ctl: " << request.error() << "\n";
        return 2;
    }
    auto reply = sendControlRequest(*path, *request);
    if (!reply) {
        err << "velkorsim ctl: " << reply.error() << "\n";
        return 2;
    }
    out << *reply << "\n";
    // Relies on the exact spelling, spaces included, with which control_requests.cpp opens a
    // successful reply.
    return reply->starts_with("{\"ok\": true") ? 0 : 1;
}

std::string controlCommandUsage()
{
    return "Usage: velkorsim ctl [--socket PATH] COMMAND [KEY=VALUE]...\n"
           "       velkorsim ctl [--socket PATH] '{\"cmd\": COMMAND, ...}'\n"
           "\n"
           "Sends one request to a running velkorsim and prints its JSON reply. Without\n"
           "--socket, $VELKORSIM_CONTROL names the socket, else the one simulator of this user\n"
           "that is running is asked. A socket that another user (not root) listens on is\n"
           "not asked. Exit status 0: done, 1: refused, 2: not asked.\n"
           "\n"
           "Commands:\n" +
           controlRequestsHelp();
}

} // namespace velkorsim
