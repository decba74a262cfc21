// What a tab page may ask of the window that holds it: its tabs, its close button, the
// firmware updater it runs, and where the Host tab looks for links. The facts about the
// link and the module are the session's (module_session.h), not the window's.
#pragma once

#include <values/tab_types.h>

#include <corvex/ethernet.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;
class QPushButton;
class QWidget;
struct UpdaterRun;

class PageHost {
public:
    // Appends the tab of `type` unless a tab with its label exists; `show` selects it.
    virtual void AddTab(int type, bool show) = 0;
    // Removes the first tab with the label of `type`, and destroys its page.
    virtual void RemoveTab(int type) = 0;
    // Removes every device tab and selects the last tab left.
    virtual void RemoveDeviceTabs() = 0;
    // Selects the tab of `type`; false when there is none.
    virtual bool showTab(int type) = 0;
    // The types of the tabs, in their order.
    virtual std::vector<TabType> tabTypes() const = 0;

    // The window itself: the parent of its pages.
    virtual QWidget& widget() = 0;
    // "Close Tessaro", where the keyboard goes after a page's last control.
    virtual QPushButton& closeButton() const = 0;
    virtual void closeWindow() = 0;

    // Runs a firmware updater in a window of its own; an empty text, or why it could not start.
    virtual QString startUpdater(const UpdaterRun& run) = 0;
    virtual bool updaterRunning() const = 0;
    // Calls `show` with whether an updater runs, each time that changes, while `receiver` lives.
    virtual void watchUpdaterRunning(QObject& receiver, std::function<void(bool)> show) = 0;

    // Offered after this machine's serial ports, and after the Ethernet modules found.
    virtual const QStringList& extraSerialPorts() const = 0;
    virtual const QStringList& extraTcpModules() const = 0;
    // Where the Host tab's "Ethernet" entry searches.
    virtual const corvex::EthernetService& ethernetSearch() const = 0;

protected:
    ~PageHost() = default;
};
