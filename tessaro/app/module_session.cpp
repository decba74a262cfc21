/*
 * Holds the link's and the module's facts and announces changes by signals. Setters that signal
 * store first and emit afterwards, so a directly connected slot already reads the new values, and
 * they emit even when nothing changed. The request methods store nothing and only pass the request
 * on.
 */
#include "module_session.h"

void letRide(PollRider* rider, LinkJob& job, tessaro::LinkStatus firstRead)
{
    if (rider != nullptr && !job.cancelled() && firstRead != tessaro::LinkStatus::TimedOut)
        rider->ride(job);
}

// The worker takes a reference to the link, so m_link must be declared, and thereby built, before
// m_worker.
ModuleSession::ModuleSession()
    : m_link(std::make_unique<CCorvexW32>()), m_worker(std::make_unique<LinkWorker>(*m_link))
{
}

ModuleSession::~ModuleSession() = default;

void ModuleSession::setLink(int kind, const QString& address)
{
    m_linkKind = kind;
    m_linkAddress = address;
    emit linkChanged();
}

void ModuleSession::setBaudRate(uint32_t rate)
{
    m_baudRate = rate;
    emit linkChanged();
}

void ModuleSession::setModule(int slaveId, int model, int firmware)
{
    m_slaveId = slaveId;
    m_model = model;
    m_firmware = firmware;
    emit moduleChanged();
}

// Only the address is reset: model() and firmware() keep their last values.
void ModuleSession::forgetModule()
{
    m_slaveId = -1;
    emit moduleChanged();
}

void ModuleSession::setModuleSlaveId(int slaveId)
{
    m_slaveId = slaveId;
    emit moduleSlaveIdChanged(slaveId);
    emit moduleChanged();
}

void ModuleSession::requestPortSettings(int rateIndex, int parityIndex)
{
    emit portSettingsRequested(rateIndex, parityIndex);
}

void ModuleSession::setPortSettings(int rateIndex, int parityIndex)
{
    m_portRateIndex = rateIndex;
    m_portParityIndex = parityIndex;
}

void ModuleSession::requestModuleRead(int slaveId)
{
    emit moduleReadRequested(slaveId);
}

void ModuleSession::setPollRider(std::shared_ptr<PollRider> rider)
{
    m_pollRider = std::move(rider);
}

std::shared_ptr<PollRider> ModuleSession::pollRider() const
{
    return m_pollRider;
}
