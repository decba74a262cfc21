/*
 * Reads one flat JSON object from a line of text into a FlatObject, and quotes text for JSON
 * output. A Reader goes through the text once from left to right; its methods share the position
 * m_at, each starting there and leaving it behind what it took. The first error ends the reading
 * and is passed up, mostly with a character position counted from 1. Strings are held to UTF-8
 * while being read because jsonString copies high bytes unchanged.
 */
#include "flat_json.h"

#include <charconv>
#include <optional>

namespace velkorsim {
namespace {

// Keeps only a view, so the text has to outlive the Reader. The position is not reset, so each
// text needs a Reader of its own.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    Result<FlatObject> object()
    {
        FlatObject object;
        skipSpace();
        if (!take('{'))
            return failure("a JSON object starting with '{'");
        skipSpace();
        if (take('}'))
            return finish(std::move(object));
        while (true) {
            // A comma leads back here, where a key must follow: {"a":1,} fails at character 8, on
            // the brace.
            skipSpace();
            auto key = string();
            if (!key)
                return Error{key.error()};
            skipSpace();
            if (!take(':'))
                return failure("':' after a key");
            skipSpace();
            auto value = scalar();
            if (!value)
                return Error{value.error()};
            // emplace does not overwrite, so a repeated key shows as false and is refused instead
            // of one value winning silently.
            if (!object.emplace(*key, *value).second)
                return Error{"the key \"" + *key + "\" is given twice"};
            skipSpace();
            if (take('}'))
                return finish(std::move(object));
            if (!take(','))
                return failure("',' or '}'");
        }
    }

private:
    // Refuses anything but space after the closing brace: "{} x" fails at character 4.
    Result<FlatObject> finish(FlatObject object)
    {
        skipSpace();
        if (m_at != m_text.size())
            return failure("nothing after the object");
        return object;
    }

    Error failure(const std::string& expected) const
    {
        return Error{"expected " + expected + " at character " + std::to_string(m_at + 1)};
    }

    // A newline is not skipped, as requests are single lines; '\r' is, so lines ending in "\r\n"
    // work too.
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool take(char wanted)
    {
        if (m_at < m_text.size() && m_text[m_at] == wanted) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Does not check where the word ends: "truex" gives true, and the caller then fails on the x,
    // wanting ',' or '}'.
    bool takeWord(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    Result<FlatValue> scalar()
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            auto text = string();
            return text ? Result<FlatValue>(FlatValue(*text)) : Result<FlatValue>(Error{text.error()});
        }
        if (takeWord("true"))
            return FlatValue(true);
        if (takeWord("false"))
            return FlatValue(false);
        if (takeWord("null"))
            return FlatValue(nullptr);
        if (m_at < m_text.size() && (m_text[m_at] == '{' || m_text[m_at] == '['))
            return Error{"nested objects and arrays are not taken (character " + std::to_string(m_at + 1) + ")"};
        int64_t number = 0;
        const char* first = m_text.data() + m_at;
        const char* last = m_text.data() + m_text.size();
        // from_chars stops at the first character that is no digit, so 1.5 and 1e3 would read as 1
        // without the check on *end. A number outside int64_t is an error too, and m_at stays at
        // its start for the message.
        auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || (end < last && (*end == '.' || *end == 'e' || *end == 'E')))
            return failure("a string, a whole number, true, false or null");
        m_at += static_cast<size_t>(end - first);
        return FlatValue(number);
    }

