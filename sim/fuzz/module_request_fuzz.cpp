// What a client sends the simulated modules: the bytes of an RS-485 line or of a Modbus TCP
// connection go through the transports' framing to the modules of every kind, and each
// answer is framed back. Whatever arrives, nothing reads past a buffer and every answer fits a frame.
#include "dispatcher.h"
#include "mbap_framing.h"
#include "rtu_framing.h"

#include <velkorsim/simulator.h>

#include <cstdlib>

namespace {

using namespace velkorsim;

constexpr TransportId kLine{1};
constexpr TransportId kTcp{2};
constexpr uint16_t kModels[] = {410, 420, 421, 462, 470, 570, 6513, 6520, 9137, 110, 8126};
constexpr size_t kLargestRtuFrame = 256;
constexpr size_t kLargestMbapFrame = 260;

Dispatcher modulesOfEveryKind()
{
    Dispatcher dispatcher;
    uint8_t slaveId = 1;
    for (uint16_t model : kModels) {
        for (TransportId transport : {kLine, kTcp}) {
            auto module = Module::create(model, {.slaveId = slaveId});
            if (!module || !dispatcher.add(transport, *module))
                std::abort();
        }
        ++slaveId;
    }
    return dispatcher;
}

void settleAfter(Dispatcher& dispatcher, const Answer& answer)
{
    if (answer.settleAfterSending)
        dispatcher.settle(*answer.settleAfterSending);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Dispatcher dispatcher = modulesOfEveryKind();
    std::vector<uint8_t> input(data + 1, data + size);
    if (data[0] & 1) {
        // A client at 9600 baud without parity, as the modules start.
        const Hearing hearing{.baudCode = 4, .parityCodes = {true, true, false}};
        takeRtuFrames(input, (data[0] & 2) != 0, [&](std::span<const uint8_t> frame) {
            Answer answer = dispatcher.route(kLine, frame[0], frame.subspan(1, frame.size() - 3), hearing);
            if (answer.kind == Answer::Kind::Reply &&
                encodeRtu(answer.unit, answer.pdu, answer.damageChecksum).size() > kLargestRtuFrame)
                std::abort();
            settleAfter(dispatcher, answer);
        });
    } else {
        takeMbapFrames(input, [&](const MbapRequest& request) {
            Answer answer = dispatcher.route(kTcp, request.unit, request.pdu, std::nullopt);
            if (answer.kind == Answer::Kind::Reply &&
                encodeMbap(request.transaction, answer.unit, answer.pdu, false).size() > kLargestMbapFrame)
                std::abort();
            settleAfter(dispatcher, answer);
            return answer.kind != Answer::Kind::DropConnection;
        });
    }
    return 0;
}
