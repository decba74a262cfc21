/*
 * Shows a module's analog input channels and sends the choices made in the lists back to it, with
 * the link work done in jobs on the session's worker. The constructor posts an opening job, and
 * until its result has gone through showOpening, m_opened keeps the list handlers and the timer
 * idle. After that a range, mode or reference choice changes m_configuration and posts a copy of
 * it, while a group choice just reads other channels. Polls wait while m_actionsInFlight is above
 * zero. m_layout numbers the channel layouts, so a reading posted under an earlier one is not
 * drawn.
 */
#include "tab_page4.h"

#include "link_status_line.h"
#include "module_session.h"
#include "page_host.h"
#include "poll_timer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Where slot k's frame stands: two rows of four.
constexpr int kFrameLeft = 4;
constexpr int kFrameTop = 40;
constexpr int kFrameWidth = 84;
constexpr int kFrameHeight = 52;
constexpr int kFrameStepX = 86;
constexpr int kFrameStepY = 55;

// Slot 5 is column 1 of row 1, so its frame stands at x = 4 + 86 = 90 and y = 40 + 55 = 95. The
// last column ends at 4 + 3 * 86 + 84 = 346 and the second row at 95 + 52 = 147, just inside the
// 350 by 152 page; larger steps or frames need a larger page.
constexpr int frameX(int slot) { return kFrameLeft + (slot % 4) * kFrameStepX; }
constexpr int frameY(int slot) { return kFrameTop + (slot / 4) * kFrameStepY; }

constexpr ui::ControlSpec kTopControls[] = {
    {ui::kNoId, ControlKind::Static, "Device Configuration", 6, 8, 74, 8},
    {TabPage4::kReferenceListId, ControlKind::DropDownList, "", 80, 6, 76, 40},
    {TabPage4::kChannelModeListId, ControlKind::DropDownList, "", 162, 6, 110, 50},
    {TabPage4::kChannelGroupListId, ControlKind::DropDownList, "", 278, 6, 66, 40},
    {TabPage4::kHexadecimalId, ControlKind::CheckBox, "Show hexadecimal values", 6, 24, 100, 10},
    {TabPage4::kGainId, ControlKind::CheckBox, "10x Hardware Gain Enabled", 110, 24, 104, 10, ControlFlag::Disabled},
    {TabPage4::kLinkStatusId, ControlKind::Static, "", 216, 25, 130, 9},
};

// The controls above, then each slot's frame, range list and value text.
constexpr auto kAnalogControls = [] {
    // The array size is worked out from the table above, so a control added there moves the slot
    // entries along without further change.
    constexpr size_t kTop = std::size(kTopControls);
    std::array<ui::ControlSpec, kTop + 3 * values::kChannelsPerGroup> controls{};
    std::ranges::copy(kTopControls, controls.begin());
    for (size_t k = 0; k < values::kChannelsPerGroup; ++k) {
        const int x = frameX(static_cast<int>(k));
        const int y = frameY(static_cast<int>(k));
        // Slot k owns three entries in a row from kTop + 3k. With seven controls on top, slot 2
        // fills entries 13, 14 and 15.
        controls[kTop + 3 * k] = {TabPage4::kFrameIds[k], ControlKind::GroupBox, "Channel", x, y, kFrameWidth, kFrameHeight};
        controls[kTop + 3 * k + 1] = {TabPage4::kRangeListIds[k], ControlKind::DropDownList, "", x + 6, y + 14,
                                      kFrameWidth - 12, 80};
        controls[kTop + 3 * k + 2] = {TabPage4::kValueIds[k], ControlKind::Static, values::kUnknownValueText.data(), x + 6, y + 34,
                                      kFrameWidth - 12, 10, ControlFlag::AlignCentre};
    }
    return controls;
}();
constexpr ui::DialogTemplate kAnalogPage{"A/D Inputs", 350, 152, kAnalogControls};

// The order matters: OnReferenceChanged hands the entry's index, not its text, to
// referenceOfEntry.
const QStringList kReferenceTexts = {QStringLiteral("Ground Referenced"), QStringLiteral(" Floating")};

// Replaces the entries and selects the first one, or none (-1) when there are no entries. An
// earlier selection is not kept.
void fillList(QComboBox& list, const std::vector<std::string>& entries)
{
    list.clear();
    for (const std::string& entry : entries)
        list.addItem(QString::fromStdString(entry));
    list.setCurrentIndex(entries.empty() ? -1 : 0);
}

} // namespace

