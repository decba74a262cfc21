// The peer the windows are measured against: a dialog of stock Qt widgets with about as many
// controls as the suite's windows, and optionally a row of lamps that a timer repaints
// whether or not anything changed, as the simplest Qt program would.
#pragma once

#include <QDialog>

#include <chrono>

class PlainDialog : public QDialog {
public:
    explicit PlainDialog(int lampCount = 0);

    // Sets every lamp's picture again and repaints it, once a period.
    void refreshLampsEvery(std::chrono::milliseconds period);

private:
    void refreshLamps();

    QList<class QLabel*> m_lamps;
};
