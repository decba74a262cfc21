/*
 * Converts between positions in the baud and parity lists, the codes behind them and the text
 * shown for them. Baud codes start at 1 and list positions at 0, while a parity code is its own
 * position. Codes or positions outside the lists come back as nullopt, which the summary text
 * turns into "unknown".
 */
#include <tessaro/line_lists.h>

#include <corvex/baud_codes.h>

namespace tessaro {

std::vector<std::string> baudRateListTexts()
{
    std::vector<std::string> texts;
    for (uint32_t rate : corvex::kBaudRates)
        texts.push_back(std::to_string(rate));
    return texts;
}

std::optional<int> listIndexOfBaudCode(int baudCode)
{
    // Checked before subtracting, so code 1 becomes position 0 and an unknown code cannot become
    // -1.
    if (!corvex::baudRateOfCode(baudCode))
        return std::nullopt;
    return baudCode - 1;
}

std::optional<int> listIndexOfParityCode(int parityCode)
{
    if (parityCode < 0 || parityCode >= static_cast<int>(kParityListTexts.size()))
        return std::nullopt;
    return parityCode;
}

std::optional<uint32_t> baudRateOfListIndex(int index)
{
    return corvex::baudRateOfCode(baudCodeOfListIndex(index));
}

std::string lineSettingsText(int rateIndex, int parityIndex)
{
    // Sized by the parity list, so an index that listIndexOfParityCode accepts stays inside this
    // array.
    constexpr std::array<std::string_view, kParityListTexts.size()> kParityWords = {
        "no parity", "odd parity", "even parity"};
    const std::optional<uint32_t> rate = baudRateOfListIndex(rateIndex);
    const std::optional<int> parity = listIndexOfParityCode(parityIndex);
    return (rate ? std::to_string(*rate) : std::string("unknown")) + " baud, "
        + std::string(parity ? kParityWords[static_cast<size_t>(*parity)] : "unknown parity");
}

std::optional<corvex::PortParity> portParityOfListIndex(int index)
{
    switch (index) {
    case 0: return corvex::PortParity::None;
    case 1: return corvex::PortParity::Odd;
    case 2: return corvex::PortParity::Even;
    default: return std::nullopt;
    }
}

} // namespace tessaro
