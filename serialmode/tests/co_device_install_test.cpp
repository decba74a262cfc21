/*
 * Drives CoDeviceInstall against an in-memory device set and checks what a request does to the
 * page list kept with the device. The fixture registers one two-port adapter and one device; a
 * test stores a record, calls install() and reads the record back, mostly through pageCount().
 * Added pages come out of the record as raw pointers, so whoever holds the record has to delete
 * them.
 */
#include "serialmode/co_device_install.h"

#include "serialmode/advanced_page.h"
#include "serialmode/memory_d2xx.h"
#include "test_adapters.h"

#include "ui/service_slot.h"

#include <gtest/gtest.h>

namespace serialmode {
namespace {

class CoInstaller : public ::testing::Test {
protected:
    CoInstaller()
    {
        m_adapters.addAdapter(testing::twoPortAdapter());
        m_device = m_devices.addDevice({testing::instanceId("A00D", "VH3F0C2AB"), "USB Serial Port", QIcon()});
    }

    ~CoInstaller() override
    {
        // The holder of the record owns the pages in it.
        if (auto params = m_devices.classInstallParams(m_device)) {
            // Slots equal to m_foreignPage are skipped because that pointer names no object, and
            // deleting it would be undefined behaviour.
            for (std::uint32_t index = 0; index < params.value().numDynamicPages; ++index) {
                if (params.value().dynamicPages[index] != m_foreignPage)
                    delete params.value().dynamicPages[index];
            }
        }
    }

    AddPropertyPageData requestWithPages(std::uint32_t pages)
    {
        AddPropertyPageData params;
        params.classInstallHeader.installFunction = kDifAddPropertyPageAdvanced;
        for (std::uint32_t index = 0; index < pages; ++index)
            params.dynamicPages[index] = m_foreignPage;
        params.numDynamicPages = pages;
        return params;
    }

    std::uint32_t install(std::uint32_t function = kDifAddPropertyPageAdvanced)
    {
        CoInstallerContext context;
        return CoDeviceInstall(function, &m_devices, &m_device, &context);
    }

    std::uint32_t pageCount() const { return m_devices.classInstallParams(m_device).value().numDynamicPages; }

    MemoryD2xx m_adapters;
    // Declared after m_adapters, which it is built from, so it is destroyed before them.
    ui::ServiceSlot<D2xx> m_installed{m_adapters};
    DeviceInfoSet m_devices;
    DeviceInfoData m_device;
    // A made-up address standing for a page that someone else put in the record. The fixture
    // stores and compares it but never dereferences it.
    ui::PropertyPage* const m_foreignPage = reinterpret_cast<ui::PropertyPage*>(0x1000);
};

TEST_F(CoInstaller, AddsTheInterfaceSettingsPageToTheRecord)
{
    // Two foreign pages occupy slots 0 and 1, so the new page must land in slot 2 and raise the
    // count to 3.
    ASSERT_TRUE(m_devices.setClassInstallParams(m_device, requestWithPages(2)));
    EXPECT_EQ(install(), 0u);
    ASSERT_EQ(pageCount(), 3u);
    auto* page = dynamic_cast<CAdvancedPage*>(m_devices.classInstallParams(m_device).value().dynamicPages[2]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->caption(), "Interface Settings");
}

TEST_F(CoInstaller, LeavesTheRecordAloneForOtherRequests)
{
    ASSERT_TRUE(m_devices.setClassInstallParams(m_device, requestWithPages(0)));
    for (std::uint32_t function : {0x01u, 0x02u, 0x22u, 0x24u, 0xFFFFFFFFu}) {
        EXPECT_EQ(install(function), 0u) << function;
        EXPECT_EQ(pageCount(), 0u) << function;
    }
}

TEST_F(CoInstaller, AddsNothingToAFullRecord)
{
    ASSERT_TRUE(m_devices.setClassInstallParams(m_device, requestWithPages(kMaxDynamicPages)));
    EXPECT_EQ(install(), 0u);
    EXPECT_EQ(pageCount(), kMaxDynamicPages);
}

TEST_F(CoInstaller, ReportsNoErrorWhenTheParametersCannotBeRead)
{
    // No record was stored for the device, so there is nothing to extend, and the call still
    // returns 0. The null set and device below must give the same answer.
    EXPECT_EQ(install(), 0u);
    EXPECT_FALSE(m_devices.classInstallParams(m_device));
    CoInstallerContext context;
    EXPECT_EQ(CoDeviceInstall(kDifAddPropertyPageAdvanced, nullptr, nullptr, &context), 0u);
}

TEST(DeviceInfoSet, KeepsTheInstallersRecordLayout)
{
    EXPECT_EQ(sizeof(AddPropertyPageData), 192u);
    DeviceInfoSet devices;
    DeviceInfoData device = devices.addDevice({});
    AddPropertyPageData wrongSize;
    // The header's size field counts as wrong when it holds the size of the whole record.
    wrongSize.classInstallHeader.size = 192;
    EXPECT_FALSE(devices.setClassInstallParams(device, wrongSize));
    AddPropertyPageData tooMany;
    tooMany.numDynamicPages = kMaxDynamicPages + 1;
    EXPECT_FALSE(devices.setClassInstallParams(device, tooMany));
}

}  // namespace
}  // namespace serialmode
