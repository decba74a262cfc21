/*
 * Carries one update from the command line to an exit status. The arguments are parsed, the whole
 * firmware file is read into an image, and the image is compared with the address range of the
 * chosen path; only then does the serial or TCP path get the image and its target. A step that
 * fails before that returns kExitNothingSent, so this order keeps the module untouched until the
 * input has proved usable. Texts go through the Console of the environment, which updaterMain
 * binds to the real streams and other callers can replace.
 */
#include "updater_run.h"

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "command_line.h"
#include "coverage.h"
#include "hex_reader.h"
#include "key_press.h"
#include "serial_path.h"
#include "tcp_path.h"

namespace varnholt::updater {

namespace {

void printUsage(const Edition& edition, const Console& console) {
    for (const std::string_view line : edition.usageLines) console.out(line);
}

void printHelp(const Edition& edition, const Console& console) {
    // The usage text without its error line, and what the port option takes here.
    console.out("Writes an Intel HEX firmware file into a module over a serial line or TCP.\n\nUsage:\n");
    // subspan(1) drops the error line that comes first, so an edition must have at least one usage
    // line.
    for (const std::string_view line : edition.usageLines.subspan(1)) console.out(line);
    console.out(formatText("\n/c= takes a port number n (the device /dev/ttyS(n-1)) or a device path such as "
                           "/dev/ttyUSB0.\nThe TCP form connects to port %u of the module.\n--help prints this text, "
                           "--version only the version line.\n",
                           edition.tcpPort));
}

AddressRange serialRange(Layout layout) {
    return layout == Layout::Model918x ? k918xSerialRange : kStandardSerialRange;
}

// A comPort of 0 means that /c= gave a device path, which then serves as the name in messages;
// /c=255 becomes "com255".
std::string serialPortName(const RunSettings& settings) {
    return settings.comPort != 0 ? "com" + std::to_string(settings.comPort) : settings.serialDevice;
}

// Says, before the module is touched, which of the file's data the path leaves behind;
// false when it would send none of it.
bool announceCoverage(const Edition& edition, const std::string& fileName, const HexFile& file,
                      AddressRange walked, bool endFrameCarriesFirstByte, const Console& console) {
    const Coverage coverage = coverageOf(file, walked, endFrameCarriesFirstByte);
    const std::string program(edition.programName);
    // The walk runs downward, so last is the lowest address and first the highest: the standard
    // serial range prints as 0x0003-0x18FF.
    const std::string range = formatText("0x%04X-0x%04X", walked.last, walked.first);
    // Tested before the count of unsent bytes, so a file that lies wholly outside the range gets
    // this one message and not a second one about its bytes.
    if (coverage.leavesNothingToSend()) {
        console.err(formatText("%s: %s holds no data for %s; nothing was sent\n", program.c_str(), fileName.c_str(),
                               range.c_str()));
        return false;
    }
    if (coverage.bytesNotSent == 1) {
        console.err(formatText("%s: 1 byte of %s lies outside %s and is not sent\n", program.c_str(),
                               fileName.c_str(), range.c_str()));
    } else if (coverage.bytesNotSent > 1) {
        console.err(formatText("%s: %zu bytes of %s lie outside %s and are not sent\n", program.c_str(),
                               coverage.bytesNotSent, fileName.c_str(), range.c_str()));
    }
    return true;
}

// Refused frames share the status of a failed transfer, so a script that checks for 0 also notices
// a module that rejected part of the data.
int exitStatus(TransferResult result) {
    return result == TransferResult::Completed ? kExitCompleted : kExitTransferFailed;
}

}  // namespace

int runUpdater(const Edition& edition, std::span<const std::string_view> args,
               const TransferEnvironment& environment) {
    const Console& console = environment.console;
    console.out(std::string(edition.banner) + "\n");

    // These options count only as the sole argument; next to others they go to parseCommandLine
    // like any other word.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        printHelp(edition, console);
        return kExitCompleted;
    }
    // The banner just printed is the version.
    if (args.size() == 1 && args[0] == "--version") return kExitCompleted;

    auto parsed = parseCommandLine(edition, args, console);
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        console.err(std::string(edition.programName) + ": " + error->message + "\n");
        printUsage(edition, console);
        return kExitNothingSent;
    }
    // A reference into parsed, which therefore has to stay alive and unchanged until the transfer
    // returns.
    const RunSettings& settings = std::get<RunSettings>(parsed);

    std::ifstream input(settings.firmwareFile);
    if (!input) {
        console.out("ERROR opening file\n");
        printUsage(edition, console);
        return kExitNothingSent;
    }
    auto read = readHexRecords(input, {edition.imageSize, edition.reportsReading}, console);
    if (const auto* error = std::get_if<HexReadError>(&read)) {
        console.err(formatText("%s: %s, line %zu: %s; nothing was sent\n", std::string(edition.programName).c_str(),
                               settings.firmwareFile.c_str(), error->lineNumber, error->message.c_str()));
        return kExitNothingSent;
    }
    const HexFile& file = std::get<HexFile>(read);

    if (settings.usesSerialPath()) {
        // The older edition has no layout choice: its command line has no /t= form.
        const SerialTarget target{serialPortName(settings), settings.serialDevice, settings.baudRate,
                                  settings.modbusAddress, serialRange(settings.layout)};
        if (!announceCoverage(edition, settings.firmwareFile, file, target.range, false, console)) {
            return kExitNothingSent;
        }
        return exitStatus(runSerialPath(target, file.image, environment));
    }

    in_addr address{};
    // inet_pton takes dotted decimal only and looks up no names, so "modulehost" ends here. The
    // file has been read by then, and its report stands before this text.
    if (inet_pton(AF_INET, settings.ipAddressText.c_str(), &address) != 1) {
        console.out("Bad IP address!");
        return kExitNothingSent;
    }
    if (!announceCoverage(edition, settings.firmwareFile, file, edition.tcpRange,
                          edition.tcpEndFrameCarriesImageByte, console)) {
        return kExitNothingSent;
    }
    return exitStatus(
        runTcpPath(edition, {address, edition.tcpPort, settings.modbusAddress}, file.image, environment));
}

int updaterMain(const Edition& edition, int argc, char** argv) {
    const auto write = [](std::FILE* stream) {
        return [stream](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stream);
            // Progress has to show while the transfer runs, also when the output is a pipe.
            std::fflush(stream);
        };
    };
    const TransferEnvironment environment{{write(stdout), write(stderr)}, sleepFor, waitForKeyPress};
    // Skips the program name, which requires argc to be at least 1. The views point into argv,
    // which lives as long as the process.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return runUpdater(edition, args, environment);
}

}  // namespace varnholt::updater
