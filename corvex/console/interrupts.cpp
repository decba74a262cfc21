/*
 * The signal handler only sets a flag, which the program's loop polls; nothing clears it, so one
 * signal holds until the program ends.
 */
#include "interrupts.h"

#include <csignal>

namespace corvex::console {

namespace {

volatile std::sig_atomic_t caught = 0;

void onInterrupt(int)
{
    caught = 1;
}

} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted()
{
    return caught != 0;
}

} // namespace corvex::console
