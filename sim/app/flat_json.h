// One line of velkorsim's control socket: a JSON object whose values are strings, whole
// numbers, true, false or null. That is all a control request needs, and it keeps the
// reader small enough to trust with whatever a client sends.
//
//   auto request = velkorsim::parseFlatObject(R"({"cmd": "set_ad", "module": 0, "raw": 2048})");
//   // request->at("raw") holds int64_t 2048
//   std::string reply = "{\"error\": " + velkorsim::jsonString("no \"cmd\"") + "}";
#pragma once

#include <velkorsim/result.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace velkorsim {

using FlatValue = std::variant<std::nullptr_t, bool, int64_t, std::string>;
using FlatObject = std::map<std::string, FlatValue, std::less<>>;

// Refuses anything else, with what was wrong and where: nested values, fractions, a key
// given twice, text after the object.
Result<FlatObject> parseFlatObject(std::string_view text);

// `text` quoted, with the characters JSON requires escaped.
std::string jsonString(std::string_view text);

} // namespace velkorsim
