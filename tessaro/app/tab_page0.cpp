/*
 * Lets the user pick a slave ID, read the module there and change its ID or line settings. A
 * change sends its command, then calls OnGetModuleSettings, which removes the device tabs and
 * posts the read to the link's worker; showModuleSettings fills the page from the answer, or
 * showNoAnswer says why no module shows. The session holds the module last identified, and the
 * state of the buttons follows from it, the link kind and the broadcast box. Settings given on a
 * serial link wait in m_givenSettings for that read, and move to m_offeredSettings when it fails.
 */
#include "tab_page0.h"

#include "link_worker.h"
#include "module_session.h"
#include "page_host.h"
#include "prog_dlg.h"

#include <tessaro/connection_strings.h>
#include <tessaro/line_lists.h>
#include <tessaro/link_status.h>
#include <values/model_catalogue.h>

#include <corvex/CorvexW32.h>

#include <ui/label.h>
#include <ui/message_service.h>
#include <ui/tab_redirect.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlSpec kModuleControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Communication Settings", 7, 7, 165, 137},
    {1013, ControlKind::Static, "Slave ID", 12, 24, 45, 8, ControlFlag::AlignRight},
    {TabPage0::kSlaveIdListId, ControlKind::DropDownList, "", 62, 22, 70, 150},
    {1012, ControlKind::Static, "Baud Rate", 12, 42, 45, 8, ControlFlag::AlignRight},
    {TabPage0::kBaudRateListId, ControlKind::DropDownList, "", 62, 40, 70, 120},
    {1011, ControlKind::Static, "Parity", 12, 60, 45, 8, ControlFlag::AlignRight},
    {TabPage0::kParityListId, ControlKind::DropDownList, "", 62, 58, 70, 60},
    {TabPage0::kBroadcastId, ControlKind::CheckBox, "Broadcast to Multiple Modules", 22, 77, 140, 10},
    {TabPage0::kGetSettingsId, ControlKind::PushButton, "&Get Module Settings", 22, 92, 130, 14},
    {TabPage0::kSetSettingsId, ControlKind::PushButton, "Set Settings", 22, 109, 130, 14},
    {TabPage0::kChangeSlaveIdId, ControlKind::PushButton, "Change Slave ID", 22, 126, 130, 14},
    {ui::kNoId, ControlKind::GroupBox, "Module Description", 178, 7, 165, 137},
    {TabPage0::kNameId, ControlKind::StyledLabel, "", 183, 24, 155, 22, ControlFlag::AlignCentre},
    {TabPage0::kInterfaceId, ControlKind::StyledLabel, "", 183, 50, 155, 14, ControlFlag::AlignCentre},
    {TabPage0::kDescriptionId, ControlKind::StyledLabel, "", 190, 72, 140, 36, ControlFlag::AlignCentre},
    // Shown instead of a module's description, only while no module shows.
    {TabPage0::kStatusId, ControlKind::Static, "", 183, 72, 155, 40, ControlFlag::AlignCentre | ControlFlag::Hidden},
    {TabPage0::kSwitchPortId, ControlKind::PushButton, "S&witch This Port", 210, 120, 115, 14, ControlFlag::Hidden},
};
constexpr ui::DialogTemplate kModulePage{"Module Configuration", 350, 151, kModuleControls};

// The list runs from 1 to 247, so a slave ID stands at position ID - 1: ID 247 at position 246.
constexpr int kSlaveIdCount = 247;
constexpr int kOpeningRateIndex = 3;  // 9600
constexpr int kOpeningParityIndex = 0;  // NONE
constexpr uint8_t kBroadcastSlaveId = 0;

// Slow rates that a TCP module's serial side cannot be set to.
constexpr int kRatesRefusedOverTcp[] = {1, 2, 5};  // baud codes of 1200, 2400, 14400

