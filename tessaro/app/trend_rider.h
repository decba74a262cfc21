// The Trend window's samples come from the poll of the page in front: at the end of each
// poll job, on the link's thread, this rider reads the chosen points of the modules on the
// open link and hands the samples over to the window's thread. The link carries one request
// at a time and nothing polls when no page does. One reader per module learns the module's
// model and ranges once, and again after it stops answering.
#pragma once

#include "module_session.h"
#include "trend_window.h"

#include <values/module_reader.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TrendRider : public PollRider {
public:
    // Called on the link's thread after every ride, with the samples read (none when no
    // point is chosen, or no module answered): it must hand them on by a queued call.
    using Deliver = std::function<void(const std::vector<TrendPointSample>&)>;

    explicit TrendRider(Deliver deliver);

    // Window thread: the points to read from now on; only those of the link at `link` are
    // read, the others keep the samples they have.
    void choose(const std::string& link, std::vector<tessaro::TrendPointKey> points);

    void ride(LinkJob& job) override;

private:
    struct ModuleReading {
        int slaveId;
        int model;
        std::vector<tessaro::TrendPointKey> keys;
        std::unique_ptr<values::ModuleReader> reader;
    };

    // Link thread: the readers for what was chosen last.
    void takeChoice();

    Deliver m_deliver;
    std::mutex m_mutex;  // between choose() and takeChoice()
    std::string m_link;
    std::vector<tessaro::TrendPointKey> m_chosen;
    bool m_chosenChanged = false;
    std::vector<ModuleReading> m_modules;  // link thread only
};
