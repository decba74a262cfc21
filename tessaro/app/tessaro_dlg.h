// The main window: a tab host whose pages are made by tab type, and the owner of the module
// session the pages, the Bus Monitor and the Trend window work with.
#pragma once

#include "module_session.h"
#include "page_host.h"

#include <values/tab_types.h>

#include <corvex/ethernet.h>

#include <ui/dialog.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class CBusMonitor;
class CTrendWindow;
class QTabWidget;
class UpdaterWindow;
struct UpdaterRun;

class CTessaroDlg : public ui::Dialog, public PageHost {
    Q_OBJECT
public:
    // `extraSerialPorts` are offered after this machine's ports, `extraTcpModules` (addresses
    // with ":port") after the Ethernet modules found: the demo's simulated line and endpoint.
    explicit CTessaroDlg(QStringList extraSerialPorts = {}, QStringList extraTcpModules = {},
                         QWidget* parent = nullptr);
    ~CTessaroDlg() override;

    // Appends the tab of `type` unless a tab with its label exists; `show` selects it.
    void AddTab(int type, bool show) override;
    // Removes the first tab with the label of `type`, and destroys its page.
    void RemoveTab(int type) override;
    // Removes every device tab and selects the last tab left.
    void RemoveDeviceTabs() override;
    bool showTab(int type) override;
    std::vector<TabType> tabTypes() const override;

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
    QString startUpdater(const UpdaterRun& run) override;
    bool updaterRunning() const override;
    void watchUpdaterRunning(QObject& receiver, std::function<void(bool)> show) override;
    UpdaterWindow* updaterWindow() const;

    QTabWidget* tabs() const;
    // The page of the tab with `type`'s label, or nullptr.
    QWidget* page(int type) const;
    // The type of the tab at `index`.
    TabType tabTypeAt(int index) const;
    const QStringList& extraSerialPorts() const override { return m_extraSerialPorts; }
    const QStringList& extraTcpModules() const override { return m_extraTcpModules; }
    const corvex::EthernetService& ethernetSearch() const override { return m_ethernetSearch; }
    QWidget& widget() override { return *this; }
    QPushButton& closeButton() const override;
    void closeWindow() override { close(); }

    ModuleSession& session() { return m_session; }

    // Where the Host tab's "Ethernet" entry searches: every network, or loopback alone for
    // the demo's and the tests' simulated modules.
    corvex::EthernetService m_ethernetSearch;

    // The window closes, and the program ends, only once an updater still writing has been
    // stopped, which its window asks about first.
    void done(int result) override;

signals:
    void updaterRunningChanged(bool running);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTabSelected(int index);
    void placeInTabOrder(QWidget& page);
    void keepFocusOnTheTabs(QWidget* old, QWidget* now);
    int findTab(int type) const;

    void stopObservingLink();

    // First, so that it outlives the pages and windows that post their exchanges to it.
    ModuleSession m_session;
    QStringList m_extraSerialPorts;
    QStringList m_extraTcpModules;
    QPointer<CBusMonitor> m_busMonitor;
    QPointer<CTrendWindow> m_trend;
    QPointer<UpdaterWindow> m_updater;
};
