// Work that rides on the poll of the page in front: it runs once at the end of each of that
// page's polls, its reads go on the wire right after the page's, it never runs while no page
// that polls is in front, and a silent module does not cost it a time-out of its own.
#include "io_tabs_fixture.h"
#include "module_session.h"
#include "tab_page4.h"

#include <corvex/CorvexW32.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Reads one holding register of the module at slave ID 1, and counts its rides.
class CountingRider : public PollRider {
public:
    static constexpr const char* kRequest = "3 299 1";  // as heard by the module

    void ride(LinkJob& job) override
    {
        ++rides;
        uint8_t bytes[2] = {};
        job.link.Read(1, HOLDING_REGISTERS, 300, 1, bytes);
    }

    std::atomic<int> rides{0};
};

struct PageCase {
    const char* name;
    uint16_t model;
    int tab;
};

class RiderOnThePageInFront : public IoTabs, public testing::WithParamInterface<PageCase> {
protected:
    ModuleSession& session() const { return window->session(); }
    std::shared_ptr<CountingRider> rider = std::make_shared<CountingRider>();
};

TEST_P(RiderOnThePageInFront, RidesOncePerPollRightAfterThePagesReads)
{
    openTcpModule(GetParam().model);
    selectTab(GetParam().tab);
    settle();
    session().setPollRider(rider);
    ASSERT_EQ(session().pollRider(), rider);
    simulator.clearRequests();
    ASSERT_TRUE(waitUntil([&] { return rider->rides >= 3; }, 10s));
    session().setPollRider(nullptr);
    settle();  // the poll in flight ends with the rider it took
    const int rides = rider->rides;

    const std::vector<std::string> requests = heard();
    const auto firstRide = std::ranges::find(requests, CountingRider::kRequest);
    ASSERT_NE(firstRide, requests.end());
    const std::vector<std::string> pollReads(requests.begin(), firstRide);
    ASSERT_FALSE(pollReads.empty()) << "the rider read before the page";
    std::vector<std::string> expected;
    for (int poll = 0; poll < rides; ++poll) {
        expected.insert(expected.end(), pollReads.begin(), pollReads.end());
        expected.emplace_back(CountingRider::kRequest);
    }
    EXPECT_EQ(requests, expected);

    // Gone from the session, it rides no more.
    simulator.clearRequests();
    QTest::qWait(3 * TabPage4::kPollPeriod.count());
    settle();
    EXPECT_EQ(rider->rides, rides);
    EXPECT_EQ(std::ranges::count(heard(), std::string(CountingRider::kRequest)), 0);
}

TEST_P(RiderOnThePageInFront, DoesNotRideWhenThePollFindsTheModuleSilent)
{
    openTcpModule(GetParam().model);
    selectTab(GetParam().tab);
    session().setPollRider(rider);
    ASSERT_TRUE(waitUntil([&] { return rider->rides >= 1; }, 10s));

    ASSERT_TRUE(simulator.setFault(moduleId, velkorsim::Fault::noReply()));
    settle();
    simulator.clearRequests();
    const int rides = rider->rides;
    const auto silentReads = [&] {
        return std::ranges::count_if(simulator.requests(), [](const velkorsim::ServedRequest& request) {
            return request.fault == velkorsim::FaultKind::NoReply;
        });
    };
    ASSERT_TRUE(waitUntil([&] { return silentReads() >= 2; }, 15s));
    settle();
    EXPECT_EQ(rider->rides, rides);
    EXPECT_EQ(std::ranges::count(heard(), std::string(CountingRider::kRequest)), 0);
}

INSTANTIATE_TEST_SUITE_P(PollingPages, RiderOnThePageInFront,
                         testing::Values(PageCase{"DigitalIO", 420, TAB_DIGITAL_IO},
                                         PageCase{"ADInputs", 470, TAB_AD_INPUTS}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IoTabs, ARiderNeverRidesWhileNoPollingPageIsInFront)
{
    openTcpModule(470);  // a module with Digital IO and A/D Inputs tabs, not selected
    auto rider = std::make_shared<CountingRider>();
    window->session().setPollRider(rider);
    for (int tab : {TAB_MODULE, TAB_HOST, TAB_DA_OUTPUTS}) {
        selectTab(tab);
        QTest::qWait(3 * TabPage4::kPollPeriod.count());
        settle();
    }
    EXPECT_EQ(rider->rides, 0);
    EXPECT_EQ(std::ranges::count(heard(), std::string(CountingRider::kRequest)), 0);
}

} // namespace
