// How many frames the updater will echo for a firmware file: the measure of its progress.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tessaro {

// The updater's console line for each frame it sends begins with this.
inline constexpr std::string_view kFrameEchoMark = "Sent :";

// The frames the updater for `model` sends from the file at `path` over TCP or a serial
// line: two start frames, one for each byte it sends, one end frame; none when the file
// holds nothing the updater would send, since it then refuses the file. Nothing when the
// updater could not read the file either.
std::optional<size_t> updaterFrameCount(const std::string& path, int model, bool overTcp);

} // namespace tessaro
