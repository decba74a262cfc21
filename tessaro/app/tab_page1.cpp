#include "tab_page1.h"

#include "bank.h"
#include "input_bank.h"
#include "input_bank_four.h"
#include "input_bank_two.h"
#include "output_bank_a.h"
#include "output_bank_a_four.h"
#include "output_bank_a_two.h"
#include "output_bank_c.h"
#include "output_bank_c_two.h"
#include "tessaro_dlg.h"

#include <corvex/CorvexW32.h>
#include <corvex/qx.h>

#include <QComboBox>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using ui::ControlKind;

constexpr ui::ControlSpec kDigitalControls[] = {
    {ui::kNoId, ControlKind::Static, "Bank Selection", 8, 9, 50, 8},
    {TabPage1::kBankPairListId, ControlKind::DropDownList, "", 60, 7, 60, 80},
    {ui::kNoId, ControlKind::Static, "Polarity", 150, 9, 30, 8},
    {TabPage1::kPolarityListId, ControlKind::DropDownList, "", 182, 7, 70, 40},
};
constexpr ui::DialogTemplate kDigitalPage{"Digital IO", 350, 150, kDigitalControls};

// Where the two slots' panels stand on the page, in dialog units.
constexpr std::array<QPoint, tessaro::kSlotCount> kSlotPositions = {QPoint(2, 23), QPoint(2, 86)};

template <class Panel>
Bank* makePanel(TabPage1& tab)
{
    return new Panel(tab);
}

// Which panel class shows a bank of each kind; every slot holds one panel of each class,
// made in this order.
struct PanelClass {
    bank_io_type kind;
    Bank* (*make)(TabPage1& tab);
};
constexpr std::array<PanelClass, 8> kPanelClasses = {{
    {BANK_INPUT8, &makePanel<InputBank>},
    {BANK_INPUT4, &makePanel<InputBankFour>},
    {BANK_INPUT2, &makePanel<InputBankTwo>},
    {BANK_OUTPUT8, &makePanel<OutputBankA>},
    {BANK_OUTPUT4, &makePanel<OutputBankAFour>},
    {BANK_OUTPUT2, &makePanel<OutputBankATwo>},
    {BANK_RELAY4, &makePanel<OutputBankC>},
    {BANK_RELAY2, &makePanel<OutputBankCTwo>},
}};

const QStringList kPolarityTexts = {QStringLiteral("Active-High"), QStringLiteral("Active-Low")};

} // namespace

TabPage1::TabPage1(CTessaroDlg* main)
    : ui::Page(kDigitalPage, main), m_main(main), m_timer(new QTimer(this))
{
    for (int slot = 0; slot < tessaro::kSlotCount; ++slot) {
        const QPoint position = kSlotPositions[static_cast<size_t>(slot)];
        for (const PanelClass& panelClass : kPanelClasses) {
            Bank* panel = panelClass.make(*this);
            panel->move(units().x(position.x()), units().y(position.y()));
            panel->setAttribute(Qt::WA_ShowWithoutActivating);
            panel->hide();
            m_panels[static_cast<size_t>(slot)].push_back(panel);
        }
    }

    connect(control<QComboBox>(kBankPairListId), &QComboBox::activated, this, &TabPage1::OnBankPairChanged);
    connect(control<QComboBox>(kPolarityListId), &QComboBox::activated, this, &TabPage1::OnPolarityChanged);
    connect(m_timer, &QTimer::timeout, this, &TabPage1::OnTimer);
    m_timer->start(kPollPeriod);

    FillBankLists();
    ResetBankLists();
    FillBankLists();
    update();
}

TabPage1::~TabPage1() { OnDestroy(); }

Bank* TabPage1::slotPanel(int slot) const { return m_slotPanel.at(static_cast<size_t>(slot)); }

int TabPage1::DetermineBanks()
{
    m_bankTypes.clear();
    m_pioImage.reset();
    const auto model = static_cast<uint16_t>(m_main->m_model);
    const std::span<const bank_io_type> fixed = corvex::fixedBankLayout(model);
    m_bankTypes.assign(fixed.begin(), fixed.end());

    if (const std::optional<tessaro::ProgrammableDigitalModel> programmable = tessaro::programmableDigitalModel(model)) {
        if (programmable->directions == tessaro::PortDirections::DirectionFunction) {
            // The direction function always fills four bytes, one per port of these models.
            std::array<uint8_t, 4> directions{};
            QX_GetPIODirection(m_main->m_link->GetCorvexVersion3Handle(), directions.data());
            m_bankTypes = tessaro::banksFromDirectionBytes(directions);
        } else {
            pio_config_s record{};
            m_main->m_link->Ioctl(static_cast<uint8_t>(m_main->m_slaveId), IOCTL_GET_PIO_CONFIG, &record);
            m_bankTypes = tessaro::banksFromPioConfig(record, corvex::programmablePortCount(model));
        }
        m_pioImage.emplace();
    }
    m_bankCount = static_cast<int>(m_bankTypes.size());
    return m_bankCount;
}

void TabPage1::ApplyBankPair()
{
    const tessaro::SlotBanks shown = tessaro::slotsOfPair(m_bankTypes, m_selectedPair, pioMode());
    m_runIndex = shown.runIndexes;
    for (int slot = 0; slot < tessaro::kSlotCount; ++slot)
        ShowBankInSlot(shown.kinds[static_cast<size_t>(slot)], slot);
}

