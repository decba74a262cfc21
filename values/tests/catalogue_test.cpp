// The model catalogue: what a module's identity turns into on the Module Configuration tab.
#include <values/model_catalogue.h>

#include <gtest/gtest.h>

namespace {

using values::SettingsGroup;

// A module's identity, as its first three fields, followed by what the tab must show for it. The
// tabs are compared as a vector, so their order counts too.
struct IdentityCase {
    uint16_t model;
    uint8_t interfaceCode;
    int firmware;
    const char* name;
    const char* interfaceText;
    const char* description;
    std::vector<TabType> tabs;
    SettingsGroup group;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* out)
{
    *out << "model " << c.model << " interface " << int{c.interfaceCode} << " firmware " << c.firmware;
}

// Carries no state; the row is the whole input.
class Identity : public testing::TestWithParam<IdentityCase> {};

// Compares all five parts with non-fatal checks, so one run reports each part that differs for a
// row.
TEST_P(Identity, ShowsNameInterfaceDescriptionTabsAndGroup)
{
    const IdentityCase& c = GetParam();
    // The braces zero the whole structure, so the fields not set below are the same in each row
    // and cannot vary the result.
    module_info_s info{};
    info.model_code = c.model;
    info.interface_code = c.interfaceCode;
    info.firmware_version = c.firmware;

    const values::ModuleDescription shown = values::describeModule(info);
    EXPECT_EQ(shown.name, c.name);
    EXPECT_EQ(shown.interfaceText, c.interfaceText);
    EXPECT_EQ(shown.description, c.description);
    EXPECT_EQ(shown.tabs, c.tabs);
    EXPECT_EQ(shown.group, c.group);
}

// The rows pair up to isolate one rule at a time. Model 410 with firmware 1 on RS-485 has no
// advanced tab, while firmware 2 on Ethernet has it, and firmware 2 keeps it even with interface
// code 10, which has neither letter nor text. Model 370 has the tab with firmware 1 already. Model
// 9137 shows no interface letter or text although its code 0 gives both to model 410, and model
// 8221 leaves out the firmware line.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Identity,
    testing::Values(
        IdentityCase{410, 0, 1, "Velkor 410M", "RS-485 (Modbus RTU)",
                     "16 Optically Isolated Inputs\n16 Reed Relay Outputs\nFirmware Version 1",
                     {TAB_DIGITAL_IO}, SettingsGroup::Adjustable},
        IdentityCase{410, 1, 2, "Velkor 410E", "Ethernet (Modbus TCP)",
                     "16 Optically Isolated Inputs\n16 Reed Relay Outputs\nFirmware Version 2",
                     {TAB_DIGITAL_IO, TAB_ADVANCED}, SettingsGroup::Adjustable},
        IdentityCase{421, 8, 1, "Velkor 421PoE", "Power over Ethernet (Modbus TCP)",
                     "8 Optically Isolated Inputs\n12 Form C Outputs\nFirmware Version 1",
                     {TAB_DIGITAL_IO, TAB_ADVANCED}, SettingsGroup::Adjustable},
        IdentityCase{370, 3, 1, "Ostrel 370S", "RS-232 (Modbus RTU)",
                     "4 Discrete Inputs\n2 Form C Relay Outputs\n2 A/D Converters\nFirmware Version 1",
                     {TAB_DIGITAL_IO, TAB_AD_INPUTS, TAB_ADVANCED}, SettingsGroup::FixedAddress},
        IdentityCase{9137, 0, 2, "Velkor 9137", "",
                     "8 16-bit A/D Inputs\n8 Isolated Inputs\n8 Reed Relay Outputs\nFirmware Version 2",
                     {TAB_DIGITAL_IO, TAB_AD_INPUTS, TAB_ADVANCED}, SettingsGroup::Adjustable},
        IdentityCase{8221, 2, 4, "Tavrin 8221", "", "16 Optically Isolated Inputs\n16 Reed Relay Outputs",
                     {TAB_DIGITAL_IO}, SettingsGroup::FixedAddress},
        IdentityCase{8510, 0, 3, "Plivra 8510", "", "16 Isolated Digital Inputs\nFirmware Version 3",
                     {TAB_DIGITAL_IO}, SettingsGroup::AllFixed},
        IdentityCase{6520, 0, 1, "Plivra 6520", "", "8 Isolated Analog Outputs\nFirmware Version 1",
                     {TAB_ANALOG_IO}, SettingsGroup::AllFixed},
        IdentityCase{470, 0, 1, "Velkor 470M", "RS-485 (Modbus RTU)",
                     "16 A/D Converters\n2 D/A Converters\n8 24 Volt Outputs\n8 Isolated Inputs\nFirmware Version 1",
                     {TAB_DIGITAL_IO, TAB_AD_INPUTS, TAB_DA_OUTPUTS}, SettingsGroup::Adjustable},
        IdentityCase{462, 5, 2, "Velkor 462", "", "96 Bit TTL Programmable I/O\nFirmware Version 2",
                     {TAB_DIGITAL_IO, TAB_PROGRAMMABLE_IO}, SettingsGroup::Adjustable},
        // Unknown codes: "ERROR", the interface letter only below 6000, no tabs.
        IdentityCase{1234, 6, 2, "ERRORW", "Wireless (Modbus TCP)", "", {}, SettingsGroup::Adjustable},
        IdentityCase{6515, 0, 2, "ERROR", "", "", {}, SettingsGroup::AllFixed},
        IdentityCase{8532, 0, 2, "ERROR", "", "", {}, SettingsGroup::AllFixed},
        IdentityCase{410, 10, 2, "Velkor 410", "",
                     "16 Optically Isolated Inputs\n16 Reed Relay Outputs\nFirmware Version 2",
                     {TAB_DIGITAL_IO, TAB_ADVANCED}, SettingsGroup::Adjustable}));

