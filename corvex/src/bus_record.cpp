/*
 * Stamps bus records with wall-clock time in microseconds and puts their outcomes into words:
 * outcomeText falls back on outcomeName for all but exceptions, which also show their code and its
 * name.
 */
#include <corvex/bus_record.h>
#include <corvex/frame_meaning.h>

#include <array>
#include <utility>

namespace corvex {
namespace {

constexpr std::array<std::pair<FrameOutcome, const char*>, 8> kOutcomeNames = {{
    {FrameOutcome::Sent, "sent"},
    {FrameOutcome::Answer, "answer"},
    {FrameOutcome::Exception, "exception"},
    {FrameOutcome::Timeout, "time-out"},
    {FrameOutcome::BadCrc, "bad CRC"},
    {FrameOutcome::WrongUnit, "wrong unit"},
    {FrameOutcome::BadReply, "bad reply"},
    {FrameOutcome::LinkFailed, "link failed"},
}};

} // namespace

BusTime busNow()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

const char* outcomeName(FrameOutcome outcome)
{
    // An outcome without a row in the table falls through to "unknown", so a new enumerator needs
    // its row there.
    for (const auto& [value, name] : kOutcomeNames)
        if (value == outcome)
            return name;
    return "unknown";
}

std::string outcomeText(const BusRecord& record)
{
    if (record.outcome == FrameOutcome::Exception)
        return "exception " + std::to_string(record.exceptionCode) + " (" + exceptionName(record.exceptionCode) + ")";
    return outcomeName(record.outcome);
}

} // namespace corvex
