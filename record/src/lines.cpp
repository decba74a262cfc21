/*
 * Turns one sample into one line of CSV or JSON and back. Writing goes through fieldTexts, which
 * renders the eleven fields once for both formats. Reading goes the other way: csvFields or
 * JsonObjectReader splits the line into named texts, and sampleOf alone decides whether they make
 * a valid sample, so both formats obey the same rules. Parsers return either their result or a
 * message saying what is wrong. kFieldNames, fieldTexts and the CSV columns must keep one order.
 */
#include "lines.h"

#include "time_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace record {
namespace {

// The names of a line's fields, in the order of the CSV header.
constexpr std::array<std::string_view, 11> kFieldNames = {"time_utc", "time_local", "link", "slave_id", "model",
                                                          "point", "raw", "value", "unit", "status", "reason"};
// These fields stand without quotes in JSON; the writer and the reader both go by this list.
constexpr std::array<std::string_view, 4> kNumberFields = {"slave_id", "model", "raw", "value"};

bool isNumberField(std::string_view name)
{
    return std::ranges::find(kNumberFields, name) != kNumberFields.end();
}

// Each line break character becomes one space, because a line end closes the sample. The original
// break cannot be recovered on reading.
std::string oneLine(std::string_view text)
{
    std::string kept(text);
    for (char& c : kept)
        if (c == '\r' || c == '\n')
            c = ' ';
    return kept;
}

// to_chars ignores the locale and gives the shortest text that reads back to the same number, such
// as 4.75. The buffer is ample: an int64_t needs at most 20 characters and a double in this form
// 24.
template <class Number>
std::string numberText(Number number)
{
    char digits[40];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    return std::string(digits, end);
}

// Every field's text as a line holds it; raw and value are empty in a gap.
std::array<std::string, 11> fieldTexts(const Sample& sample)
{
    // A gap leaves raw and value empty rather than zero, so that it cannot pass for a reading of
    // 0.
    const bool gap = sample.gap.has_value();
    return {utcText(sample.time),
            localText(sample.time),
            oneLine(sample.link),
            numberText(sample.slaveId),
            numberText(sample.model),
            oneLine(sample.point),
            gap ? std::string() : numberText(sample.raw),
            gap ? std::string() : numberText(sample.value),
            oneLine(sample.unit),
            gap ? "gap" : "ok",
            gap ? oneLine(*sample.gap) : std::string()};
}

// Quotes a field only when it holds a comma or a quote, doubling the quotes inside: a"b becomes
// "a""b". Line breaks need no care here, as oneLine has already replaced them.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::string jsonString(std::string_view text)
{
    // Bytes from 0x80 up are copied unchanged, which keeps UTF-8 text as it is. The cast matters
    // where char is signed: such bytes would be negative and be taken for control characters.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char hex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += hex[(c >> 4) & 0xf];
            quoted += hex[c & 0xf];
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

using Fields = std::map<std::string, std::string, std::less<>>;

// The whole text must be the number. "12x" stores 12 but returns false because parsing stopped
// before the x, so number counts only after true. An empty text and a number too large for the
// type are refused too.
template <class Number>
bool parseNumber(std::string_view text, Number& number)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Cuts long input so that a message stays readable: 41 characters show as the first 40 and three
// dots.
std::string quotedForMessage(std::string_view text)
{
    return "\"" + std::string(text.substr(0, 40)) + (text.size() > 40 ? "...\"" : "\"");
}

// The sample the fields of a line describe; absent fields read as empty.
std::variant<Sample, std::string> sampleOf(const Fields& fields)
{
    auto field = [&](std::string_view name) -> std::string_view {
        auto found = fields.find(name);
        return found == fields.end() ? std::string_view() : std::string_view(found->second);
    };
    Sample sample;
    const std::optional<Clock::time_point> utc = parseTimeText(field("time_utc"));
    // Parsing alone would also accept a time with an offset, so the closing Z is checked
    // separately. back() is reached only once the text has parsed.
    if (!utc || field("time_utc").back() != 'Z')
        return "time_utc " + quotedForMessage(field("time_utc")) + " is not a UTC time such as 2026-12-15T09:00:00.123Z";
    const std::optional<Clock::time_point> local = parseTimeText(field("time_local"));
    if (!local)
        return "time_local " + quotedForMessage(field("time_local")) +
               " is not a time with its offset such as 2026-12-15T10:00:00.123+01:00";
    // The two times are redundant and must agree: 09:00:00.123Z goes with 10:00:00.123+01:00. Only
    // the UTC one is kept.
    if (*local != *utc)
        return "time_local " + quotedForMessage(field("time_local")) + " is not the instant of time_utc";
    sample.time = *utc;
    sample.link = field("link");
    if (!parseNumber(field("slave_id"), sample.slaveId) || sample.slaveId < 0 || sample.slaveId > 255)
        return "slave_id " + quotedForMessage(field("slave_id")) + " is not a slave ID from 0 to 255";
    if (!parseNumber(field("model"), sample.model) || sample.model < 0 || sample.model > 65535)
        return "model " + quotedForMessage(field("model")) + " is not a model number";
    sample.point = field("point");
    if (sample.point.empty())
        return "the point is missing";
    sample.unit = field("unit");
    const std::string_view status = field("status");
    if (status == "ok") {
        if (!parseNumber(field("raw"), sample.raw))
            return "raw " + quotedForMessage(field("raw")) + " is not a whole number";
        // from_chars reads "inf" and "nan" as valid doubles, hence the extra check.
        if (!parseNumber(field("value"), sample.value) || !std::isfinite(sample.value))
            return "value " + quotedForMessage(field("value")) + " is not a number such as 4.75";
        if (!field("reason").empty())
            return "a reading with status ok gives a reason";
    } else if (status == "gap") {
        // A gap with numbers, like an ok reading with a reason, contradicts itself and is refused
        // rather than half ignored.
        if (!field("raw").empty() || !field("value").empty())
            return "a gap gives a raw reading or a value";
        // An empty reason still makes a gap; having a value in the optional is what marks it.
        sample.gap = std::string(field("reason"));
    } else {
        return "status " + quotedForMessage(status) + " is neither ok nor gap";
    }
    return sample;
}

// The fields of one CSV line, quoted ones unquoted.
std::variant<std::vector<std::string>, std::string> csvFields(std::string_view line)
{
    // Starting with one field makes an empty line count as one empty field, and "a," as two.
    std::vector<std::string> fields(1);
    bool quoted = false;
    // Remembers that the current field had quotes after they close, so that only a comma or the
    // line's end may follow. The comma resets it.
    bool wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a comma is plain text and a doubled quote stands for one: "a""b",c
            // gives a"b and c. The ++i skips the second quote of the pair, which would otherwise
            // close the field.
            if (c != '"')
                fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else
                quoted = false;
        } else if (c == ',') {
            fields.emplace_back();
            wasQuoted = false;
        } else if (c == '"') {
            if (!fields.back().empty() || wasQuoted)
                return "a quote in the middle of field " + std::to_string(fields.size());
            quoted = wasQuoted = true;
        } else {
            if (wasQuoted)
                return "text after the closing quote of field " + std::to_string(fields.size());
            fields.back() += c;
        }
    }
    // A field still open at the end would have swallowed the commas after it, so the line is
    // refused.
    if (quoted)
        return "field " + std::to_string(fields.size()) + " has no closing quote";
    return fields;
}

