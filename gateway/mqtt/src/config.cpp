/*
 * Turns the [mqtt] table of a parsed TOML document into a checked configuration, or into one error
 * naming file, line and key. Reading goes from the outside in: the table's keys, the broker
 * settings, the topic prefix, then each module entry with its points. The first problem ends the
 * reading and is handed up unchanged through the Outcome results. Nothing is connected and no
 * certificate or password file is opened here; only the text, the ranges and the way the keys fit
 * together are checked. A place object travels down with each node so that errors can say where
 * they arose.
 */
#include <gateway/mqtt/config.h>

#include <values/model_catalogue.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

namespace gateway::mqtt {
namespace {

// The customary MQTT ports without and with TLS; brokerSettings picks one when the port key is
// absent.
constexpr uint16_t kPlainPort = 1883;
constexpr uint16_t kTlsPort = 8883;
constexpr uint16_t kModbusTcpPort = 502;
constexpr int64_t kShortestPeriodMs = 10;
constexpr int64_t kLongestPeriodMs = 24 * 3600 * 1000;

// Where a node stands and how it is called, so that every message can name both.
class Place {
public:
    // Holds a view of the file name and a reference to the node, so a Place must not outlive the
    // document or the file name's text. The key is an owned string because it grows with each
    // level.
    Place(std::string_view file, std::string key, const toml::node& node) : m_file(file), m_key(std::move(key)), m_node(node) {}

