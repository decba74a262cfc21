// The one thread that talks to modules. A silent module holds an exchange for up to a
// second or two; made on the window's thread, that would freeze the window. Pages post jobs
// here instead: a job is a function of the link, run after every job posted before it, and
// its result comes back to the page on the window's thread. The event queues are the only
// queue, so the wire order is the posting order and no poll slips into a user's action.
//
//   link.postAction(*this, [slave](LinkJob& job) { return job.link.Read(slave, ...); },
//                   [this](int result) { showResult(result); });
//
// Results for a page that is gone are dropped: the page is the result's context. Closing a
// page cancels its jobs: those not started never run, and a running one sees cancelled()
// between its exchanges.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class CCorvexW32;

class LinkJob {
public:
    LinkJob(CCorvexW32& link, const std::atomic<bool>& cancelled) : link(link), m_cancelled(cancelled) {}

    // Checked between exchanges: the page that posted the job is closing.
    bool cancelled() const { return m_cancelled.load(); }

    CCorvexW32& link;

private:
    const std::atomic<bool>& m_cancelled;
};

class LinkWorker : public QObject {
    Q_OBJECT
public:
    // Inline runs each job and its result at once on the poster's thread: for tests that
    // want every exchange over before the next line.
    enum class Execution { OwnThread, Inline };

    explicit LinkWorker(CCorvexW32& link, Execution execution = Execution::OwnThread);
    // Cancels every job, then waits for the one running to end its exchange.
    ~LinkWorker() override;

    // Runs job(LinkJob&) on the link's thread, then done(result) on this object's thread
    // while `context` lives and has not cancelled.
    template <class Job, class Done>
    void post(QObject& context, Job job, Done done)
    {
        enqueue(context, Waiting::Quietly, std::move(job), std::move(done));
    }
    // The same for a user's action: the wait cursor shows until the result is back.
    template <class Job, class Done>
    void postAction(QObject& context, Job job, Done done)
    {
        enqueue(context, Waiting::WithWaitCursor, std::move(job), std::move(done));
    }
    // For a job whose result may be nothing new, as a poll's: the job gives an optional, and
    // an empty one is not handed back, so the window's thread is not woken for it.
    template <class Job, class Done>
    void postUnlessEmpty(QObject& context, Job job, Done done)
    {
        using Result = typename std::invoke_result_t<Job&, LinkJob&>::value_type;
        auto result = std::make_shared<std::optional<Result>>();
        enqueueErased(
            context, Waiting::Quietly,
            [job = std::move(job), result](LinkJob& link) mutable {
                *result = job(link);
                return result->has_value();
            },
            [done = std::move(done), result]() mutable { done(std::move(**result)); });
    }

    // For a long job that shows its steps as it goes: a function the job calls on the link's
    // thread, each call running show(step) on this object's thread while `context` lives and
    // has not cancelled, in order with the results of the jobs around it.
    template <class Step, class Show>
    std::function<void(const Step&)> progress(QObject& context, Show show)
    {
        return [this, guard = QPointer<QObject>(&context), token = tokenOf(context), show](const Step& step) {
            QMetaObject::invokeMethod(
                this,
                [guard, token, show, step] {
                    if (!guard.isNull() && !token->load())
                        show(step);
                },
                Qt::AutoConnection);
        };
    }

    // Spins the event loop until every job posted so far has run and its result has been
    // handed back: a barrier for tests and tools that drive the window from outside. False
    // when `timeout` ran out first.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Drops the jobs of `context` not yet run and their results; a running one is told to
    // stop. Jobs the context posts afterwards run as usual.
    void cancel(QObject& context);

private:
    enum class Waiting { Quietly, WithWaitCursor };
    using Token = std::shared_ptr<std::atomic<bool>>;

    template <class Job, class Done>
    void enqueue(QObject& context, Waiting waiting, Job job, Done done)
    {
        using Result = std::invoke_result_t<Job&, LinkJob&>;
        // Shared between the two threads, each side touching it at its own time: the link's
        // thread fills it, then the window's thread reads it.
        auto result = std::make_shared<std::optional<Result>>();
        enqueueErased(context, waiting,
                      [job = std::move(job), result](LinkJob& link) mutable {
                          result->emplace(job(link));
                          return true;
                      },
                      [done = std::move(done), result]() mutable { done(std::move(**result)); });
    }
    // `run` gives whether it has a result for `deliver`.
    void enqueueErased(QObject& context, Waiting waiting, std::function<bool(LinkJob&)> run,
                       std::function<void()> deliver);
    Token tokenOf(QObject& context);
    void finish(const QPointer<QObject>& context, const Token& token, Waiting waiting,
                const std::function<void()>& deliver);

    CCorvexW32& m_link;
    Execution m_execution;
    QThread m_thread;
    QObject* m_runner = nullptr;  // lives on m_thread; the jobs are its queued calls
    QHash<QObject*, Token> m_tokens;
    int m_waitCursors = 0;
};