// A JSON value as a line holds it: a string (unescaped) or a number (its text).
struct JsonValue {
    // A number stays as text here; sampleOf converts it to the type its field needs.
    std::string text;
    bool isString = false;
};

// Reads one flat JSON object whose values are strings or numbers, from left to right. m_at is the
// next unread byte and never passes the end of the text, which substr and the subtraction in hex4
// rely on. It holds only a view, so the line must outlive the reader.
class JsonObjectReader {
public:
    explicit JsonObjectReader(std::string_view text) : m_text(text) {}

    std::variant<std::map<std::string, JsonValue>, std::string> read()
    {
        std::map<std::string, JsonValue> members;
        skipSpace();
        if (!take('{'))
            return "the line does not start with {";
        skipSpace();
        if (take('}'))
            return finish(std::move(members));
        // After a comma the loop demands another name, so a trailing comma as in {"a":1,} is
        // refused.
        while (true) {
            skipSpace();
            std::optional<std::string> key = string();
            if (!key)
                return "a name in quotes was expected at character " + std::to_string(m_at + 1);
            skipSpace();
            if (!take(':'))
                return "a colon was expected after " + quotedForMessage(*key);
            skipSpace();
            std::optional<JsonValue> value = this->value();
            if (!value)
                return "the value of " + quotedForMessage(*key) + " is not a string or a number";
            // The key is copied into the map, so it is still whole for the message when the name
            // was there already.
            if (!members.emplace(*key, std::move(*value)).second)
                return quotedForMessage(*key) + " is given twice";
            skipSpace();
            if (take('}'))
                return finish(std::move(members));
            if (!take(','))
                return "a comma or } was expected at character " + std::to_string(m_at + 1);
        }
    }

private:
    std::variant<std::map<std::string, JsonValue>, std::string> finish(std::map<std::string, JsonValue> members)
    {
        skipSpace();
        if (m_at != m_text.size())
            return "text after the object at character " + std::to_string(m_at + 1);
        return members;
    }

    // At the end of the text the search gives npos, and min brings that back to the text's size.
    void skipSpace() { m_at = std::min(m_text.find_first_not_of(" \t\r", m_at), m_text.size()); }

    // Steps over c only when it comes next; otherwise, and at the end of the text, the position
    // stays where it was.
    bool take(char c)
    {
        const bool there = m_text.substr(m_at).starts_with(c);
        m_at += there ? 1 : 0;
        return there;
    }

