/*
 * Maps result codes, topologies and security modes to the texts of the wireless dialog. A topology
 * decides which security modes are offered, and the chosen mode decides which key encodings are,
 * so a caller asks in that order. Values outside the known ones give an empty list or a message
 * with the number in it.
 */
#include "ethconfig/wireless_text.h"

#include <corvex/wireless.h>

#include <array>
#include <utility>

namespace ethconfig {

namespace {

// Word for word, misspellings included, as the users of these modules know them.
const std::array<std::pair<int, const char*>, 6> kResultMessages = {{
    {0, "Sucessfully set the wireless configuration.  Wireless\nmodule will now reboot.  Module will not be "
        "visible for several seconds."},
    {QXE_ERROR_SSID, "Invalid SSID."},
    {QXE_ERROR_NETWORK, "Could not set device's wireless configuration due to network errror."},
    {QXE_ERROR_HEX_KEY_DIGITS, "Error.  Hexidecimal key contains non-hexidecimal characters.\n"},
    {QXE_ERROR_HEX_KEY_LENGTH, "Invalid key.  64-bit hex keys require 10 characters; 128-bit\nrequires 26 characters."},
    {QXE_ERROR_PASSPHRASE, "Key must be at least one character and less than 64."},
}};

// The index is the security mode's value, so the order must stay: index 5 names WPA with TKIP.
const std::array<const char*, 7> kSecurityNames = {
    "No Security Enabled",  "64-bit Open WEP",        "64-bit Shared WEP",      "128-bit Open WEP",
    "128-bit Shared WEP",   "WPA Encryption w/ TKIP", "WPA2 Encryption w/ AES",
};
// Ends the ad hoc list before index 5, which leaves out both WPA modes.
constexpr std::size_t kAdHocSecurityChoices = 5;

} // namespace

std::string wirelessResultMessage(int result)
{
    for (const auto& [code, text] : kResultMessages)
        if (code == result)
            return text;
    return "Unknown error setting configuration: Error " + std::to_string(result) + ".";
}

std::vector<std::string> securityChoices(int topology)
{
    switch (topology) {
    case QXE_INFRASTRUCTURE:
        return {kSecurityNames.begin(), kSecurityNames.end()};
    case QXE_AD_HOC:
        return {kSecurityNames.begin(), kSecurityNames.begin() + kAdHocSecurityChoices};
    default:
        return {};
    }
}

// "Passphrase" is row 1 for WEP but row 0 for WPA, so a row number means nothing without the mode.
std::vector<std::string> keyEncodingChoices(int security)
{
    if (security >= QXE_WEP64_OPEN && security <= QXE_WEP128_SHARED)
        return {"Hexidecimal Key", "Passphrase"};
    if (security == QXE_WPA_TKIP || security == QXE_WPA2_AES)
        return {"Passphrase"};
    return {};
}

} // namespace ethconfig
