/*
 * Turns a tab type into its label and page: tabPageType finds the type's row, and createTabPage
 * calls that row's function pointer to build the page.
 */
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
std::unique_ptr<QWidget> makePage(ModuleSession& session, PageHost& host)
{
    return std::make_unique<Page>(session, host);
}

// Rows are found by position, not by their type field, so they must stand in the order of the
// TabType values. Two rows share the label "D/A Outputs", so a search by label takes either tab
// for the other.
constexpr std::array<TabPageType, kTabTypeCount> kTabPageTypes = {{
    {TAB_HOST, "Host PC Configuration", &makePage<TabPage2>},
    {TAB_MODULE, "Module Configuration", &makePage<TabPage0>},
    {TAB_DIGITAL_IO, "Digital IO", &makePage<TabPage1>},
    {TAB_PROGRAMMABLE_IO, "Programmable IO", &makePage<TabPage3>},
    {TAB_AD_INPUTS, "A/D Inputs", &makePage<TabPage4>},
    {TAB_DA_OUTPUTS, "D/A Outputs", &makePage<TabPage5>},
    {TAB_ADVANCED, "Advanced", &makePage<Advanced>},
    {TAB_ANALOG_IO, "D/A Outputs", &makePage<TabAnalogIO>},
}};

} // namespace

const TabPageType& tabPageType(int type)
{
    if (type < 0 || type >= kTabTypeCount)
        qFatal("tab type %d does not exist", type);
    return kTabPageTypes[static_cast<size_t>(type)];
}

std::unique_ptr<QWidget> createTabPage(const TabPageType& kind, ModuleSession& session, PageHost& host)
{
    return kind.create(session, host);
}
