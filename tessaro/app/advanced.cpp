/*
 * Lets the user limit a module's address and baud rate ranges, reset its slave ID and start a
 * firmware update in a separate program. Exchanges with the module run as jobs on the session's
 * link worker; a handler disables the affected controls, posts the job and enables them again in
 * the callback that takes the result. After a reset, a timer brings about a fresh reading through
 * ReadConstraints(). For an update, OnFlashFirmware() has the link closed first, and only then
 * does startUpdater() launch the program and have the device tabs removed, this page among them.
 */
#include "advanced.h"

#include "link_worker.h"
#include "module_session.h"
#include "page_host.h"
#include "updater_window.h"

#include <tessaro/updater_frames.h>
#include <tessaro/updater_launch.h>

#include <corvex/CorvexW32.h>

#include <ui/file_open_service.h>
#include <ui/message_service.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// The bare IDs 1149 to 1152 are repeated in kConstraintControls. Change them in both places, or a
// label stays visible for a model without constraints.
constexpr ui::ControlSpec kAdvancedControls[] = {
    {Advanced::kConstraintsBoxId, ControlKind::GroupBox, "Range Constraints", 7, 7, 336, 62},
    {1149, ControlKind::Static, "Low range", 80, 19, 60, 8, ControlFlag::AlignCentre},
    {1150, ControlKind::Static, "High Range", 150, 19, 60, 8, ControlFlag::AlignCentre},
    {1151, ControlKind::Static, "Address:", 20, 32, 50, 8},
    {Advanced::kLowSlaveIdId, ControlKind::Edit, "", 80, 30, 60, 12, ControlFlag::DigitsOnly | ControlFlag::AlignCentre},
    {Advanced::kHighSlaveIdId, ControlKind::Edit, "", 150, 30, 60, 12, ControlFlag::DigitsOnly | ControlFlag::AlignCentre},
    {1152, ControlKind::Static, "Baud Rate:", 20, 50, 50, 8},
    {Advanced::kLowBaudListId, ControlKind::DropDownList, "", 80, 48, 60, 100},
    {Advanced::kHighBaudListId, ControlKind::DropDownList, "", 150, 48, 60, 100},
    {Advanced::kSetId, ControlKind::PushButton, "Set", 250, 29, 70, 14},
    {Advanced::kResetId, ControlKind::PushButton, "Reset", 250, 47, 70, 14},
    {Advanced::kFirmwareBoxId, ControlKind::GroupBox, "Firmware", 7, 76, 336, 68},
    {Advanced::kWarningId, ControlKind::Static,
     "Warning! Please refer to your device's manual before proceeding with a firmware update.", 17, 88, 316, 16},
    {ui::kNoId, ControlKind::Static, "File to flash:", 17, 109, 50, 8},
    {Advanced::kFirmwarePathId, ControlKind::Edit, "", 70, 107, 230, 12},
    {Advanced::kBrowseId, ControlKind::PushButton, "...", 303, 107, 30, 12},
    {Advanced::kFlashId, ControlKind::PushButton, "Flash Firmware", 263, 125, 70, 14},
    {Advanced::kUpdaterRunningId, ControlKind::Static,
     "A firmware update is still running: \"Flash Firmware\" waits until its window says it has ended.", 17, 123,
     240, 18, ControlFlag::Hidden},
};
constexpr ui::DialogTemplate kAdvancedPage{"Advanced", 350, 151, kAdvancedControls};

// Hidden together for a model without range constraints.
constexpr int kConstraintControls[] = {1148, 1139, 1140, 1149, 1150, 1151, 1152, 1141, 1142, 1075, 1076};

// The wait between a slave ID reset and the attempt to read the constraints again.
constexpr int kRereadPeriodMs = 1000;
// Decides only the suggested file name and default suffix; the name filter offers both kinds of
// file for any model.
constexpr int kModelWithBinaryFirmware = 370;