    std::optional<JsonValue> value()
    {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            std::optional<std::string> text = string();
            if (!text)
                return std::nullopt;
            return JsonValue{std::move(*text), true};
        }
        const size_t start = m_at;
        // Collects anything made of number characters without judging it: 1-2 passes here and is
        // refused later by parseNumber. Words such as true and null, arrays and nested objects
        // take no characters and give nothing.
        while (m_at < m_text.size() && std::string_view("+-.0123456789eE").find(m_text[m_at]) != std::string_view::npos)
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        return JsonValue{std::string(m_text.substr(start, m_at - start)), false};
    }

    std::optional<unsigned> hex4()
    {
        unsigned code = 0;
        if (m_text.size() - m_at < 4 || !parseHex(m_text.substr(m_at, 4), code))
            return std::nullopt;
        m_at += 4;
        return code;
    }

    static bool parseHex(std::string_view digits, unsigned& code)
    {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
        // Checking the end ensures that all four characters are hex digits; from_chars alone would
        // accept "12zz" as 0x12.
        return error == std::errc() && end == digits.data() + digits.size();
    }

    // Encodes one code point in one to four bytes, six bits in each byte after the first. 0xe9
    // becomes c3 a9 and 0x20ac becomes e2 82 ac. The caller has already ruled out lone surrogates.
    static void appendUtf8(std::string& text, unsigned code)
    {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xc0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xe0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            text += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            text += static_cast<char>(0xf0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            text += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string text;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return text;
            // A raw control character is refused; it has to come as an escape, which is how
            // jsonString writes it.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (m_at == m_text.size())
                return std::nullopt;
            const char escaped = m_text[m_at++];
            // The two strings run in parallel: n is at index 5 of the first, and index 5 of the
            // second is the line feed.
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const size_t which = simple.find(escaped); which != std::string_view::npos) {
                text += meaning[which];
                continue;
            }
            if (escaped != 'u')
                return std::nullopt;
            std::optional<unsigned> code = hex4();
            if (!code)
                return std::nullopt;
            if (*code >= 0xd800 && *code < 0xdc00) {
                if (!take('\\') || !take('u'))
                    return std::nullopt;
                std::optional<unsigned> low = hex4();
                if (!low || *low < 0xdc00 || *low >= 0xe000)
                    return std::nullopt;
                code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
            } else if (*code >= 0xdc00 && *code < 0xe000) {
                return std::nullopt;
            }
            appendUtf8(text, *code);
        }
        return std::nullopt;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace

std::string csvLine(const Sample& sample)
{
    std::string line;
    for (const std::string& text : fieldTexts(sample)) {
        if (!line.empty())
            line += ',';
        line += csvField(text);
    }
    // The first field is never empty, so a line never starts with the comma skipped above.
    return line + "\r\n";
}

std::string jsonLine(const Sample& sample)
{
    const std::array<std::string, 11> texts = fieldTexts(sample);
    std::string line = "{";
    for (size_t i = 0; i < texts.size(); ++i) {
        // Only these three are left out when empty. Other empty texts, such as the unit of a
        // digital point, are written as "", while on reading a missing name and an empty one mean
        // the same.
        const bool absent = texts[i].empty() && (kFieldNames[i] == "raw" || kFieldNames[i] == "value" ||
                                                 kFieldNames[i] == "reason");
        if (absent)
            continue;
        // The line already holds the opening brace, so a length above 1 means that a field was
        // written.
        if (line.size() > 1)
            line += ',';
        line += jsonString(kFieldNames[i]);
        line += ':';
        line += isNumberField(kFieldNames[i]) ? texts[i] : jsonString(texts[i]);
    }
    return line + "}\n";
}

std::variant<Sample, std::string> parseCsvLine(std::string_view line)
{
    auto split = csvFields(line);
    if (auto* error = std::get_if<std::string>(&split))
        return *error;
    const auto& texts = std::get<std::vector<std::string>>(split);
    // Columns are matched to names by position alone, so the count has to be exact.
    if (texts.size() != kFieldNames.size())
        return "it has " + std::to_string(texts.size()) + " fields where the header names " +
               std::to_string(kFieldNames.size());
    Fields fields;
    for (size_t i = 0; i < texts.size(); ++i)
        fields.emplace(kFieldNames[i], texts[i]);
    return sampleOf(fields);
}

std::variant<Sample, std::string> parseJsonLine(std::string_view line)
{
    auto read = JsonObjectReader(line).read();
    if (auto* error = std::get_if<std::string>(&read))
        return *error;
    Fields fields;
    for (auto& [name, value] : std::get<std::map<std::string, JsonValue>>(read)) {
        if (std::ranges::find(kFieldNames, name) == kFieldNames.end())
            return "unknown name " + quotedForMessage(name);
        // Equality is the mismatch: a string in a number field makes both sides true, and a number
        // in a text field makes both false.
        if (value.isString == isNumberField(name))
            return quotedForMessage(name) + (value.isString ? " is a string where a number belongs"
                                                            : " is a number where a string belongs");
        fields.emplace(name, std::move(value.text));
    }
    return sampleOf(fields);
}

} // namespace record
