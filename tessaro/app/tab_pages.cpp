#include "tab_pages.h"

#include "advanced.h"
#include "tab_page0.h"
#include "tab_page1.h"
#include "tab_page2.h"
#include "tab_page3.h"
#include "tab_page4.h"
#include "tab_page5.h"
#include "tab_analog_io.h"

#include <QtGlobal>

#include <array>

namespace {

template <class Page>
std::unique_ptr<QWidget> makePage(CTessaroDlg& main)
{
    return std::make_unique<Page>(&main);
}

constexpr std::array<TabPageType, kTabTypeCount> kTabPageTypes = {{
    {TAB_HOST, "Host PC Configuration", "TabPage2", 104, &makePage<TabPage2>},
    {TAB_MODULE, "Module Configuration", "TabPage0", 101, &makePage<TabPage0>},
    {TAB_DIGITAL_IO, "Digital IO", "TabPage1", 103, &makePage<TabPage1>},
    {TAB_PROGRAMMABLE_IO, "Programmable IO", "TabPage3", 152, &makePage<TabPage3>},
    {TAB_AD_INPUTS, "A/D Inputs", "TabPage4", 164, &makePage<TabPage4>},
    {TAB_DA_OUTPUTS, "D/A Outputs", "TabPage5", 109, &makePage<TabPage5>},
    {TAB_ADVANCED, "Advanced", "Advanced", 110, &makePage<Advanced>},
    {TAB_ANALOG_IO, "D/A Outputs", "TabAnalogIO", 185, &makePage<TabAnalogIO>},
}};

} // namespace

const TabPageType& tabPageType(int type)
{
    if (type < 0 || type >= kTabTypeCount)
        qFatal("tab type %d does not exist", type);
    return kTabPageTypes[static_cast<size_t>(type)];
}

std::unique_ptr<QWidget> createTabPage(const TabPageType& kind, CTessaroDlg& main)
{
    return kind.create(main);
}
