/*
 * Runs a module's self-test as one job on the session's link worker and shows its progress in a
 * dialog. OnStart() posts the job, the steps it reports go through showStep() to the results box
 * or a reference label, and finish() lets the dialog be closed again. m_running ties these
 * together: it is set before the job is posted, and reject() does nothing until finish() clears
 * it. Start is not enabled again, so one dialog runs the test once.
 */
#include "adda_diag.h"

#include "module_session.h"

#include <QLabel>
#include <QPushButton>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlSpec kDiagnosticControls[] = {
    {ui::kNoId, ControlKind::GroupBox, " A/D - D/A Diagnostics ", 6, 4, 268, 56},
    {ui::kNoId, ControlKind::Static, "A/D Ground Offset . . . . . . . . . . . . . . . . . . . . . .", 14, 18, 180, 8},
    {ADDADiag::kGroundOffsetId, ControlKind::Static, "", 196, 18, 70, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "D/A Channel 1 Reference . . . . . . . . . . . . . . . .", 14, 30, 180, 8},
    {ADDADiag::kChannel1ReferenceId, ControlKind::Static, "", 196, 30, 70, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "D/A Channel 2 Reference . . . . . . . . . . . . . . . ", 14, 42, 180, 8},
    {ADDADiag::kChannel2ReferenceId, ControlKind::Static, "", 196, 42, 70, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::GroupBox, " Results ", 6, 64, 268, 96},
    {ADDADiag::kResultsId, ControlKind::Static, "Click 'Start' to begin testing...", 14, 76, 252, 80},
    {ADDADiag::kStartId, ControlKind::DefaultButton, "Start", 148, 166, 60, 14},
    {ADDADiag::kCancelId, ControlKind::PushButton, "Cancel", 214, 166, 60, 14},
};
constexpr ui::DialogTemplate kDiagnosticDialog{"A/D - D/A Diagnostic Utility", 280, 186, kDiagnosticControls};

} // namespace

ADDADiag::ADDADiag(ModuleSession& session, QWidget* page) : ui::Dialog(kDiagnosticDialog, page), m_session(session)
{
    // The label's template text is not part of m_results, so the first line written here replaces
    // it on screen.
    bool first = true;
    for (std::string_view line : tessaro::kSelfTestOpeningLines) {
        writeResults(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())), first);
        first = false;
    }
    connect(control<QPushButton>(kStartId), &QPushButton::clicked, this, &ADDADiag::OnStart);
    connect(control<QPushButton>(kCancelId), &QPushButton::clicked, this, &ADDADiag::reject);
}

// The posted callbacks hold this, so the dialog's work is cancelled before its members go. The
// session must therefore outlive the dialog.
ADDADiag::~ADDADiag() { m_session.worker().cancel(*this); }

void ADDADiag::OnStart()
{
    auto* cancel = control<QPushButton>(kCancelId);
    cancel->setText(QStringLiteral("Close"));
    cancel->setEnabled(false);
    control<QPushButton>(kStartId)->setEnabled(false);
    // Disabling the button is not enough: Escape and the close box reach reject() without it.
    m_running = true;

    LinkWorker& link = m_session.worker();
    // The job gets its own copies of the slave ID and address, so it does not read the session
    // while it runs. The test can ask job.cancelled() through its last argument. The bool result
    // is ignored, because finish() must unlock the dialog whatever the outcome.
    link.postAction(
        *this,
        [module = tessaro::SelfTestModule{m_session.slaveId(), m_session.linkAddress().toStdString()},
         show = link.progress<tessaro::SelfTestStep>(*this, [this](const tessaro::SelfTestStep& step) { showStep(step); })](
            LinkJob& job) { return tessaro::runSelfTest(job.link, module, show, [&job] { return job.cancelled(); }); },
        [this](bool) { finish(); });
}

void ADDADiag::showStep(const tessaro::SelfTestStep& step)
{
    const QString text = QString::fromStdString(step.text);
    switch (step.output) {
    case tessaro::SelfTestOutput::ReplaceResults: writeResults(text, true); break;
    case tessaro::SelfTestOutput::AppendResults: writeResults(text, false); break;
    case tessaro::SelfTestOutput::GroundOffset: control<QLabel>(kGroundOffsetId)->setText(text); break;
    case tessaro::SelfTestOutput::Channel1Reference: control<QLabel>(kChannel1ReferenceId)->setText(text); break;
    case tessaro::SelfTestOutput::Channel2Reference: control<QLabel>(kChannel2ReferenceId)->setText(text); break;
    }
}

// m_results holds the whole text on show. Appending "A" and then "B" gives "A\nB\n"; replacing
// that with "C" leaves "C\n".
void ADDADiag::writeResults(const QString& line, bool replace)
{
    if (replace)
        m_results.clear();
    m_results += line + QLatin1Char('\n');
    auto* results = control<QLabel>(kResultsId);
    results->setText(m_results);
    // repaint() draws the label at once, where setText() alone would wait for the event loop.
    results->repaint();
}

void ADDADiag::finish()
{
    // Cleared so that the button, which is connected to reject(), can close the dialog again.
    m_running = false;
    auto* close = control<QPushButton>(kCancelId);
    close->setEnabled(true);
    close->setFocus();
}

void ADDADiag::reject()
{
    if (!m_running)
        ui::Dialog::reject();
}
