/*
 * Holds the fixed facts of the models the simulator knows and looks a model up by its code. The
 * table is built at compile time and lives as long as the program, so the span and the pointers
 * handed out may be kept, as Module does with its own row. The lookup is a binary search, which
 * ties it to the order of the rows.
 */
#include <velkorsim/model_table.h>

#include <algorithm>
#include <array>

namespace velkorsim {
namespace {

constexpr uint8_t kRs485 = 0;
constexpr uint8_t kUsb = 2;

// code, interface, firmware, A/D channels, D/A outputs, analog outputs, range constraints,
// outputs beyond the bank layout. Kept in code order for the binary search.
constexpr std::array<ModelFacts, 61> kModels = {{
    {110, kRs485, 2, 0, 0, 0, false, 0},
    {120, kRs485, 2, 0, 0, 0, false, 0},
    {130, kRs485, 2, 0, 0, 0, false, 0},
    {140, kRs485, 2, 0, 0, 0, false, 0},
    {150, kRs485, 2, 0, 0, 0, false, 0},
    {160, kRs485, 2, 0, 0, 0, false, 0},
    {170, kRs485, 2, 8, 0, 0, false, 0},
    {370, kRs485, 2, 2, 0, 0, false, 0},
    {410, kRs485, 2, 0, 0, 0, true, 0},
    {420, kRs485, 2, 0, 0, 0, true, 0},
    {421, kRs485, 2, 0, 0, 0, true, 0},
    {430, kRs485, 2, 0, 0, 0, true, 0},
    {440, kRs485, 2, 0, 0, 0, true, 0},
    {450, kRs485, 2, 0, 0, 0, true, 0},
    {460, kRs485, 2, 0, 0, 0, false, 0},
    {461, kRs485, 2, 0, 0, 0, false, 0},
    {462, kRs485, 2, 0, 0, 0, false, 0},
    {463, kRs485, 2, 0, 0, 0, false, 0},
    {470, kRs485, 2, 16, 2, 0, false, 0},
    {520, kRs485, 2, 0, 0, 0, true, 0},
    {530, kRs485, 2, 0, 0, 0, true, 0},
    {540, kRs485, 2, 0, 0, 0, true, 0},
    {570, kRs485, 2, 8, 0, 0, true, 0},
    {580, kRs485, 2, 0, 0, 0, true, 0},
    {6510, kRs485, 1, 8, 0, 0, false, 0},
    {6511, kRs485, 1, 6, 0, 0, false, 0},
    {6512, kRs485, 1, 6, 0, 0, false, 0},
    {6513, kRs485, 1, 8, 0, 0, false, 0},
    {6520, kRs485, 1, 0, 0, 8, false, 0},
    {6525, kRs485, 1, 0, 0, 4, false, 0},
    {8111, kUsb, 1, 0, 0, 0, false, 0},
    {8112, kUsb, 1, 0, 0, 0, false, 0},
    {8113, kUsb, 1, 0, 0, 0, false, 0},
    {8114, kUsb, 1, 0, 0, 0, false, 0},
    {8115, kUsb, 1, 0, 0, 0, false, 0},
    {8123, kUsb, 1, 0, 0, 0, false, 0},
    {8126, kUsb, 1, 0, 0, 0, false, 0},
    {8221, kUsb, 1, 0, 0, 0, false, 0},
    {8222, kUsb, 1, 0, 0, 0, false, 0},
    {8223, kUsb, 1, 0, 0, 0, false, 0},
    {8224, kUsb, 1, 0, 0, 0, false, 0},
    {8225, kUsb, 1, 0, 0, 0, false, 0},
    {8227, kUsb, 1, 16, 2, 0, false, 0},
    {8232, kUsb, 1, 0, 0, 0, false, 0},
    {8510, kRs485, 1, 0, 0, 0, false, 0},
    {8511, kRs485, 1, 0, 0, 0, false, 0},
    {8512, kRs485, 1, 0, 0, 0, false, 0},
    {8520, kRs485, 1, 0, 0, 0, false, 0},
    {8521, kRs485, 1, 0, 0, 0, false, 0},
    {9137, kRs485, 2, 8, 0, 0, true, 0},
    {9156, kRs485, 1, 72, 0, 0, false, 72},
    {9181, kRs485, 1, 8, 0, 0, false, 0},
    {9182, kRs485, 1, 0, 0, 0, false, 0},
    {9183, kRs485, 1, 0, 0, 0, false, 0},
    {9184, kRs485, 1, 0, 0, 0, false, 0},
    {9185, kRs485, 1, 0, 0, 8, false, 0},
    {9187, kRs485, 1, 6, 0, 0, false, 0},
    {9188, kRs485, 1, 0, 0, 0, false, 0},
    {9189, kRs485, 1, 6, 0, 0, false, 0},
    {9243, kRs485, 1, 8, 0, 0, false, 0},
    {9244, kRs485, 1, 0, 0, 4, false, 0},
}};

// Stops the build when a row is out of order, since the search would then miss models that are
// there. Equal codes in neighbouring rows pass, and a lookup finds the first of them, so codes
// must be kept unique by hand.
static_assert(std::ranges::is_sorted(kModels, {}, &ModelFacts::code));

} // namespace

std::span<const ModelFacts> allModels()
{
    return kModels;
}

const ModelFacts* findModel(uint16_t code)
{
    // Finds the first row whose code is not below the one sought, which need not be a match: 425
    // lands on 430, and the comparison below turns that into null. A code above 9244 gives end, so
    // end is ruled out before the row is read.
    auto found = std::ranges::lower_bound(kModels, code, {}, &ModelFacts::code);
    return (found != kModels.end() && found->code == code) ? &*found : nullptr;
}

} // namespace velkorsim
