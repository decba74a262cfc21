/*
 * Holds the fixed tables of modules, interfaces and USB models, and answers questions about them.
 * Module lookups go through findModel, whose binary search depends on the table being sorted by
 * code. describeModule combines the table entry with the module's reported firmware and interface
 * to give a name, a description and a list of tabs. USB models have their own small table, and
 * usbDeviceCanKeep consults both. The tables are constant, so the calls can come in any order.
 */
#include <values/model_catalogue.h>

#include <algorithm>
#include <array>

namespace values {

namespace {

// The order within each list is the order in which describeModule and usbDeviceTabs return the
// tabs. TAB_ADVANCED is in none of these lists, because describeModule adds it depending on the
// firmware.
constexpr TabType kDigital[] = {TAB_DIGITAL_IO};
constexpr TabType kDigitalProgrammable[] = {TAB_DIGITAL_IO, TAB_PROGRAMMABLE_IO};
constexpr TabType kDigitalAnalogIn[] = {TAB_DIGITAL_IO, TAB_AD_INPUTS};
constexpr TabType kDigitalAnalogInOut[] = {TAB_DIGITAL_IO, TAB_AD_INPUTS, TAB_DA_OUTPUTS};
constexpr TabType kAnalogIn[] = {TAB_AD_INPUTS};
constexpr TabType kAnalogOutputs[] = {TAB_ANALOG_IO};

using enum AdvancedTab;
using enum SettingsGroup;

// In code order, so that findModel can search it by halves.
constexpr ModelEntry kModels[] = {
    {110, "Zantor 110", "4 Optically Isolated Inputs\n4 Reed Relay Outputs", true, kDigital, FromFirmware2, FixedAddress},
    {120, "Zantor 120", "4 Optically Isolated Inputs\n4 Form C Outputs", true, kDigital, FromFirmware2, FixedAddress},
    {130, "Zantor 130", "4 Optically Isolated Inputs", true, kDigital, FromFirmware2, FixedAddress},
    {140, "Zantor 140", "4 Reed Relay Outputs", true, kDigital, FromFirmware2, FixedAddress},
    {150, "Zantor 150", "4 Form C Outputs", true, kDigital, FromFirmware2, FixedAddress},
    {160, "Zantor 160", "32 Bit TTL Programmable I/O", true, kDigitalProgrammable, FromFirmware2, FixedAddress},
    {170, "Zantor 170", "8 A/D Converters\n2 Solid State Relay Outputs\n2 Optically Isolated Inputs", true, kDigitalAnalogIn, FromFirmware2, FixedAddress},
    {370, "Ostrel 370", "4 Discrete Inputs\n2 Form C Relay Outputs\n2 A/D Converters", true, kDigitalAnalogIn, Always, FixedAddress},
    {410, "Velkor 410", "16 Optically Isolated Inputs\n16 Reed Relay Outputs", true, kDigital, FromFirmware2, Adjustable},
    {420, "Velkor 420", "16 Optically Isolated Inputs\n8 Form C Outputs", true, kDigital, FromFirmware2, Adjustable},
    {421, "Velkor 421", "8 Optically Isolated Inputs\n12 Form C Outputs", true, kDigital, Always, Adjustable},
    {430, "Velkor 430", "32 Optically Isolated Inputs", true, kDigital, FromFirmware2, Adjustable},
    {440, "Velkor 440", "32 Reed Relay Outputs", true, kDigital, FromFirmware2, Adjustable},
    {450, "Velkor 450", "16 Form C Relay Outputs", true, kDigital, FromFirmware2, Adjustable},
    {462, "Velkor 462", "96 Bit TTL Programmable I/O", true, kDigitalProgrammable, Never, Adjustable},
    {463, "Velkor 463", "96 Bit TTL Programmable I/O", true, kDigitalProgrammable, Never, Adjustable},
    {470, "Velkor 470", "16 A/D Converters\n2 D/A Converters\n8 24 Volt Outputs\n8 Isolated Inputs", true, kDigitalAnalogInOut, Never, Adjustable},
    {520, "Velkor 520", "8 Isolated Inputs\n8 High-Current Form C Outputs", true, kDigital, FromFirmware2, Adjustable},
    {530, "Velkor 530", "16 Optically Isolated Inputs\n16 Isolated Open Collector Outputs", true, kDigital, FromFirmware2, Adjustable},
    {540, "Velkor 540", "32 Optically Isolated Outputs", true, kDigital, FromFirmware2, Adjustable},
    {570, "Velkor 570", "8 16-bit A/D Inputs\n8 Isolated Inputs\n8 Form C Outputs", true, kDigitalAnalogIn, FromFirmware2, Adjustable},
    {580, "Velkor 580", "32 Optically Isolated Inputs", true, kDigital, FromFirmware2, Adjustable},
    {6510, "Plivra 6510", "8 Isolated Analog Inputs", true, kAnalogIn, Never, AllFixed},
    {6511, "Plivra 6511", "6 RTD Inputs", true, kAnalogIn, Never, AllFixed},
    {6512, "Plivra 6512", "6 Thermocouple Inputs", true, kAnalogIn, Never, AllFixed},
    {6513, "Plivra 6513", "8 Isolated Analog Inputs", true, kAnalogIn, Never, AllFixed},
    {6520, "Plivra 6520", "8 Isolated Analog Outputs", true, kAnalogOutputs, Never, AllFixed},
    {6525, "Plivra 6525", "4 Isolated Analog Outputs", true, kAnalogOutputs, Never, AllFixed},
    {8221, "Tavrin 8221", "16 Optically Isolated Inputs\n16 Reed Relay Outputs", false, kDigital, Never, FixedAddress},
    {8222, "Tavrin 8222", "16 Optically Isolated Inputs\n8 Form C Outputs", false, kDigital, Never, FixedAddress},
    {8223, "Tavrin 8223", "32 Optically Isolated Inputs", false, kDigital, Never, FixedAddress},
    {8224, "Tavrin 8224", "32 Reed Relay Outputs", false, kDigital, Never, FixedAddress},
    {8225, "Tavrin 8225", "16 Form C Relay Outputs", false, kDigital, Never, FixedAddress},
    {8227, "Tavrin 8227", "16 A/D Converters\n2 D/A Converters\n8 24 Volt Outputs\n8 Isolated Inputs", false, kDigitalAnalogInOut, Never, FixedAddress},
    {8232, "Tavrin 8232", "8 Isolated Inputs\n8 High-Current Form C Outputs", false, kDigital, Never, FixedAddress},
    {8510, "Plivra 8510", "16 Isolated Digital Inputs", true, kDigital, Never, AllFixed},
    {8511, "Plivra 8511", "16 Isolated Digital AC Inputs", true, kDigital, Never, AllFixed},
    {8512, "Plivra 8512", "16 Isolated Digital Inputs / 4 Relay Outputs", true, kDigital, Never, AllFixed},
    {8520, "Plivra 8520", "16 Isolated Relay Outputs", true, kDigital, Never, AllFixed},
    {8521, "Plivra 8521", "8 Isolated Relay Outputs", true, kDigital, Never, AllFixed},
    {9137, "Velkor 9137", "8 16-bit A/D Inputs\n8 Isolated Inputs\n8 Reed Relay Outputs", true, kDigitalAnalogIn, FromFirmware2, Adjustable},
    {9156, "9156", "72 16-bit A/D Inputs\n72 Form C Outputs", true, kDigitalAnalogIn, Never, Adjustable},
    {9181, "9181", "8 Isolated Analog Inputs", true, kAnalogIn, Never, AllFixed},
    {9182, "9182", "16 Isolated Digital Inputs", true, kDigital, Never, AllFixed},
    {9183, "9183", "16 Isolated Relay Outputs", true, kDigital, Never, AllFixed},
    {9184, "9184", "8 Isolated Relay Outputs", true, kDigital, Never, AllFixed},
    {9185, "9185", "8 Isolated Analog Outputs", true, kAnalogOutputs, Never, AllFixed},
    {9187, "9187", "6 Thermocouple Inputs", true, kAnalogIn, Never, AllFixed},
    {9188, "9188", "16 Isolated Digital AC Inputs", true, kDigital, Never, AllFixed},
    {9189, "9189", "6 RTD Inputs", true, kAnalogIn, Never, AllFixed},
    {9243, "9243", "8 Isolated Analog Inputs", true, kAnalogIn, Never, AllFixed},
    {9244, "9244", "4 Isolated Analog Outputs", true, kAnalogOutputs, Never, AllFixed},
};

// An entry added out of order stops the build here instead of making findModel miss codes at run
// time. Two entries with the same code would pass this check, and findModel would then return the
// first of them.
static_assert(std::ranges::is_sorted(kModels, {}, &ModelEntry::code));

// Codes that the catalogue does not name but whose settings are all fixed all the same.
constexpr uint16_t kUnlistedAllFixed[] = {6515, 8532};

// Indexed by interface code.
constexpr std::array<InterfaceEntry, 10> kInterfaces = {{
    {"M", "RS-485 (Modbus RTU)"},
    {"E", "Ethernet (Modbus TCP)"},
    {"U", "USB (Modbus RTU)"},
    {"S", "RS-232 (Modbus RTU)"},
    {"N", "Expansion Module"},
    {"", ""},
    {"W", "Wireless (Modbus TCP)"},
    {"I", "Intelligent (Modbus TCP)"},
    {"PoE", "Power over Ethernet (Modbus TCP)"},
    {"PoUSB", "Power over USB (Modbus RTU)"},
}};

// Model codes below this carry an interface letter; the analog families above it do not.
constexpr uint16_t kFirstCodeWithoutInterface = 6000;

// Applies to entries marked FromFirmware2: firmware 1 gets no advanced tab, firmware 2 and later
// do.
constexpr int kFirstFirmwareWithAdvanced = 2;

struct UsbModelTabs {
    int model;
    // The span refers to one of the lists above and owns nothing, so it has to point at data that
    // lives as long as the table.
    std::span<const TabType> tabs;
};

// Searched from front to back, so new rows may go anywhere. These codes are not in kModels, which
// is why findModel does not know them.
constexpr UsbModelTabs kUsbModels[] = {
    {8111, kDigital}, {8112, kDigital}, {8113, kDigital}, {8114, kDigital},
    {8115, kDigital}, {8123, kDigital}, {8126, kDigitalProgrammable},
};

} // namespace

// Returns a pointer into the static table, which stays valid for the whole run and must not be
// freed, or null for a code that is not listed.
const ModelEntry* findModel(uint16_t code)
{
    const auto found = std::ranges::lower_bound(kModels, code, {}, &ModelEntry::code);
    // lower_bound stops at the first code that is not smaller, which need not be a match: 425
    // lands on the entry for 430 and gives null. A code above 9244 lands on the end, so the end
    // test must come before the entry is read.
    return found != std::end(kModels) && found->code == code ? &*found : nullptr;
}

std::span<const ModelEntry> allModels() { return kModels; }

SettingsGroup settingsGroupOf(uint16_t code)
{
    // A catalogue entry takes precedence; the unlisted codes are looked at after that.
    if (const ModelEntry* entry = findModel(code))
        return entry->group;
    // 6515 and 8532 give AllFixed. A code that is unknown everywhere gives Adjustable.
    return std::ranges::find(kUnlistedAllFixed, code) != std::end(kUnlistedAllFixed)
        ? SettingsGroup::AllFixed
        : SettingsGroup::Adjustable;
}

InterfaceEntry interfaceOf(int interfaceCode)
{
    // The table has ten rows, so codes 0 to 9 pass. The sign is tested before the cast to size_t,
    // which would turn a negative code into a huge index.
    if (interfaceCode < 0 || interfaceCode >= static_cast<int>(kInterfaces.size()))
        return {};
    return kInterfaces[static_cast<size_t>(interfaceCode)];
}

ModuleDescription describeModule(const module_info_s& info)
{
    ModuleDescription shown;
    // Stays in place when the model is not in the catalogue; the description and tabs then keep
    // their initial state.
    shown.name = "ERROR";
    shown.group = settingsGroupOf(info.model_code);
    if (const ModelEntry* entry = findModel(info.model_code)) {
        shown.name = entry->name;
        shown.description = entry->description;
        // The line goes below the description, which may already have several lines of its own.
        if (entry->firmwareLine)
            shown.description += "\nFirmware Version " + std::to_string(info.firmware_version);
        shown.tabs.assign(entry->tabs.begin(), entry->tabs.end());
        // Pushed after the catalogue's tabs, so the advanced tab comes last. Model 410 with
        // firmware 2 gets the digital tab and then this one; with firmware 1 it gets the digital
        // tab alone.
        if (entry->advanced == AdvancedTab::Always
            || (entry->advanced == AdvancedTab::FromFirmware2
                && info.firmware_version >= kFirstFirmwareWithAdvanced))
            shown.tabs.push_back(TAB_ADVANCED);
    }
    // Depends on the code alone, not on the catalogue lookup. Model 410 with interface code 1
    // becomes "Velkor 410E", while 6510 keeps its plain name. An unlisted code below 6000 has the
    // letter added to "ERROR".
    if (info.model_code < kFirstCodeWithoutInterface) {
        const InterfaceEntry interface = interfaceOf(info.interface_code);
        shown.name += interface.letter;
        shown.interfaceText = interface.text;
    }
    return shown;
}

// Returns a copy that the caller may change. It looks at the USB table alone, so a catalogue model
// such as 410 gives an empty list.
std::vector<TabType> usbDeviceTabs(int model)
{
    for (const UsbModelTabs& usb : kUsbModels)
        if (usb.model == model)
            return {usb.tabs.begin(), usb.tabs.end()};
    return {};
}

// Accepts a tab that belongs to the model in either table. For 8126 the programmable tab is found
// in the USB list; for 410 the digital tab is found in the catalogue.
bool usbDeviceCanKeep(int model, TabType tab)
{
    const std::vector<TabType> own = usbDeviceTabs(model);
    if (std::ranges::find(own, tab) != own.end())
        return true;
    // The range test comes before the narrowing cast, without which 65946 would wrap to 410 and
    // match a real entry. Negative numbers are kept out in the same way.
    const ModelEntry* entry = model >= 0 && model <= UINT16_MAX ? findModel(static_cast<uint16_t>(model)) : nullptr;
    // Compares with the catalogue's fixed list, so the advanced tab is refused here even for
    // models where describeModule adds it.
    return entry != nullptr && std::ranges::find(entry->tabs, tab) != entry->tabs.end();
}

} // namespace values
