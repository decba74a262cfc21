// The measuring end of tools/bench's window benchmarks, which time a program from its start
// to the line printed here when its window is painted for the first time.
#pragma once

class QWidget;

// This process's resident memory now, from /proc.
long residentKilobytes();

// Shows `window` and runs the event loop until its first paint, then prints
// "painted rss_kb=<resident memory>" and ends the program at once: closing is not measured.
[[noreturn]] void reportFirstPaint(QWidget& window);
