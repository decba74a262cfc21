// The "Advanced" tab: the range of slave IDs and baud rates a module accepts (for the
// models that keep one), the reset of its slave ID to 247, and flashing new firmware through
// the updater, which takes the module's link over while the window lets go of it.
#pragma once

#include <tessaro/range_constraints.h>

#include <ui/page.h>

#include <QTimer>

class ModuleSession;
class PageHost;

class Advanced : public ui::Page {
    Q_OBJECT
public:
    explicit Advanced(ModuleSession& session, PageHost& host);

    static constexpr int kLowBaudListId = 1075;
    static constexpr int kHighBaudListId = 1076;
    static constexpr int kResetId = 1139;
    static constexpr int kSetId = 1140;
    static constexpr int kLowSlaveIdId = 1141;
    static constexpr int kHighSlaveIdId = 1142;
    static constexpr int kWarningId = 1143;
    static constexpr int kFirmwarePathId = 1144;
    static constexpr int kBrowseId = 1145;
    static constexpr int kFlashId = 1146;
    static constexpr int kFirmwareBoxId = 1147;
    static constexpr int kConstraintsBoxId = 1148;
    static constexpr int kUpdaterRunningId = 1153;

    void ReadConstraints();
    void OnSetConstraints();
    void OnResetSlaveId();
    void OnChooseFirmware();
    void OnFlashFirmware();

private:
    void showConstraints(const tessaro::RangeConstraints& constraints);
    // The constraint controls wait for the module, so a second click cannot overtake it.
    void setConstraintControlsEnabled(bool enabled);
    void OnRereadTimer();
    void startUpdater();
    // One updater at a time: "Flash Firmware" waits while one runs, and the page says why.
    void showUpdaterRunning(bool running);

    ModuleSession& m_session;
    PageHost& m_host;
    // Runs only between a reset and the reading that follows it.
    QTimer m_rereadTimer;
};
