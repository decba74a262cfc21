// Who held the serial port that an Open of this thread found taken, for corvex_strerror to
// name; a text kept per thread, since the failure value itself cannot carry it.
#pragma once

#include <string>

namespace corvex {

// Empty: the generic text.
void setPortHolderText(std::string text);

} // namespace corvex
