/*
 * Works out how many frames an update with a given firmware file will take, by choosing the
 * updater edition for the model, reading the file and measuring its coverage of the address range
 * for the link. A file that can't be opened or read gives nullopt, which differs from 0, a
 * readable file with nothing to send.
 */
#include <tessaro/updater_frames.h>

#include <tessaro/updater_launch.h>

#include <coverage.h>
#include <edition.h>
#include <hex_reader.h>

#include <fstream>

namespace tessaro {

namespace {

constexpr size_t kStartFrames = 2;
constexpr size_t kEndFrames = 1;

} // namespace

std::optional<size_t> updaterFrameCount(const std::string& path, int model, bool overTcp)
{
    namespace updater = varnholt::updater;
    // The updater's own reader and reckoning, so the count is what it sends, not a second opinion.
    const updater::Edition& edition = takesEarlierUpdater(model) ? updater::kVelriftup : updater::kRiftup;
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    // Both handlers discard their text, so counting prints nothing.
    const updater::Console silent{[](std::string_view) {}, [](std::string_view) {}};
    auto read = updater::readHexRecords(file, {.imageSize = edition.imageSize, .reportsReading = false}, silent);
    if (!std::holds_alternative<updater::HexFile>(read))
        return std::nullopt;
    const updater::AddressRange range = overTcp ? edition.tcpRange : updater::kStandardSerialRange;
    const updater::Coverage coverage = updater::coverageOf(std::get<updater::HexFile>(read), range,
                                                           overTcp && edition.tcpEndFrameCarriesImageByte);
    // Without this case an empty update would count as 3 frames, the start and end frames alone.
    if (coverage.leavesNothingToSend())
        return 0;
    return kStartFrames + coverage.dataFrames + kEndFrames;
}

} // namespace tessaro
