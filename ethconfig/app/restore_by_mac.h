// "Module Reset": gives a module whose address is lost new network settings by its MAC
// address alone. The procedure runs on a thread of its own so that the window repaints and
// moves while the module is probed and answered; the inputs stay locked meanwhile and a
// progress line names the step.
#pragma once

#include "ethconfig/recovery_procedure.h"

#include "ui/dialog.h"
#include "ui/lamp_image.h"

#include <QPoint>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;

class RestoreByMAC : public ui::Dialog {
    Q_OBJECT
public:
    explicit RestoreByMAC(const ethconfig::RecoveryTimeouts& timeouts = {}, QWidget* parent = nullptr);
    ~RestoreByMAC() override;

    void ValidateMacText();
    void LockInputs();
    void UnlockInputs();
    void OnDhcpClicked();
    void OnInterfaceChanged();
    void OnOK();

    bool recovering() const { return m_worker != nullptr; }
    // The module the dialog gave new settings through its setup menu, once it closed accepted
    // that way; nothing after a broadcast, which no module confirms.
    std::optional<ethconfig::Mac> recoveredThroughSetupMenu() const { return m_recoveredThroughMenu; }
    ui::Lamp lamp() const { return m_lamp; }

    // Button 1 runs the procedure instead of closing; a close asked for while it runs
    // cancels it, and the dialog closes once the table is back.
    void accept() override;
    void reject() override;

signals:
    void recoveryFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void showStep(const QString& step);
    void finishRecovery(const ethconfig::RecoveryOutcome& outcome);
    ethconfig::RecoverySettings settingsFromFields() const;

    ethconfig::RecoveryTimeouts m_timeouts;
    std::vector<ethconfig::LocalInterface> m_interfaces;
    int m_interfaceIndex = -1;  // into m_interfaces
    QPoint m_indicator;
    ui::Lamp m_lamp = ui::Lamp::Off;
    QTimer* m_validation = nullptr;
    std::unique_ptr<QThread> m_worker;
    std::atomic<bool> m_cancelled{false};
    ethconfig::Mac m_mac{};
    std::optional<ethconfig::Mac> m_recoveredThroughMenu;
};
