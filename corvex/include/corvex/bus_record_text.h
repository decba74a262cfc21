// The records as text: one line for a person, one JSON object a line for a program, and CSV
// rows for a spreadsheet. The command-line monitor and Tessaro's Bus Monitor both write these.
#pragma once

#include <corvex/bus_record.h>

#include <string>

namespace corvex {

// "14:03:27.512004" in local time
std::string busTimeText(BusTime time);
// "03 02 00 00 00 08 79 EE"
std::string hexBytes(const std::vector<uint8_t>& bytes);
// "->" for a request, "<-" for a reply
const char* directionArrow(FrameDirection direction);

// "14:03:27.512004 -> slave 3  read discrete inputs 1-8 of slave 3  sent  [03 02 00 00 00 08 79 EE]"
std::string recordLine(const BusRecord& record);
// {"time_us":...,"direction":"request","unit":3,"function":2,"meaning":"...","outcome":"sent","bytes":"03 02 ..."}
std::string recordJson(const BusRecord& record);

std::string csvHeader();
std::string csvRow(const BusRecord& record);

} // namespace corvex
