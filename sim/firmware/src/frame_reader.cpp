/*
 * Cuts a byte stream into fixed-size frames that start with ":" and end with ";", passing each to
 * onFrame and reporting everything else through onFault. Both handlers must be set before feed(),
 * which calls them directly in stream order. Only the two marks are checked here.
 */
#include "frame_reader.h"

#include <algorithm>
#include <cstdio>

namespace velkorsim::firmware {

namespace {

constexpr std::uint8_t kStartMark = ':';
constexpr std::uint8_t kEndMark = ';';

}  // namespace

void FrameReader::feed(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t position = 0;
    while (position < pending_.size()) {
        if (pending_[position] != kStartMark) {
            const auto next = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(position), pending_.end(),
                                        kStartMark);
            const auto skipped = static_cast<std::size_t>(next - pending_.begin()) - position;
            onFault(std::to_string(skipped) + " byte(s) outside any frame");
            position += skipped;
            continue;
        }
        // An incomplete frame waits in pending_ for the next feed(), so a frame may be split
        // across reads.
        if (pending_.size() - position < WireFrame{}.size()) break;
        WireFrame frame;
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(position), frame.size(), frame.begin());
        if (frame.back() != kEndMark) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "frame ends in 0x%02X, not \";\"", frame.back());
            onFault(reason);
            // The ":" may have been a data byte; look for the next frame right after it.
            position += 1;
            continue;
        }
        onFrame(frame);
        position += frame.size();
    }
    // Drops only what was handled; an unfinished frame moves to the front.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(position));
}

}  // namespace velkorsim::firmware
