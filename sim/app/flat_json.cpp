#include "flat_json.h"

#include <charconv>

namespace velkorsim {
namespace {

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
            const char c = m_text[m_at++];
            if (c == '"')
                return text;
            if (static_cast<unsigned char>(c) < 0x20)
                return Error{"a control character inside a string at character " + std::to_string(m_at)};
            if (c != '\\') {
                text += c;
                continue;
            }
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
                unsigned code = 0;
                const char* first = m_text.data() + m_at;
                if (m_text.size() - m_at < 4 || std::from_chars(first, first + 4, code, 16).ptr != first + 4)
                    return failure("four hexadecimal digits after \\u");
                m_at += 4;
                appendUtf8(text, code);
                break;
            }
            default:
                return Error{std::string("unknown escape \\") + escaped + " at character " + std::to_string(m_at)};
            }
        }
        return Error{"a string is not closed"};
    }

    // A code unit of a surrogate pair is kept as it is; no request needs characters beyond
    // the first plane.
    static void appendUtf8(std::string& text, unsigned code)
    {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace

Result<FlatObject> parseFlatObject(std::string_view text)
{
    return Reader(text).object();
}

std::string jsonString(std::string_view text)
{
    constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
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
