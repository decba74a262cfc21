#include "wireless_config.h"

#include "beside_window.h"

#include "ethconfig/wireless_text.h"

#include "ui/message_service.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <cstring>

namespace {

using ui::ControlKind;

enum ControlId {
    kOk = 1,
    kCancel = 2,
    kTopology = 1023,
    kKeyEncoding = 1024,
    kSsid = 1025,
    kSecurity = 1026,
    kKey = 1027,
    kChannel = 1028,
};

// The most characters OK reads from either field.
constexpr int kFieldLength = 127;

constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::Static, "Network SSID", 10, 12, 62, 8},
    {kSsid, ControlKind::Edit, "", 76, 10, 114, 13, {}, kFieldLength},
    {ui::kNoId, ControlKind::Static, "Topology", 10, 30, 62, 8},
    {kTopology, ControlKind::DropDownList, "", 76, 28, 114, 40},
    {ui::kNoId, ControlKind::Static, "Channel", 10, 48, 62, 8},
    {kChannel, ControlKind::DropDownList, "", 76, 46, 48, 100},
    {ui::kNoId, ControlKind::Static, "Security Settings", 10, 64, 62, 8},
    {kSecurity, ControlKind::ListBox, "", 76, 64, 114, 62},
    {ui::kNoId, ControlKind::Static, "Key Encoding", 10, 132, 62, 8},
    {kKeyEncoding, ControlKind::DropDownList, "", 76, 130, 114, 36},
    {ui::kNoId, ControlKind::Static, "Network Key", 10, 150, 62, 8},
    {kKey, ControlKind::Edit, "", 76, 148, 114, 13, {}, kFieldLength},
    {kOk, ControlKind::DefaultButton, "OK", 44, 164, 50, 14},
    {kCancel, ControlKind::PushButton, "Cancel", 106, 164, 50, 14},
};

constexpr ui::DialogTemplate kWirelessDialog{"Wireless Configuration", 200, 182, kControls};

void fill(QComboBox& box, const std::vector<std::string>& entries)
{
    box.clear();
    for (const auto& entry : entries)
        box.addItem(QString::fromStdString(entry));
}

// Our own copies of the key are wiped rather than left in freed memory.
void wipe(QByteArray& bytes)
{
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// The key field frees its text without clearing it. `text` shares the field's buffer, so
// writing through it wipes that buffer where it lies, with what an edit left past its end.
void wipeShared(const QString& text)
{
    const auto& data = text.data_ptr();
    if (!data.isMutable())  // text the program was built with, not typed
        return;
    auto* chars = const_cast<QChar*>(text.constData());
    explicit_bzero(chars, static_cast<std::size_t>(text.size() + data.freeSpaceAtEnd()) * sizeof(QChar));
}

} // namespace

WirelessConfig::WirelessConfig(QXE_HANDLE handle, QWidget* parent)
    : ui::Dialog(kWirelessDialog, parent), m_handle(handle)
{
    auto* key = control<QLineEdit>(kKey);
    key->setEchoMode(QLineEdit::Password);
    key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(control<QComboBox>(kTopology), &QComboBox::currentIndexChanged, this, &WirelessConfig::OnTopologyChanged);
    connect(control<QComboBox>(kChannel), &QComboBox::currentIndexChanged, this, &WirelessConfig::OnChannelChanged);
    connect(control<QListWidget>(kSecurity), &QListWidget::currentRowChanged, this, &WirelessConfig::OnSecurityChanged);
    connect(control<QComboBox>(kKeyEncoding), &QComboBox::currentIndexChanged, this,
            &WirelessConfig::OnKeyEncodingChanged);
    OnInitDialog();
}

WirelessConfig::~WirelessConfig()
{
    forgetKey();
}

void WirelessConfig::OnInitDialog()
{
    char ssid[QXE_SSID_LENGTH + 1] = "";
    int read = 0;
    ethconfig::runBesideWindow([&] {
        read = QXE_GetWirelessConfig(m_handle, &m_topology, ssid, &m_channel, &m_security, &m_keyEncoding);
    });
    // Empty fields would pass for the module's settings; the user must know they are not.
    if (read != 0)
        ui::showMessage(parentWidget(),
                        QStringLiteral("The module's wireless settings could not be read (%1). The dialog "
                                       "shows none of them.")
                            .arg(QString::fromUtf8(qxe_strerror(read))),
                        QStringLiteral("Error"));

    const QSignalBlocker channelSignals(control<QComboBox>(kChannel));
    const QSignalBlocker topologySignals(control<QComboBox>(kTopology));
    for (int channel = 1; channel <= QXE_CHANNEL_COUNT; ++channel)
        control<QComboBox>(kChannel)->addItem(QString::number(channel));
    control<QComboBox>(kChannel)->setCurrentIndex(0);
    control<QComboBox>(kTopology)->addItems({QStringLiteral("Infrastructure"), QStringLiteral("Ad Hoc")});
    control<QComboBox>(kTopology)->setCurrentIndex(QXE_INFRASTRUCTURE);
    m_ssid = QString::fromUtf8(ssid);
    control<QLineEdit>(kSsid)->setText(m_ssid);
    UpdateControls();
}

