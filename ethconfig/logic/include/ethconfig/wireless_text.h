// What the wireless dialog shows and offers, as text.
#pragma once

#include <string>
#include <vector>

namespace ethconfig {

// The message for a result of QXE_SetWirelessConfig.
std::string wirelessResultMessage(int result);

// The security modes a topology offers, in the order of their values: all seven in
// infrastructure (0), the first five in ad hoc (1), none for any other topology.
std::vector<std::string> securityChoices(int topology);

// The key encodings a security mode offers: both for WEP (1-4), the passphrase alone for
// WPA (5, 6), none otherwise.
std::vector<std::string> keyEncodingChoices(int security);

} // namespace ethconfig
