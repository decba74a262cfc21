/*
 * Reads the TOML configuration and checks it before it is returned. readConfig loads the file and
 * hands its text to parseConfig, which parses it and lets a Reader turn the tables into a Config.
 * Reader checks each value as it takes it, then checkLines compares the lines with one another.
 * The first fault throws a ConfigError, so one error is reported at a time, and parseConfig turns
 * it into the returned string. lineForUnit later answers which line serves a unit ID on the shared
 * port.
 */
#include "config.h"

#include <toml++/toml.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace gateway {
namespace {

// The reason a value was refused, already naming where it stands.
struct ConfigError {
    std::string text;
};

// Holds only the file name for its messages; the values live in the toml nodes and in the Config
// being built. The getters take the key's full name, such as "line[0].rate", so that fail can
// report it.
class Reader {
public:
    explicit Reader(std::string file) : m_file(std::move(file)) {}

    // Never returns, so code after a check may rely on what was checked. The line number comes
    // from the node, so pass the node at fault, or the enclosing table when a key is missing.
    [[noreturn]] void fail(const toml::node& node, const std::string& key, const std::string& what) const
    {
        throw ConfigError{m_file + ":" + std::to_string(node.source().begin.line) + ": " + key + ": " + what};
    }

    // Every key of the table must be one the gateway knows: a misspelt key is an error, not
    // a setting silently left at its default.
    void onlyKnownKeys(const toml::table& table, const std::string& prefix, std::initializer_list<std::string_view> known) const
    {
        for (const auto& [key, node] : table)
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                fail(node, prefix + std::string(key.str()), "unknown key");
    }

    std::string text(const toml::node& node, const std::string& key) const
    {
        const std::optional<std::string> value = node.value<std::string>();
        if (!node.is_string() || !value || value->empty())
            fail(node, key, "must be a non-empty string");
        return *value;
    }

    // Both bounds are inclusive. Callers cast the result to narrower types, so their bounds must
    // fit the target: unit IDs stop at 247 and fit a uint8_t.
    int64_t whole(const toml::node& node, const std::string& key, int64_t lowest, int64_t highest) const
    {
        if (!node.is_integer())
            fail(node, key, "must be a whole number");
        const int64_t value = *node.value<int64_t>();
        if (value < lowest || value > highest)
            fail(node, key, "must be " + std::to_string(lowest) + " to " + std::to_string(highest));
        return value;
    }

    ListenAddress listenAddress(const toml::node& node, const std::string& key) const
    {
        const std::string value = text(node, key);
        const size_t colon = value.rfind(':');
        in_addr parsed{};
        uint16_t port = 0;
        const char* portEnd = value.data() + value.size();
        // What follows the last colon must be the port's digits and nothing else. "502x" stops
        // from_chars before portEnd; 70000 does reach the end but overflows, which leaves port at
        // 0, and the last test refuses it.
        const bool good = colon != std::string::npos &&
                          inet_pton(AF_INET, value.substr(0, colon).c_str(), &parsed) == 1 &&
                          std::from_chars(value.data() + colon + 1, portEnd, port).ptr == portEnd && port != 0;
        if (!good)
            fail(node, key, "must be ADDRESS:PORT with a dotted IPv4 address and a port 1-65535");
        return {value.substr(0, colon), port};
    }

    corvex::PortParity parity(const toml::node& node, const std::string& key) const
    {
        const std::string value = text(node, key);
        if (value == "none")
            return corvex::PortParity::None;
        if (value == "odd")
            return corvex::PortParity::Odd;
        if (value == "even")
            return corvex::PortParity::Even;
        fail(node, key, "must be \"none\", \"odd\" or \"even\"");
    }

    // Fields whose keys are absent keep the defaults of LineConfig; only name and device are
    // required. The index counts from 0 in the order of the file.
    LineConfig line(const toml::table& table, size_t index) const
    {
        const std::string prefix = "line[" + std::to_string(index) + "].";
        onlyKnownKeys(table, prefix, {"name", "device", "rate", "parity", "listen", "units"});
        LineConfig line;
        // Checked first because the lookups below dereference table.get, which is null for a
        // missing key.
        for (const char* required : {"name", "device"})
            if (!table.contains(required))
                fail(table, prefix + required, "missing");
        line.name = text(*table.get("name"), prefix + "name");
        // The status socket's commands take the name as one word.
        const bool nameIsWord = std::all_of(line.name.begin(), line.name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        });
        if (!nameIsWord)
            fail(*table.get("name"), prefix + "name", "may hold only letters, digits, '-', '_' and '.'");
        line.device = text(*table.get("device"), prefix + "device");
        if (const toml::node* rate = table.get("rate"))
            line.rate = static_cast<uint32_t>(whole(*rate, prefix + "rate", 300, 4000000));
        if (const toml::node* parityNode = table.get("parity"))
            line.parity = parity(*parityNode, prefix + "parity");
        if (const toml::node* listen = table.get("listen"))
            line.listen = listenAddress(*listen, prefix + "listen");
        if (const toml::node* units = table.get("units")) {
            const toml::array* array = units->as_array();
            if (array == nullptr)
                fail(*units, prefix + "units", "must be a list of unit IDs");
            for (const toml::node& unit : *array)
                line.units.push_back(static_cast<uint8_t>(whole(unit, prefix + "units", 1, 247)));
        }
        return line;
    }

