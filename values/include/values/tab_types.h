// The kinds of tab page the main window can hold. The numbers are what pages pass to
// AddTab and RemoveTab; the main window's tab table gives each its label and page class.
#pragma once

enum TabType {
    TAB_HOST = 0,
    TAB_MODULE = 1,
    TAB_DIGITAL_IO = 2,
    TAB_PROGRAMMABLE_IO = 3,
    TAB_AD_INPUTS = 4,
    TAB_DA_OUTPUTS = 5,
    TAB_ADVANCED = 6,
    TAB_ANALOG_IO = 7,
};

inline constexpr int kTabTypeCount = 8;
