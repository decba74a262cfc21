/*
 * Runs the firmware updater as a child process in its own window and reports how it went. start()
 * checks the program, builds the window, whose constructor launches the process, and shows it only
 * once the process has started. Output then flows through takeOutput() to the text view and on to
 * countFrameEchoes(), which moves the bar, until onFinished() turns the exit status into words and
 * a signal. Typed keys go the other way, into the process. While the process runs, closing needs a
 * confirmation and kills it.
 */
#include "updater_window.h"

#include <tessaro/updater_frames.h>
#include <tessaro/updater_launch.h>

#include <ui/app_icon.h>
#include <ui/message_service.h>

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kStartWaitMs = 5000;

// Why `program` cannot run, in words; empty when it looks runnable.
QString whyNotRunnable(const QString& program)
{
    // The path is taken as it stands, without a PATH search, so a bare name is found only in the
    // current directory.
    const QFileInfo file(program);
    if (!file.exists())
        return QStringLiteral("it does not exist");
    // On Unix a directory can carry the execute bit too, hence the separate test for a file.
    if (!file.isFile() || !file.isExecutable())
        return QStringLiteral("it is not an executable file");
    return {};
}

QString cannotStart(const QString& program, const QString& reason)
{
    return QStringLiteral("The firmware updater %1 cannot be started: %2.").arg(program, reason);
}

// For display only: the process gets run.arguments itself. An argument with a blank, or an empty
// one, is quoted so that its limits show: /tmp/new fw.bin appears as "/tmp/new fw.bin".
QString commandLineText(const UpdaterRun& run)
{
    QStringList words{run.program};
    for (const QString& argument : run.arguments)
        words << (argument.contains(' ') || argument.isEmpty() ? '"' + argument + '"' : argument);
    return words.join(' ');
}

} // namespace

QString UpdaterWindow::start(const UpdaterRun& run, QWidget* owner)
{
    if (QString reason = whyNotRunnable(run.program); !reason.isEmpty())
        return cannotStart(run.program, reason);
    auto* window = new UpdaterWindow(run, owner);
    if (!window->m_process.waitForStarted(kStartWaitMs)) {
        // The reason is copied out first, because the process object goes with the window. The
        // window was never shown, so no close would trigger WA_DeleteOnClose and it is deleted by
        // hand.
        const QString failure = cannotStart(run.program, window->m_process.errorString());
        delete window;
        return failure;
    }
    if (owner != nullptr)
        window->placeOver(*owner);
    window->show();
    window->raise();
    window->activateWindow();
    return {};
}

UpdaterWindow::UpdaterWindow(const UpdaterRun& run, QWidget* owner)
    // A dialog of its owner's, framed as the owner is, which placeOver() counts on.
    : QWidget(owner, owner != nullptr ? Qt::Dialog : Qt::Window),
      m_output(new QPlainTextEdit(this)),
      m_progress(new QProgressBar(this)),
      m_status(new QLabel(this)),
      m_close(new QPushButton(tr("Close"), this))
{
    setObjectName(QString::fromLatin1(kObjectName));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Firmware Update - %1").arg(QFileInfo(run.program).fileName()));
    setWindowIcon(ui::applicationIcon());

    auto* command = new QLabel(commandLineText(run), this);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    command->setWordWrap(true);
    m_output->setReadOnly(true);
    m_output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_output->setMinimumSize(520, 260);
    // A maximum of 0 makes Qt draw a busy bar. That is the case without an expected count or with
    // a count of 0, and later code tests maximum() to tell the two modes apart.
    m_progress->setRange(0, run.expectedFrames ? static_cast<int>(*run.expectedFrames) : 0);
    m_progress->setValue(0);
    m_status->setText(tr("The updater is running. Leave the module powered until it has finished."));
    m_status->setWordWrap(true);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(command);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addWidget(m_close, 0, Qt::AlignRight);

    // Error output joins standard output in one stream, so a single signal covers both. The
    // connections come before start().
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &UpdaterWindow::takeOutput);
    connect(&m_process, &QProcess::finished, this, &UpdaterWindow::onFinished);
    // Program and arguments travel apart: no shell sees a firmware path with blanks,
    // quotes, ";" or "$()" in it.
    m_process.start(run.program, run.arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void UpdaterWindow::placeOver(const QWidget& owner)
{
    // Left to itself, a window manager may put a new window partly off a small screen. This
    // one goes over the middle of its owner, frame and all on the owner's screen. It has no
    // frame yet: the owner's shows how much the window manager adds.
    adjustSize();
    const QRect available = owner.screen()->availableGeometry();
    const QRect ownerFrame = owner.frameGeometry();
    const QMargins frame(owner.geometry().left() - ownerFrame.left(), owner.geometry().top() - ownerFrame.top(),
                         ownerFrame.right() - owner.geometry().right(), ownerFrame.bottom() - owner.geometry().bottom());
    // Limiting the framed size to the screen also keeps the upper bound of both clamps below from
    // falling under the lower one, which std::clamp requires.
    const QSize outer = size().grownBy(frame).boundedTo(available.size());
    resize(outer.shrunkBy(frame));
    QRect placed(QPoint(), outer);
    placed.moveCenter(ownerFrame.center());
    // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 1919, a
    // window 600 wide may start at 1320 at most.
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() + 1 - outer.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() + 1 - outer.height()));
    move(placed.topLeft());
}