QString qtext(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Fills the lists and sets the opening selection before the signals are connected. No module is
// known yet, so the controls that change one start disabled; a broadcast needs no known module, so
// its box is enabled.
TabPage0::TabPage0(ModuleSession& session, PageHost& host)
    : ui::Page(kModulePage, &host.widget()), m_session(session), m_host(host), m_broadcastPauseStep(CProgDlg::kStep)
{
    auto* slaveIds = control<QComboBox>(kSlaveIdListId);
    for (int id = 1; id <= kSlaveIdCount; ++id)
        slaveIds->addItem(QString::number(id));
    auto* rates = control<QComboBox>(kBaudRateListId);
    for (const std::string& rate : tessaro::baudRateListTexts())
        rates->addItem(qtext(rate));
    auto* parities = control<QComboBox>(kParityListId);
    for (std::string_view parity : tessaro::kParityListTexts)
        parities->addItem(QString::fromLatin1(parity.data(), static_cast<int>(parity.size())));
    setControlsEnabled({kBaudRateListId, kParityListId, kGetSettingsId, kSetSettingsId, kChangeSlaveIdId}, false);
    setControlsEnabled({kBroadcastId}, true);

    auto* name = control<ui::CLabel>(kNameId);
    name->setFontName(QStringLiteral("Verdana"));
    name->setFontSize(20);
    name->setBold(true);
    name->setTextColor(QColor(0, 0, 175));
    auto* interface = control<ui::CLabel>(kInterfaceId);
    interface->setFontName(QStringLiteral("Arial"));
    interface->setFontSize(14);
    interface->setBold(true);
    auto* description = control<ui::CLabel>(kDescriptionId);
    description->setFontName(QStringLiteral("Arial"));
    description->setFontSize(11);
    description->setBold(false);
    description->setTextColor(QColor(75, 75, 75));
    fitDescriptionToCatalogue();

    // setCurrentIndex does not raise the activated signal, so OnSlaveIdChanged is called by hand;
    // it enables the Get button for ID 247.
    slaveIds->setCurrentIndex(kSlaveIdCount - 1);
    OnSlaveIdChanged();
    rates->setCurrentIndex(kOpeningRateIndex);
    parities->setCurrentIndex(kOpeningParityIndex);

    new ui::TabRedirect(*this, *slaveIds, host.closeButton());

    connect(slaveIds, &QComboBox::activated, this, &TabPage0::OnSlaveIdChanged);
    connect(control<QCheckBox>(kBroadcastId), &QCheckBox::clicked, this, &TabPage0::OnBroadcastClicked);
    connect(control<QPushButton>(kGetSettingsId), &QPushButton::clicked, this, &TabPage0::OnGetModuleSettings);
    connect(control<QPushButton>(kSetSettingsId), &QPushButton::clicked, this, &TabPage0::OnSetSettings);
    connect(control<QPushButton>(kChangeSlaveIdId), &QPushButton::clicked, this, &TabPage0::OnChangeSlaveId);
    connect(control<QPushButton>(kSwitchPortId), &QPushButton::clicked, this, &TabPage0::OnSwitchPort);
    connect(&session, &ModuleSession::moduleSlaveIdChanged, this, &TabPage0::showSlaveId);
    connect(&session, &ModuleSession::moduleReadRequested, this, &TabPage0::readModuleAt);
}

// Moving the list by code does not raise activated, hence the direct call that brings the buttons
// in line with the selection.
void TabPage0::showSlaveId(int slaveId)
{
    control<QComboBox>(kSlaveIdListId)->setCurrentIndex(slaveId - 1);
    OnSlaveIdChanged();
}

// Measures each catalogue text wrapped to the label's width, in the font set before the call, and
// keeps the greatest height. It starts from the present height, so the label never shrinks.
void TabPage0::fitDescriptionToCatalogue()
{
    // The longest entry, with a two-digit firmware line, shows whole: a 470's fifth line
    // "Firmware Version 2" would otherwise be cut in half.
    auto* description = control<ui::CLabel>(kDescriptionId);
    const QFontMetrics metrics(description->font());
    const QRect room(0, 0, description->width(), QWIDGETSIZE_MAX);
    int needed = description->height();
    for (const values::ModelEntry& model : values::allModels()) {
        module_info_s info{};
        info.model_code = model.code;
        info.firmware_version = 99;
        const QString text = qtext(values::describeModule(info).description);
        needed = std::max(needed, metrics.boundingRect(room, Qt::AlignHCenter | Qt::TextWordWrap, text).height());
    }
    description->resize(description->width(), needed);
}

// Takes the most telling reason first: settings just given that differ from the port's, then a
// refusal, then silence, named by the address on TCP and by the port's line settings otherwise. An
// exception code of 0 means no refusal; a code for which refusedIdentityText has no text ends in
// the silence messages.
void TabPage0::showNoAnswer(int slaveId, int exceptionCode)
{
    const QString port = qtext(tessaro::lineSettingsText(m_session.portRateIndex(), m_session.portParityIndex()));
    // Copied even when empty, so an offer from an earlier read does not survive. The caller resets
    // m_givenSettings afterwards; this copy keeps the offer until the button is pressed or a
    // module answers.
    m_offeredSettings = m_givenSettings;
    QString text;
    if (m_offeredSettings) {
        const QString given = qtext(tessaro::lineSettingsText(m_offeredSettings->rateIndex, m_offeredSettings->parityIndex));
        const QString who = m_offeredSettings->broadcast
            ? QStringLiteral("The modules on this line now talk")
            : QStringLiteral("The module at slave ID %1 now talks").arg(slaveId);
        text = QStringLiteral("%1 at %2; this port is still at %3.").arg(who, given, port);
    } else if (const std::optional<std::string> refused =
                   exceptionCode != 0
                       ? tessaro::refusedIdentityText(slaveId, m_session.linkAddress().toStdString(), exceptionCode)
                       : std::nullopt) {
        text = qtext(*refused);
    } else if (m_session.linkKind() == ModuleSession::kTcpLink) {
        text = QStringLiteral("No module answered at slave ID %1 at %2").arg(slaveId).arg(m_session.linkAddress());
    } else {
        text = QStringLiteral("No module answered at slave ID %1, %2").arg(slaveId).arg(port);
    }
    auto* status = control<QLabel>(kStatusId);
    status->setText(text);
    status->show();
    control<QPushButton>(kSwitchPortId)->setVisible(m_offeredSettings.has_value());
}

void TabPage0::clearStatus()
{
    m_offeredSettings.reset();
    control<QLabel>(kStatusId)->hide();
    control<QLabel>(kStatusId)->clear();
    control<QPushButton>(kSwitchPortId)->hide();
}

void TabPage0::OnSwitchPort()
{
    if (!m_offeredSettings)
        return;
    // The offer must be used before clearStatus, which resets it.
    m_session.requestPortSettings(m_offeredSettings->rateIndex, m_offeredSettings->parityIndex);
    clearStatus();
    OnGetModuleSettings();
}

void TabPage0::setControlsEnabled(std::initializer_list<int> ids, bool enabled)
{
    for (int id : ids)
        controlWidget(id)->setEnabled(enabled);
}

// First half of a read: takes away the previous module's tabs and posts the request. The buttons
// are disabled so that no second read or change starts from them meanwhile; showModuleSettings
// sets them anew.
void TabPage0::OnGetModuleSettings()
{
    auto* getSettings = control<QPushButton>(kGetSettingsId);
    // Disabled while it works, the button loses the keyboard focus; it gets it back after.
    const bool keyboardOnButton = getSettings->hasFocus();
    m_host.RemoveDeviceTabs();
    setControlsEnabled({kGetSettingsId, kChangeSlaveIdId, kSetSettingsId}, false);
    repaint();

    const int slaveIndex = control<QComboBox>(kSlaveIdListId)->currentIndex();
    // Nothing is selected after a broadcast with no module known. No read follows that could test
    // the given settings, so they are dropped; choosing a slave ID enables the Get button again.
    if (slaveIndex < 0) {
        m_givenSettings.reset();
        return;
    }

    getSettings->setText(QStringLiteral("Please Wait"));
    getSettings->repaint();

    // Read on the link's thread: a silent module must not freeze the window meanwhile.
    const int slaveId = slaveIndex + 1;
    // The job carries the slave ID by value and touches no widget; the page is changed in the
    // second function, from the Identity the job returns.
    m_session.worker().postAction(
        *this,
        [slaveId](LinkJob& job) {
            Identity identity;
            identity.result = job.link.Ioctl(static_cast<uint8_t>(slaveId), IOCTL_GET_MODULE_INFO, &identity.info);
            identity.exceptionCode = job.link.lastExceptionCode();
            return identity;
        },
        [this, slaveId, keyboardOnButton](const Identity& identity) {
            showModuleSettings(slaveId, identity, keyboardOnButton);
        });
}

// Second half of a read. A negative result clears the old module from the labels, the session and
// the tabs; otherwise the record fills the page and its model decides tabs and buttons.
void TabPage0::showModuleSettings(int slaveId, const Identity& identity, bool keyboardOnButton)
{
    const module_info_s& info = identity.info;
    auto* getSettings = control<QPushButton>(kGetSettingsId);
    if (identity.result < 0) {
        for (int label : {kNameId, kInterfaceId, kDescriptionId})
            control<ui::CLabel>(label)->clear();
        m_session.forgetModule();
        setControlsEnabled({kSetSettingsId, kChangeSlaveIdId, kBaudRateListId, kParityListId}, false);
        m_host.RemoveDeviceTabs();
        showNoAnswer(slaveId, identity.exceptionCode);
    } else {
        clearStatus();
        // A code that is not in the list leaves it without a selection, and OnSetSettings then
        // sends nothing until the user picks a value.
        control<QComboBox>(kBaudRateListId)->setCurrentIndex(tessaro::listIndexOfBaudCode(info.baud_code).value_or(-1));
        control<QComboBox>(kParityListId)->setCurrentIndex(tessaro::listIndexOfParityCode(info.parity_code).value_or(-1));
        // The session must know the module before its tabs are added: a page such as TabPage1
        // takes model and slave ID from the session while it is constructed.
        m_session.setModule(slaveId, info.model_code, info.firmware_version);

        const values::ModuleDescription shown = values::describeModule(info);
        for (TabType tab : shown.tabs)
            m_host.AddTab(tab, false);
        control<ui::CLabel>(kNameId)->setText(qtext(shown.name));
        control<ui::CLabel>(kInterfaceId)->setText(qtext(shown.interfaceText));
        control<ui::CLabel>(kDescriptionId)->setText(qtext(shown.description));

        // A TCP module's line settings are those of its serial side, changed by broadcast only.
        setControlsEnabled({kSetSettingsId, kBaudRateListId, kParityListId}, m_session.linkKind() != ModuleSession::kTcpLink);
        setControlsEnabled({kSlaveIdListId}, true);
        control<QCheckBox>(kBroadcastId)->setChecked(false);
        // Comes after the general enabling above, since a model with fixed settings has to switch
        // off what the link kind has just allowed.
        applySettingsGroup(info.model_code);
        repaint();
    }

    // Reset only now, because showNoAnswer above still needed them; the read they were waiting for
    // is over.
    m_givenSettings.reset();
    getSettings->setText(QStringLiteral("&Get Module Settings"));
    getSettings->setEnabled(true);
    if (keyboardOnButton)
        getSettings->setFocus();
    repaint();
}

// Sets the buttons by what the model lets the user change. With FixedAddress the line settings
// keep the state the link kind gave them; Adjustable enables again the two controls that an
// earlier model may have switched off.
void TabPage0::applySettingsGroup(int model)
{
    switch (values::settingsGroupOf(static_cast<uint16_t>(model))) {
    case values::SettingsGroup::FixedAddress:
        setControlsEnabled({kBroadcastId, kChangeSlaveIdId}, false);
        break;
    case values::SettingsGroup::AllFixed:
        setControlsEnabled({kSetSettingsId, kBaudRateListId, kParityListId, kChangeSlaveIdId, kBroadcastId}, false);
        break;
    case values::SettingsGroup::Adjustable:
        setControlsEnabled({kChangeSlaveIdId, kBroadcastId}, true);
        break;
    }
}

void TabPage0::readModuleAt(int slaveId)
{
    showSlaveId(slaveId);
    OnGetModuleSettings();
}

// Change Slave ID is left alone on a valid selection, because the list also names the new ID. With
// the module known at 5 and 7 selected, Set Settings goes off as 7 is not 5, Get would read at 7,
// and Change Slave ID would send 7 to module 5.
void TabPage0::OnSlaveIdChanged()
{
    const int slaveIndex = control<QComboBox>(kSlaveIdListId)->currentIndex();
    if (slaveIndex < 0) {
        setControlsEnabled({kGetSettingsId, kSetSettingsId, kChangeSlaveIdId}, false);
    } else {
        setControlsEnabled({kGetSettingsId}, true);
        // Settings may only be set on the module whose settings are shown.
        setControlsEnabled({kSetSettingsId}, slaveIndex + 1 == m_session.slaveId());
    }
    repaint();
}

// A broadcast has no single slave ID, so checking the box disables the ID list and the buttons
// that need it, and enables the line settings even over TCP. Unchecking selects the known module
// again, position 4 for ID 5, or nothing when the session has none (-1).
void TabPage0::OnBroadcastClicked()
{
    auto* slaveIds = control<QComboBox>(kSlaveIdListId);
    const bool noModule = m_session.slaveId() == -1;
    if (control<QCheckBox>(kBroadcastId)->isChecked()) {
        setControlsEnabled({kChangeSlaveIdId, kSlaveIdListId, kGetSettingsId}, false);
        setControlsEnabled({kBaudRateListId, kParityListId, kSetSettingsId}, true);
        if (noModule)
            slaveIds->setCurrentIndex(-1);
    } else {
        slaveIds->setCurrentIndex(noModule ? -1 : m_session.slaveId() - 1);
        setControlsEnabled({kSlaveIdListId}, true);
        setControlsEnabled({kSetSettingsId, kChangeSlaveIdId}, !noModule);
        // Must follow the line that may have enabled Set Settings: over TCP the line settings are
        // given by broadcast, so the button goes off again.
        if (m_session.linkKind() == ModuleSession::kTcpLink)
            setControlsEnabled({kBaudRateListId, kParityListId, kSetSettingsId}, false);
        else
            setControlsEnabled({kBaudRateListId, kParityListId}, true);
        setControlsEnabled({kGetSettingsId}, true);
    }
    repaint();
}

void TabPage0::OnSetSettings()
{
    const int parityIndex = control<QComboBox>(kParityListId)->currentIndex();
    const int rateIndex = control<QComboBox>(kBaudRateListId)->currentIndex();
    if (parityIndex < 0) {
        ui::showMessage(this, QStringLiteral("Invalid Parity"));
        return;
    }
    if (rateIndex < 0) {
        ui::showMessage(this, QStringLiteral("Invalid Baudrate"));
        return;
    }
    // List positions become the module's codes here. The refused rates are compared as codes,
    // while GivenSettings keeps positions, in which the port's settings are compared too.
    comm_params_s settings{tessaro::baudCodeOfListIndex(rateIndex), tessaro::parityCodeOfListIndex(parityIndex)};
    const bool tcp = m_session.linkKind() == ModuleSession::kTcpLink;
    if (tcp && std::ranges::find(kRatesRefusedOverTcp, settings.baud_code) != std::end(kRatesRefusedOverTcp)) {
        ui::showMessage(this, QStringLiteral("Baud Rates: 1200, 2400, 14400 not supported in TCP Mode"));
        return;
    }

    auto* broadcast = control<QCheckBox>(kBroadcastId);
    // On a serial link the PC port keeps its settings; if the module no longer answers at
    // them, the page says so and offers to follow it.
    if (!tcp && (rateIndex != m_session.portRateIndex() || parityIndex != m_session.portParityIndex()))
        m_givenSettings = GivenSettings{rateIndex, parityIndex, broadcast->isChecked()};
    // setChecked does not raise clicked, so OnBroadcastClicked is called by hand. It selects the
    // known module's ID again, and the read at the end goes there; with no module known the
    // selection is empty and that read ends early.
    if (broadcast->isChecked()) {
        m_session.link().Ioctl(kBroadcastSlaveId, IOCTL_SET_COMM_PARAMS, &settings);
        broadcast->setChecked(false);
        OnBroadcastClicked();
        if (tcp) {
            // The modules restart their network side with the new settings; only after that
            // does a new connection reach them.
            CProgDlg pause(this, m_broadcastPauseStep);
            pause.exec();
            std::string connection = tessaro::tcpConnection(m_session.linkAddress().toStdString());
            m_session.link().Close();
            m_session.link().Open(connection.data());
        }
    } else {
        m_session.link().Ioctl(static_cast<uint8_t>(m_session.slaveId()), IOCTL_SET_COMM_PARAMS, &settings);
    }
    OnGetModuleSettings();
    repaint();
}

// The old ID comes from the session and the new one from the list: known at 5 with position 6
// selected, ID 7 is sent to module 5. The read that follows takes its ID from the list, so it asks
// at 7.
void TabPage0::OnChangeSlaveId()
{
    setControlsEnabled({kChangeSlaveIdId}, false);
    if (m_session.slaveId() < 1)
        return;
    uint8_t newSlaveId = static_cast<uint8_t>(control<QComboBox>(kSlaveIdListId)->currentIndex() + 1);
    m_session.link().Ioctl(static_cast<uint8_t>(m_session.slaveId()), IOCTL_SET_SLAVE_ID, &newSlaveId);
    OnGetModuleSettings();
}
