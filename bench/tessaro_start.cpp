// Tessaro from its start to its painted window, against the plain Qt dialog: run once per
// measurement by tools/bench, which also compares their resident memory at that moment.
//
//   tessaro_start tessaro|plain
#include "first_paint.h"
#include "plain_dialog.h"

#include "tessaro_dlg.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    const std::string which = argc == 2 ? argv[1] : "";
    if (which != "tessaro" && which != "plain") {
        std::fprintf(stderr, "usage: tessaro_start tessaro|plain\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (which == "tessaro")
        window = std::make_unique<CTessaroDlg>();
    else
        window = std::make_unique<PlainDialog>();
    reportFirstPaint(*window);
}
