// The publisher against a real mosquitto broker, read by mosquitto_sub: TLS with client
// certificates and a password file, a broker that restarts, a refused password that never
// shows, and "offline" when the gateway stops.
#include "test_broker.h"

#include <gateway/mqtt/password_file.h>
#include <gateway/mqtt/publisher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gateway::mqtt {
namespace {

using testing::BrokerOptions;
using testing::TemporaryFolder;
using testing::TestBroker;
using testing::writeFile;

// A module whose points hold what the test puts there; the publisher's own side of the
// exchange is what these tests are about.
struct HeldPoints {
    // Guards values, which the test changes while the publisher's polls read it.
    std::mutex mutex;
    std::map<std::string, double> values;

    void set(const std::string& point, double value)
    {
        std::lock_guard lock(mutex);
        values[point] = value;
    }
};

// Answers from the shared HeldPoints instead of a device, with good quality each time. The test
// keeps its own pointer to the same points, so a value it sets shows up in the next poll.
class HeldModule : public ModuleAccess {
public:
    explicit HeldModule(std::shared_ptr<HeldPoints> points) : m_points(std::move(points)) {}
    // The model must equal the one in configText, 420, for the status to say "answering".
    ModelAnswer readModel() override { return {Quality::Good, 420}; }
    std::vector<PointReading> read(std::span<const PointConfig> points) override
    {
        std::lock_guard lock(m_points->mutex);
        std::vector<PointReading> readings;
        for (const PointConfig& point : points) {
            // operator[] adds a missing point with the value 0, so a point the test has not set
            // still reads as a good 0. The restart test relies on this for its first di1.
            double value = m_points->values[point.name];
            // The cast drops any fraction; the tests here set only 0 and 1, for which value and
            // raw agree.
            readings.push_back({.quality = Quality::Good, .value = value, .unit = "", .raw = static_cast<int64_t>(value),
                                .time = Clock::now()});
        }
        return readings;
    }
    Outcome<std::string> write(const PointConfig& point, double value) override
    {
        // A written value lands in the map that read uses, so the next poll reports it back. set
        // takes the mutex itself, so write must not hold it already.
        m_points->set(point.name, value);
        return "set " + point.name;
    }

private:
    std::shared_ptr<HeldPoints> m_points;
};

// Collects what the publisher logs, so a test can look for a line or wait for one. Whoever appends
// to lines has to hold mutex, as the log callback in the fixture does.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    bool has(std::string_view part)
    {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    // Looks every 20 ms until the text appears or the limit passes. The mutex is held only inside
    // has, so the publisher can go on logging during the sleeps.
    bool waitFor(std::string_view part, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        // steady_clock is not moved by changes of the system time, so the limit keeps its length.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!has(part) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // One more look catches a line that arrived between the last check and the deadline.
        return has(part);
    }
};

// Gives each test fresh points and a fresh log. They are held by shared_ptr because the
// publisher's callbacks keep copies of the pointers and may use them for as long as the publisher
// lives.
class PublisherOnBroker : public ::testing::Test {
protected:
    std::shared_ptr<HeldPoints> points = std::make_shared<HeldPoints>();
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();