    // Reads [gateway] as well as the lines before checkLines runs, because whether units are
    // allowed depends on gateway.listen. [mqtt] is only accepted by name here; its contents are
    // not checked.
    Config config(const toml::table& root) const
    {
        onlyKnownKeys(root, "", {"gateway", "line", "mqtt"});
        Config config;
        config.file = m_file;
        if (const toml::node* node = root.get("gateway")) {
            const toml::table* table = node->as_table();
            if (table == nullptr)
                fail(*node, "gateway", "must be a table");
            onlyKnownKeys(*table, "gateway.", {"status_socket", "listen", "queue_depth", "max_clients"});
            if (const toml::node* socket = table->get("status_socket"))
                config.statusSocket = text(*socket, "gateway.status_socket");
            if (const toml::node* listen = table->get("listen"))
                config.listen = listenAddress(*listen, "gateway.listen");
            if (const toml::node* depth = table->get("queue_depth"))
                config.queueDepth = static_cast<size_t>(whole(*depth, "gateway.queue_depth", 1, 256));
            if (const toml::node* most = table->get("max_clients"))
                config.maxClients = static_cast<size_t>(whole(*most, "gateway.max_clients", 1, 65536));
        }
        const toml::node* lines = root.get("line");
        const toml::array* array = lines == nullptr ? nullptr : lines->as_array();
        // A single [line] table is not an array and is refused here, as are a missing key and an
        // empty list. With no "line" node to point at, the error carries the root table's
        // position.
        if (array == nullptr || array->empty() || !array->is_array_of_tables())
            fail(lines == nullptr ? static_cast<const toml::node&>(root) : *lines, "line",
                 "at least one [[line]] table is needed");
        for (size_t index = 0; index < array->size(); ++index)
            config.lines.push_back(line(*array->get(index)->as_table(), index));
        checkLines(config, *array);
        return config;
    }

    // What only the lines together can get wrong: two of one name, one unit ID on two lines,
    // a port used twice, and a line no client can reach.
    void checkLines(const Config& config, const toml::array& tables) const
    {
        // The sets run across all lines, and insert reports a value already there. The shared port
        // goes in first, so a line cannot ask for that address and port as its own.
        std::set<std::string> names;
        std::set<uint8_t> units;
        std::set<ListenAddress> ports;
        if (config.listen)
            ports.insert(*config.listen);
        for (size_t index = 0; index < config.lines.size(); ++index) {
            const LineConfig& line = config.lines[index];
            const toml::table& table = *tables.get(index)->as_table();
            const std::string prefix = "line[" + std::to_string(index) + "].";
            if (!names.insert(line.name).second)
                fail(*table.get("name"), prefix + "name", "\"" + line.name + "\" names another line too");
            for (uint8_t unit : line.units)
                if (!units.insert(unit).second)
                    fail(*table.get("units"), prefix + "units", "unit " + std::to_string(unit) + " is on another line too");
            if (line.listen && !ports.insert(*line.listen).second)
                fail(*table.get("listen"), prefix + "listen", "another listener has this address and port");
            // Units are looked up only for requests on the shared port, so without that port they
            // would have no effect. A line with neither units nor a port could not be reached at
            // all.
            if (!line.units.empty() && !config.listen)
                fail(*table.get("units"), prefix + "units", "needs gateway.listen, the port they are served on");
            if (line.units.empty() && !line.listen)
                fail(table, prefix + "listen", "the line needs a port of its own or units on gateway.listen");
        }
    }

private:
    std::string m_file;
};

} // namespace

std::variant<Config, std::string> parseConfig(std::string_view text, const std::string& file)
{
    try {
        toml::table root = toml::parse(text, file);
        Config config = Reader(file).config(root);
        // Moved, not copied: a copy forgets where each value stood in the file.
        config.document = std::move(root);
        return config;
    } catch (const toml::parse_error& error) {
        return file + ":" + std::to_string(error.source().begin.line) + ": " + std::string(error.description());
    } catch (const ConfigError& error) {
        return error.text;
    }
}

std::variant<Config, std::string> readConfig(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        return file + ": cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    return parseConfig(text.str(), file);
}

// The pointer goes into config.lines and is valid only as long as that vector is unchanged;
// queueRequest also subtracts the vector's start from it to get the line's index. checkLines lets
// a unit stand on one line only, so the first match is the sole one.
const LineConfig* lineForUnit(const Config& config, uint8_t unit)
{
    for (const LineConfig& line : config.lines)
        if (std::find(line.units.begin(), line.units.end(), unit) != line.units.end())
            return &line;
    return nullptr;
}

} // namespace gateway
