/*
 * Keeps one MQTT connection alive on its own thread and moves messages both ways across it.
 * Opening prepares the libmosquitto client, then starts the thread, which connects, runs the
 * network loop and retries after growing pauses until the destructor asks it to stop. Messages
 * leave the outbox through one sending routine, entered after each successful connect and from
 * flush() on other threads; it does nothing while the link is down, so they wait in the outbox.
 * Incoming commands go straight to the handler on the connection thread. Last will, TLS and
 * credentials must be set before the first connect.
 */
#include <gateway/mqtt/broker_connection.h>
#include <gateway/mqtt/password_file.h>

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace gateway::mqtt {
namespace {

constexpr int kKeepAliveSeconds = 30;
// Publishes wake the loop at once; this bounds only how long a stop waits for it.
constexpr int kLoopWaitMs = 200;
constexpr std::chrono::seconds kFirstRetryPause{1};
constexpr std::chrono::seconds kLongestGoodbye{2};
constexpr int kCommandQos = 1;

// Library initialisation is global to the process and must run once, however many connections are
// opened.
std::once_flag g_libraryStarted;

// MOSQ_ERR_ERRNO only says that the cause is in errno, so call this right after the failing call,
// before another one changes errno.
std::string problemText(int code)
{
    if (code == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(code);
}

} // namespace

// The client keeps a raw pointer to this object and the thread uses it too, so it lives behind a
// unique_ptr and never moves. Topics and outbox are held by reference and must outlive it.
struct BrokerConnection::Impl {
    BrokerConfig config;
    const Topics& topics;
    Outbox& outbox;
    Log log;
    CommandHandler onCommand;
    mosquitto* client = nullptr;
    std::string place;  // "HOST:PORT", for messages

    // Read by sending threads as well as the connection thread, hence atomic. It turns true only
    // once the broker has accepted the connection.
    std::atomic<bool> connected = false;
    std::atomic<bool> stopping = false;
    std::mutex flushing;  // one sender at a time keeps each topic's messages in order
    mutable std::mutex factsMutex;
    ConnectionFacts facts;
    // retryPause and outageReported have no lock: run() and the callbacks use them, and the
    // callbacks run inside mosquitto_loop on the same thread.
    std::chrono::seconds retryPause = kFirstRetryPause;
    bool outageReported = false;
    std::mutex waitMutex;
    std::condition_variable wake;
    std::thread thread;

    Impl(const BrokerConfig& c, const Topics& t, Outbox& o, Log l, CommandHandler h)
        : config(c), topics(t), outbox(o), log(std::move(l)), onCommand(std::move(h)),
          place(c.host + ":" + std::to_string(c.port))
    {
    }
    ~Impl()
    {
        if (client)
            mosquitto_destroy(client);
    }

    Outcome<bool> prepare();
    void run();
    void attemptFailed(const std::string& problem);
    void pauseBeforeRetry();
    void sayGoodbye();
    void send();
    void setProblem(const std::string& problem)
    {
        std::lock_guard lock(factsMutex);
        facts.lastProblem = problem;
    }

    static void connected_(mosquitto*, void* self, int code) { static_cast<Impl*>(self)->onConnected(code); }
    static void disconnected_(mosquitto*, void* self, int code) { static_cast<Impl*>(self)->onDisconnected(code); }
    static void message_(mosquitto*, void* self, const mosquitto_message* message)
    {
        auto* impl = static_cast<Impl*>(self);
        // The library frees the message when the callback returns, so the handler must copy what
        // it keeps. An empty payload arrives as a view of length 0.
        impl->onCommand(message->topic,
                        std::string_view(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen)));
    }
    void onConnected(int code);
    void onDisconnected(int code);
};

Outcome<bool> BrokerConnection::Impl::prepare()
{
    std::call_once(g_libraryStarted, [] { mosquitto_lib_init(); });
    // true asks for a clean session: the broker remembers no subscriptions between connections, so
    // onConnected subscribes each time.
    client = mosquitto_new(config.clientId.c_str(), true, this);
    if (!client)
        return Failure{"cannot make an MQTT client: " + std::string(std::strerror(errno))};
    // Our own thread drives the loop; publishes from the poll threads only queue and wake it.
    mosquitto_threaded_set(client, true);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    std::string availability = topics.availability();
    // The broker publishes this retained "offline" itself when the connection breaks without a
    // proper disconnect.
    if (int code = mosquitto_will_set(client, availability.c_str(), static_cast<int>(kOffline.size()), kOffline.data(),
                                      kCommandQos, true);
        code != MOSQ_ERR_SUCCESS)
        return Failure{"cannot set the last will on " + availability + ": " + problemText(code)};
    if (!config.caFile.empty()) {
        auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
        if (int code = mosquitto_tls_set(client, config.caFile.c_str(), nullptr, orNull(config.certFile),
                                         orNull(config.keyFile), nullptr);
            code != MOSQ_ERR_SUCCESS)
            return Failure{"cannot use the TLS files (ca_file " + config.caFile +
                           (config.certFile.empty() ? "" : ", cert_file " + config.certFile + ", key_file " + config.keyFile) +
                           "): " + problemText(code)};
    }
    if (!config.username.empty()) {
        std::string password;
        if (!config.passwordFile.empty()) {
            auto read = readPasswordFile(config.passwordFile);
            if (!read)
                return Failure{read.error()};
            password = std::move(*read);
        }
        // A null password sends the user name alone. The library keeps its own copy, so ours can
        // be wiped at once, before the result is checked, on success and failure alike.
        int code = mosquitto_username_pw_set(client, config.username.c_str(),
                                             config.passwordFile.empty() ? nullptr : password.c_str());
        forget(password);
        if (code != MOSQ_ERR_SUCCESS)
            return Failure{"cannot set the user name for the broker: " + problemText(code)};
    }
    mosquitto_connect_callback_set(client, connected_);
    mosquitto_disconnect_callback_set(client, disconnected_);
    mosquitto_message_callback_set(client, message_);
    return true;
}

void BrokerConnection::Impl::run()
{
    // True from the start of a connect until the loop reports an error; it does not mean that the
    // broker has accepted us.
    bool socketOpen = false;
    while (!stopping) {
        if (!socketOpen) {
            // Without waiting for the TCP handshake here, a broker that never answers cannot hold up a stop.
            int code = mosquitto_connect_async(client, config.host.c_str(), config.port, kKeepAliveSeconds);
            if (code != MOSQ_ERR_SUCCESS) {
                attemptFailed("cannot reach the MQTT broker at " + place + ": " + problemText(code));
                pauseBeforeRetry();
                continue;
            }
            socketOpen = true;
        }
        // Handshake, keep-alive, queued sends and the callbacks all happen in here. It returns
        // after at most about 200 ms without traffic, and then stopping is checked again.
        int code = mosquitto_loop(client, kLoopWaitMs, 1);
        if (code != MOSQ_ERR_SUCCESS) {
            socketOpen = false;
            // A connection that stood was reported lost by onDisconnected; this one never stood.
            if (!connected.exchange(false))
                attemptFailed("cannot reach the MQTT broker at " + place + ": " + problemText(code));
            if (!stopping)
                pauseBeforeRetry();
        }
    }
    if (socketOpen)
        sayGoodbye();
}

void BrokerConnection::Impl::attemptFailed(const std::string& problem)
{
    setProblem(problem);
    // Said once for each outage, not at every attempt, so the journal stays readable.
    if (!outageReported)
        log(problem + "; trying again, at most every " + std::to_string(kLongestRetryPause.count()) + " s");
    outageReported = true;
}

void BrokerConnection::Impl::pauseBeforeRetry()
{
    // Waits 1 s, then 2 s, 4 s and so on, capped at kLongestRetryPause; onConnected sets it back
    // to 1 s. The predicate lets a stop end the pause early.
    std::unique_lock lock(waitMutex);
    wake.wait_for(lock, retryPause, [this] { return stopping.load(); });
    retryPause = std::min(retryPause * 2, std::chrono::seconds(kLongestRetryPause));
}

void BrokerConnection::Impl::sayGoodbye()
{
    // A proper disconnect makes the broker drop the last will, so "offline" has to be published by
    // hand first.
    if (connected) {
        std::string availability = topics.availability();
        mosquitto_publish(client, nullptr, availability.c_str(), static_cast<int>(kOffline.size()), kOffline.data(), 0, true);
    }
    mosquitto_disconnect(client);
    auto deadline = std::chrono::steady_clock::now() + kLongestGoodbye;
    // The disconnect and the queued "offline" go out only while the loop runs. It reports an error
    // once the connection is closed, which ends the wait; the deadline covers a broker that does
    // not respond.
    while (std::chrono::steady_clock::now() < deadline && mosquitto_loop(client, 100, 1) == MOSQ_ERR_SUCCESS) {
    }
    connected = false;
}

void BrokerConnection::Impl::onConnected(int code)
{
    if (code != 0) {
        attemptFailed("the MQTT broker at " + place + " refused the connection: " + mosquitto_connack_string(code));
        return;
    }
    retryPause = kFirstRetryPause;
    outageReported = false;
    {
        std::lock_guard lock(factsMutex);
        facts.lastProblem.clear();
        ++facts.connects;
    }
    log("connected to the MQTT broker at " + place + (config.caFile.empty() ? "" : " over TLS"));
    std::string commands = topics.allSets();
    mosquitto_subscribe(client, nullptr, commands.c_str(), kCommandQos);
    // Replaces the retained "offline" left by a last will or an earlier goodbye.
    outbox.put({topics.availability(), std::string(kOnline), true});
    outbox.resendRetained();
    // Must precede send(), whose loop runs only while connected is true.
    connected = true;
    send();
}

void BrokerConnection::Impl::onDisconnected(int code)
{
    // exchange tells whether the link had been up, so a refused attempt is not reported as a lost
    // connection. Code 0 is a disconnect we asked for.
    bool was = connected.exchange(false);
    if (was && !stopping && code != 0)
        attemptFailed("lost the connection to the MQTT broker at " + place);
}

void BrokerConnection::Impl::send()
{
    // take() and publish must stay under one lock: otherwise two threads could take an older and a
    // newer message of a topic and publish them in reverse.
    std::lock_guard lock(flushing);
    while (connected) {
        std::optional<Message> message = outbox.take();
        if (!message)
            return;
        int code = mosquitto_publish(client, nullptr, message->topic.c_str(), static_cast<int>(message->payload.size()),
                                     message->payload.data(), 0, message->retain);
        if (code != MOSQ_ERR_SUCCESS) {
            // The message returns to the outbox and the loop ends, since trying again at once
            // would likely fail too; the next flush or reconnect takes it up.
            outbox.putBack(std::move(*message));
            return;
        }
    }
}

BrokerConnection::BrokerConnection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Outcome<std::unique_ptr<BrokerConnection>> BrokerConnection::open(const BrokerConfig& config, const Topics& topics,
                                                                  Outbox& outbox, Log log, CommandHandler onCommand)
{
    auto impl = std::make_unique<Impl>(config, topics, outbox, std::move(log), std::move(onCommand));
    if (auto prepared = impl->prepare(); !prepared)
        return Failure{prepared.error()};
    // Ownership moves into the connection on the next line; the object's address stays the same,
    // so the thread can use this pointer.
    Impl* running = impl.get();
    std::unique_ptr<BrokerConnection> connection(new BrokerConnection(std::move(impl)));
    running->thread = std::thread([running] { running->run(); });
    return connection;
}

BrokerConnection::~BrokerConnection()
{
    {
        // Setting the flag under the mutex keeps it from falling between the predicate check and
        // the wait in pauseBeforeRetry, where the notify would be lost.
        std::lock_guard lock(m_impl->waitMutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->thread.join();
}

void BrokerConnection::flush() { m_impl->send(); }

ConnectionFacts BrokerConnection::facts() const
{
    std::lock_guard lock(m_impl->factsMutex);
    ConnectionFacts facts = m_impl->facts;
    // The live state is the atomic, so it is filled into the copy here.
    facts.connected = m_impl->connected;
    return facts;
}

} // namespace gateway::mqtt