// Uses the link directly, so call it only from within a worker job. The plain reading and the one
// that follows a write both come through here and are decoded alike.
tessaro::RangeConstraints readConstraints(CCorvexW32& link, uint8_t slave)
{
    // A failed read shows as zeros and no baud selection, as the cleared buffer holds them.
    tessaro::ConstraintBytes bytes{};
    link.Read(slave, HOLDING_REGISTERS, tessaro::kFirstConstraintRegister, tessaro::kConstraintRegisterCount,
              bytes.data());
    return tessaro::constraintsFromBytes(bytes);
}

// The length is passed along because a string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

Advanced::Advanced(ModuleSession& session, PageHost& host)
    : ui::Page(kAdvancedPage, &host.widget()), m_session(session), m_host(host)
{
    connect(control<QPushButton>(kSetId), &QPushButton::clicked, this, &Advanced::OnSetConstraints);
    connect(control<QPushButton>(kResetId), &QPushButton::clicked, this, &Advanced::OnResetSlaveId);
    connect(control<QPushButton>(kBrowseId), &QPushButton::clicked, this, &Advanced::OnChooseFirmware);
    connect(control<QPushButton>(kFlashId), &QPushButton::clicked, this, &Advanced::OnFlashFirmware);
    // Only the interval is set here; OnResetSlaveId() starts the timer.
    m_rereadTimer.setInterval(kRereadPeriodMs);
    connect(&m_rereadTimer, &QTimer::timeout, this, &Advanced::OnRereadTimer);

    // The present state is applied once before changes are watched, so a page opened during an
    // update starts with the Flash button disabled.
    showUpdaterRunning(m_host.updaterRunning());
    m_host.watchUpdaterRunning(*this, [this](bool running) { showUpdaterRunning(running); });

    // The lists are filled before the first reading is requested, because showConstraints() checks
    // baud codes against the list's count; in an empty list no code could be selected. The order
    // matters too, since a rate's position gives its code.
    for (int id : {kLowBaudListId, kHighBaudListId})
        for (const std::string& rate : tessaro::constraintBaudTexts())
            control<QComboBox>(id)->addItem(QString::fromStdString(rate));
    if (tessaro::hasRangeConstraints(m_session.model())) {
        ReadConstraints();
    } else {
        for (int id : kConstraintControls)
            controlWidget(id)->hide();
    }
}

// Covers the two buttons only. The fields still take input while a job runs, and showConstraints()
// overwrites them when the reading arrives.
void Advanced::setConstraintControlsEnabled(bool enabled)
{
    for (int id : {kSetId, kResetId})
        controlWidget(id)->setEnabled(enabled);
}

void Advanced::ReadConstraints()
{
    // Makes the reading after a reset happen once: the first tick that gets this far stops the
    // timer.
    m_rereadTimer.stop();
    setConstraintControlsEnabled(false);
    // The slave ID is copied when the job is posted, so a later change of ID affects the next
    // reading, not this one.
    m_session.worker().post(
        *this, [slave = static_cast<uint8_t>(m_session.slaveId())](LinkJob& job) { return readConstraints(job.link, slave); },
        [this](const tessaro::RangeConstraints& constraints) {
            setConstraintControlsEnabled(true);
            showConstraints(constraints);
        });
}

void Advanced::showConstraints(const tessaro::RangeConstraints& constraints)
{
    control<QLineEdit>(kLowSlaveIdId)->setText(QString::number(constraints.lowSlaveId));
    control<QLineEdit>(kHighSlaveIdId)->setText(QString::number(constraints.highSlaveId));
    // A code the list does not hold (0 among them) leaves the list without a selection.
    auto select = [this](int id, int baudCode) {
        auto* list = control<QComboBox>(id);
        // Codes count from 1 and rows from 0. In a list of five rates, codes 1 to 5 select rows 0
        // to 4, while 0 or 6 gives -1, no selection.
        list->setCurrentIndex(baudCode >= 1 && baudCode <= list->count() ? baudCode - 1 : -1);
    };
    select(kLowBaudListId, constraints.lowBaudCode);
    select(kHighBaudListId, constraints.highBaudCode);
    update();
}