    // [mqtt] for `broker` with `extra` keys, and one module "panel" with di1, di2 and a writable do1.
    std::string configText(const TestBroker& broker, const std::string& extra)
    {
        // extra has to stand before [[mqtt.module]]: a key placed after that header would belong
        // to the module, not to [mqtt]. The period of 50 ms keeps the waits in the tests short.
        return "[mqtt]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker.port()) +
               "\nclient_id = \"gw-test\"\ntopic_prefix = \"v\"\n" + extra +
               "\n[[mqtt.module]]\nname = \"panel\"\ntcp = \"127.0.0.1:1502\"\nslave_id = 2\nmodel = 420\n"
               "points = [\"di1\", \"di2\", \"do1\"]\nwritable = [\"do1\"]\nperiod_ms = 50\n";
    }
    // Goes through startPublisher, so the configuration text is parsed and checked before anything
    // is started.
    Outcome<std::unique_ptr<Publisher>> start(const std::string& text)
    {
        // No serial line exists here, which suits configText because its module is given by tcp.
        // makeAccess ignores the endpoint, so nothing has to listen on port 1502.
        PublisherContext context{
            .lineEndpoint = [](std::string_view) { return std::optional<TcpSource>(); },
            .log = [log = log](std::string_view line) {
                std::lock_guard lock(log->mutex);
                log->lines.emplace_back(line);
            },
            .makeAccess = [points = points](const ModuleConfig&, const TcpSource&) {
                return std::make_unique<HeldModule>(points);
            }};
        return startPublisher(toml::parse(text), "gateway.toml", std::move(context));
    }
};

// Looks for a part of a line, not a whole one, so a test can leave out what varies, such as the
// time.
bool holds(const std::vector<std::string>& lines, std::string_view wanted)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(wanted) != std::string::npos; });
}

