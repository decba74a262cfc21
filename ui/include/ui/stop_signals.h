// Ends a window program as if its last window were closed when it is asked to stop: Ctrl+C
// (SIGINT), SIGTERM, and SIGHUP when the terminal that started it closes. Its event loops
// return, main returns and every destructor runs, so a demo's simulated modules take their
// sockets, device files and network interfaces away with them.
//
//   QApplication application(argc, argv);
//   ui::quitOnStopSignals(application);
#pragma once

class QCoreApplication;

namespace ui {

void quitOnStopSignals(QCoreApplication& application);

} // namespace ui