TabPage4::TabPage4(ModuleSession& session, PageHost& host)
    : ui::Page(kAnalogPage, &host.widget()), m_session(session),
      m_poller(new PollTimer(*this, kPollPeriod, [this] { return OnTimer(); })),
      m_model(static_cast<uint16_t>(session.model()))
{
    tessaro::makeLinkStatusLine(*control<QLabel>(kLinkStatusId));
    control<QComboBox>(kReferenceListId)->addItems(kReferenceTexts);

    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so filling the
    // lists from the module's settings does not write them back.
    for (int slot = 0; slot < values::kChannelsPerGroup; ++slot)
        connect(control<QComboBox>(kRangeListIds[static_cast<size_t>(slot)]), &QComboBox::activated, this,
                [this, slot] { OnRangeChanged(slot); });
    connect(control<QComboBox>(kChannelModeListId), &QComboBox::activated, this, &TabPage4::OnChannelModeChanged);
    connect(control<QComboBox>(kChannelGroupListId), &QComboBox::activated, this, &TabPage4::OnChannelGroupChanged);
    connect(control<QComboBox>(kReferenceListId), &QComboBox::activated, this, &TabPage4::OnReferenceChanged);

    // Raised before the job is posted and lowered in its callback, so no poll is posted in
    // between. The other actions on this page keep the same pairing; a missed decrement would stop
    // polling for good.
    ++m_actionsInFlight;
    m_session.worker().postAction(
        *this,
        [module = module()](LinkJob& job) {
            values::AnalogOpening opening = values::openAnalogInputs(job.link, module);
            // The mode list is still empty at this point and the job must not touch widgets, so
            // the slot count comes from the model and the single-ended mode, for group 0.
            const int slotCount = values::shownSlots(values::analogModel(module.model), values::kSingleEnded);
            return std::make_pair(opening, job.cancelled() ? values::ChannelReadings{}
                                                           : values::readChannels(job.link, module, 0, slotCount));
        },
        [this](const std::pair<values::AnalogOpening, values::ChannelReadings>& result) {
            --m_actionsInFlight;
            // Must come before showReadings: it stores the range codes that the values are
            // formatted with, and it raises m_layout, which is read afterwards and therefore
            // matches.
            showOpening(result.first);
            showReadings(m_layout, result.second);
        });
}

TabPage4::~TabPage4() { OnDestroy(); }

values::AnalogModule TabPage4::module() const { return {m_model, m_session.slaveId()}; }

// The steps build on each other: the groups depend on the selected mode, ShowCodes selects entries
// that FillRangeLists has to add first, and ApplyVisibility looks at the finished lists' counts.
void TabPage4::showOpening(const values::AnalogOpening& opening)
{
    m_configuration = opening.configuration;
    // Models that keep no channel mode show all their channels in one group.
    if (model().access == values::RangeAccess::Configuration) {
        FillChannelModes();
        control<QComboBox>(kReferenceListId)->setCurrentIndex(0);
        RebuildChannelGroups();
    }
    FillRangeLists();
    control<QCheckBox>(kGainId)->setChecked(values::gainTicked(m_model, opening));
    ShowSlots();
    ShowCodes();
    ApplyVisibility();
    // Set last, so that the handlers and the timer never work with a configuration that has not
    // been read.
    m_opened = true;
}

void TabPage4::FillChannelModes()
{
    auto* modes = control<QComboBox>(kChannelModeListId);
    modes->clear();
    for (std::string_view mode : model().modes)
        modes->addItem(QString::fromLatin1(mode.data(), static_cast<qsizetype>(mode.size())));
    modes->setCurrentIndex(modes->count() > 0 ? 0 : -1);
}

