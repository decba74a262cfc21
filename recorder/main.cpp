// corvex-record: records chosen points of modules at a period, to a file or standard output.
#include "command_line.h"
#include "interrupts.h"
#include "module_reading.h"
#include "progress.h"
#include "recording.h"

#include <corvex/CorvexW32.h>
#include <corvex/corvex_errors.h>

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace recorder;

// Scripts can rely on these exit statuses, which the usage text lists.
constexpr int kEnded = 0;
constexpr int kOutputFailed = 1;
constexpr int kBadCommandLine = 2;
constexpr int kLinkFailed = 3;

// One open link for each line or address, however many modules it serves, with the serial
// port's own settings to put back at the end.
struct OpenLink {
    // The choice of the first module on this link; later ones are matched to it by sameLink.
    LinkChoice choice;
    std::unique_ptr<CCorvexW32> link = std::make_unique<CCorvexW32>();
    // Stays empty for a TCP link, which has no port settings to put back.
    std::optional<corvex::SavedPortSettings> saved;

    // The body of a destructor runs before the members are destroyed, so the link object and its
    // handle still exist while the settings are restored.
    ~OpenLink()
    {
        if (saved)
            corvex::restorePortSettings(link->getCommHandle(), *saved);
    }
};

// Returns the link already open for this choice or opens one. The pointer belongs to links and
// stays valid as the vector grows, because each OpenLink has its own place on the heap.
std::variant<OpenLink*, std::string> linkFor(std::vector<std::unique_ptr<OpenLink>>& links, const LinkChoice& choice)
{
    for (auto& open : links)
        if (open->choice.sameLink(choice))
            return open.get();
    auto open = std::make_unique<OpenLink>();
    open->choice = choice;
    std::string connection = choice.connectionString();
    if (const int opened = open->link->Open(connection.data()); opened != 0)
        return "cannot open " + choice.text() + ": " + corvex_strerror(opened);
    if (!choice.tcp) {
        const int port = open->link->getCommHandle();
        // Saved before the change: if setting the rate fails, the return destroys open, and its
        // destructor puts the old settings back.
        open->saved = corvex::savePortSettings(port);
        if (!corvex::changePortSettings(port, {.rate = choice.rate, .parity = choice.parity, .eightDataBits = true}))
            return "cannot set " + choice.text() + " to " + std::to_string(choice.rate) + " baud";
    }
    // A link joins the list only once it is open and set, so a later module can't be given one
    // that failed.
    links.push_back(std::move(open));
    return links.back().get();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = parseCommandLine(arguments);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "corvex-record: " << *error << "\n";
        return kBadCommandLine;
    }
    const RecordCommand& command = std::get<RecordCommand>(parsed);
    if (command.help) {
        std::cout << usage();
        return 0;
    }
    if (command.version) {
        std::cout << "corvex-record " VARNHOLT_VERSION "\n";
        return 0;
    }
    // A closed pipe or a file size limit is a write error the writer reports, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    // Locals are destroyed in reverse order: the plan with its plain pointers first, then the
    // sources, then the links they were opened on. Keep this order, and leave main by return,
    // since exit would skip the destructors that restore the serial ports.
    std::vector<std::unique_ptr<OpenLink>> links;
    std::vector<std::unique_ptr<ModuleSource>> sources;
    RecordingPlan plan;
    plan.period = command.period;
    plan.duration = command.duration;
    for (const ModuleChoice& module : command.modules) {
        auto open = linkFor(links, module.link);
        if (const auto* error = std::get_if<std::string>(&open)) {
            std::cerr << "corvex-record: " << *error << "\n";
            return kLinkFailed;
        }
        auto source = openModuleSource(*std::get<OpenLink*>(open)->link, module.slaveId, module.points);
        if (const auto* error = std::get_if<std::string>(&source)) {
            std::cerr << "corvex-record: slave " << module.slaveId << " on " << module.link.text() << ": " << *error
                      << "\n";
            return kLinkFailed;
        }
        sources.push_back(std::move(std::get<std::unique_ptr<ModuleSource>>(source)));
        // The plan only borrows the source. Its address doesn't change when sources grows, as the
        // vector moves the owning pointers and not the objects.
        plan.modules.push_back({.link = module.link.text(), .slaveId = module.slaveId, .source = sources.back().get()});
    }

    // The output is opened after all the modules, so a link that fails at the start leaves no new
    // file behind.
    auto opened = command.output.empty()
                      ? std::variant<record::Writer, record::Error>(
                            record::Writer::toDescriptor(STDOUT_FILENO, command.format))
                      : record::Writer::open(command.output, command.format, command.rotation);
    if (const auto* error = std::get_if<record::Error>(&opened)) {
        std::cerr << "corvex-record: " << error->message << "\n";
        return kOutputFailed;
    }
    record::Writer& writer = std::get<record::Writer>(opened);

    corvex::console::catchInterrupts();
    ProgressPrinter progress;
    // The recording asks this function whether to stop, so an interrupt is handled between steps
    // and the code after runRecording still runs.
    plan.stopRequested = [] { return corvex::console::interrupted(); };
    plan.periodWritten = [&](const std::vector<record::Sample>& latest, uint64_t samples) {
        progress.show(latest, samples);
    };
    // Clears the progress display first so that the message gets a clean line. A refused sample is
    // only reported here and doesn't change the exit status.
    plan.sampleRefused = [&](const record::Error& error) {
        progress.clear();
        std::cerr << "corvex-record: " << error.message << "\n";
    };
    // Returns when the recording is over. The callbacks hold progress by reference, which is why
    // it is declared before this call and outlives it.
    const RecordingEnd end = runRecording(plan, writer);
    progress.clear();
    // Set when the writer had to stop. An end by interrupt or after the chosen duration leaves it
    // empty and gives status 0.
    if (end.failure) {
        std::cerr << "corvex-record: " << end.failure->message << " after " << end.samples << " samples\n";
        return kOutputFailed;
    }
    return kEnded;
}
