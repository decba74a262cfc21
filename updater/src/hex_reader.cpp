#include "hex_reader.h"

#include <optional>
#include <string_view>

namespace varnholt::updater {

namespace {

constexpr std::size_t kCountPosition = 1;
constexpr std::size_t kAddressPosition = 3;
constexpr std::size_t kTypePosition = 7;
constexpr std::size_t kDataPosition = 9;

enum RecordType : unsigned {
    kDataRecord = 0x00,
    kEndRecord = 0x01,
    kSegmentAddressRecord = 0x02,
    kSegmentStartRecord = 0x03,
    kLinearAddressRecord = 0x04,
    kLinearStartRecord = 0x05,
};

constexpr unsigned kExtendedAddressBytes = 2;
constexpr unsigned kSegmentShift = 4;
constexpr unsigned kLinearShift = 16;

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The value of `digits` hexadecimal digits at `position`, or nothing when the line is
// too short there or holds another character.
std::optional<unsigned> hexField(std::string_view line, std::size_t position, std::size_t digits) {
    if (line.size() < position + digits) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const auto digit = hexDigit(line[position + i]);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

enum class LineRead { Line, TooLong, EndOfInput };

// One line without its line feed. Reading stops as soon as the line is longer than a record
// may be, so an input without line ends (a device, a pipe, a huge file) is never held whole.
LineRead readLine(std::istream& input, std::string& line) {
    line.clear();
    char c = 0;
    while (input.get(c)) {
        if (c == '\n') return LineRead::Line;
        line.push_back(c);
        // One character past the limit may still be the CR of a Windows line end.
        if (line.size() > kMaxHexLineLength + 1) return LineRead::TooLong;
    }
    return line.empty() ? LineRead::EndOfInput : LineRead::Line;
}

}  // namespace

std::variant<HexFile, HexReadError> readHexRecords(std::istream& input, const HexReaderOptions& options,
                                                   const Console& console) {
    const auto report = [&](const std::string& text) {
        if (options.reportsReading) console.out(text);
    };

    report("reading file\n");
    HexFile file{FirmwareImage(options.imageSize, kEmptyByte)};
    FirmwareImage& image = file.image;
    // What the last extended address record put above the records' 16-bit load addresses.
    std::uint64_t upperAddress = 0;

    std::string line;
    line.reserve(kMaxHexLineLength + 2);
    std::size_t lineNumber = 0;
    for (LineRead got = readLine(input, line); got != LineRead::EndOfInput; got = readLine(input, line)) {
        ++lineNumber;
        // Files written on Windows end their lines in CR LF.
        if (got == LineRead::Line && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxHexLineLength) {
            return HexReadError{lineNumber, "the record is longer than " + std::to_string(kMaxHexLineLength) +
                                                " characters"};
        }

        const auto count = hexField(line, kCountPosition, 2);
        if (!count) return HexReadError{lineNumber, "the byte count is not two hexadecimal digits"};
        if (*count == 0) report("should be end\n");
        report(formatText("length = %u\n", *count));

        const auto loadAddress = hexField(line, kAddressPosition, 4);
        if (!loadAddress) return HexReadError{lineNumber, "the load address is not four hexadecimal digits"};
        const auto type = hexField(line, kTypePosition, 2);
        if (!type) return HexReadError{lineNumber, "the record type is not two hexadecimal digits"};
        if (*type > kLinearStartRecord) {
            return HexReadError{lineNumber, formatText("the record type %02X is unknown", *type)};
        }

        // Check the whole record before using any of it, so a bad record changes nothing.
        for (unsigned i = 0; i < *count; ++i) {
            if (!hexField(line, kDataPosition + 2 * i, 2)) {
                return HexReadError{lineNumber, "data byte " + std::to_string(i + 1) + " of " +
                                                    std::to_string(*count) +
                                                    (line.size() < kDataPosition + 2 * i + 2
                                                         ? " runs past the end of the line"
                                                         : " is not two hexadecimal digits")};
            }
        }
        const auto dataByte = [&](unsigned i) {
            return static_cast<std::uint8_t>(*hexField(line, kDataPosition + 2 * i, 2));
        };

        if (*count == 0 || *type == kEndRecord) {
            report("reading file complete\n");
            return file;
        }
        switch (*type) {
            case kDataRecord: {
                std::uint64_t address = upperAddress + *loadAddress;
                for (unsigned i = 0; i < *count; ++i, ++address) {
                    const std::uint8_t value = dataByte(i);
                    if (address < image.size()) {
                        image[address] = value;
                        continue;
                    }
                    report(formatText("Skipping %llu\n", static_cast<unsigned long long>(address)));
                    if (value != kEmptyByte) ++file.bytesPastImage;
                }
                break;
            }
            case kSegmentAddressRecord:
            case kLinearAddressRecord: {
                if (*count != kExtendedAddressBytes) {
                    return HexReadError{lineNumber, formatText("an extended address record must hold %u bytes, not %u",
                                                               kExtendedAddressBytes, *count)};
                }
                const std::uint64_t upper = std::uint64_t{dataByte(0)} << 8 | dataByte(1);
                upperAddress = upper << (*type == kSegmentAddressRecord ? kSegmentShift : kLinearShift);
                break;
            }
            case kSegmentStartRecord:
            case kLinearStartRecord:
                // Where a loader would jump to start the program: no frame carries that,
                // and its bytes are no part of the program.
                break;
        }
    }
    if (input.bad()) return HexReadError{lineNumber + 1, "the file could not be read"};
    if (lineNumber == 0) return HexReadError{1, "the file is empty"};
    return HexReadError{lineNumber, "the file ends without an end record (byte count 00)"};
}

}  // namespace varnholt::updater
