// The wireless group: the link settings of the maker's wireless Ethernet modules (SSID,
// topology, channel, security and key), read and set through the modules' datagram service
// (protocol.md, "Wireless link"; see ethernet.h). A module is chosen by its MAC among those a
// search found.
//
//   QXE_HANDLE wireless = nullptr;
//   if (QXE_Initialize(&wireless) == 0) {
//       QXE_SearchForModules(wireless);                        // about one second
//       if (QXE_ModuleByMAC(wireless, "02-56-48-10-00-04") == 0 && QXE_IsReachable(wireless)) {
//           int topology, channel, security, encoding;
//           char ssid[QXE_SSID_LENGTH + 1];
//           QXE_GetWirelessConfig(wireless, &topology, ssid, &channel, &security, &encoding);
//           int result = QXE_SetWirelessConfig(wireless, 0, "Yard", 0, 6, 1, "a passphrase");
//       }
//       QXE_Cleanup(wireless);
//   }
#pragma once

#include <corvex/ethernet.h>

struct corvex_qxe;
typedef corvex_qxe* QXE_HANDLE;

// Longest SSID (IEEE 802.11) and longest key, without their terminating zeros.
#define QXE_SSID_LENGTH 32
#define QXE_KEY_LENGTH 63
// Radio channels are numbered 1 to this; 0 means none set.
#define QXE_CHANNEL_COUNT 14

// Topologies, security modes and key encodings as the modules number them.
enum qxe_topology { QXE_INFRASTRUCTURE = 0, QXE_AD_HOC = 1 };
enum qxe_security {
    QXE_SECURITY_NONE = 0,
    QXE_WEP64_OPEN = 1,
    QXE_WEP64_SHARED = 2,
    QXE_WEP128_OPEN = 3,
    QXE_WEP128_SHARED = 4,
    QXE_WPA_TKIP = 5,   // infrastructure only
    QXE_WPA2_AES = 6,   // infrastructure only
};
enum qxe_key_encoding { QXE_KEY_HEXADECIMAL = 0, QXE_KEY_PASSPHRASE = 1 };

// Failure results; every one is negative.
enum qxe_error {
    QXE_ERROR_ARGUMENT = -1,          // no handle, or a value out of range; nothing was sent
    QXE_ERROR_NO_MODULE = -2,         // no current module: QXE_ModuleByMAC has not found one
    QXE_ERROR_NOT_FOUND = -3,         // the last search found no module with this MAC
    QXE_ERROR_MAC_TEXT = -4,          // the MAC is not written "XX-XX-XX-XX-XX-XX"
    QXE_ERROR_PASSPHRASE = -8,        // a passphrase must have 1 to 63 characters
    QXE_ERROR_REFUSED = -9,           // the module refused the request
    QXE_ERROR_HEX_KEY_LENGTH = -11,   // 64-bit hexadecimal keys have 10 digits, 128-bit ones 26
    QXE_ERROR_HEX_KEY_DIGITS = -12,   // a hexadecimal key holds a character that is no hex digit
    QXE_ERROR_NETWORK = -13,          // no socket, or the module did not answer in time
    QXE_ERROR_SSID = -14,             // the SSID is empty or longer than QXE_SSID_LENGTH bytes
};

// Text of a result: a failure's description, "success" for results of 0 and above.
const char* qxe_strerror(int result);

// 0 with a new handle in *handle, or QXE_ERROR_ARGUMENT. The second form reaches the modules
// where `service` says (simulators and test rigs); the first uses the modules' own port.
int QXE_Initialize(QXE_HANDLE* handle);
int QXE_Initialize(QXE_HANDLE* handle, const corvex::EthernetService& service);

// Searches the network afresh and forgets the current module: the number of modules found,
// or a negative result.
int QXE_SearchForModules(QXE_HANDLE handle);

// Makes the module with this MAC ("02-56-48-10-00-04", either case) of the last search the
// current one: 0, or a negative result.
int QXE_ModuleByMAC(QXE_HANDLE handle, const char* mac);

// Nonzero when the current module's address lies in the subnet of an interface of this
// machine (the loopback interface alone for a service limited to loopback); 0 when it does
// not or there is no current module.
int QXE_IsReachable(QXE_HANDLE handle);

// Reads the current module's wireless settings. `ssid` receives at most QXE_SSID_LENGTH + 1
// bytes, always zero-terminated. On failure the items are left as they were. 0, or a
// negative result.
int QXE_GetWirelessConfig(QXE_HANDLE handle, int* topology, char* ssid, int* channel, int* security,
                          int* keyEncoding);

// Checks the settings, then sends them to the current module, which restarts once it has
// taken them and is not seen by a search for a few seconds. Checked first, in this order:
// the SSID (QXE_ERROR_SSID); for security 1-4 with a hexadecimal key its digits
// (QXE_ERROR_HEX_KEY_DIGITS) and length (QXE_ERROR_HEX_KEY_LENGTH); for a passphrase, and
// for security 5 and 6, 1-63 characters (QXE_ERROR_PASSPHRASE); then topology 0-1, channel
// 0-14, security 0-6 (5 and 6 in infrastructure only, with encoding 1) and encoding 0-1
// (QXE_ERROR_ARGUMENT).
// With security 0 the key is not checked and not sent. 0 once the module confirmed.
int QXE_SetWirelessConfig(QXE_HANDLE handle, int topology, const char* ssid, int channel, int security,
                          int keyEncoding, const char* key);

// Releases the handle; a null handle is ignored.
void QXE_Cleanup(QXE_HANDLE handle);
