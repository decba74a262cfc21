// Modules read through the value rules: the chosen points of a module behind an open link.
#pragma once

#include "module_source.h"

#include <corvex/CorvexW32.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace recorder {

// Asks the module what it is, and refuses points it does not have; the message says why.
std::variant<std::unique_ptr<ModuleSource>, std::string> openModuleSource(CCorvexW32& link, int slaveId,
                                                                          const std::vector<std::string>& points);

} // namespace recorder
