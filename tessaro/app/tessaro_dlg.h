// The main window: a tab host whose pages are made by tab type, the one link object, and
// the facts about the module the pages work with.
#pragma once

#include "link_worker.h"

#include <values/tab_types.h>

#include <corvex/CorvexW32.h>
#include <corvex/ethernet.h>

#include <ui/dialog.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class CBusMonitor;
class CTrendWindow;
class QTabWidget;
class UpdaterWindow;
struct UpdaterRun;

class CTessaroDlg : public ui::Dialog {
    Q_OBJECT
public:
    // `extraSerialPorts` are offered after this machine's ports, `extraTcpModules` (addresses
    // with ":port") after the Ethernet modules found: the demo's simulated line and endpoint.
    explicit CTessaroDlg(QStringList extraSerialPorts = {}, QStringList extraTcpModules = {},
                         QWidget* parent = nullptr);
    ~CTessaroDlg() override;

    // Appends the tab of `type` unless a tab with its label exists; `show` selects it.
    void AddTab(int type, bool show);
    // Removes the first tab with the label of `type`, and destroys its page.
    void RemoveTab(int type);
    // Removes every device tab and selects the last tab left.
    void RemoveDeviceTabs();

    // Command numbers 16-31 open the about box; anything else is not the window's own.
    // Gives whether the command was handled.
    bool OnSysCommand(unsigned command);

    // Opens the Bus Monitor window, or brings it to the front; the link tells it every frame
    // from the next exchange on, and stops when the window closes.
    void OnBusMonitor();
    CBusMonitor* busMonitor() const;
    // Opens the Trend window, or brings it to the front.
    void OnTrend();
    CTrendWindow* trendWindow() const;

    // Runs a firmware updater in a window of its own beside this one. One at a time: while
    // one runs, another is refused (the Advanced tab says so); the window of one that has
    // ended makes way. Gives an empty text, or why the updater could not start.
    QString startUpdater(const UpdaterRun& run);
    bool updaterRunning() const;
    UpdaterWindow* updaterWindow() const;

    QTabWidget* tabs() const;
    // The page of the tab with `type`'s label, or nullptr.
    QWidget* page(int type) const;
    // The type of the tab at `index`.
    TabType tabTypeAt(int index) const;
    const QStringList& extraSerialPorts() const { return m_extraSerialPorts; }
    const QStringList& extraTcpModules() const { return m_extraTcpModules; }
    // Where the pages make their exchanges with modules, off the window's thread.
    LinkWorker& link() const { return *m_worker; }

    // The facts the pages read and set.
    std::unique_ptr<CCorvexW32> m_link;
    int m_linkKind = 0;       // 0 serial (or none), 1 TCP
    int m_slaveId = -1;       // -1: no module read
    int m_model = 0;
    int m_firmware = 0;
    uint32_t m_baudRate = 0;  // of the open serial port, as the port reports it
    QString m_linkAddress;    // serial: the whole connection string; TCP: the address
    // Where the Host tab's "Ethernet" entry searches: every network, or loopback alone for
    // the demo's and the tests' simulated modules.
    corvex::EthernetService m_ethernetSearch;

    // The module now answers at `slaveId` (a reset returns it to 247); the pages that show
    // the slave ID follow.
    void setModuleSlaveId(int slaveId);

    // The window closes, and the program ends, only once an updater still writing has been
    // stopped, which its window asks about first.
    void done(int result) override;

signals:
    void updaterRunningChanged(bool running);
    void moduleSlaveIdChanged(int slaveId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTabSelected(int index);
    void placeInTabOrder(QWidget& page);
    void keepFocusOnTheTabs(QWidget* old, QWidget* now);
    int findTab(int type) const;

    void stopObservingLink();

    QStringList m_extraSerialPorts;
    QStringList m_extraTcpModules;
    QPointer<CBusMonitor> m_busMonitor;
    QPointer<CTrendWindow> m_trend;
    QPointer<UpdaterWindow> m_updater;
    // Last, so that it ends (waiting out the exchange in progress) before m_link goes.
    std::unique_ptr<LinkWorker> m_worker;
};
