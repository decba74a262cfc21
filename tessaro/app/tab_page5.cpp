/*
 * Sets two analog outputs from a slider or a typed voltage each. The slider's position is the
 * output code, and ShowChannel turns it into the field's text and, when asked, posts it to the
 * module. Dragging just updates the text; releasing the mouse, applying a typed value, coming to
 * or leaving the page and closing the diagnostics dialog write. m_ranges, filled from the read
 * that the constructor posts, gives the scale between codes and volts, and m_lastWriteFailed
 * remembers per channel whether the code has to be sent again.
 */
#include "tab_page5.h"

#include "adda_diag.h"
#include "link_status_line.h"
#include "module_session.h"
#include "page_host.h"

#include <values/output_exchanges.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlSpec kDaControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Channel 1 Analog Output", 6, 4, 338, 52},
    {ui::kNoId, ControlKind::Static, "0 Volts", 14, 20, 30, 8},
    {TabPage5::kSliderIds[0], ControlKind::Slider, "", 46, 16, 240, 18},
    {TabPage5::kFullScaleIds[0], ControlKind::Static, "", 290, 20, 46, 8, ControlFlag::AlignRight},
    {TabPage5::kValueIds[0], ControlKind::Edit, "", 146, 38, 48, 12, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "V", 198, 40, 10, 8},
    {ui::kNoId, ControlKind::GroupBox, "Channel 2 Analog Output", 6, 60, 338, 52},
    {ui::kNoId, ControlKind::Static, "0 Volts", 14, 76, 30, 8},
    {TabPage5::kSliderIds[1], ControlKind::Slider, "", 46, 72, 240, 18},
    {TabPage5::kFullScaleIds[1], ControlKind::Static, "", 290, 76, 46, 8, ControlFlag::AlignRight},
    {TabPage5::kValueIds[1], ControlKind::Edit, "", 146, 94, 48, 12, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "V", 198, 96, 10, 8},
    {TabPage5::kDiagnosticsId, ControlKind::PushButton, "Diagnostics Utility...", 6, 120, 90, 14},
    {TabPage5::kLinkStatusId, ControlKind::Static, "", 104, 123, 240, 9},
};
constexpr ui::DialogTemplate kDaPage{"D/A Outputs", 350, 152, kDaControls};

} // namespace

TabPage5::TabPage5(ModuleSession& session, PageHost& host)
    : ui::Page(kDaPage, &host.widget()), m_session(session)
{
    tessaro::makeLinkStatusLine(*control<QLabel>(kLinkStatusId));

    for (int channel = 0; channel < values::kDaChannels; ++channel) {
        QSlider* bar = slider(channel);
        bar->setRange(0, values::kDaTopCode);
        bar->setTickInterval(values::kDaTickInterval);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setPageStep(values::kDaTickInterval);
        // Fires for each step of a drag, so it just refreshes the text; a write here would queue a
        // job per step. The release of the mouse, seen in eventFilter, does the writing.
        connect(bar, &QSlider::valueChanged, this, [this, channel] { ShowChannel(channel, false); });
    }
    connect(control<QPushButton>(kDiagnosticsId), &QPushButton::clicked, this, &TabPage5::OnDiagnosticsUtility);

    m_session.worker().postAction(
        *this, [slaveId = m_session.slaveId()](LinkJob& job) { return values::readDaConfiguration(job.link, slaveId); },
        [this](const values::DaConfiguration& read) {
            // The status is shown either way, but a failed read leaves m_ranges and the full-scale
            // labels as they were.
            showLinkStatus(read.status);
            if (read.status == tessaro::LinkStatus::Ok)
                showConfiguration(read.record);
        });
}

// The callbacks of posted jobs hold this page, so its jobs are cancelled before it goes.
TabPage5::~TabPage5() { m_session.worker().cancel(*this); }

QSlider* TabPage5::slider(int channel) const { return control<QSlider>(kSliderIds[static_cast<size_t>(channel)]); }

QLineEdit* TabPage5::valueField(int channel) const
{
    return control<QLineEdit>(kValueIds[static_cast<size_t>(channel)]);
}

// Finds the channel by comparing widget pointers. The result is -1 for any other object, which
// callers must check before using it as an index.
int TabPage5::channelOf(QObject* control, const std::array<int, values::kDaChannels>& ids) const
{
    for (int channel = 0; channel < values::kDaChannels; ++channel)
        if (control == controlWidget(ids[static_cast<size_t>(channel)]))
            return channel;
    return -1;
}

void TabPage5::showConfiguration(const da_config_s& configuration)
{
    // Stored before the loop because ShowChannel converts with them. The sliders do not move: the
    // same position is shown as volts of the new range, and nothing is written.
    m_ranges = {configuration.range_ch1, configuration.range_ch2};
    for (int channel = 0; channel < values::kDaChannels; ++channel) {
        const std::string label = values::daRangeLabel(m_ranges[static_cast<size_t>(channel)]);
        control<QLabel>(kFullScaleIds[static_cast<size_t>(channel)])->setText(QString::fromStdString(label));
        ShowChannel(channel, false);
    }
}

