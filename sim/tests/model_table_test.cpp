/*
 * Checks the table of simulated models in three ways: a written-out list of codes must be found,
 * each row must serve at least one point, and the analog figures of chosen models must match.
 * Single models are fetched through findModel, which gives null for a code without a row, while
 * the search for empty rows walks allModels, so a new row is covered there without a change here.
 */
#include <velkorsim/model_table.h>

#include <corvex/bank_layouts.h>

#include <gtest/gtest.h>

namespace velkorsim {
namespace {

TEST(ModelTable, KnowsEveryCatalogueAndUsbModel)
{
    const uint16_t codes[] = {
        110, 120, 130, 140, 150, 160, 170, 370, 410, 420, 421, 430, 440, 450, 462, 463, 470,
        520, 530, 540, 570, 580, 6510, 6511, 6512, 6513, 6520, 6525, 8221, 8222, 8223, 8224,
        8225, 8227, 8232, 8510, 8511, 8512, 8520, 8521, 9137, 9156, 9181, 9182, 9183, 9184,
        9185, 9187, 9188, 9189, 9243, 9244, 8111, 8112, 8113, 8114, 8115, 8123, 8126,
    };
    for (uint16_t code : codes)
        EXPECT_NE(findModel(code), nullptr) << code;
    EXPECT_EQ(findModel(0), nullptr);
    // 411 lies just above the listed 410, so a lookup that settled for a neighbouring row would be
    // caught.
    EXPECT_EQ(findModel(411), nullptr);
}

// Every model serves something: banks, ports, channels or outputs. A row that serves
// nothing is a typing slip in the table.
TEST(ModelTable, EveryModelHasPoints)
{
    for (const ModelFacts& model : allModels()) {
        bool any = !corvex::fixedBankLayout(model.code).empty() ||
                   corvex::programmablePortCount(model.code) > 0 || model.adChannels > 0 ||
                   model.analogOutputs > 0 || model.outputsBeyondBanks > 0;
        EXPECT_TRUE(any) << model.code;
    }
}

TEST(ModelTable, AnalogFacts)
{
    struct Case {
        uint16_t code;
        int adChannels, daOutputs, analogOutputs;
        bool rangeConstraints;
    };
    const Case cases[] = {
        {170, 8, 0, 0, false}, {370, 2, 0, 0, false}, {470, 16, 2, 0, false},
        {8227, 16, 2, 0, false}, {6511, 6, 0, 0, false}, {9156, 72, 0, 0, false},
        {570, 8, 0, 0, true}, {9137, 8, 0, 0, true}, {6520, 0, 0, 8, false},
        {6525, 0, 0, 4, false}, {9185, 0, 0, 8, false}, {9244, 0, 0, 4, false},
        {410, 0, 0, 0, true}, {110, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ModelFacts* model = findModel(c.code);
        // A fatal check, because the lines after it dereference the pointer.
        ASSERT_NE(model, nullptr) << c.code;
        EXPECT_EQ(model->adChannels, c.adChannels) << c.code;
        EXPECT_EQ(model->daOutputs, c.daOutputs) << c.code;
        EXPECT_EQ(model->analogOutputs, c.analogOutputs) << c.code;
        EXPECT_EQ(model->rangeConstraints, c.rangeConstraints) << c.code;
    }
}

} // namespace
} // namespace velkorsim
