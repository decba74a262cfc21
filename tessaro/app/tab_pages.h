// The one table of tab types: each type's label and page, and the making of its page.
#pragma once

#include <values/tab_types.h>

#include <QWidget>

#include <memory>

class ModuleSession;
class PageHost;

struct TabPageType {
    TabType type;
    const char* label;       // a tab is found by its label: one tab per label at most
    std::unique_ptr<QWidget> (*create)(ModuleSession& session, PageHost& host);
};

// `type` must be one of the TabType values.
const TabPageType& tabPageType(int type);

// The page of a new tab of `kind`.
std::unique_ptr<QWidget> createTabPage(const TabPageType& kind, ModuleSession& session, PageHost& host);
