// The "Digital IO" tab: the module's digital banks two at a time, one panel per slot, read
// every 250 ms while the page is shown and enabled. The output panels switch points through
// the page. For programmable-I/O modules the banks are the ports, input or output as the
// module reports their directions each time the page is shown.
#pragma once

#include <tessaro/digital_banks.h>
#include <tessaro/pio_image.h>

#include <corvex/bank_layouts.h>
#include <corvex/corvex_types.h>

#include <ui/page.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class Bank;
class CTessaroDlg;
class QTimer;

class TabPage1 : public ui::Page {
    Q_OBJECT
public:
    explicit TabPage1(CTessaroDlg* main);
    ~TabPage1() override;

    static constexpr int kBankPairListId = 1029;
    static constexpr int kPolarityListId = 1030;
    static constexpr std::chrono::milliseconds kPollPeriod{250};

    // Fills the bank list from the current model (reading a programmable module's port
    // directions) and gives the number of banks.
    int DetermineBanks();
    void ApplyBankPair();
    void ShowBankInSlot(bank_io_type kind, int slot);
    unsigned char ReadBank(uint8_t slave, int bankIndex, int runIndex);
    // Switches point `point` (1-based on the module) to *state (1 on, 0 off). Gives the
    // library's result.
    int WritePoint(velkor_type_t type, unsigned short point, const unsigned char* state);
    // Reads the first `slotCount` shown banks (at most two) and refreshes their panels.
    void RefreshBanks(int slotCount);
    void FillBankLists();
    void ResetBankLists();

    void OnBankPairChanged();
    void OnPolarityChanged();
    void OnTimer();
    void OnShowWindow(bool show);
    void OnDestroy();

    // The panel shown in slot 0 or 1, or nullptr while the slot is empty.
    Bank* slotPanel(int slot) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool pioMode() const { return m_pioImage.has_value(); }
    void sendPolarity(int activeLow);

    CTessaroDlg* m_main;
    QTimer* m_timer;
    // One panel of each class per slot, in the order of the panel-class table.
    std::array<std::vector<Bank*>, tessaro::kSlotCount> m_panels;
    std::array<Bank*, tessaro::kSlotCount> m_slotPanel{};
    std::array<int, tessaro::kSlotCount> m_runIndex{};
    std::vector<bank_io_type> m_bankTypes;
    int m_bankCount = 0;
    int m_selectedPair = -1;
    std::optional<tessaro::PioImage> m_pioImage;
};
