/*
 * Answers bad options, help and version on the console with exit codes 2, 0 and 0, before the
 * display guard and the application exist; otherwise the exit code is what InitInstance returns.
 */
#include "tessaro_app.h"

#include <ui/display_guard.h>
#include <ui/stop_signals.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const TessaroOptions options = parseTessaroOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessaro: %s\n\n%s", options.error.c_str(), kTessaroUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kTessaroUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("tessaro " VARNHOLT_VERSION);
        return 0;
    }
    ui::DisplayGuard guard("tessaro");
    CTessaroApp application(argc, argv);
    guard.dismiss();
    ui::quitOnStopSignals(application);
    return application.InitInstance(options);
}
