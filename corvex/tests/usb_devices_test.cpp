// USB acquisition devices: simulated ones are enumerated beside real ones and opened by the
// number their name carries. The test program announces its devices in a folder of its own.
#include "child_process.h"

#include <corvex/CorvexW32.h>
#include <corvex/simulated_usb.h>
#include <corvex/tavrin.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Name of each enumerated device by model, as a program would list them.
std::multimap<int, std::string> enumerate()
{
    std::multimap<int, std::string> found;
    TVL_HANDLE usb = nullptr;
    EXPECT_EQ(TVL_Initialize(&usb), 0);
    const int count = TVL_SearchForDevices(usb);
    EXPECT_GE(count, 0);
    for (int i = 0; i < count; ++i) {
        int model = 0;
        char name[TVL_NAME_SIZE] = {};
        EXPECT_EQ(TVL_GetModel(usb, &model), 0);
        EXPECT_EQ(TVL_GetName(usb, name), 0);
        EXPECT_EQ(name, "Tavrin Lite " + std::to_string(i));
        found.emplace(model, name);
        EXPECT_EQ(TVL_NextDevice(usb), i + 1 < count ? 0 : CORVEX_ERROR_ARGUMENT);
    }
    int model = 0;
    EXPECT_LT(TVL_GetModel(usb, &model), 0);  // past the last device
    TVL_Cleanup(usb);
    return found;
}

TEST(UsbDevices, SimulatedDevicesAreFoundAndOpenedByNumber)
{
    std::multimap<int, std::string> devices;
    {
        velkorsim::Simulator sim;
        auto inputs = sim.addUsbDevice(8113);
        auto ttl = sim.addUsbDevice(8123);
        ASSERT_TRUE(inputs && ttl) << inputs.error() << ttl.error();
        ASSERT_TRUE(sim.setInputPin(*ttl, 5, true));
        ASSERT_TRUE(sim.start());

        devices = enumerate();
        ASSERT_EQ(devices.count(8113), 1u);
        ASSERT_EQ(devices.count(8123), 1u);

        CCorvexW32 link;
        std::string name = devices.find(8123)->second;
        ASSERT_EQ(link.Open(name.data()), 0) << name;
        EXPECT_EQ(link.getCommHandle(), -1);  // the device's port is not the program's to set
        module_info_s info{};
        ASSERT_EQ(link.Ioctl(1, IOCTL_GET_MODULE_INFO, &info), 16);
        EXPECT_EQ(info.model_code, 8123);
        unsigned char value = 0;
        ASSERT_EQ(link.Read(1, DISCRETE_INPUTS, 1, 8, &value), 8);
        EXPECT_EQ(value, 0x10);
    }
    // The devices went with their simulator.
    devices = enumerate();
    EXPECT_EQ(devices.count(8113), 0u);
    EXPECT_EQ(devices.count(8123), 0u);
}

TEST(UsbDevices, AnEntryLeftByAKilledSimulatorIsNotFoundEvenWhenItsProcessIdIsReused)
{
    velkorsim::testing::ChildProcess simulator({VELKORSIM_PROGRAM, "--usb", "8113"});
    std::string printed;
    while (auto line = simulator.readLine(5s)) {
        printed += *line + "\n";
        if (line->starts_with("Serving"))
            break;
    }
    ASSERT_EQ(enumerate().count(8113), 1u) << printed;
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(corvex::simulatedUsbDirectory()))
        entries.push_back(entry.path());
    ASSERT_EQ(entries.size(), 1u);

    simulator.signal(SIGKILL);
    simulator.wait(5s);
    // As if the ended simulator's process id had gone to a process that lives: this one.
    const fs::path reused = entries[0].parent_path() / (std::to_string(getpid()) + ".0.8113");
    fs::rename(entries[0], reused);

    EXPECT_EQ(enumerate().count(8113), 0u);
    EXPECT_FALSE(fs::exists(reused)) << "the stale entry was not cleaned up";
}

TEST(UsbDevices, ANumberBeyondTheDevicesDoesNotOpen)
{
    CCorvexW32 link;
    char name[] = "Tavrin Lite 4000";
    EXPECT_EQ(link.Open(name), CORVEX_ERROR_OPEN);
    TVL_HANDLE usb = nullptr;
    EXPECT_EQ(TVL_Initialize(nullptr), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(TVL_SearchForDevices(usb), CORVEX_ERROR_ARGUMENT);
}

} // namespace