void TabPage1::ShowBankInSlot(bank_io_type kind, int slot)
{
    Bank*& shown = m_slotPanel.at(static_cast<size_t>(slot));
    if (shown != nullptr)
        shown->hide();
    shown = nullptr;
    const auto panelClass = std::ranges::find(kPanelClasses, kind, &PanelClass::kind);
    if (panelClass == kPanelClasses.end())
        return;
    shown = m_panels[static_cast<size_t>(slot)][static_cast<size_t>(panelClass - kPanelClasses.begin())];
    shown->show();
}

unsigned char TabPage1::ReadBank(uint8_t slave, int bankIndex, int runIndex)
{
    if (pioMode()) {
        tessaro::PioImage image{};
        QX_ReadPIO(m_main->m_link->GetCorvexVersion3Handle(), image.data());
        m_pioImage = image;
        return image.at(static_cast<size_t>(bankIndex));
    }
    const bank_io_type kind = m_bankTypes.at(static_cast<size_t>(bankIndex));
    if (kind == BANK_NONE)
        return 0;
    const int width = corvex::bankWidth(kind);
    unsigned char value = 0;
    m_main->m_link->Read(slave, corvex::bankDataType(kind), static_cast<uint16_t>(tessaro::firstPointOf(runIndex, width)),
                         static_cast<uint16_t>(width), &value);
    return value;
}

int TabPage1::WritePoint(velkor_type_t type, unsigned short point, const unsigned char* state)
{
    const auto slave = static_cast<uint8_t>(m_main->m_slaveId);
    if (!pioMode())
        return m_main->m_link->Write(slave, type, point, 1, state);

    const auto programmable = tessaro::programmableDigitalModel(static_cast<uint16_t>(m_main->m_model));
    if (programmable && programmable->pointSwitch == tessaro::PointSwitch::ImageReadModifyWrite) {
        QX_HANDLE handle = m_main->m_link->GetCorvexVersion3Handle();
        tessaro::PioImage image{};
        QX_ReadPIO(handle, image.data());
        tessaro::setImagePoint(image, point, (*state & 1) != 0);
        return QX_WritePIO(handle, image.data());
    }
    // The last image read is at most one poll old; writing every point at once keeps the
    // other outputs as they were, and input ports ignore what is written to them.
    const tessaro::PioImage image = tessaro::imageSwitchingPoint(*m_pioImage, m_bankTypes, point, *state);
    return m_main->m_link->Write(slave, PROGRAMMABLE_IO, 0, tessaro::kPioImagePoints, image.data());
}

void TabPage1::RefreshBanks(int slotCount)
{
    if (slotCount < 1 || m_bankTypes.empty() || m_selectedPair < 0)
        return;
    slotCount = std::min(slotCount, tessaro::kSlotCount);
    const auto slave = static_cast<uint8_t>(m_main->m_slaveId);
    for (int slot = 0; slot < slotCount; ++slot) {
        Bank* panel = m_slotPanel[static_cast<size_t>(slot)];
        if (panel == nullptr)
            continue;
        const int runIndex = m_runIndex[static_cast<size_t>(slot)];
        const unsigned char value = ReadBank(slave, m_selectedPair * tessaro::kSlotCount + slot, runIndex);
        panel->Refresh(runIndex, value);
    }
}

void TabPage1::FillBankLists()
{
    if (m_main->m_slaveId < 0)
        return;
    if (m_bankCount == 0)
        DetermineBanks();

    auto* pairs = control<QComboBox>(kBankPairListId);
    pairs->clear();
    for (const std::string& text : tessaro::bankPairTexts(m_bankCount))
        pairs->addItem(QString::fromStdString(text));
    m_selectedPair = m_bankCount == 0 ? -1 : 0;
    pairs->setCurrentIndex(m_selectedPair);

    auto* polarity = control<QComboBox>(kPolarityListId);
    polarity->clear();
    polarity->addItems(kPolarityTexts);
    const int activeLow = tessaro::defaultPolarity(static_cast<uint16_t>(m_main->m_model));
    polarity->setCurrentIndex(activeLow);
    sendPolarity(activeLow);

    ApplyBankPair();
    RefreshBanks(m_bankCount);
}

void TabPage1::ResetBankLists()
{
    DetermineBanks();
    control<QComboBox>(kBankPairListId)->clear();
    control<QComboBox>(kPolarityListId)->clear();
}

void TabPage1::sendPolarity(int activeLow)
{
    QX_SetPolarity(m_main->m_link->GetCorvexVersion3Handle(), activeLow);
}

void TabPage1::OnBankPairChanged()
{
    m_selectedPair = control<QComboBox>(kBankPairListId)->currentIndex();
    ApplyBankPair();
    RefreshBanks(tessaro::kSlotCount);
    update();
}

void TabPage1::OnPolarityChanged()
{
    sendPolarity(control<QComboBox>(kPolarityListId)->currentIndex() == 1 ? 1 : 0);
    update();
}

void TabPage1::OnTimer()
{
    if (isVisible() && isEnabled())
        RefreshBanks(m_bankCount);
}

void TabPage1::showEvent(QShowEvent* event)
{
    ui::Page::showEvent(event);
    // A spontaneous show is the whole window coming back (restored from the task bar); only
    // a tab change brings the user back to this page.
    if (!event->spontaneous())
        OnShowWindow(true);
}

void TabPage1::OnShowWindow(bool show)
{
    if (!show)
        return;
    // The user may have changed port directions on the Programmable IO tab, or another USB
    // device may have been chosen on the Host tab, since the page was last shown.
    ResetBankLists();
    FillBankLists();
}

void TabPage1::OnDestroy()
{
    m_timer->stop();
    for (std::vector<Bank*>& panels : m_panels) {
        for (Bank* panel : panels)
            delete panel;
        panels.clear();
    }
    m_slotPanel = {};
    m_pioImage.reset();
}
