// How an exchange with a module ended, as a page that polls the module tells the user, and
// when a page stops trusting what it shows: one failed poll may be a lost frame, several
// in a row mean the module is not answering.
//
//   tessaro::AnswerWatch watch;
//   watch.record(values::linkStatusOf(link.Read(...)));
//   if (watch.notAnswering())
//       status->setText(linkStatusText(watch.lastStatus(), slaveId, address));
#pragma once

#include <values/link_status.h>

#include <optional>
#include <string>

namespace tessaro {

using values::LinkStatus;
using values::linkStatusOf;

// "Slave ID 3 on 127.0.0.1 is not answering"; empty for Ok. `linkAddress` is the main
// window's: a serial link is named by its device, not by its connection string.
std::string linkStatusText(LinkStatus status, int slaveId, const std::string& linkAddress);

// What it means that a device refused to say which module it is with `exceptionCode`:
// "Slave ID 1 on 127.0.0.1:5020 answered with exception 2 (illegal data address): not a
// Varnholt module, or not one at this slave ID"; other codes are named only ("... answered
// with exception 4 (server device failure)"). Nothing for the codes by which a gateway says
// that no device answered behind it: then no module answered.
std::optional<std::string> refusedIdentityText(int slaveId, const std::string& linkAddress, int exceptionCode);

class AnswerWatch {
public:
    static constexpr int kFailuresBeforeNotAnswering = 2;

    void record(LinkStatus status);
    // True from the kFailuresBeforeNotAnswering-th failed poll in a row to the next answer.
    bool notAnswering() const { return m_failuresInRow >= kFailuresBeforeNotAnswering; }
    LinkStatus lastStatus() const { return m_last; }

private:
    int m_failuresInRow = 0;
    LinkStatus m_last = LinkStatus::Ok;
};

} // namespace tessaro