    // For example "gw.toml:14: mqtt.module[2].slave_id: 300 is not a slave ID (1 to 247)". The
    // result owns its text and may outlive the Place.
    Failure fail(std::string_view message) const
    {
        return Failure{std::string(m_file) + ":" + std::to_string(m_node.source().begin.line) + ": " + m_key + ": " +
                       std::string(message)};
    }
    Place child(std::string_view key, const toml::node& node) const { return Place(m_file, m_key + "." + std::string(key), node); }
    Place item(size_t index, const toml::node& node) const
    {
        // Indexes count from 0 in the code and from 1 in messages: index 1 is shown as module[2].
        return Place(m_file, m_key + "[" + std::to_string(index + 1) + "]", node);
    }
    // A key that must be there and is not: the table's own line.
    Failure missing(std::string_view key) const
    {
        return Failure{std::string(m_file) + ":" + std::to_string(m_node.source().begin.line) + ": " + m_key + "." +
                       std::string(key) + ": missing"};
    }
    std::string where() const { return std::string(m_file) + ":" + std::to_string(m_node.source().begin.line); }
    const toml::node& node() const { return m_node; }
    std::string_view file() const { return m_file; }

private:
    std::string_view m_file;
    std::string m_key;
    const toml::node& m_node;
};

// A key that is not among `known` is a typing error that would otherwise pass as a default.
std::optional<Failure> unknownKey(const Place& place, const toml::table& table, std::initializer_list<std::string_view> known)
{
    // Stops at the first stranger and lists the accepted names. A new key must therefore be added
    // to the caller's list as well as read, or files using it are refused.
    for (const auto& [key, node] : table)
        if (std::find(known.begin(), known.end(), key.str()) == known.end())
            return place.child(key.str(), node).fail("not a known key (known: " + [&] {
                std::string list;
                for (std::string_view name : known)
                    list += (list.empty() ? "" : ", ") + std::string(name);
                return list;
            }() + ")");
    return std::nullopt;
}

Outcome<std::string> text(const Place& place)
{
    if (const auto* value = place.node().as_string())
        return value->get();
    return place.fail("must be a string in quotes");
}

// Both bounds are allowed values. A float such as 5.0 or a quoted "5" is not a TOML integer and is
// refused. `what` describes the range and ends both messages.
Outcome<int64_t> integer(const Place& place, int64_t lowest, int64_t highest, std::string_view what)
{
    const auto* value = place.node().as_integer();
    if (!value)
        return place.fail("must be a whole number (" + std::string(what) + ")");
    int64_t number = value->get();
    if (number < lowest || number > highest)
        return place.fail(std::to_string(number) + " is not " + std::string(what));
    return number;
}

// `table` and `entries` are the same table, once as a place for messages and once for lookup. A
// missing key has no line of its own, so the table's line is given.
Outcome<int64_t> requiredInteger(const Place& table, const toml::table& entries, std::string_view key, int64_t lowest,
                                 int64_t highest, std::string_view what)
{
    const toml::node* node = entries.get(key);
    if (!node)
        return table.missing(key);
    return integer(table.child(key, *node), lowest, highest, what);
}

// A name that goes into a topic level: nothing MQTT treats specially, nothing a shell or a
// dashboard would stumble on.
bool isTopicWord(std::string_view word)
{
    // Plain ASCII ranges give the same answer in every locale. They leave out '/', '+' and '#',
    // which would split a topic or act as wildcards.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool isTopicPrefix(std::string_view prefix)
{
    if (prefix.empty())
        return false;
    size_t start = 0;
    while (true) {
        size_t slash = prefix.find('/', start);
        // For "a/b" this checks "a", then "b". Without a further slash, npos - start is still
        // longer than the rest, so substr runs to the end. A leading, trailing or doubled slash
        // yields an empty word, which isTopicWord refuses.
        if (!isTopicWord(prefix.substr(start, slash - start)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

Outcome<TcpSource> tcpSource(const Place& place, std::string_view value)
{
    TcpSource source;
    size_t colon = value.rfind(':');
    // Without a colon, rfind gives npos and substr takes the whole text, so the default port
    // applies.
    source.address = std::string(value.substr(0, colon));
    in_addr parsed{};
    // inet_pton takes only dotted decimal numbers, so a host name is refused here rather than
    // looked up later.
    if (inet_pton(AF_INET, source.address.c_str(), &parsed) != 1)
        return place.fail("\"" + std::string(value) + "\" is not ADDRESS or ADDRESS:PORT with a dotted IPv4 address");
    source.port = kModbusTcpPort;
    if (colon != std::string_view::npos) {
        std::string_view portText = value.substr(colon + 1);
        // The target is 16 bits wide, so 70000 fails as out of range. "80x" stops before the end
        // of the text and is caught by the comparison with `end`. Zero parses well and needs its
        // own check.
        auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), source.port);
        if (error != std::errc() || end != portText.data() + portText.size() || portText.empty() || source.port == 0)
            return place.fail("\"" + std::string(portText) + "\" is not a TCP port (1 to 65535)");
    }
    return source;
}

// Returns the names in file order, one for each array element, so index i in the result is also
// element i of the array; moduleEntry relies on this to point at the right line. An empty list is
// a valid result, and the caller decides whether it may be empty.
Outcome<std::vector<std::string>> pointList(const Place& place)
{
    const auto* array = place.node().as_array();
    if (!array)
        return place.fail("must be a list of point names, such as [\"ad1\", \"do2\"]");
    std::vector<std::string> names;
    for (size_t i = 0; i < array->size(); ++i) {
        Place item = place.item(i, (*array)[i]);
        auto name = text(item);
        if (!name)
            return Failure{name.error()};
        auto point = values::parsePoint(*name);
        // parsePoint gives either a point or the text of its error, which is passed on with the
        // item's place.
        if (const auto* error = std::get_if<std::string>(&point))
            return item.fail(*error);
        // Topics carry the name as the value rules write it: "AD1" is published as ad1.
        std::string canonical = values::pointName(std::get<values::Point>(point));
        // Compared after the spelling is unified, so "AD1" next to "ad1" counts as a duplicate.
        if (std::find(names.begin(), names.end(), canonical) != names.end())
            return item.fail("\"" + *name + "\" is given twice");
        names.push_back(canonical);
    }
    return names;
}

// The order of the steps matters: the model must be known before the points are checked against
// it, the points before writable and dead_band refer to them, and publish before dead_band, which
// depends on it.
Outcome<ModuleConfig> moduleEntry(const Place& place, const LineExists& lineExists)
{
    const toml::table* table = place.node().as_table();
    if (!table)
        return place.fail("must be a table ([[mqtt.module]])");
    if (auto failure = unknownKey(place, *table, {"name", "line", "tcp", "slave_id", "model", "points", "writable",
                                                  "period_ms", "publish", "dead_band"}))
        return *failure;
    ModuleConfig module;
    // Keeps file and line with the module after the document has been read.
    module.where = place.where();

    const toml::node* name = table->get("name");
    if (!name)
        return place.missing("name");
    auto nameText = text(place.child("name", *name));
    if (!nameText)
        return Failure{nameText.error()};
    if (!isTopicWord(*nameText))
        return place.child("name", *name).fail("\"" + *nameText + "\" is not a topic name (letters, digits, - and _)");
    module.name = *nameText;

    const toml::node* line = table->get("line");
    const toml::node* tcp = table->get("tcp");
    // Equal means both are there or neither is; exactly one has to be given.
    if ((line != nullptr) == (tcp != nullptr))
        return place.fail("give one of line (a serial line of this gateway) and tcp (ADDRESS:PORT)");
    if (line) {
        Place linePlace = place.child("line", *line);
        auto lineName = text(linePlace);
        if (!lineName)
            return Failure{lineName.error()};
        if (!lineExists(*lineName))
            return linePlace.fail("\"" + *lineName + "\" is not a line of this gateway");
        module.source = LineSource{*lineName};
    } else {
        Place tcpPlace = place.child("tcp", *tcp);
        auto endpoint = text(tcpPlace);
        if (!endpoint)
            return Failure{endpoint.error()};
        auto source = tcpSource(tcpPlace, *endpoint);
        if (!source)
            return Failure{source.error()};
        module.source = *source;
    }

    auto slave = requiredInteger(place, *table, "slave_id", 1, 247, "a slave ID (1 to 247)");
    if (!slave)
        return Failure{slave.error()};
    // The range check has already held the number to 1 to 247, so the narrowing loses nothing.
    module.slaveId = static_cast<uint8_t>(*slave);

    auto modelCode = requiredInteger(place, *table, "model", 1, 65535, "a model code");
    if (!modelCode)
        return Failure{modelCode.error()};
    module.model = static_cast<uint16_t>(*modelCode);
    // Has to pass before the points are checked, because pointCount below is asked about this
    // model.
    if (!values::findModel(module.model))
        return place.child("model", *table->get("model")).fail(std::to_string(*modelCode) + " is not a model of the catalogue");

    const toml::node* points = table->get("points");
    if (!points)
        return place.missing("points");
    auto names = pointList(place.child("points", *points));
    if (!names)
        return Failure{names.error()};
    if (names->empty())
        return place.child("points", *points).fail("names no point to publish");
    for (size_t i = 0; i < names->size(); ++i) {
        // std::get would throw on an error text, but pointList has already parsed each name and
        // written it in its standard form.
        const values::Point point = std::get<values::Point>(values::parsePoint((*names)[i]));
        // With 8 channels of kind ad, "ad9" is refused with "(ad1 to ad8)" in the message. A count
        // of 0 means the model has none of that kind, and there is no range to show.
        int count = values::pointCount(module.model, point.kind);
        if (point.channel > count)
            return place.child("points", *points)
                .item(i, *points->as_array()->get(i))
                .fail("model " + std::to_string(module.model) + " has no " + (*names)[i] +
                      (count == 0 ? std::string(" (none of its kind)")
                                  : " (" + values::pointName({point.kind, 1}) + " to " +
                                        values::pointName({point.kind, count}) + ")"));
        module.points.push_back(PointConfig{(*names)[i]});
    }

    // Optional: without it no point is marked writable here. An empty list is accepted and has the
    // same effect.
    if (const toml::node* writable = table->get("writable")) {
        Place writablePlace = place.child("writable", *writable);
        auto writableNames = pointList(writablePlace);
        if (!writableNames)
            return Failure{writableNames.error()};
        for (size_t i = 0; i < writableNames->size(); ++i) {
            const std::string& point = (*writableNames)[i];
            Place item = writablePlace.item(i, *writable->as_array()->get(i));
            if (!values::isOutput(std::get<values::Point>(values::parsePoint(point)).kind))
                return item.fail("\"" + point + "\" is an input; only outputs (do, da, ma) can be set");
            // Both lists went through pointList, so "DO2" here finds a point listed as "do2".
            auto published = std::find_if(module.points.begin(), module.points.end(),
                                          [&](const PointConfig& p) { return p.name == point; });
            if (published == module.points.end())
                return item.fail("\"" + point + "\" is not in points; a writable point is published too, so its state is seen");
            published->writable = true;
        }
    }

    // Without the key, the period that ModuleConfig starts with stays. The same holds for publish
    // below.
    if (const toml::node* period = table->get("period_ms")) {
        auto ms = integer(place.child("period_ms", *period), kShortestPeriodMs, kLongestPeriodMs,
                          "a period from 10 ms to 24 hours");
        if (!ms)
            return Failure{ms.error()};
        module.period = std::chrono::milliseconds(*ms);
    }

    if (const toml::node* publish = table->get("publish")) {
        Place publishPlace = place.child("publish", *publish);
        auto when = text(publishPlace);
        if (!when)
            return Failure{when.error()};
        if (*when == "change")
            module.publish = PublishWhen::Change;
        else if (*when == "period")
            module.publish = PublishWhen::Period;
        else
            return publishPlace.fail("\"" + *when + "\" is neither \"change\" nor \"period\"");
    }

    if (const toml::node* deadBand = table->get("dead_band")) {
        Place bandPlace = place.child("dead_band", *deadBand);
        const toml::table* bands = deadBand->as_table();
        if (!bands)
            return bandPlace.fail("must be a table of point names and amounts, such as { ad1 = 0.05 }");
        // Tests the publish value settled just above, whether it came from the file or is the
        // default.
        if (module.publish != PublishWhen::Change)
            return bandPlace.fail("applies only with publish = \"change\"");
        for (const auto& [key, node] : *bands) {
            std::string_view name = key.str();
            Place band = bandPlace.child(name, node);
            auto point = std::find_if(module.points.begin(), module.points.end(),
                                      [name](const PointConfig& p) { return p.name == name; });
            if (point == module.points.end())
                return band.fail("is not in points");
            std::optional<double> amount = node.value<double>();  // an integer reads as well
            // value<double>() can convert between types, so is_number keeps out what is not
            // written as a number. TOML also allows inf and nan; nan would pass the test for
            // negative amounts, so isfinite is needed. 0 is allowed.
            if (!node.is_number() || !amount || !std::isfinite(*amount) || *amount < 0)
                return band.fail("must be a number of the point's units, 0 or more");
            point->deadBand = *amount;
        }
    }
    return module;
}

// Reads the text keys first, then checks how they depend on each other, and settles the port last
// because its default depends on TLS.
Outcome<BrokerConfig> brokerSettings(const Place& place, const toml::table& table)
{
    BrokerConfig broker;
    struct TextKey {
        std::string_view key;
        std::string BrokerConfig::*field;
    };
    // Each entry pairs a key with the member it fills, so one loop treats all the text settings
    // alike. A new text setting needs a line here and its name in the key list of readMqttConfig.
    for (TextKey entry : {TextKey{"host", &BrokerConfig::host}, TextKey{"client_id", &BrokerConfig::clientId},
                          TextKey{"ca_file", &BrokerConfig::caFile}, TextKey{"cert_file", &BrokerConfig::certFile},
                          TextKey{"key_file", &BrokerConfig::keyFile}, TextKey{"username", &BrokerConfig::username},
                          TextKey{"password_file", &BrokerConfig::passwordFile}}) {
        const toml::node* node = table.get(entry.key);
        if (!node)
            continue;
        Place keyPlace = place.child(entry.key, *node);
        auto value = text(keyPlace);
        if (!value)
            return Failure{value.error()};
        // Since an empty string is refused, a field that is empty after this loop means its key
        // was left out. The checks below rest on that.
        if (value->empty())
            return keyPlace.fail("is empty; leave the key out instead");
        broker.*entry.field = *value;
    }
    if (broker.host.empty())
        return place.missing("host");
    if (broker.clientId.empty())
        return place.missing("client_id");
    // MQTT 3.1.1 brokers must take client ids of up to 23 characters; longer ones many refuse.
    if (broker.clientId.size() > 23 || !isTopicWord(broker.clientId))
        return place.child("client_id", *table.get("client_id"))
            .fail("\"" + broker.clientId + "\" is not a client id (1 to 23 letters, digits, - and _)");
    // Passes when both are given or both are left out; one without the other cannot identify the
    // client.
    if (broker.certFile.empty() != broker.keyFile.empty())
        return place.fail("give cert_file and key_file together (a client certificate and its key)");
    if (!broker.certFile.empty() && broker.caFile.empty())
        return place.fail("a client certificate needs TLS: give ca_file too");
    // The connection reads the password file only when a user name is set, so without this check
    // the file would be silently ignored.
    if (!broker.passwordFile.empty() && broker.username.empty())
        return place.child("password_file", *table.get("password_file")).fail("needs username");
    // TLS is switched on by ca_file, not by the port. With ca_file and no port key the result is
    // 8883; a port key changes only the number.
    broker.port = broker.caFile.empty() ? kPlainPort : kTlsPort;
    if (const toml::node* port = table.get("port")) {
        auto number = integer(place.child("port", *port), 1, 65535, "a TCP port (1 to 65535)");
        if (!number)
            return Failure{number.error()};
        broker.port = static_cast<uint16_t>(*number);
    }
    return broker;
}

} // namespace

// Three results are possible: a failure, an empty optional when the document has no mqtt key, and
// a full configuration. Callers must check both layers, since an ok outcome may still hold
// nothing.
Outcome<std::optional<MqttConfig>> readMqttConfig(const toml::table& document, std::string_view file,
                                                  const LineExists& lineExists)
{
    const toml::node* section = document.get("mqtt");
    if (!section)
        return std::optional<MqttConfig>();
    Place place(file, "mqtt", *section);
    const toml::table* table = section->as_table();
    if (!table)
        return place.fail("must be a table ([mqtt])");
    // Runs before any value is read, so a mistyped key is named as such and not reported as a
    // different key that is missing.
    if (auto failure = unknownKey(place, *table, {"host", "port", "client_id", "ca_file", "cert_file", "key_file", "username",
                                                  "password_file", "topic_prefix", "discovery", "module"}))
        return *failure;

    MqttConfig config;
    auto broker = brokerSettings(place, *table);
    if (!broker)
        return Failure{broker.error()};
    config.broker = *broker;

    const toml::node* prefix = table->get("topic_prefix");
    if (!prefix)
        return place.missing("topic_prefix");
    Place prefixPlace = place.child("topic_prefix", *prefix);
    auto prefixText = text(prefixPlace);
    if (!prefixText)
        return Failure{prefixText.error()};
    if (!isTopicPrefix(*prefixText))
        return prefixPlace.fail("\"" + *prefixText +
                                "\" is not a topic prefix (levels of letters, digits, - and _ between single slashes)");
    config.topicPrefix = *prefixText;

    // Optional; without it the value that MqttConfig starts with stays.
    if (const toml::node* discovery = table->get("discovery")) {
        const auto* flag = discovery->as_boolean();
        if (!flag)
            return place.child("discovery", *discovery).fail("must be true or false");
        config.discovery = flag->get();
    }

    const toml::node* modules = table->get("module");
    if (!modules)
        return place.missing("module");
    const toml::array* entries = modules->as_array();
    Place modulesPlace = place.child("module", *modules);
    // A single [mqtt.module] in plain brackets is a table, not an array of tables, and is refused
    // here, as is an empty list.
    if (!entries || entries->empty())
        return modulesPlace.fail("must be one or more [[mqtt.module]] tables");
    // Topics are built from the module name, so two modules with the same name would publish over
    // each other. The comparison is case-sensitive.
    std::set<std::string> names;
    for (size_t i = 0; i < entries->size(); ++i) {
        Place entryPlace = modulesPlace.item(i, *entries->get(i));
        auto module = moduleEntry(entryPlace, lineExists);
        if (!module)
            return Failure{module.error()};
        // insert copies the name, so moving the module into the list afterwards leaves the set
        // intact. The name node used in the message exists, because moduleEntry fails without it.
        if (!names.insert(module->name).second)
            return entryPlace.child("name", *entries->get(i)->as_table()->get("name"))
                .fail("\"" + module->name + "\" names another module already");
        config.modules.push_back(std::move(*module));
    }
    return std::optional<MqttConfig>(std::move(config));
}

} // namespace gateway::mqtt
