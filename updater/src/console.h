#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace varnholt::updater {

// Where the updater's texts go. The programs write to stdout and stderr; tests collect
// the texts in memory. The frame echoes double as the transfer's progress report.
struct Console {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};

// printf-style formatting into a string, for the fixed console texts.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

}  // namespace varnholt::updater