void WirelessConfig::UpdateControls()
{
    auto* topology = control<QComboBox>(kTopology);
    auto* channel = control<QComboBox>(kChannel);
    auto* security = control<QListWidget>(kSecurity);
    auto* keyEncoding = control<QComboBox>(kKeyEncoding);
    // The values lead here; the controls' own change signals would feed them back.
    const QSignalBlocker topologySignals(topology);
    const QSignalBlocker channelSignals(channel);
    const QSignalBlocker securitySignals(security);
    const QSignalBlocker keyEncodingSignals(keyEncoding);

    topology->setCurrentIndex(m_topology == QXE_INFRASTRUCTURE || m_topology == QXE_AD_HOC ? m_topology : -1);

    if (m_channel != 0) {
        channel->setCurrentIndex(m_channel - 1);
    } else if (m_topology == QXE_AD_HOC) {
        m_channel = 1;
        channel->setCurrentIndex(0);
    }

    // Refilled only when the topology offers other entries: the list must not be emptied
    // under the user's click that brought us here.
    const auto offered = ethconfig::securityChoices(m_topology);
    if (security->count() != static_cast<int>(offered.size())) {
        security->clear();
        for (const auto& entry : offered)
            security->addItem(QString::fromStdString(entry));
    }
    security->setEnabled(!offered.empty());
    // A mode the topology does not offer (WPA left from infrastructure) keeps its value, with
    // no entry selected.
    if (m_security >= 0 && m_security < security->count())
        security->setCurrentRow(m_security);
    else
        security->setCurrentRow(-1);
    if (m_topology == QXE_INFRASTRUCTURE)
        channel->setEnabled(false);
    else if (m_topology == QXE_AD_HOC)
        channel->setEnabled(true);
    else
        channel->setEnabled(m_channel != 0);

    const auto encodings = ethconfig::keyEncodingChoices(m_security);
    fill(*keyEncoding, encodings);
    keyEncoding->setEnabled(!encodings.empty());
    control<QLineEdit>(kKey)->setEnabled(!encodings.empty());
    if (encodings.size() == 1) {
        m_keyEncoding = QXE_KEY_PASSPHRASE;
        keyEncoding->setCurrentIndex(0);
    } else if (!encodings.empty()) {
        keyEncoding->setCurrentIndex(m_keyEncoding);
    }
}

void WirelessConfig::OnTopologyChanged(int index)
{
    m_topology = index;
    UpdateControls();
}

void WirelessConfig::OnChannelChanged(int index)
{
    m_channel = index + 1;
}

void WirelessConfig::OnSecurityChanged(int row)
{
    m_security = row;
    UpdateControls();
}

void WirelessConfig::OnKeyEncodingChanged(int index)
{
    m_keyEncoding = m_security == QXE_WPA_TKIP || m_security == QXE_WPA2_AES ? QXE_KEY_PASSPHRASE : index;
}

void WirelessConfig::OnOK()
{
    QByteArray key = control<QLineEdit>(kKey)->text().left(kFieldLength).toUtf8();
    m_ssid = control<QLineEdit>(kSsid)->text().left(kFieldLength);
    const QByteArray ssid = m_ssid.toUtf8();
    int result = 0;
    ethconfig::runBesideWindow([&] {
        result = QXE_SetWirelessConfig(m_handle, m_topology, ssid.constData(), m_channel, m_security, m_keyEncoding,
                                       key.constData());
    });
    wipe(key);
    // An empty caption, which the message service turns into the program's name.
    ui::showMessage(this, QString::fromStdString(ethconfig::wirelessResultMessage(result)));
    // A refused setting closes the dialog too: the user opens it again to correct the entry.
    ui::Dialog::accept();
}

void WirelessConfig::done(int result)
{
    forgetKey();
    ui::Dialog::done(result);
}

void WirelessConfig::forgetKey()
{
    auto* key = control<QLineEdit>(kKey);
    wipeShared(key->text());
    // Unlike clear(), setting the text drops the field's undo record of what it held.
    key->setText(QString());
}