void TabPage4::FillRangeLists()
{
    for (int slot = 0; slot < values::kChannelsPerGroup; ++slot) {
        auto* list = control<QComboBox>(kRangeListIds[static_cast<size_t>(slot)]);
        list->clear();
        // A slot past the model's number of range lists keeps an empty list, in which ShowCodes
        // can select nothing.
        if (slot >= model().rangeLists)
            continue;
        for (const values::RangeEntry& entry : model().ranges)
            list->addItem(QString::fromLatin1(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
        // A single range leaves nothing to choose, so the list then shows it greyed.
        list->setEnabled(list->count() != 1);
    }
}

int TabPage4::shownSlots() const
{
    // The index is -1 for a model whose mode list was never filled, that is, one without
    // RangeAccess::Configuration.
    return values::shownSlots(model(), control<QComboBox>(kChannelModeListId)->currentIndex());
}

// An empty group list has index -1; taking it as group 0 keeps the channel indexes built from it
// from going negative.
int TabPage4::group() const { return std::max(control<QComboBox>(kChannelGroupListId)->currentIndex(), 0); }

void TabPage4::RebuildChannelGroups()
{
    const int mode = control<QComboBox>(kChannelModeListId)->currentIndex();
    // Goes back to the first group, so a caller has to run ShowCodes afterwards to show that
    // group's ranges.
    fillList(*control<QComboBox>(kChannelGroupListId), values::groupEntries(values::channelCount(model(), mode)));
}

// The value texts are not hidden here; showReadings empties those past the number of channels
// read.
void TabPage4::ShowSlots()
{
    const int shown = shownSlots();
    for (int slot = 0; slot < values::kChannelsPerGroup; ++slot) {
        control<QGroupBox>(kFrameIds[static_cast<size_t>(slot)])->setVisible(slot < shown);
        control<QComboBox>(kRangeListIds[static_cast<size_t>(slot)])->setVisible(slot < shown);
    }
}

void TabPage4::ShowCodes()
{
    // Raised even when the codes stay the same, which makes readings already under way stale.
    // Whoever posts a read for the new layout must do so after this call.
    ++m_layout;
    // The configuration holds the ranges by channel, not by slot: in group 1, slot 3 shows range[8
    // + 3], the code of channel 12.
    const int first = values::kChannelsPerGroup * group();
    for (int slot = 0; slot < shownSlots(); ++slot) {
        const uint8_t code = m_configuration.range[first + slot];
        control<QComboBox>(kRangeListIds[static_cast<size_t>(slot)])->setCurrentIndex(values::entryOfCode(model(), code));
    }
}

void TabPage4::ApplyVisibility()
{
    const values::AnalogModel& shownModel = model();
    control<QCheckBox>(kGainId)->setVisible(shownModel.showsGain);
    const std::pair<int, bool> lists[] = {{kChannelGroupListId, shownModel.showsGroups},
                                          {kChannelModeListId, shownModel.showsModes},
                                          {kReferenceListId, shownModel.showsReference}};
    for (const auto& [id, shown] : lists) {
        auto* list = control<QComboBox>(id);
        list->setVisible(shown);
        // Depends on the current count, so it has to run again after the groups are rebuilt: a
        // mode that leaves a single group greys the group list.
        list->setEnabled(list->count() != 1);
    }
}

void TabPage4::OnRangeChanged(int slot)
{
    if (!m_opened)
        return;
    const int index = control<QComboBox>(kRangeListIds[static_cast<size_t>(slot)])->currentIndex();
    // The same channel index as in ShowCodes, the other way round: the entry's index becomes the
    // code the module keeps.
    m_configuration.range[values::kChannelsPerGroup * group() + slot] = values::codeOfEntry(model(), index);
    ++m_actionsInFlight;
    // The job takes its own copy of the configuration, so a choice made while it waits or runs
    // cannot change what it writes. It reads no channels; the value under the new range comes with
    // the next poll.
    m_session.worker().postAction(
        *this,
        [module = module(), configuration = m_configuration](LinkJob& job) {
            return values::writeConfiguration(job.link, module, configuration);
        },
        [this](int) { --m_actionsInFlight; });
}

void TabPage4::OnChannelModeChanged()
{
    if (!m_opened)
        return;
    m_configuration.channel_mode = static_cast<uint8_t>(control<QComboBox>(kChannelModeListId)->currentIndex());
    // Reads the new mode from the list and resets the group to 0, both of which the slot and code
    // steps below rely on.
    RebuildChannelGroups();
    ShowSlots();
    ShowCodes();
    ApplyVisibility();
    // Has to follow ShowCodes: it captures m_layout when posting, and with the earlier number its
    // own readings would be dropped as stale.
    writeAndRefresh();
}

void TabPage4::OnChannelGroupChanged()
{
    if (!m_opened)
        return;
    // The group is a matter of the page alone, so nothing is written to the module; just the codes
    // and the readings change.
    ShowCodes();
    readChannels(true);
}

void TabPage4::OnReferenceChanged()
{
    if (!m_opened)
        return;
    m_configuration.reference = values::referenceOfEntry(control<QComboBox>(kReferenceListId)->currentIndex());
    // The codes themselves do not change here. The call is needed because it raises m_layout, so a
    // reading taken with the earlier reference is not shown.
    ShowCodes();
    writeAndRefresh();
}

void TabPage4::writeAndRefresh()
{
    ++m_actionsInFlight;
    // Writing and reading share one job, so the values are read after the new settings were sent.
    // Group, slot count and layout are captured on posting and stay those of this choice.
    m_session.worker().postAction(
        *this,
        [module = module(), configuration = m_configuration, group = group(), slotCount = shownSlots()](LinkJob& job) {
            values::writeConfiguration(job.link, module, configuration);
            // A cancelled job skips the read and returns a count of 0, which showReadings does not
            // record as an answer.
            return job.cancelled() ? values::ChannelReadings{} : values::readChannels(job.link, module, group, slotCount);
        },
        [this, layout = m_layout](const values::ChannelReadings& readings) {
            --m_actionsInFlight;
            showReadings(layout, readings);
        });
}

// The same read is posted in two ways: as a counted action after a user's choice, or as a poll
// that reports to m_poller when it is done.
void TabPage4::readChannels(bool afterAction)
{
    auto job = [module = module(), group = group(), slotCount = shownSlots()](LinkJob& job) {
        return values::readChannels(job.link, module, group, slotCount);
    };
    if (afterAction) {
        ++m_actionsInFlight;
        m_session.worker().postAction(*this, std::move(job),
                                      [this, layout = m_layout](const values::ChannelReadings& readings) {
                                          --m_actionsInFlight;
                                          showReadings(layout, readings);
                                      });
    } else {
        auto poll = [read = std::move(job), rider = m_session.pollRider()](LinkJob& job) {
            values::ChannelReadings readings = read(job);
            // Runs in the same job after the channels have been read and is handed their status.
            // The captured pointer keeps the rider alive until then.
            letRide(rider.get(), job, readings.status);
            return readings;
        };
        m_session.worker().post(*this, std::move(poll), [this, layout = m_layout](const values::ChannelReadings& readings) {
            showReadings(layout, readings);
            // Called even when showReadings dropped the values as stale, because the poll itself
            // is over.
            m_poller->pollDone();
        });
    }
}

// True promises a later pollDone call from the poll's callback; false means that nothing was
// posted and none will follow.
bool TabPage4::OnTimer()
{
    // An action in flight reads the channels itself when it is done.
    if (!m_opened || m_actionsInFlight > 0 || shownSlots() == 0)
        return false;
    readChannels(false);
    return true;
}

void TabPage4::showReadings(int layout, const values::ChannelReadings& readings)
{
    // Comes before the layout check, since a stale reading still tells whether the module
    // answered. A count of 0 tells nothing about that and is not recorded.
    if (readings.count > 0) {
        m_answers.record(readings.status);
        showLinkStatus();
    }
    if (layout != m_layout)
        return;
    const values::AnalogModel& shownModel = model();
    // The check boxes are read here, with no handler of their own, so ticking hexadecimal shows
    // with the next reading.
    const values::ValueContext context{
        .model = m_model,
        .hexadecimal = control<QCheckBox>(kHexadecimalId)->isChecked(),
        .gainTicked = control<QCheckBox>(kGainId)->isChecked(),
        .currentLoop = control<QComboBox>(kChannelModeListId)->currentIndex() == values::kCurrentLoop,
        .resolution = shownModel.resolution,
        .shunt = shownModel.shunt,
    };
    const int first = values::kChannelsPerGroup * readings.group;
    for (int slot = 0; slot < values::kChannelsPerGroup; ++slot) {
        // Channels are numbered from 1 for the user: slot 0 of group 1 is "Channel 9".
        control<QGroupBox>(kFrameIds[static_cast<size_t>(slot)])->setTitle(QStringLiteral("Channel %1").arg(first + slot + 1));
        std::string text;
        // Stays empty for a slot that was not read, while a slot whose read failed gets the
        // unknown text.
        if (slot < readings.count)
            text = readings.status == tessaro::LinkStatus::Ok
                ? values::valueText(context, m_configuration.range[first + slot], readings.raw[static_cast<size_t>(slot)])
                : std::string(values::kUnknownValueText);
        control<QLabel>(kValueIds[static_cast<size_t>(slot)])->setText(QString::fromStdString(text));
    }
}

void TabPage4::showLinkStatus()
{
    // As long as m_answers does not count the module as not answering, the line is given Ok,
    // whatever the last status was.
    tessaro::showLinkStatus(*control<QLabel>(kLinkStatusId), m_session,
                            m_answers.notAnswering() ? m_answers.lastStatus() : tessaro::LinkStatus::Ok);
}

void TabPage4::OnDestroy()
{
    // Stopped before the cancel, so that no tick can post a new poll after it. The posted
    // callbacks hold this page, which is why the destructor comes through here too.
    m_poller->stop();
    m_session.worker().cancel(*this);
}
