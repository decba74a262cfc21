// ethconfig from its start to its painted window, against the plain Qt dialog: run once per
// measurement by tools/bench. ethconfig searches simulated modules on loopback with the real
// one-second answer window, which its window must not wait for. The modules start in both
// runs, so that only the windows differ.
//
//   ethconfig_start ethconfig|plain
#include "first_paint.h"
#include "plain_dialog.h"

#include "demo_modules.h"
#include "ethernet_config_dlg.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string which = argc == 2 ? argv[1] : "";
    if (which != "ethconfig" && which != "plain") {
        std::fprintf(stderr, "usage: ethconfig_start ethconfig|plain\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto modules = ethconfig::startDemoModules(0);
    if (!modules) {
        std::fprintf(stderr, "simulated modules: %s\n", modules.error().c_str());
        return 1;
    }
    ethconfig::EthernetConfigOptions options;
    options.ethernet = {modules.value()->port(), std::chrono::milliseconds(1000), true};
    QApplication app(argc, argv);
    if (which == "plain") {
        PlainDialog plain;
        reportFirstPaint(plain);
    }
    CEthernetConfigDlg window(options);
    reportFirstPaint(window);
}