TEST_F(PublisherOnBroker, PublishesOverTlsWithAClientCertificateAndAPasswordThatNeverShows)
{
    const std::string password = "Zq8-only-the-broker-knows";
    TestBroker broker({.tls = true, .clientCertificates = true, .username = "gw", .password = password});
    // The newline ends the password and is no part of it. With a mode open to other users the
    // start would fail before any connection was tried.
    writeFile(broker.folder().file("mqtt-password"), password + "\n", 0600);
    points->set("di2", 1);
    auto publisher = start(configText(broker, "ca_file = \"" + broker.caFile() + "\"\ncert_file = \"" +
                                                  broker.clientCertFile() + "\"\nkey_file = \"" + broker.clientKeyFile() +
                                                  "\"\nusername = \"gw\"\npassword_file = \"" +
                                                  broker.folder().file("mqtt-password") + "\""));
    ASSERT_TRUE(publisher) << publisher.error();

    // Five messages are one each for availability, status, di1, di2 and do1.
    std::vector<std::string> seen = broker.receive("v/#", 5);
    EXPECT_TRUE(holds(seen, "v/availability online")) << ::testing::PrintToString(seen);
    // The wanted text stops at the opening quote of the time, which differs on each run. The value
    // 1.0 is written as 1.
    EXPECT_TRUE(holds(seen, R"(v/panel/di2 {"value":1,"unit":"","raw":1,"time":")")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(holds(seen, R"(v/panel/status {"state":"answering","model":420,"expected_model":420)"));
    EXPECT_TRUE(log->has("connected to the MQTT broker at 127.0.0.1:" + std::to_string(broker.port()) + " over TLS"));
    // This follows the check for the connection line, so the log is known to cover the login.
    EXPECT_FALSE(log->has(password));
    PublisherFacts facts = (*publisher)->facts();
    EXPECT_TRUE(facts.connection.connected);
    EXPECT_EQ(facts.connection.lastProblem, "");
    ASSERT_EQ(facts.modules.size(), 1u);
    EXPECT_EQ(facts.modules[0].state, ModuleState::Answering);
    // At least one value for each of the three points; the count may be higher, so it is not
    // compared for equality.
    EXPECT_GE(facts.modules[0].published, 3u);
}

TEST_F(PublisherOnBroker, ARefusedPasswordIsLoggedWithoutIt)
{
    TestBroker broker({.username = "gw", .password = "right-one"});
    writeFile(broker.folder().file("mqtt-password"), "Wr0ng-guess\n", 0600);
    auto publisher = start(configText(broker, "username = \"gw\"\npassword_file = \"" +
                                                  broker.folder().file("mqtt-password") + "\""));
    // The start succeeds even with a wrong password: the broker's refusal arrives later and shows
    // in the log and in the connection facts, not as an error of start.
    ASSERT_TRUE(publisher) << publisher.error();
    EXPECT_TRUE(log->waitFor("refused the connection: Connection Refused: not authorised"));
    // Checked after the refusal has been logged; earlier, the absence of the password would prove
    // nothing.
    EXPECT_FALSE(log->has("Wr0ng-guess"));
    EXPECT_FALSE((*publisher)->connection().connected);
}

TEST_F(PublisherOnBroker, ABrokerThatRestartsGetsEveryPointsLatestValue)
{
    TestBroker broker;
    auto publisher = start(configText(broker, ""));
    ASSERT_TRUE(publisher) << publisher.error();
    // A first value of 0 at the broker shows that publishing worked before the break, and differs
    // from the 1 expected after it.
    EXPECT_TRUE(holds(broker.receive("v/panel/di1", 1), R"({"value":0,)"));

    broker.stop();
    EXPECT_TRUE(log->waitFor("the MQTT broker at 127.0.0.1:" + std::to_string(broker.port())));
    // Changes while the broker is away: only the last of each point has to arrive.
    for (int i = 1; i <= 5; ++i) {
        // di1 goes 1, 0, 1, 0, 1 and so ends at 1. Each step lasts 60 ms, longer than the 50 ms
        // period, to give a poll the chance to see it.
        points->set("di1", i % 2);
        points->set("do1", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    points->set("di2", 1);
    // Four periods, so that di2's change is polled before the outbox is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE((*publisher)->connection().connected);
    // The bound is one entry per topic: the five changes of di1 must not pile up while nothing can
    // be sent.
    EXPECT_LE((*publisher)->outbox().topics(), 5u);  // three points, status, availability

    broker.start();  // no persistence: it knows nothing of before
    // The + stands for one level, so the four messages are the status and the three points;
    // v/availability does not match. The limit of 15 s leaves time for the publisher to connect
    // again.
    std::vector<std::string> seen = broker.receive("v/panel/+", 4, std::chrono::seconds(15));
    // The status did not change while the broker was away, yet the new broker holds it.
    EXPECT_TRUE(holds(seen, R"(v/panel/status {"state":"answering")")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(holds(seen, R"(v/panel/di1 {"value":1,)")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(holds(seen, R"(v/panel/di2 {"value":1,)")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(holds(seen, R"(v/panel/do1 {"value":1,)")) << ::testing::PrintToString(seen);
}

TEST_F(PublisherOnBroker, AGatewayThatStartsBeforeItsBrokerPublishesOnceItIsThere)
{
    TestBroker broker;
    // The broker is created and then stopped so that its port is known while nothing answers on
    // it.
    broker.stop();
    points->set("di2", 1);
    auto publisher = start(configText(broker, ""));
    // A broker that cannot be reached does not fail the start; the publisher keeps trying.
    ASSERT_TRUE(publisher) << publisher.error();
    EXPECT_TRUE(log->waitFor("cannot reach the MQTT broker at 127.0.0.1:" + std::to_string(broker.port()) +
                             ": Connection refused; trying again, at most every 30 s"));
    broker.start();
    // The limit of 15 s is shorter than the 30 s the log names as the longest pause, so the test
    // counts on the early attempts coming closer together.
    EXPECT_TRUE(holds(broker.receive("v/panel/di2", 1, std::chrono::seconds(15)), R"({"value":1,)"));
}

TEST_F(PublisherOnBroker, StoppingTheGatewaySaysOffline)
{
    TestBroker broker;
    auto publisher = start(configText(broker, ""));
    ASSERT_TRUE(publisher) << publisher.error();
    // Seeing "online" first makes the later "offline" a real change.
    EXPECT_TRUE(holds(broker.receive("v/availability", 1), "v/availability online"));
    // The arrow reaches the unique_ptr inside the outcome, so this destroys the Publisher and runs
    // its whole shutdown before the next line.
    publisher->reset();
    // This subscriber joins after the publisher has gone, so it depends on the broker having kept
    // the message.
    EXPECT_TRUE(holds(broker.receive("v/availability", 1), "v/availability offline"));
}

TEST_F(PublisherOnBroker, AGatewayThatDiesIsMadeOfflineByItsLastWill)
{
    TestBroker broker;
    const std::string file = broker.folder().file("gateway.toml");
    writeFile(file, configText(broker, ""), 0600);
    // The publisher runs in a process of its own, because the kill below would otherwise end the
    // test program too.
    velkorsim::testing::ChildProcess gateway({PUBLISHER_CHILD, file});
    ASSERT_EQ(gateway.readLine(std::chrono::seconds(10)), "started");
    EXPECT_TRUE(holds(broker.receive("v/availability", 1), "v/availability online"));
    // SIGKILL cannot be caught, so no destructor runs and the gateway sends no farewell; "offline"
    // has to come from the broker.
    gateway.signal(SIGKILL);
    EXPECT_TRUE(holds(broker.receive("v/availability", 1), "v/availability offline"));
}

TEST(PasswordFile, OnlyItsOwnerMayReadIt)
{
    TemporaryFolder folder;
    const std::string path = folder.file("password");
    struct Case {
        unsigned mode;
        const char* content;
        const char* error;  // empty: read
    };
    // Each refused mode adds one permission to 0600: 0640 reading by the group, 0604 reading by
    // others, 0620 writing by the group. The accepted cases show that owner-only reading is
    // enough, that a final newline is optional and that a second line is ignored. The last case
    // has a good mode but an empty first line.
    const Case cases[] = {
        {0600, "s3cret\nsecond line\n", ""},
        {0400, "s3cret", ""},
        {0640, "s3cret\n", "may be read or changed by users other than its owner (mode 0640); allow its owner only: chmod 600 "},
        {0604, "s3cret\n", "(mode 0604)"},
        {0620, "s3cret\n", "(mode 0620)"},
        {0600, "\n", "is empty: its first line is the password"},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content, c.mode);
        auto password = readPasswordFile(path);
        if (*c.error == '\0') {
            ASSERT_TRUE(password) << password.error();
            EXPECT_EQ(*password, "s3cret");
        } else {
            ASSERT_FALSE(password) << c.mode;
            EXPECT_NE(password.error().find(c.error), std::string::npos) << password.error();
            // The refusal must not quote the file's content either.
            EXPECT_EQ(password.error().find("s3cret"), std::string::npos);
        }
    }
    auto missing = readPasswordFile(folder.file("none"));
    EXPECT_EQ(missing.error(), "cannot open the password file " + folder.file("none") + ": No such file or directory");
}

TEST(PasswordFile, AnotherUsersFileIsRefused)
{
    // Skipped, not failed, for an ordinary user, since chown to another user would be denied.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TemporaryFolder folder;
    const std::string path = folder.file("password");
    writeFile(path, "s3cret\n", 0600);
    // The mode stays 0600, so the owner is the only reason left to refuse. Root could still open
    // the file, which means the refusal must come from a check of the owner.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    auto password = readPasswordFile(path);
    ASSERT_FALSE(password);
    EXPECT_NE(password.error().find("belongs to user 65534; it must belong to root or to the user the gateway runs as"),
              std::string::npos);
}

TEST_F(PublisherOnBroker, AReadablePasswordFileStopsTheStart)
{
    TemporaryFolder folder;
    writeFile(folder.file("password"), "s3cret\n", 0644);
    // No broker is started for this test: the password file has to be refused before a connection
    // matters.
    auto publisher = start("[mqtt]\nhost = \"127.0.0.1\"\nclient_id = \"gw\"\ntopic_prefix = \"v\"\nusername = \"gw\"\n"
                           "password_file = \"" + folder.file("password") + "\"\n"
                           "[[mqtt.module]]\nname = \"m\"\ntcp = \"127.0.0.1\"\nslave_id = 1\nmodel = 420\npoints = [\"di1\"]\n");
    ASSERT_FALSE(publisher);
    EXPECT_EQ(publisher.error(), "the password file " + folder.file("password") +
                                     " may be read or changed by users other than its owner (mode 0644); allow its owner "
                                     "only: chmod 600 " + folder.file("password"));
}

} // namespace
} // namespace gateway::mqtt
