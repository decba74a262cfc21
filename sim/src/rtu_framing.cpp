/*
 * Cuts a stream of received bytes into RTU request frames and builds reply frames. takeRtuFrames
 * asks requestFrameSize how long the front request is, checks its CRC and hands it on, repeating
 * until the input is empty or incomplete. Functions of unknown length wait for the line to fall
 * silent.
 */
#include "rtu_framing.h"

#include <algorithm>
#include <iterator>

namespace velkorsim {

uint16_t crc16(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

RtuFrameSize requestFrameSize(std::span<const uint8_t> buffer)
{
    using State = RtuFrameSize::State;
    if (buffer.size() < 2)
        return {State::NeedMore};
    switch (buffer[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        // Unit, function, two 16-bit fields and the CRC: 1 + 1 + 2 + 2 + 2.
        return {State::Known, 8};
    case 15: case 16:
        // unit, function, address, count, byte count, data, CRC
        if (buffer.size() < 7)
            return {State::NeedMore};
        // Seven bytes up to the byte count, plus two of CRC: with 4 data bytes the frame is 13
        // long.
        return {State::Known, 9u + buffer[6]};
    default:
        return {State::EndsInSilence};
    }
}

bool crcMatches(std::span<const uint8_t> frame)
{
    // The shortest frame is unit, function and CRC.
    if (frame.size() < 4)
        return false;
    uint16_t sent = static_cast<uint16_t>(frame[frame.size() - 1] << 8 | frame[frame.size() - 2]);
    return crc16(frame.first(frame.size() - 2)) == sent;
}

void takeRtuFrames(std::vector<uint8_t>& input, bool silent,
                   const std::function<void(std::span<const uint8_t> frame)>& serve)
{
    using State = RtuFrameSize::State;
    while (!input.empty()) {
        RtuFrameSize size = requestFrameSize(input);
        if (size.state == State::Known && input.size() >= size.length) {
            std::span<const uint8_t> frame(input.data(), size.length);
            if (!crcMatches(frame)) {
                input.clear();  // noise: nothing in it can be trusted to start a frame
                return;
            }
            // Copied first, because erasing shifts the bytes the span points at.
            std::vector<uint8_t> taken(frame.begin(), frame.end());
            input.erase(input.begin(), input.begin() + static_cast<long>(size.length));
            serve(taken);
            continue;
        }
        if (!silent)
            return;
        // The pause ends whatever was sent: serve it if it is a whole frame, else drop it.
        if (size.state == State::EndsInSilence && crcMatches(input))
            serve(std::vector<uint8_t>(input));
        input.clear();
    }
}

std::vector<uint8_t> encodeRtu(uint8_t unit, std::span<const uint8_t> pdu, bool damageChecksum)
{
    std::vector<uint8_t> frame(1 + pdu.size());
    frame[0] = unit;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + 1);
    uint16_t crc = crc16(frame);
    // Flips every bit, so the result can never equal the right CRC.
    if (damageChecksum)
        crc ^= 0xFFFF;
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

} // namespace velkorsim
