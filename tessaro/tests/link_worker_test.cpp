// The link's worker: jobs run in posting order off the window's thread, results come back
// on it in the same order, and a page that is gone or cancelled gets nothing more.
#include "link_worker.h"

#include <corvex/CorvexW32.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

TEST(LinkWorker, RunsJobsOffTheWindowsThreadAndHandsResultsBackInOrder)
{
    // The worker is built on the link, so the link is declared first and thereby destroyed last.
    CCorvexW32 link;
    LinkWorker worker(link);
    QObject page;
    std::vector<int> delivered;
    std::vector<bool> ranOffThread;
    // `main` is captured while posting, on the test's own thread; inside the job currentThread()
    // is the worker's, and the pair carries the comparison back.
    for (int job = 0; job < 5; ++job)
        worker.post(page, [job, main = QThread::currentThread()](LinkJob&) {
                        return std::pair(job, QThread::currentThread() != main);
                    },
                    [&](std::pair<int, bool> result) {
                        EXPECT_EQ(QThread::currentThread(), page.thread());
                        delivered.push_back(result.first);
                        ranOffThread.push_back(result.second);
                    });
    int lastResult = 0;
    // The link was never opened, so the read fails before the null buffer matters, and its error
    // code must arrive as an ordinary result.
    worker.post(page, [](LinkJob& job) { return job.link.Read(1, COILS, 1, 1, nullptr); },
                [&lastResult](int result) { lastResult = result; });
    // Everything posted has to be finished before the vectors are read. The handlers run on the
    // page's thread, which is this one, so the vectors need no lock.
    ASSERT_TRUE(worker.settle());
    EXPECT_EQ(lastResult, CORVEX_ERROR_NOT_OPEN);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ranOffThread, std::vector<bool>(5, true));
}

TEST(LinkWorker, APageThatIsGoneGetsNoResultAndItsWaitingJobsNeverRun)
{
    CCorvexW32 link;
    LinkWorker worker(link);
    auto page = std::make_unique<QObject>();
    // These flags are shared between the test's thread and the worker's and must be atomic;
    // `delivered` is written only by result handlers, so a plain bool is enough.
    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    std::atomic<bool> sawCancel = false;
    std::atomic<int> laterJobsRun = 0;
    bool delivered = false;

    // The first job holds the link until the page is gone, as a silent module does.
    worker.post(*page, [&](LinkJob& job) {
                    started = true;
                    while (!release)
                        QThread::msleep(1);
                    sawCancel = job.cancelled();
                    return 0;
                },
                [&delivered](int) { delivered = true; });
    worker.post(*page, [&laterJobsRun](LinkJob&) { return ++laterJobsRun; }, [&delivered](int) { delivered = true; });
    // Without this wait the page could be gone before the first job began, and no running job
    // would be there to see the cancellation.
    while (!started)
        QThread::msleep(1);
    // The page goes first and the job is released second, so by the time the job reads cancelled()
    // the page's destruction is complete. The second job is still waiting then and must be dropped
    // unrun.
    page.reset();
    release = true;

    ASSERT_TRUE(worker.settle());
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterJobsRun, 0);
    EXPECT_FALSE(delivered);
}

TEST(LinkWorker, ACancelledPageKeepsPostingAfterwards)
{
    CCorvexW32 link;
    LinkWorker worker(link);
    QObject page;
    std::vector<int> delivered;
    worker.post(page, [](LinkJob&) { return 1; }, [&](int value) { delivered.push_back(value); });
    // Job 1 may already have run on the worker's thread by now; its result must be dropped all the
    // same. Cancelling covers what was posted before it and does not shut the page out, so job 2
    // is delivered.
    worker.cancel(page);
    worker.post(page, [](LinkJob&) { return 2; }, [&](int value) { delivered.push_back(value); });
    ASSERT_TRUE(worker.settle());
    EXPECT_EQ(delivered, std::vector<int>{2});
}

TEST(LinkWorker, InlineRunsEachJobAndItsResultAtOnce)
{
    CCorvexW32 link;
    LinkWorker worker(link, LinkWorker::Execution::Inline);
    QObject page;
    std::vector<int> delivered;
    for (int job = 0; job < 3; ++job) {
        worker.postAction(page, [job](LinkJob&) { return job; }, [&](int value) { delivered.push_back(value); });
        // Checked without settle(): in inline execution the handler has run by the time
        // postAction() returns, so after job 0 there is one result, after job 1 there are two.
        EXPECT_EQ(delivered.size(), static_cast<size_t>(job + 1));
    }
}

// A poll that finds nothing new gives nothing back; the results it does give keep their order
// with every other job's.
TEST(LinkWorker, AnEmptyResultIsNotHandedBack)
{
    // Both ways of execution must give the same list, so the whole scenario is repeated for each.
    for (const auto execution : {LinkWorker::Execution::OwnThread, LinkWorker::Execution::Inline}) {
        CCorvexW32 link;
        LinkWorker worker(link, execution);
        QObject page;
        std::vector<int> delivered;
        const auto record = [&delivered](int value) { delivered.push_back(value); };
        // Odd jobs return nullopt and their handler is not called; 2 and 4 are delivered as plain
        // values without the optional.
        for (int job = 1; job <= 4; ++job)
            worker.postUnlessEmpty(page, [job](LinkJob&) { return job % 2 == 0 ? std::optional(job) : std::nullopt; },
                                   record);
        // An ordinary job posted last shows that its result does not overtake those of the
        // optional jobs: 5 must come after 4.
        worker.post(page, [](LinkJob&) { return 5; }, record);
        ASSERT_TRUE(worker.settle());
        EXPECT_EQ(delivered, (std::vector<int>{2, 4, 5})) << (execution == LinkWorker::Execution::Inline ? "inline" : "own thread");
    }
}

} // namespace
