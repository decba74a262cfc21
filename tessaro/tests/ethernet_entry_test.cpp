// The Host tab's "Ethernet" entry: the modules that answer the search, each address once,
// and a chosen entry opens exactly its address.
#include "window_fixture.h"

#include <corvex/ethernet.h>
#include <velkorsim_ethernet/ethernet_modules.h>

#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <unistd.h>

namespace {

using velkorsim::ethernet::EthernetModules;

class EthernetEntry : public TessaroWindow {
protected:
    // Simulated Ethernet modules on the loopback broadcast address at a port of their own,
    // at the addresses given.
    void announce(std::initializer_list<velkorsim::ethernet::Ipv4> addresses)
    {
        auto opened = EthernetModules::open("127.255.255.255", 0);
        ASSERT_TRUE(opened) << opened.error();
        segment = std::move(opened.value());
        uint8_t serial = 1;
        for (const auto& address : addresses)
            ASSERT_TRUE(segment->addModule({.type = 1,
                                            .mac = {0x02, 0x56, 0x48, uint8_t(getpid() >> 8), uint8_t(getpid()), serial++},
                                            .ip = address,
                                            .netmask = {255, 0, 0, 0},
                                            .gateway = {0, 0, 0, 0},
                                            .name = "Test module",
                                            .dhcp = false}));
    }

    // Opens the window, whose Ethernet search (on loopback, as every test's) reaches the
    // simulated modules at their port.
    void startSearchingLoopback()
    {
        startWindow({});
        window->m_ethernetSearch.port = segment->port();
    }

    QStringList listed() const
    {
        QStringList entries;
        auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
        for (int row = 0; row < devices->count(); ++row)
            entries << devices->item(row)->text();
        return entries;
    }

    std::unique_ptr<EthernetModules> segment;
};

TEST_F(EthernetEntry, ListsEachAnsweringAddressOnce)
{
    const uint8_t mine = static_cast<uint8_t>(getpid() % 200 + 20);
    announce({{10, mine, 0, 12}, {10, mine, 0, 1}, {10, mine, 0, 12}});
    startSearchingLoopback();
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QStringLiteral("Ethernet"));

    const QString prefix = QStringLiteral("10.%1.0.").arg(mine);
    QStringList ours;
    for (const QString& entry : listed())
        if (entry.startsWith(prefix))
            ours << entry;
    EXPECT_EQ(ours, (QStringList{prefix + "12", prefix + "1"}));
}

TEST_F(EthernetEntry, AChosenEntryOpensItsAddress)
{
    // A module at an address of its own on port 502, as a real one is reached.
    const std::string address = "127.84." + std::to_string(getpid() / 256 % 256) + "." + std::to_string(getpid() % 256);
    auto endpoint = simulator.openTcp(address, 502);
    if (!endpoint)
        GTEST_SKIP() << "serving Modbus TCP port 502 needs root: " << endpoint.error();
    ASSERT_TRUE(simulator.addModule(*endpoint, 420, {.slaveId = 1}));
    velkorsim::ethernet::Ipv4 octets{127, 84, uint8_t(getpid() / 256 % 256), uint8_t(getpid() % 256)};
    announce({octets});
    startSearchingLoopback();
    choose(*host().control<QComboBox>(TabPage2::kLinkListId), QStringLiteral("Ethernet"));

    auto* devices = host().control<QListWidget>(TabPage2::kDeviceListId);
    const QList<QListWidgetItem*> entries = devices->findItems(QString::fromStdString(address), Qt::MatchExactly);
    ASSERT_EQ(entries.size(), 1);
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualItemRect(entries[0]).center());

    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(window->session().linkKind(), 1);
    EXPECT_EQ(window->session().linkAddress().toStdString(), address);
    EXPECT_EQ(tabTypes(), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
}

} // namespace