void Advanced::OnSetConstraints()
{
    const std::string lowText = control<QLineEdit>(kLowSlaveIdId)->text().toStdString();
    const std::string highText = control<QLineEdit>(kHighSlaveIdId)->text().toStdString();
    // The texts are checked before fieldNumber() converts them. On a refusal nothing is sent and
    // the typed values stay for correction.
    if (std::optional<std::string> refused = tessaro::slaveIdRangeError(lowText, highText)) {
        ui::showMessage(this, QString::fromStdString(*refused));
        return;
    }
    // The inverse of the selection in showConstraints(): row 2 becomes code 3, and a list without
    // a selection, index -1, becomes code 0.
    const tessaro::RangeConstraints wanted{
        .lowSlaveId = static_cast<int>(tessaro::fieldNumber(lowText)),
        .highSlaveId = static_cast<int>(tessaro::fieldNumber(highText)),
        .lowBaudCode = control<QComboBox>(kLowBaudListId)->currentIndex() + 1,
        .highBaudCode = control<QComboBox>(kHighBaudListId)->currentIndex() + 1,
    };
    // Carries the write's success and the following reading back together, so the message and the
    // fields describe the same job.
    struct Outcome {
        bool written;
        tessaro::RangeConstraints now;
    };
    setConstraintControlsEnabled(false);
    // The write and the reading that shows its effect are one job: nothing comes between.
    m_session.worker().postAction(
        *this,
        [slave = static_cast<uint8_t>(m_session.slaveId()), bytes = tessaro::constraintBytes(wanted)](LinkJob& job) {
            // For this register write, a result above 0 counts as success; the reset below tests
            // for exactly 0 instead.
            const bool written = job.link.Write(slave, HOLDING_REGISTERS, tessaro::kFirstConstraintRegister,
                                                tessaro::kConstraintRegisterCount, bytes.data()) > 0;
            return Outcome{written, readConstraints(job.link, slave)};
        },
        [this](const Outcome& outcome) {
            setConstraintControlsEnabled(true);
            if (outcome.written)
                ui::showMessage(this, QStringLiteral("Constraints successfully set"), QStringLiteral("Warning"),
                                ui::MessageIcon::Warning);
            else
                ui::showMessage(this, QStringLiteral("Problem with connection"), QStringLiteral("Error"),
                                ui::MessageIcon::Error);
            // Done after a failed write too, so the fields drop the wanted values and show what
            // was read back, or zeros if that reading failed as well.
            showConstraints(outcome.now);
        });
}

void Advanced::OnResetSlaveId()
{
    setConstraintControlsEnabled(false);
    m_session.worker().postAction(
        *this,
        [slave = static_cast<uint8_t>(m_session.slaveId())](LinkJob& job) {
            // The reset is a write with address 0 and count 0; the buffer is there only to give
            // the call a valid pointer.
            uint8_t unused[2] = {};
            return job.link.Write(slave, RESET_SLAVE_ID, 0, 0, unused) == 0;
        },
        [this](bool reset) {
            setConstraintControlsEnabled(true);
            if (reset)
                ui::showMessage(this, QStringLiteral("address ID reset to default"), QStringLiteral("Warning"),
                                ui::MessageIcon::Warning);
            else
                ui::showMessage(this, QStringLiteral("Problem with connection"), QStringLiteral("Error"),
                                ui::MessageIcon::Error);
            // Whether or not the module said so, it may now answer at 247 only.
            m_session.setModuleSlaveId(tessaro::kDefaultSlaveId);
            // The constraints are not read at once but on a tick about a second later, and that
            // reading uses the slave ID just stored in the session.
            m_rereadTimer.start();
        });
}

void Advanced::OnRereadTimer()
{
    // A tick on a hidden or disabled page is skipped but the timer keeps running, so the reading
    // happens on the first tick after the page is back. The page is also disabled while
    // OnFlashFirmware() waits for the link to close, which keeps a tick from posting a reading
    // behind that close.
    if (isVisible() && isEnabled())
        ReadConstraints();
}

