#include "tessaro_app.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Qt would abort with a message about platform plugins; say what is missing instead.
bool hasDisplay()
{
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

} // namespace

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
    if (!hasDisplay()) {
        std::fputs("tessaro: no display to show the window on (DISPLAY is not set).\n"
                   "Run it from a desktop session, or in a virtual display:\n"
                   "  xvfb-run -a tessaro --demo\n",
                   stderr);
        return 1;
    }
    CTessaroApp application(argc, argv);
    return application.InitInstance(options);
}
