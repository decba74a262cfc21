/*
 * Formats printf-style text in two passes, one to measure and one to write; a failed or empty
 * measurement gives an empty string.
 */
#include "console.h"

#include <cstdarg>
#include <cstdio>

namespace varnholt::updater {

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        // The extra byte is the terminating NUL, which lands on the string's own.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

}  // namespace varnholt::updater
