// The text of a failure value, looked up in a library's table of them, so that every
// *_strerror of corvex reads success and unknown values alike.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace corvex {

using ErrorText = std::pair<int, const char*>;

template <std::size_t Count>
const char* errorText(const std::array<ErrorText, Count>& table, int result)
{
    if (result >= 0)
        return "success";
    for (const auto& [code, text] : table)
        if (code == result)
            return text;
    return "unknown failure";
}

} // namespace corvex
