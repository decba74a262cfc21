/*
 * Lets the user enter an output code per channel, shows the current that belongs to it and writes
 * the codes to the module. An entry is taken when it loses focus or on Enter: TakeEntry() updates
 * m_codes, then ShowCodes() redraws every slot from m_codes and posts one write of all channels to
 * the link's worker. The first failed write closes the window.
 */
#include "tab_analog_io.h"

#include "module_session.h"
#include "page_host.h"

#include <values/output_exchanges.h>

#include <ui/message_service.h>

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <iterator>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Where slot k's frame stands: two rows of four.
constexpr int kFrameLeft = 4;
constexpr int kFrameTop = 28;
constexpr int kFrameWidth = 84;
constexpr int kFrameHeight = 52;
constexpr int kFrameStepX = 86;
constexpr int kFrameStepY = 58;

// Slot 5 is column 1 of row 1: x = 4 + 86 = 90 and y = 28 + 58 = 86. The steps leave gaps of 2
// units across and 6 down between frames.
constexpr int frameX(int slot) { return kFrameLeft + (slot % 4) * kFrameStepX; }
constexpr int frameY(int slot) { return kFrameTop + (slot / 4) * kFrameStepY; }

// Left over from a bank choice the modules never got; kept hidden.
constexpr ui::ControlSpec kTopControls[] = {
    {TabAnalogIO::kBankLabelId, ControlKind::Static, "&Bank Selection", 6, 8, 60, 8, ControlFlag::Hidden},
    {TabAnalogIO::kBankListId, ControlKind::DropDownList, "", 70, 6, 80, 40, ControlFlag::Hidden},
};

// Built at compile time: the hidden top controls first, then three controls per slot. With two top
// controls, slot 5 fills entries 17, 18 and 19.
constexpr auto kCurrentControls = [] {
    constexpr size_t kTop = std::size(kTopControls);
    std::array<ui::ControlSpec, kTop + 3 * values::kCurrentSlots> controls{};
    std::ranges::copy(kTopControls, controls.begin());
    for (size_t k = 0; k < values::kCurrentSlots; ++k) {
        const int x = frameX(static_cast<int>(k));
        const int y = frameY(static_cast<int>(k));
        controls[kTop + 3 * k] = {TabAnalogIO::kFrameIds[k], ControlKind::GroupBox, "Channel", x, y, kFrameWidth,
                                  kFrameHeight};
        controls[kTop + 3 * k + 1] = {TabAnalogIO::kEntryIds[k], ControlKind::Edit, "", x + 14, y + 14,
                                      kFrameWidth - 28, 12, ControlFlag::AlignCentre};
        controls[kTop + 3 * k + 2] = {TabAnalogIO::kCurrentIds[k], ControlKind::Static, "?.??", x + 6, y + 34,
                                      kFrameWidth - 12, 10, ControlFlag::AlignCentre};
    }
    return controls;
}();
constexpr ui::DialogTemplate kCurrentPage{"D/A Outputs", 350, 152, kCurrentControls};

} // namespace

// The channel count is taken from the session's model once, here. ShowCodes() also writes, so with
// at least one channel, opening the page already sends the initial codes.
TabAnalogIO::TabAnalogIO(ModuleSession& session, PageHost& host)
    : ui::Page(kCurrentPage, &host.widget()), m_session(session), m_host(host),
      m_channels(values::currentOutputChannels(static_cast<uint16_t>(session.model())))
{
    ShowCodes();
}

// The completion of a posted write uses this page, so its work is cancelled before the page goes.
TabAnalogIO::~TabAnalogIO() { m_session.worker().cancel(*this); }

int TabAnalogIO::slotOf(QObject* control) const
{
    for (int slot = 0; slot < values::kCurrentSlots; ++slot)
        if (control == controlWidget(kEntryIds[static_cast<size_t>(slot)]))
            return slot;
    return -1;
}

void TabAnalogIO::TakeEntry(int slot)
{
    const QString entry = control<QLineEdit>(kEntryIds[static_cast<size_t>(slot)])->text();
    // Text that gives no code leaves the old one in place, and the ShowCodes() that follows puts
    // that code back into the box.
    if (const std::optional<uint16_t> code = values::enteredCode(entry.toStdString()))
        m_codes[static_cast<size_t>(slot)] = *code;
}

void TabAnalogIO::ShowCodes()
{
    for (size_t slot = 0; slot < values::kCurrentSlots; ++slot) {
        // Slots beyond the model's channels are filled in too, but stay hidden.
        const bool shown = static_cast<int>(slot) < m_channels;
        auto* frame = control<QGroupBox>(kFrameIds[slot]);
        auto* entry = control<QLineEdit>(kEntryIds[slot]);
        auto* current = control<QLabel>(kCurrentIds[slot]);
        frame->setTitle(QStringLiteral("Channel %1").arg(slot + 1));
        entry->setText(QString::number(m_codes[slot]));
        current->setText(QString::fromStdString(values::currentText(m_codes[slot])));
        frame->setVisible(shown);
        entry->setVisible(shown);
        current->setVisible(shown);
    }
    if (m_channels > 0) {
        // The job runs on the link's thread, so it carries copies of the channel count and codes
        // and does not touch the page.
        m_session.worker().postAction(
            *this,
            [channels = m_channels, codes = m_codes](LinkJob& job) {
                return values::writeCurrentOutputs(job.link, channels, codes);
            },
            [this](int written) {
                // A full write counts two per channel: with 4 channels, any result below 8 is a
                // failure.
                if (written < 2 * m_channels)
                    writeFailed();
            });
    }
    update();
}

void TabAnalogIO::writeFailed()
{
    if (m_failed)
        return;
    // Set before the message, so that further failed writes, several of which may be queued,
    // neither show it again nor close the window twice.
    m_failed = true;
    ui::showMessage(this, QStringLiteral("Unable to communicate with device!"));
    m_host.closeWindow();
}

bool TabAnalogIO::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Other watched controls give -1 and pass through. The event goes on to the base class
        // either way, so the entry still handles its loss of focus.
        if (const int slot = slotOf(watched); slot >= 0) {
            TakeEntry(slot);
            ShowCodes();
        }
    }
    return ui::Page::eventFilter(watched, event);
}

void TabAnalogIO::onEnterOrEscapeKey(QWidget* focus, int key)
{
    const int slot = slotOf(focus);
    // Escape neither takes the entry nor writes.
    if (slot < 0 || slot >= m_channels || key == Qt::Key_Escape)
        return;
    TakeEntry(slot);
    ShowCodes();
    // Keeps the keyboard in the same entry, ready for the next code.
    focus->setFocus();
}