    Result<std::string> string()
    {
        if (!take('"'))
            return failure("a string in double quotes");
        std::string text;
        while (m_at < m_text.size()) {
            // m_at is already past c, so it is also c's position counted from 1; the messages
            // below use it without adding 1.
            const char c = m_text[m_at++];
            if (c == '"')
                return text;
            if (static_cast<unsigned char>(c) < 0x20)
                return Error{"a control character inside a string at character " + std::to_string(m_at)};
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Raw bytes must be UTF-8 too: the reply may quote them.
                const size_t length = utf8Length(m_text.substr(m_at - 1));
                if (length == 0)
                    return Error{"a byte that is not UTF-8 inside a string at character " + std::to_string(m_at)};
                text += m_text.substr(m_at - 1, length);
                // The lead byte was passed when it was read, so only the rest is skipped: 1 for
                // the two bytes C3 A9.
                m_at += length - 1;
                continue;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as a string that
            // is not closed.
            if (m_at == m_text.size())
                break;
            const char escaped = m_text[m_at++];
            switch (escaped) {
            case '"': case '\\': case '/': text += escaped; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                auto code = escapedCharacter();
                if (!code)
                    return Error{code.error()};
                appendUtf8(text, *code);
                break;
            }
            default:
                return Error{std::string("unknown escape \\") + escaped + " at character " + std::to_string(m_at)};
            }
        }
        return Error{"a string is not closed"};
    }

    // The four hexadecimal digits of an escaped code unit, at m_at.
    std::optional<unsigned> codeUnit()
    {
        unsigned code = 0;
        const char* first = m_text.data() + m_at;
        // from_chars stops at the first character that is not hexadecimal, so only four good
        // digits bring ptr to first + 4; "00g1" stops after two. On failure m_at does not move.
        if (m_text.size() - m_at < 4 || std::from_chars(first, first + 4, code, 16).ptr != first + 4)
            return std::nullopt;
        m_at += 4;
        return code;
    }

    // The character of a backslash-u escape whose letter u is read: a character beyond the
    // first plane comes as a surrogate pair. A lone surrogate stands for no character, and a
    // reply that echoed it would not be UTF-8.
    Result<char32_t> escapedCharacter()
    {
        // The index of the letter u counted from 0, which is the position of its backslash counted
        // from 1.
        const size_t escapeAt = m_at - 1;
        const auto code = codeUnit();
        if (!code)
            return failure("four hexadecimal digits after \\u");
        if (*code < 0xD800 || *code > 0xDFFF)
            return static_cast<char32_t>(*code);
        // Built before the second half is read, while the four characters before m_at are still
        // this escape's digits.
        const Error lone{"a lone surrogate \\u" + std::string(m_text.substr(m_at - 4, 4)) + " at character " +
                         std::to_string(escapeAt)};
        if (*code >= 0xDC00 || !takeWord("\\u"))
            return lone;
        const auto low = codeUnit();
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return lone;
        // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return static_cast<char32_t>(0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
    }

    // The length of the UTF-8 sequence `bytes` starts with; 0 when it is none (a stray
    // continuation byte, a sequence cut short, an overlong form, a surrogate, past U+10FFFF).
    static size_t utf8Length(std::string_view bytes)
    {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned lead = byte(0);
        const size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || bytes.size() < length)
            return 0;
        // Keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. E2 82 AC starts
        // with 2 and grows to 0x82, then 0x20AC.
        char32_t code = lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80)
                return 0;
            code = code << 6 | (byte(i) & 0x3F);
        }
        // Indexed by length. C0 AF decodes to 0x2F, below the 0x80 that two bytes start at, so it
        // is refused as overlong.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return 0;
        return length;
    }

    // Expects no surrogate and nothing past 0x10FFFF, which escapedCharacter ensures. 0xE9 takes
    // the second branch and becomes C3 A9.
    static void appendUtf8(std::string& text, char32_t code)
    {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | code >> 18);
            text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view m_text;
    // Stays between 0 and m_text.size(), which substr and the subtraction in codeUnit rely on.
    size_t m_at = 0;
};

} // namespace

Result<FlatObject> parseFlatObject(std::string_view text)
{
    return Reader(text).object();
}

// Bytes from 0x80 up pass unchanged, so the result is valid JSON only if the text is UTF-8.
std::string jsonString(std::string_view text)
{
    constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative and count as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            // Two more digits are enough below 0x20: a newline, 0x0A, ends in 000a.
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace velkorsim
