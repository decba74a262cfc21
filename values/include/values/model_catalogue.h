// The one place where model codes get their names, descriptions, tabs and which of their
// communication settings a user may change. Every page keys its behaviour on the same codes.
//
//   module_info_s info = ...;  // from IOCTL_GET_MODULE_INFO
//   values::ModuleDescription shown = values::describeModule(info);
//   // shown.name "Velkor 410M", shown.interfaceText "RS-485 (Modbus RTU)",
//   // shown.description "16 Optically Isolated Inputs\n16 Reed Relay Outputs\nFirmware Version 2",
//   // shown.tabs {TAB_DIGITAL_IO, TAB_ADVANCED}
#pragma once

#include <values/tab_types.h>

#include <corvex/corvex_types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace values {

// Which communication controls stay usable for a model.
enum class SettingsGroup {
    Adjustable,    // slave ID, line settings and broadcast may all change
    FixedAddress,  // the slave ID cannot change and broadcast is not offered
    AllFixed,      // nothing can change
};

// When a model's catalogue entry adds the Advanced tab.
enum class AdvancedTab {
    Never,
    Always,
    FromFirmware2,
};

struct ModelEntry {
    uint16_t code;
    std::string_view name;
    std::string_view description;
    bool firmwareLine;  // "\nFirmware Version N" follows the description
    std::span<const TabType> tabs;
    AdvancedTab advanced;
    SettingsGroup group;
};

// nullptr for a code the catalogue does not list.
const ModelEntry* findModel(uint16_t code);

// Every entry, in code order.
std::span<const ModelEntry> allModels();

// Also right for codes without an entry: 6515 and 8532 are all fixed, the rest adjustable.
SettingsGroup settingsGroupOf(uint16_t code);

struct InterfaceEntry {
    std::string_view letter;  // appended to the model name
    std::string_view text;
};

// Empty letter and text for a code without an interface.
InterfaceEntry interfaceOf(int interfaceCode);

struct ModuleDescription {
    std::string name;
    std::string interfaceText;
    std::string description;
    std::vector<TabType> tabs;  // in the order they are added
    SettingsGroup group = SettingsGroup::Adjustable;
};

// What the Module Configuration tab shows for a module that answered.
ModuleDescription describeModule(const module_info_s& info);

// The tabs a Tavrin Lite USB device of this model opens; none for a model without I/O pages.
std::vector<TabType> usbDeviceTabs(int model);

// Whether a page of `tab` left open from an earlier USB device can serve a device of `model`:
// one of the model's own tabs, or of its catalogue entry (a kept Digital IO page serves a
// Tavrin 8221). Any other page would drive the device as the wrong model.
bool usbDeviceCanKeep(int model, TabType tab);

} // namespace values
