// Ctrl+C and SIGTERM for the console programs: they end their work at the next step instead of
// dying mid-exchange, so a port's settings are put back and a summary is still printed.
#pragma once

namespace corvex::console {

// Catches SIGINT and SIGTERM without SA_RESTART, so that a wait in progress ends at once and
// the program's loop sees interrupted().
void catchInterrupts();

bool interrupted();

} // namespace corvex::console