void UpdaterWindow::takeOutput()
{
    const QString text = QString::fromLocal8Bit(m_process.readAllStandardOutput());
    // The user may have clicked or selected text in the view, and the insertion happens at the
    // cursor. Inserting, unlike appending, adds no line break, so a line that arrives in pieces
    // stays whole.
    m_output->moveCursor(QTextCursor::End);
    m_output->insertPlainText(text);
    m_output->ensureCursorVisible();
    countFrameEchoes(text);
}

void UpdaterWindow::countFrameEchoes(const QString& text)
{
    // An echo may arrive in pieces; only whole lines are counted, and the last line, which
    // the serial path leaves open, when the updater ends.
    m_partialLine += text;
    const QString mark = QString::fromLatin1(tessaro::kFrameEchoMark.data(),
                                             static_cast<qsizetype>(tessaro::kFrameEchoMark.size()));
    qsizetype lineEnd;
    // Each pass takes one line with its newline: from "a\nb" it removes two characters and leaves
    // "b" for the next call. A line counts once, however often it holds the mark.
    while ((lineEnd = m_partialLine.indexOf('\n')) >= 0) {
        if (m_partialLine.left(lineEnd).contains(mark))
            ++m_framesEchoed;
        m_partialLine.remove(0, lineEnd + 1);
    }
    if (m_progress->maximum() > 0)
        m_progress->setValue(std::min(m_framesEchoed, m_progress->maximum()));
}

void UpdaterWindow::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Output still unread is taken first; the added newline then closes the open last line so that
    // it is counted too.
    takeOutput();
    countFrameEchoes(QStringLiteral("\n"));
    // Ends the busy animation when the number of frames was unknown.
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 1);
    // Tested first, since an exit code means nothing after a crash; a kill from closeEvent() ends
    // here as well. Listeners get -1 in that case.
    if (exitStatus == QProcess::CrashExit)
        m_status->setText(tr("The updater stopped abnormally: %1.").arg(m_process.errorString()));
    else if (tessaro::updaterOutcome(exitCode) == tessaro::UpdaterOutcome::Sent)
        m_status->setText(tr("The updater ended with exit status 0: the firmware was sent. Cycle the module's "
                             "power, then reconnect on the Host PC Configuration tab."));
    // It stopped before touching the module and has said why; the module keeps what it had.
    else if (tessaro::updaterOutcome(exitCode) == tessaro::UpdaterOutcome::NothingSent)
        m_status->setText(tr("The updater ended with exit status %1: it sent nothing to the module, for the reason "
                             "it gives above. Reconnect on the Host PC Configuration tab.")
                              .arg(exitCode));
    else
        m_status->setText(tr("The updater ended with exit status %1: the firmware was not sent completely.")
                              .arg(exitCode));
    emit updaterFinished(exitStatus == QProcess::CrashExit ? -1 : exitCode);
}

void UpdaterWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys without text, such as Shift or the arrows, fall through to the base class. Of a
    // character that takes several bytes, only the first is sent.
    const QByteArray key = event->text().toLocal8Bit();
    if (running() && !key.isEmpty()) {
        m_process.write(key.left(1));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdaterWindow::closeEvent(QCloseEvent* event)
{
    if (running()) {
        const ui::MessageRequest question{
            .text = tr("The updater is still writing to the module. Stopping it now can leave the module "
                       "without working firmware. Stop it?"),
            .caption = tr("Firmware Update"),
            .icon = ui::MessageIcon::Warning,
            .buttons = ui::MessageButtons::YesNo,
            .defaultAnswer = ui::MessageAnswer::No,
        };
        // The updater may end by itself while the question is open; after a Yes, the kill and the
        // wait then find nothing to act on.
        if (ui::messageBox(this, question) != ui::MessageAnswer::Yes) {
            event->ignore();
            return;
        }
        m_process.kill();
        // Waiting lets onFinished() run, and updaterFinished go out, before the accepted close
        // deletes the window.
        m_process.waitForFinished();
    }
    event->accept();
}
