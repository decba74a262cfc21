// "A/D - D/A Diagnostic Utility": the self-test of a module with two D/A outputs and A/D
// inputs (tessaro/self_test.h), opened from the D/A Outputs tab. "Start" runs it once; the
// results box and the three reference fields follow it step by step, and the dialog can
// be closed only before the test starts and after it has ended.
#pragma once

#include <tessaro/self_test.h>

#include <ui/dialog.h>

class ModuleSession;
class PageHost;
class QCloseEvent;

class ADDADiag : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kStartId = 1110;
    static constexpr int kCancelId = 1111;
    static constexpr int kGroundOffsetId = 1113;
    static constexpr int kChannel1ReferenceId = 1115;
    static constexpr int kChannel2ReferenceId = 1116;
    static constexpr int kResultsId = 1112;

    ADDADiag(ModuleSession& session, QWidget* page);
    ~ADDADiag() override;

    void OnStart();
    bool running() const { return m_running; }

    // Escape and the close box, like "Close", do nothing while the test runs.
    void reject() override;

private:
    void showStep(const tessaro::SelfTestStep& step);
    void writeResults(const QString& line, bool replace);
    void finish();

    ModuleSession& m_session;
    QString m_results;
    bool m_running = false;
};
