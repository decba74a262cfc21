// The main window opened against simulated modules on loopback, and its controls by id.
#pragma once

#include "ethernet_config_dlg.h"
#include "test_segment.h"

#include "ui/ipv4_field.h"
#include "ui/message_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ethconfig::testing {

class MainWindowTest : public ::testing::Test {
public:
    // Opens the window, which searches at once, and waits for that search to fill the list.
    CEthernetConfigDlg& open()
    {
        openSearching();
        waitForSearch();
        return *window;
    }
    // Opens the window while its first search still runs.
    CEthernetConfigDlg& openSearching()
    {
        ethconfig::EthernetConfigOptions options;
        options.ethernet = segment.service();
        options.progressStep = std::chrono::milliseconds(0);
        window = std::make_unique<CEthernetConfigDlg>(options);
        window->show();
        return *window;
    }

    QTreeWidget* list() { return window->control<QTreeWidget>(1000); }
    ui::Ipv4Field* field(int id) { return window->control<ui::Ipv4Field>(id); }
    QLineEdit* name() { return window->control<QLineEdit>(1004); }
    QLineEdit* mac() { return window->control<QLineEdit>(1006); }
    QCheckBox* dhcp() { return window->control<QCheckBox>(1005); }
    QPushButton* button(int id) { return window->control<QPushButton>(id); }
    QLabel* status() { return window->control<QLabel>(1040); }

    void clickRow(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->topLevelItem(row)).center());
    }
    void clickBelowRows()
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          QPoint(10, list()->viewport()->height() - 3));
    }
    // The search runs beside the window; the list is filled once it has ended.
    void waitForSearch()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->searching(); }, 10000)) << "the search never ended";
    }
    // Apply ends in a search.
    void apply()
    {
        QTest::mouseClick(button(1007), Qt::LeftButton);
        waitForSearch();
    }
    void search()
    {
        QTest::mouseClick(button(1008), Qt::LeftButton);
        waitForSearch();
    }

    QString cell(int row, int column) { return list()->topLevelItem(row)->text(column); }

    bool settingsFieldsEnabled()
    {
        return field(1001)->isEnabled() || field(1002)->isEnabled() || field(1003)->isEnabled() ||
               dhcp()->isEnabled() || name()->isEnabled() || button(1007)->isEnabled();
    }

    TestSegment segment;
    ui::MessageRecorder messages;
    std::unique_ptr<CEthernetConfigDlg> window;
};

} // namespace ethconfig::testing