// Checks the interface table by itself, without a model's own rules on whether the letter is
// shown.
TEST(Catalogue, EveryInterfaceCodeHasItsLetterAndText)
{
    // The position in this list is the interface code, so an entry must not be moved or dropped.
    // Code 5 keeps its blank pair for that reason: without it, "W" would be expected for code 5
    // instead of 6.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"M", "RS-485 (Modbus RTU)"}, {"E", "Ethernet (Modbus TCP)"}, {"U", "USB (Modbus RTU)"},
        {"S", "RS-232 (Modbus RTU)"}, {"N", "Expansion Module"},       {"", ""},
        {"W", "Wireless (Modbus TCP)"}, {"I", "Intelligent (Modbus TCP)"},
        {"PoE", "Power over Ethernet (Modbus TCP)"}, {"PoUSB", "Power over USB (Modbus RTU)"},
    };
    // The code is signed because it is passed on as a number that may also be negative, hence the
    // casts for the size and the index.
    for (int code = 0; code < static_cast<int>(expected.size()); ++code) {
        EXPECT_EQ(values::interfaceOf(code).letter, expected[static_cast<size_t>(code)].first) << code;
        EXPECT_EQ(values::interfaceOf(code).text, expected[static_cast<size_t>(code)].second) << code;
    }
    // Codes on either side of the table give empty texts instead of reading outside it. 255 is
    // also the largest value the 8-bit field of a module can hold.
    EXPECT_TRUE(values::interfaceOf(-1).text.empty());
    EXPECT_TRUE(values::interfaceOf(255).letter.empty());
}

// Covers two questions about a USB device model: which tabs it opens, and whether a tab already
// open may stay when that model is chosen.
TEST(Catalogue, UsbDeviceModelsChooseTheirTabs)
{
    // The model number is streamed into the message because the loop shares one line for six
    // models.
    for (int model : {8111, 8112, 8113, 8114, 8115, 8123})
        EXPECT_EQ(values::usbDeviceTabs(model), std::vector<TabType>{TAB_DIGITAL_IO}) << model;
    EXPECT_EQ(values::usbDeviceTabs(8126), (std::vector<TabType>{TAB_DIGITAL_IO, TAB_PROGRAMMABLE_IO}));
    // 8116 lies within the run of numbers around it but has no tabs, so the models cannot be
    // treated as one range.
    EXPECT_TRUE(values::usbDeviceTabs(8116).empty());

    // The same tab gets opposite answers for 8126 and 8111, in line with their tab lists above.
    EXPECT_TRUE(values::usbDeviceCanKeep(8126, TAB_PROGRAMMABLE_IO));
    EXPECT_FALSE(values::usbDeviceCanKeep(8111, TAB_PROGRAMMABLE_IO));
    // 8221 is not among the models listed above; its digital tab comes from the general catalogue,
    // so the check has to look there as well. 8116 is refused the same tab.
    EXPECT_TRUE(values::usbDeviceCanKeep(8221, TAB_DIGITAL_IO)) << "by its catalogue entry";
    EXPECT_FALSE(values::usbDeviceCanKeep(8116, TAB_DIGITAL_IO));
}

} // namespace
