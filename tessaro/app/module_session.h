// The facts every page of the main window works with: the link to the modules, the thread
// that talks over it, what the link is, and the module read on it. The window owns the one
// session; the pages, the Bus Monitor and the Trend window get it by reference, and learn of
// changes by its signals instead of reaching into the window.
#pragma once

#include "link_worker.h"

#include <tessaro/link_status.h>

#include <corvex/CorvexW32.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// Work that rides on the poll of the page in front: it runs on the link's thread at the end
// of that page's poll job, so a second reader of the module needs no poll loop of its own
// and the link still carries one request at a time.
class PollRider {
public:
    virtual ~PollRider() = default;
    virtual void ride(LinkJob& job) = 0;
};

// The end of a page's poll job: `rider` rides, unless there is none, the page is closing, or
// the module did not answer the poll's first read (a silent module must not cost the rider's
// time-outs as well).
void letRide(PollRider* rider, LinkJob& job, tessaro::LinkStatus firstRead);

class ModuleSession : public QObject {
    Q_OBJECT
public:
    // Serial covers no link open yet as well.
    enum LinkKind { kSerialLink = 0, kTcpLink = 1 };

    ModuleSession();
    // Waits out the exchange in progress before the link goes.
    ~ModuleSession() override;

    CCorvexW32& link() const { return *m_link; }
    // Where the pages make their exchanges with modules, off the window's thread.
    LinkWorker& worker() const { return *m_worker; }

    int linkKind() const { return m_linkKind; }
    // Serial: the whole connection string; TCP: the address; empty while none is open.
    const QString& linkAddress() const { return m_linkAddress; }
    // Of the open serial port, as the port reports it; 0 when unknown.
    uint32_t baudRate() const { return m_baudRate; }
    // -1 while no module has been read.
    int slaveId() const { return m_slaveId; }
    int model() const { return m_model; }
    int firmware() const { return m_firmware; }

    // The link now open, or the address tried; tells linkChanged().
    void setLink(int kind, const QString& address);
    void setBaudRate(uint32_t rate);
    // The module that answered; tells moduleChanged().
    void setModule(int slaveId, int model, int firmware);
    // No module answers on the link; tells moduleChanged().
    void forgetModule();
    // The module now answers at `slaveId` (a reset returns it to 247); tells
    // moduleSlaveIdChanged() and moduleChanged().
    void setModuleSlaveId(int slaveId);

    // The Module tab's "Switch This Port": the Host tab, which owns the port's lists, sets
    // them. Positions in the rate and parity lists.
    void requestPortSettings(int rateIndex, int parityIndex);
    // The port's rate and parity as the Host tab's lists show them; -1 when none is chosen.
    void setPortSettings(int rateIndex, int parityIndex);
    int portRateIndex() const { return m_portRateIndex; }
    int portParityIndex() const { return m_portParityIndex; }
    // A module found on the line is to be read on the Module tab.
    void requestModuleRead(int slaveId);

    // Window thread; nullptr removes it. A poll job posted after the change carries the new
    // rider; one already posted finishes with the rider it took.
    void setPollRider(std::shared_ptr<PollRider> rider);
    // Taken by a page when it posts a poll job.
    std::shared_ptr<PollRider> pollRider() const;

signals:
    void linkChanged();
    void moduleChanged();
    void moduleSlaveIdChanged(int slaveId);
    void portSettingsRequested(int rateIndex, int parityIndex);
    void moduleReadRequested(int slaveId);

private:
    std::unique_ptr<CCorvexW32> m_link;
    int m_linkKind = kSerialLink;
    QString m_linkAddress;
    uint32_t m_baudRate = 0;
    int m_slaveId = -1;
    int m_model = 0;
    int m_firmware = 0;
    int m_portRateIndex = -1;
    int m_portParityIndex = -1;
    std::shared_ptr<PollRider> m_pollRider;
    // Last, so that it ends (waiting out the exchange in progress) before m_link goes.
    std::unique_ptr<LinkWorker> m_worker;
};