void TabPage5::ShowChannel(int channel, bool write)
{
    const int position = slider(channel)->value();
    // QLineEdit::setText also clears the field's modified flag, and ApplyTypedValue relies on that
    // to tell the page's own text from a typed one.
    valueField(channel)->setText(
        QString::fromStdString(values::daValueText(m_ranges[static_cast<size_t>(channel)], position)));
    if (!write)
        return;
    // The position is captured now, so a later move of the slider does not alter this write; it
    // posts its own.
    m_session.worker().postAction(
        *this,
        [slaveId = m_session.slaveId(), channel, position](LinkJob& job) {
            // Channels count from 0 on the page and from 1 in this call, so the first slider
            // writes channel 1.
            return values::writeDaCode(job.link, slaveId, channel + 1, position);
        },
        [this, channel](tessaro::LinkStatus status) {
            // Kept per channel, because the status line shows just the latest write and the other
            // channel may still need its retry.
            m_lastWriteFailed[static_cast<size_t>(channel)] = status != tessaro::LinkStatus::Ok;
            showLinkStatus(status);
        });
}

// Takes the codes from the sliders and rewrites both fields, so a typed text that was not yet
// applied is replaced.
void TabPage5::ShowBothChannels()
{
    for (int channel = 0; channel < values::kDaChannels; ++channel)
        ShowChannel(channel, true);
}

void TabPage5::ApplyTypedValue(int channel)
{
    // A text the page wrote itself shows the code already written. Applied again it would round
    // down to the code below, and every pass of the focus through the field would lower the output.
    // When the module did not take that code, the same code is sent again: that is how the user
    // retries once the module answers.
    if (!valueField(channel)->isModified()) {
        if (m_lastWriteFailed[static_cast<size_t>(channel)])
            ShowChannel(channel, true);
        return;
    }
    // A text that is no number changes nothing: the output keeps its code and the text stays in
    // the field, still marked as modified.
    const std::optional<double> volts = values::typedVolts(valueField(channel)->text().toStdString());
    if (!volts)
        return;
    QSlider* bar = slider(channel);
    const QSignalBlocker quiet(bar);  // shown and written once, below
    // QSlider limits the position to 0 through kDaTopCode. ShowChannel then reads the position
    // back, so the field ends up showing the voltage of the code in use, which can differ from the
    // typed one.
    bar->setValue(values::positionOfVolts(m_ranges[static_cast<size_t>(channel)], *volts));
    ShowChannel(channel, true);
}

void TabPage5::OnDiagnosticsUtility()
{
    auto* dialog = new ADDADiag(m_session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The test leaves its last codes on the outputs: the sliders' codes go back on.
    connect(dialog, &QDialog::finished, this, &TabPage5::ShowBothChannels);
    // Returns at once while the dialog stays open, so what has to happen afterwards hangs on the
    // finished signal connected above.
    dialog->open();
}

void TabPage5::showEvent(QShowEvent* event)
{
    ui::Page::showEvent(event);
    // A spontaneous show or hide is the whole window being restored or minimised, not the
    // user coming to or leaving this page.
    if (!event->spontaneous())
        ShowBothChannels();
}

// Leaving the page sends the codes as coming to it does, with the same exception for a window that
// is merely minimised.
void TabPage5::hideEvent(QHideEvent* event)
{
    ui::Page::hideEvent(event);
    if (!event->spontaneous())
        ShowBothChannels();
}

bool TabPage5::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
        // Also runs when the focus passes through an unchanged field; ApplyTypedValue sorts that
        // case out by the modified flag.
        if (const int channel = channelOf(watched, kValueIds); channel >= 0)
            ApplyTypedValue(channel);
        break;
    // The queued call has the page as its context object, so Qt drops it if the page is destroyed
    // first.
    case QEvent::MouseButtonRelease:
        // The slider takes the release first; its code is written once it has settled.
        if (const int channel = channelOf(watched, kSliderIds); channel >= 0)
            QMetaObject::invokeMethod(this, [this, channel] { ShowChannel(channel, true); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    // The events are just observed: the base class decides whether they go on to the widget.
    return ui::Page::eventFilter(watched, event);
}

// Enter applies the field that has the focus; Escape, or a focus elsewhere, does nothing here.
// Applying rewrites the text and clears its modified flag, so the later loss of focus does not
// write the value again unless the write failed.
void TabPage5::onEnterOrEscapeKey(QWidget* focus, int key)
{
    const int channel = channelOf(focus, kValueIds);
    if (channel < 0 || key == Qt::Key_Escape)
        return;
    // A negative number waits for the field to lose the focus.
    const std::optional<double> volts = values::typedVolts(valueField(channel)->text().toStdString());
    // Text that is no number passes this test and is then ignored by ApplyTypedValue.
    if (volts && *volts < 0)
        return;
    ApplyTypedValue(channel);
}

// Takes the status of the exchange that has just finished, so a success on one channel replaces a
// failure shown for the other.
void TabPage5::showLinkStatus(tessaro::LinkStatus status)
{
    tessaro::showLinkStatus(*control<QLabel>(kLinkStatusId), m_session, status);
}