void Advanced::showUpdaterRunning(bool running)
{
    control<QPushButton>(kFlashId)->setEnabled(!running);
    controlWidget(kUpdaterRunningId)->setVisible(running);
}

void Advanced::OnChooseFirmware()
{
    // Model 370 is offered 370.bin as the initial name; model 410 would be offered 410.hex.
    const QString suffix = m_session.model() == kModelWithBinaryFirmware ? QStringLiteral("bin") : QStringLiteral("hex");
    const ui::FileOpenRequest request{
        .caption = {},
        .initialPath = QStringLiteral("%1.%2").arg(m_session.model()).arg(suffix),
        .nameFilter = QStringLiteral("Firmware Files (*.hex *.bin)"),
        .defaultSuffix = suffix,
    };
    // When no file is chosen, the path already in the field stays.
    if (std::optional<QString> path = ui::chooseFileToOpen(this, request))
        control<QLineEdit>(kFirmwarePathId)->setText(*path);
}

void Advanced::OnFlashFirmware()
{
    const ui::MessageRequest question{
        .text = QStringLiteral("Are you sure you want to update your device's firmware?"),
        .caption = QStringLiteral("Warning!"),
        .icon = ui::MessageIcon::Warning,
        .buttons = ui::MessageButtons::YesNo,
        .defaultAnswer = ui::MessageAnswer::No,
    };
    // Any answer but Yes leaves the link open and the page as it was.
    if (ui::messageBox(nullptr, question) != ui::MessageAnswer::Yes)
        return;
    // Prevents a second click on Flash and holds back the re-read timer until startUpdater()
    // enables the page again.
    setEnabled(false);
    // The link is closed on its own thread, behind whatever exchange is under way, so the
    // updater finds the line (or the module's connection) free.
    m_session.worker().postAction(
        *this, [](LinkJob& job) { return job.link.Close(); }, [this](int) { startUpdater(); });
}

// Runs as the callback of the job that closed the link, so it must not be called before that
// close. Invalid settings or a failed start end in a message and leave the tabs in place; only a
// successful start removes them.
void Advanced::startUpdater()
{
    // Enabled before anything can fail, so both early returns leave a usable page.
    setEnabled(true);
    // The path is read only now, after the close; the page was disabled meanwhile, so the user
    // could not edit it.
    const std::string firmwarePath = control<QLineEdit>(kFirmwarePathId)->text().toStdString();
    const tessaro::UpdaterTarget target{
        .linkKind = m_session.linkKind(),
        .linkAddress = m_session.linkAddress().toStdString(),
        .slaveId = m_session.slaveId(),
        .baudRate = m_session.baudRate(),
        .model = m_session.model(),
    };
    const std::optional<std::vector<std::string>> arguments = tessaro::updaterArguments(target, firmwarePath);
    if (!arguments) {
        ui::showMessage(this, qtext(tessaro::kInvalidUpdaterSettings), QStringLiteral("Error"), ui::MessageIcon::Error);
        return;
    }
    UpdaterRun run;
    run.program = QCoreApplication::applicationDirPath() + '/' + QString::fromStdString(tessaro::updaterProgramName(target.model));
    for (const std::string& argument : *arguments)
        run.arguments << QString::fromStdString(argument);
    run.expectedFrames = tessaro::updaterFrameCount(firmwarePath, target.model, target.linkKind == 1);
    // An empty string means the updater was started; any other text is the reason to show.
    if (QString failure = m_host.startUpdater(run); !failure.isEmpty()) {
        ui::showMessage(this, failure, QStringLiteral("Error"), ui::MessageIcon::Error);
        return;
    }
    // This page goes with the tabs: the removal waits until its handler has returned.
    QTimer::singleShot(0, &m_host.widget(), [&host = m_host] {
        // The lambda holds the host and not this, since the page may be gone once the tabs are
        // removed. The host's widget is the timer's context, so the call is dropped if that widget
        // is destroyed first.
        host.RemoveTab(TAB_MODULE);
        host.RemoveDeviceTabs();
    });
}
