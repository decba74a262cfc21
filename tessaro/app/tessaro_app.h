// The application: reads the command line, starts the demo modules when asked, and runs
// the main window until it closes.
#pragma once

#include <QApplication>

#include <string>

struct TessaroOptions {
    bool demo = false;
    bool help = false;
    bool version = false;
    std::string error;  // why the command line was refused; empty when it was not
};

// Read before the application exists, so that --help and errors need no display.
TessaroOptions parseTessaroOptions(int argc, const char* const* argv);

extern const char kTessaroUsage[];

class CTessaroApp : public QApplication {
    Q_OBJECT
public:
    CTessaroApp(int& argc, char** argv);

    // Runs the main window until it closes; gives the program's exit status. Needs only an
    // application, which lets tests run the program's windows as the program does.
    static int InitInstance(const TessaroOptions& options);
};
