/*
 * Runs jobs on one thread through the event queue of m_runner and brings each result back through
 * finish() on the worker's own thread. A shared token per context carries cancellation to both
 * sides: it is checked before a job runs and again before its result is delivered.
 */
#include "link_worker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>

LinkWorker::LinkWorker(CCorvexW32& link, Execution execution) : m_link(link), m_execution(execution)
{
    if (m_execution == Execution::Inline)
        return;
    m_thread.setObjectName(QStringLiteral("link"));
    m_runner = new QObject;
    m_runner->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread.start();
}

LinkWorker::~LinkWorker()
{
    for (const Token& token : std::as_const(m_tokens))
        token->store(true);
    m_thread.quit();
    m_thread.wait();
    // Results still queued will not reach finish() any more, so their wait cursors are taken off
    // here.
    for (; m_waitCursors > 0; --m_waitCursors)
        QGuiApplication::restoreOverrideCursor();
}

LinkWorker::Token LinkWorker::tokenOf(QObject& context)
{
    auto found = m_tokens.constFind(&context);
    if (found != m_tokens.constEnd())
        return *found;
    Token token = std::make_shared<std::atomic<bool>>(false);
    m_tokens.insert(&context, token);
    QObject* key = &context;
    connect(&context, &QObject::destroyed, this, [this, key, token] {
        token->store(true);
        // After cancel() the same context may have a newer token; the older connection must not
        // remove that one.
        if (m_tokens.value(key) == token)
            m_tokens.remove(key);
    });
    return token;
}

bool LinkWorker::settle(std::chrono::milliseconds timeout)
{
    // The barrier's own context: should the wait run out, its result is dropped with it.
    QObject barrier;
    bool done = false;
    post(barrier, [](LinkJob&) { return 0; }, [&done](int) { done = true; });
    const QDeadlineTimer deadline(timeout);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done;
}

void LinkWorker::cancel(QObject& context)
{
    // Taking the token out of the table gives the context's next post a fresh one.
    const Token token = m_tokens.take(&context);
    if (token)
        token->store(true);
}

void LinkWorker::enqueueErased(QObject& context, Waiting waiting, std::function<bool(LinkJob&)> run,
                               std::function<void()> deliver)
{
    const Token token = tokenOf(context);
    if (m_execution == Execution::Inline) {
        LinkJob job(m_link, *token);
        if (run(job))
            deliver();
        return;
    }
    if (waiting == Waiting::WithWaitCursor) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++m_waitCursors;
    }
    QPointer<QObject> guard(&context);
    QMetaObject::invokeMethod(
        m_runner,
        [this, guard, token, waiting, run = std::move(run), deliver = std::move(deliver)]() mutable {
            // A cancelled job skips its run but still goes on to finish(), which has to take off a
            // wait cursor.
            if (!token->load()) {
                LinkJob job(m_link, *token);
                if (!run(job) && waiting == Waiting::Quietly)
                    return;  // nothing to hand back, and no wait cursor to end
            }
            QMetaObject::invokeMethod(
                this, [this, guard, token, waiting, deliver] { finish(guard, token, waiting, deliver); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void LinkWorker::finish(const QPointer<QObject>& context, const Token& token, Waiting waiting,
                        const std::function<void()>& deliver)
{
    if (waiting == Waiting::WithWaitCursor && m_waitCursors > 0) {
        --m_waitCursors;
        QGuiApplication::restoreOverrideCursor();
    }
    // A skipped run leaves no result, and deliver() would read an empty optional. The token check
    // prevents that, because a token once set is never cleared.
    if (!context.isNull() && !token->load())
        deliver();
}
