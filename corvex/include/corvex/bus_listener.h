// Listening to a serial line that another master drives, without ever sending on it: the
// byte stream is cut into RTU frames, each request is paired with its reply, and both come
// out as the same records a link's observer gets (bus_record.h).
//
//   corvex::BusListener listener(9600, [](const corvex::BusRecord& record) { ... });
//   listener.feed(bytes, corvex::busNow());   // as bytes come off the port
//   listener.tick(corvex::busNow());          // now and then: ends frames and time-outs
//
// Frames end at a pause of 3.5 characters; but a USB adapter hands bytes on in bursts
// whatever their timing on the wire, so a frame is also cut where its length (from its
// function and byte count) and its CRC say it is whole, and a pause inside a frame whose
// length is still unmet is waited out a while longer before the bytes are taken as a frame.
#pragma once

#include <corvex/bus_record.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvex {

struct BusListenerTiming {
    // The pause that ends a frame; empty: 3.5 characters at the rate, at least 1.75 ms.
    std::optional<std::chrono::microseconds> silence;
    // How long a frame whose length is still unmet may pause before it is taken as it is.
    std::chrono::microseconds unmetLengthWait{40'000};
    // How long a request may wait for its reply before it counts as not answered.
    std::chrono::microseconds replyWait{1'000'000};
    // How soon after a write of one coil or register its echo must come to be its reply;
    // the same frame later is the master asking again. Masters give up after hundreds of
    // milliseconds, a module answers in a few.
    std::chrono::microseconds echoWait{250'000};
};

class BusListener {
public:
    BusListener(uint32_t rate, BusObserver observer, BusListenerTiming timing = {});

    void feed(std::span<const uint8_t> bytes, BusTime now);
    void tick(BusTime now);

    // When tick must be called next for a frame or a time-out to end on time; empty: only
    // when bytes come.
    std::optional<BusTime> nextTick() const;

private:
    void cutFrames(BusTime now);
    void takeFrame(size_t length, BusTime time);
    void emitRequest(std::vector<uint8_t> frame, BusTime time);
    void emitTimeout(BusTime now);
    bool echoInTime(BusTime time) const;
    std::optional<size_t> wholeFrameLength() const;
    // How long the bytes in hand may pause before they are taken as a frame.
    BusTime::duration frameEndingPause() const;

    BusObserver m_observer;
    std::chrono::microseconds m_silence;
    BusListenerTiming m_timing;
    std::vector<uint8_t> m_buffer;
    BusTime m_lastByte{};
    // The request awaiting its reply, with its PDU for judging the reply.
    std::optional<BusRecord> m_pending;
    std::vector<uint8_t> m_pendingPdu;
};

} // namespace corvex
