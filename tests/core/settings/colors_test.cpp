/*
 * Checks the display colour table and its link to a model's face material, then the conversion
 * between a COLORREF and a QColor. The fixture registers a sink that passes a colour on to the
 * material g_modelMaterial points at, so a test that watches the material sets that pointer before
 * it changes colour 0. Table, sink and pointer are global, so the fixture restores them around its
 * tests.
 */
#include <gtest/gtest.h>

#include "core/model/Material.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/QColorRef.h"

namespace {

CMaterial* g_modelMaterial = nullptr;
void toModelMaterial(std::uint32_t color)
{
    if (g_modelMaterial != nullptr)
        applyFaceColor(*g_modelMaterial, color);
}

class Colors : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDisplayColors();
        setFaceColorSink(toModelMaterial);
    }
    void TearDown() override
    {
        // The material was a local of the test body and is gone by now. Resetting with pointer and
        // sink still set would write white into a dead object, so both are cleared first.
        g_modelMaterial = nullptr;
        setFaceColorSink(nullptr);
        resetDisplayColors();
    }
};

TEST_F(Colors, ElevenDefaults)
{
    const std::uint32_t expected[] = {0xFFFFFF, 0xFF0000, 0xFFFF00, 0x0000FF, 0x0064FF, 0x00D9D9,
                                      0x0000FF, 0xFFFFFF, 0xC8DCDC, 0x0000FF, 0x000000};
    // The count must not exceed the eleven values listed here, or the loop reads past the array.
    for (int i = 0; i < kDisplayColorCount; ++i) {
        EXPECT_EQ(getDisplayColor(i), expected[i]) << i;
        EXPECT_EQ(getDefaultDisplayColor(i), expected[i]) << i;
    }
}

TEST_F(Colors, ColorZeroAlsoSetsTheModelsBuiltInMaterial)
{
    CMaterial material;
    material.ambient[3] = 0.3f;
    g_modelMaterial = &material;
    setDisplayColor(0, 0x336699); // red 0x99, green 0x66, blue 0x33
    EXPECT_EQ(getDisplayColor(0), 0x336699u);
    for (const float* rgb : {material.ambient, material.diffuse, material.displayColour}) {
        EXPECT_FLOAT_EQ(rgb[0], 0x99 / 255.0f);
        EXPECT_FLOAT_EQ(rgb[1], 0x66 / 255.0f);
        EXPECT_FLOAT_EQ(rgb[2], 0x33 / 255.0f);
    }
    EXPECT_FLOAT_EQ(material.ambient[3], 0.3f);  // alpha untouched
    EXPECT_FLOAT_EQ(material.emission[0], 0.0f); // other colours untouched

    setDisplayColor(1, 0x000000); // other entries leave the material alone
    EXPECT_FLOAT_EQ(material.diffuse[0], 0x99 / 255.0f);
}

TEST_F(Colors, WithoutAModelOnlyTheTableChanges)
{
    setDisplayColor(0, 0x010203);
    EXPECT_EQ(getDisplayColor(0), 0x010203u);
    CMaterial fresh; // a model opened later takes the colour
    applyFaceColor(fresh, getDisplayColor(0));
    EXPECT_FLOAT_EQ(fresh.displayColour[0], 3 / 255.0f);
}

TEST_F(Colors, ResetRestoresDefaultsAndWhiteMaterial)
{
    CMaterial material;
    g_modelMaterial = &material;
    // Colour 0 is among them, so the material holds 0x123456 too and the white checked below has
    // to come from the reset.
    for (int i = 0; i < kDisplayColorCount; ++i)
        setDisplayColor(i, 0x123456);
    resetDisplayColors();
    EXPECT_EQ(getDisplayColor(5), 0x00D9D9u);
    EXPECT_EQ(getDisplayColor(6), 0x0000FFu);
    EXPECT_EQ(getDisplayColor(8), 0xC8DCDCu);
    for (const float* rgb : {material.ambient, material.diffuse, material.displayColour})
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(rgb[k], 1.0f);
}

TEST_F(Colors, IndexOutsideTheTableIsIgnored)
{
    setDisplayColor(11, 0x123456);
    setDisplayColor(-1, 0x123456);
    EXPECT_EQ(getDisplayColor(11), 0u);
    // The write to 11 must not spill into the last entry, nor the write to -1 into the first.
    EXPECT_EQ(getDisplayColor(10), 0u);
    EXPECT_EQ(getDisplayColor(0), 0xFFFFFFu);
}

} // namespace

// A COLORREF keeps red in its low byte: QColor takes the channels from there, with the alpha
// asked for, and gives them back without it.
TEST(ColorRefQColor, ChannelsAndAlphaBothWays)
{
    const QColor colour = qColorFromColorRef(0x00336699u, 128);
    EXPECT_EQ(colour.red(), 0x99);
    EXPECT_EQ(colour.green(), 0x66);
    EXPECT_EQ(colour.blue(), 0x33);
    EXPECT_EQ(colour.alpha(), 128);
    // Without an alpha argument the result is opaque: QColor(0, 0, 255) has alpha 255, and the
    // comparison includes it.
    EXPECT_EQ(qColorFromColorRef(0x00FF0000u), QColor(0, 0, 255));
    EXPECT_EQ(colorRefFromQColor(colour), 0x00336699u);
    EXPECT_EQ(colorRefFromQColor(QColor(1, 2, 3, 4)), 0x00030201u);
}
