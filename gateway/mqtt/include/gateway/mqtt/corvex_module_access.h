// The publisher's way to a module: a corvex link to a Modbus TCP endpoint (a module, another
// gateway, or this gateway's own loopback port for one of its lines, so the publisher takes its
// turn on the line like any client), read and set through the suite's value rules.
#pragma once

#include <gateway/mqtt/config.h>
#include <gateway/mqtt/module_access.h>

#include <memory>

namespace gateway::mqtt {

std::unique_ptr<ModuleAccess> makeCorvexModuleAccess(const ModuleConfig& module, const TcpSource& endpoint);

} // namespace gateway::mqtt
