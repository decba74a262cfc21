// The firmware updater is a console program; a user who starts it from Tessaro has no
// console to watch. This window runs it and shows what it prints as it prints it, how many
// of the file's frames have gone out, and how it ended. It belongs to no tab, since the
// tabs of the module go away while the updater holds the link, and it asks before a close
// would stop a transfer half way.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

struct UpdaterRun {
    QString program;
    QStringList arguments;
    std::optional<size_t> expectedFrames;  // nothing: the bar only shows that work goes on
};

class UpdaterWindow : public QWidget {
    Q_OBJECT
public:
    // Opens a window that runs `run`. Gives an empty text once the updater runs, otherwise
    // why it could not be started, naming the program; no window stays open then. With an
    // `owner`, the window is its child window (so it goes with it), placed over it and whole
    // on its screen.
    static QString start(const UpdaterRun& run, QWidget* owner = nullptr);

    static constexpr const char* kObjectName = "UpdaterWindow";

    QPlainTextEdit& output() const { return *m_output; }
    QProgressBar& progress() const { return *m_progress; }
    QLabel& status() const { return *m_status; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

signals:
    void updaterFinished(int exitCode);

protected:
    // A key pressed here is the key the updater waits for after a failure.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    UpdaterWindow(const UpdaterRun& run, QWidget* owner);
    void placeOver(const QWidget& owner);
    void takeOutput();
    void countFrameEchoes(const QString& text);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);

    QProcess m_process;
    QPlainTextEdit* m_output;
    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_close;
    QString m_partialLine;
    int m_framesEchoed = 0;
};
