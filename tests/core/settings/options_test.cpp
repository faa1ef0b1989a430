/*
 * Checks how the program's options travel between global variables and the settings store. Most
 * tests seed the options key with raw values, run loadAppSettings and look at the globals, either
 * directly or by name through the option table. The save tests go the other way: they change
 * globals, call saveAppSettings, reset the globals to stand for a restart and load again. Because
 * the globals outlive a test, a case that follows another has to reset them and the store before
 * it seeds anything. The last part covers the user's reset to defaults, the stored language and
 * the clamping of page values.
 */
#include <cstring>
#include <variant>

#include "core/settings/DisplayColors.h"
#include "core/settings/OptionTable.h"
#include "tests/core/settings/OptionsFixture.h"
#include "tests/support/TestDoubles.h"

namespace {

using Value = OptionValue;

Value current(const OptionEntry& e)
{
    return optionValue(e);
}

// Linear search by exact name in the option table. Gives nullptr for an unknown name, so the
// result has to be checked before use.
const OptionEntry* find(const std::string& name)
{
    for (const OptionEntry& e : registryOptions())
        if (e.name == name)
            return &e;
    return nullptr;
}

// An unknown name is recorded as a failure but does not stop the test: the caller gets a
// default-constructed value and goes on with its other names.
Value valueOf(const std::string& name)
{
    const OptionEntry* e = find(name);
    EXPECT_NE(e, nullptr) << name;
    return e ? current(*e) : Value{};
}

// Values are compared as text, so the type held in the variant does not matter: false and the int
// 0 both give "0". Doubles get six decimals, 0.01 becoming "0.010000", so a smaller difference
// does not show. Strings are quoted, which keeps an empty one visible in a failure message.
std::string show(const Value& v)
{
    return std::visit([](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>) return "\"" + x + "\"";
        else return std::to_string(x);
    }, v);
}

// The value of every stored option after loading a fresh profile.
const std::vector<std::pair<std::string, Value>> kFreshDefaults = {
    {"iToolbarSize", 20}, {"bLargeToolbar", false}, {"bDarkMode", false}, {"iLengthUnitID", -1},
    {"bFirstLaunch", true}, {"bFirstViewerMode", true}, {"bCheckNewVersionAtStart", false},
    {"bCheckNewsAtStart", false}, // takes the value of bCheckNewVersionAtStart when not stored
    {"sLastNoticeId", std::string()}, {"bSoundForPick", false}, {"bZoomWheelInvert", false},
    {"bSoftwareRendering", false}, {"bDispFirstFaceNumCheckAlartDialog", true},
    {"bDontShowMessageBox_DeleteObjectWithVuzovudu", false}, {"bSlideColorToWhite", true},
    {"bBackUpOldFile", false}, {"bExportTextureFileName", false}, {"bAutoMergeOrphanEdgesWhenOpenModel", true},
    {"iExportPattern_FileFilterIndex", 1}, {"iExportPatternPerSheet_FileFilterIndex", 1},
    {"bUseEdgeColor", true}, {"bTextureSmooth", true}, {"bTextureBackside", false},
    {"bSetSelectedModelFaceRed", false}, {"bShowAssembledSizeOnScreen", true}, {"iPartsSeparateIndex", 3},
    {"iModelViewParsSlide", 25}, {"bUseAnimationForFaceCheck", true}, {"iFaceCheckAnimationSpeedIndex", 1},
    {"iOpacityOfUnselectedParts", 70}, {"bShowReferenceModel", true}, {"iRefModelOpacityPercent", 20},
    {"sRefModelLastFilePath", std::string()}, {"iRefModelLastHeightCM", 160}, {"bRefModelLastRotateZupToYup", false},
    {"bUnfoldAuto", true}, {"bUnfoldFitOnePage", false}, {"iUnfoldMethod", 0}, {"bUnfoldSymmetrically", true},
    {"bUnfoldSeparateMaterials", true}, {"bNotCrossPaperBorder", true}, {"bPackPartsTightly", false},
    {"dPartsLayoutSpaceMM", 5.0}, {"dDefaultScaleBeforeUnfold", 1.0}, {"bMergeNearEdgeOnVuzovudu", true},
    {"dMergeNearEdgeOnVuzovuduEPSMM", 0.01}, {"dMergeNearEdgeOnVuzovuduEPSMMByDialog", 0.1},
    {"bDrawFlaps", true}, {"dDefaultFlapHeightMM", 3.0}, {"bCalcFlapSizeAuto", true}, {"bFlapAlternate", false},
    {"iMaxFlapBaseAngle", 45}, {"iVirtualFlapHeightMM", 1.0},
    {"bPaintFlapWithNeighboringFaceInsteadOfOffsetFill", false}, {"bOmitFlatEdge", true}, {"iFlatEdgeAngle", 175},
    {"iMountainLineStyle", 3}, {"iValleyLineStyle", 2}, {"iCutLineStyle", 0},
    {"dMountainDot0", 1.0}, {"dMountainDot1", 1.0}, {"dMountainDot2", -1.0}, {"dMountainDot3", -1.0},
    {"dMountainDot4", -1.0}, {"dMountainDot5", -1.0}, {"dValleyDot0", 2.0}, {"dValleyDot1", 1.0},
    {"dValleyDot2", 0.5}, {"dValleyDot3", 1.0}, {"dValleyDot4", -1.0}, {"dValleyDot5", -1.0},
    {"bDrawWhiteLineBefore", false}, {"bLineAlpha", true}, {"dLineAlphaValue", 0.5}, {"iLineWidthID", 2},
    {"bApplyTransparencyToEdgeDraw", false}, {"bDispPartsName", false}, {"bShowAllJoiningArrows", false},
    {"bInvertEdgeID", false}, {"iEdgeIDfontSizePoint", 5}, {"bSnapToGrid", false}, {"dGridSizeMM", 5.0},
    {"bKeepCenterAfterRotate", true}, {"bLoadLastTextInfo", false}, {"iLastTextLineSpaceMM", 2},
    {"iLastTextFontSize", 36}, {"sLastTextFontName", std::string()}, {"sLastTextFontColor", 0u},
    {"bPrintPageNumber", true}, {"bPrintTombo", false}, {"bNoPrintBrankPage", true}, {"iResolutionID", 1},
    {"bShowRegistrationMark", false}, {"cutTomboType", 2}, {"CutTomboSizeMM", 20.0}, {"CutTomboLeftMM", 15.88},
    {"CutTomboRightMM", 15.88}, {"CutTomboTopMM", 15.88}, {"CutTomboButtomMM", 15.88},
    {"CutTomboThicknessMM", 0.5}, {"bFirstCut", true}, {"iCustomColors0", 0xFFFFFFu}, {"iCustomColors15", 0xFFFFFFu},
    {"iCustomColorIndex", 0}, {"iPaperType", 0}, {"iPaperLayout", 0}, {"iPaperMarginSideMM", 15},
    {"iPaperMarginTopMM", 15}, {"dPaperOtherWidthMM", 210.0}, {"dPaperOtherHeightMM", 297.0},
    {"color_0", 0xFFFFFFu}, {"color_4", 0x0064FFu}, {"color_8", 0xC8DCDCu}, {"color_10", 0u},
    {"iAccelComm0", 32829}, {"iAccelComm8", 32890}, {"iAccelKey3", 0}, {"iAccelVirt3", 1},
};

void expectFreshDefaults()
{
    for (const auto& [name, expected] : kFreshDefaults)
        EXPECT_EQ(show(valueOf(name)), show(expected)) << name;
}

TEST_F(FreshProfile, FreshProfileLoadsEveryDefault)
{
    AppSettingsHost host;
    loadAppSettings(&host);
    expectFreshDefaults();
    // Loading creates the options key even when nothing was stored before.
    EXPECT_TRUE(store().keyExists(optionsKey()));
    EXPECT_FALSE(bSoftwareRenderingActive);
    EXPECT_FALSE(host.allowToolbarLayoutRestore);
    EXPECT_TRUE(host.userAccelerators.empty());
    EXPECT_FALSE(sLastDataOpenedDir.empty());
    // With no folder stored, both last folders start from the same non-empty one.
    EXPECT_EQ(sLastTextureOpenedDir, sLastDataOpenedDir);
    // The host gets its slider positions from the load; 25 and 3 equal the defaults of
    // iModelViewParsSlide and iPartsSeparateIndex.
    EXPECT_EQ(host.viewingAngleSlider, 25);
    EXPECT_EQ(host.gapSlider, 3);
}

// Gives every table option a value different from its default.
void changeEveryOption()
{
    int n = 0;
    for (const OptionEntry& e : registryOptions()) {
        // Counted before the switch, so the first entry uses 1, not 0: an int without limits would
        // get 1001, a double 0.25, a colour 0x010203. The number also makes values of the same
        // kind differ, which exposes two options stored under each other's name.
        ++n;
        switch (e.kind) {
        case OptionKind::Bool: *static_cast<bool*>(e.target) = !*static_cast<bool*>(e.target); break;
        // An option with limits takes its upper end, which no default is.
        case OptionKind::Int: *static_cast<int*>(e.target) = e.low <= e.high ? int(e.high) : 1000 + n; break;
        // An entry has limits when low <= high; low above high marks one without. A value beyond
        // the limits would be refused at the next load and break the round trip.
        case OptionKind::Double: *static_cast<double*>(e.target) = e.low <= e.high ? e.high : 0.25 * n; break;
        case OptionKind::Color: *static_cast<std::uint32_t*>(e.target) = 0x010203u * n; break;
        // The last three bytes are one non-ASCII character in UTF-8, so the round trip covers
        // encoding as well.
        case OptionKind::String: *static_cast<std::string*>(e.target) = "text " + std::to_string(n) + " \xE3\x81\x82"; break;
        default: break;
        }
    }
    // Paper values depend on one another, since the largest margin follows from the paper size.
    // The upper ends set by the loop are therefore replaced by one consistent custom sheet:
    // margins 5 and 6 lie far below 45 % of 150 and 250.
    g_optionPaper.paperType = 11;
    g_optionPaper.landscape = 1;
    g_optionPaper.marginSide = 5;
    g_optionPaper.marginTop = 6;
    g_optionPaper.customWidth = 150;
    g_optionPaper.customHeight = 250;
    for (int j = 0; j < kUserAccelCount; ++j)
        g_userAccelTable[j] = UserAccel{std::uint8_t(FVIRTKEY | FCONTROL), 0, std::uint16_t('A' + j), kUserAccelCommands[j]};
}

TEST_F(FreshProfile, SaveRestartLoadGivesTheSameValues)
{
    changeEveryOption();
    // Without this flag the last text settings are not written, and their values would come back
    // as defaults.
    g_textSettingsUsed = true;
    saveAppSettings();
    EXPECT_FALSE(bFirstLaunch);

    // Taken after the save, so anything saving itself changes in the globals is part of the
    // expected values. It is kept as text because the reset below overwrites the variables the
    // table points to.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const OptionEntry& e : registryOptions())
        saved.emplace_back(e.name, show(current(e)));

    resetOptionsToDefaults(); // the restart
    AppSettingsHost host;
    loadAppSettings(&host);
    EXPECT_TRUE(host.allowToolbarLayoutRestore);
    // The first four branches are options that by design do not simply come back through the
    // loader. A new option of that sort needs its own branch here; the others must return
    // unchanged.
    for (const auto& [name, text] : saved) {
        if (name == "bUnfoldFitOnePage")
            EXPECT_EQ(show(valueOf(name)), "0") << "starts false in every run";
        else if (name == "sLastNoticeId")
            EXPECT_EQ(show(valueOf(name)), "\"\"") << "written by the update check only";
        else if (name == "bLoadLastTextInfo")
            EXPECT_EQ(show(valueOf(name)), "1");
        else if (name == "iUI_Language")
            EXPECT_EQ(show(readStoredUiLanguage()), text) << "read by the application, not the loader";
        else
            EXPECT_EQ(show(valueOf(name)), text) << name;
    }
    EXPECT_EQ(host.userAccelerators.size(), 9u);
    // The default margins are separate variables that loading sets from the accepted paper
    // margins.
    EXPECT_EQ(g_defaultMarginSide, 5);
    EXPECT_EQ(g_defaultMarginTop, 6);
    EXPECT_TRUE(bSoftwareRenderingActive);
}

TEST_F(FreshProfile, LastTextSettingsNeedTheFlagOnBothSides)
{
    iLastTextFontSize = 99;
    sLastTextFontName = "Serif";
    g_textSettingsUsed = false;
    saveAppSettings();
    // With the flag off, saving leaves out both the value and the marker that would allow it to be
    // read.
    EXPECT_FALSE(store().readValue(optionsKey(), "iLastTextFontSize"));
    EXPECT_FALSE(store().readValue(optionsKey(), "bLoadLastTextInfo"));

    // Stored values are ignored while "bLoadLastTextInfo" is stored as false.
    std::uint8_t no = 0;
    store().writeValue(optionsKey(), "bLoadLastTextInfo", RegValue::binary(&no, 1));
    int size = 77;
    store().writeValue(optionsKey(), "iLastTextFontSize", RegValue::binary(&size, 4));
    // Needed because the size in memory is still 99. The load is expected to leave the variable
    // alone, so without the reset the check for 36 would fail even though 77 was ignored.
    resetOptionsToDefaults();
    loadAppSettings(nullptr);
    EXPECT_EQ(iLastTextFontSize, 36);
}

TEST_F(FreshProfile, ValueOfAnotherTypeOrLengthIsIgnored)
{
    std::uint8_t one = 1, four[4] = {9, 0, 0, 0}, eight[8] = {};
    struct Case {
        const char* name;
        RegValue value;
    } cases[] = {
        {"iToolbarSize", RegValue::dword(32)},                 // REG_DWORD instead of binary
        {"iToolbarSize", RegValue::binary(&one, 1)},           // too short
        {"iEdgeIDfontSizePoint", RegValue::binary(eight, 8)},  // too long
        {"bUnfoldAuto", RegValue::binary(four, 4)},            // a bool is one byte
        {"dGridSizeMM", RegValue::binary(four, 4)},            // a double is eight bytes
        {"bSnapToGrid", RegValue::string("1")},
        {"sLastTextFontName", RegValue::binary(four, 4)},
        {"color_1", RegValue::dword(0x123456)},
        {"sRefModelLastFilePath", RegValue::string(std::string(260, 'x'))}, // longer than 259
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the case a new folder, an empty store and default options. Otherwise a value from
        // the case before would still be stored, as with the two entries for iToolbarSize.
        SetUp();
        store().createKey(optionsKey());
        store().writeValue(optionsKey(), c.name, c.value);
        // Read after SetUp, so this is the default. For the first case it is 20, and the stored 32
        // must not replace it because it has the wrong type.
        Value before = valueOf(c.name);
        loadAppSettings(nullptr);
        EXPECT_EQ(show(valueOf(c.name)), show(before));
    }
}

TEST_F(FreshProfile, StringsUpTo259UnitsAndExpandStringsAreRead)
{
    store().createKey(optionsKey());
    // 259 is the longest text accepted; the test above shows 260 being refused.
    store().writeValue(optionsKey(), "sRefModelLastFilePath", RegValue::string(std::string(259, 'y')));
    // An expandable string is accepted like a plain one, but its text is taken as it stands:
    // %HOME% is not replaced.
    store().writeValue(optionsKey(), "sLastNoticeId", RegValue::string("%HOME%/n", RegType::ExpandString));
    loadAppSettings(nullptr);
    EXPECT_EQ(sRefModelLastFilePath, std::string(259, 'y'));
    EXPECT_EQ(sLastNoticeId, "%HOME%/n");
}

// Stores an int in the form the loader accepts: four binary bytes, lowest first, so 105 becomes 69
// 00 00 00 in hex. The cast to unsigned comes before the shift to give negative values a defined
// bit pattern, -1 becoming four FF bytes.
void storeInt(const std::string& name, int value)
{
    std::uint8_t b[4];
    for (int k = 0; k < 4; ++k) b[k] = std::uint8_t(std::uint32_t(value) >> (8 * k));
    SettingsStore::user().writeValue(CRegistryPaths::optionsKey(), name, RegValue::binary(b, 4));
}

// Stores the eight bytes of the double as they lie in memory. Going through memcpy avoids reading
// the double through a pointer of another type.
void storeDouble(const std::string& name, double value)
{
    std::uint8_t b[8];
    std::memcpy(b, &value, 8);
    SettingsStore::user().writeValue(CRegistryPaths::optionsKey(), name, RegValue::binary(b, 8));
}

// A bad index is refused, not pulled to the nearest valid one: paper type 12 gives the default 0
// and not 11, and cutTomboType -5 gives 2 and not 0. The pairs sit on both sides of a limit, such
// as line width 9 and 10.
TEST_F(FreshProfile, OutOfRangeIndexKeepsTheDefault)
{
    struct Case {
        const char* name;
        int value;
        int expected;
    } cases[] = {
        {"iPaperType", 12, 0},   {"iPaperType", -1, 0},  {"iPaperType", 11, 11},
        {"iPaperLayout", 2, 0},  {"iPaperLayout", 1, 1}, {"iLineWidthID", 10, 2},
        {"iLineWidthID", 9, 9},  {"iResolutionID", 4, 1}, {"cutTomboType", 3, 2},
        {"cutTomboType", -5, 2}, {"cutTomboType", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.value));
        SetUp();
        store().createKey(optionsKey());
        storeInt(c.name, c.value);
        loadAppSettings(nullptr);
        EXPECT_EQ(show(valueOf(c.name)), show(c.expected));
    }
}

TEST_F(FreshProfile, MarginsWithoutPrintableAreaAreRefused)
{
    store().createKey(optionsKey());
    storeInt("iPaperMarginSideMM", 105); // A4: 210 - 2 x 105 = 0
    storeInt("iPaperMarginTopMM", 20);
    loadAppSettings(nullptr);
    EXPECT_EQ(g_optionPaper.marginSide, 15);
    EXPECT_EQ(g_optionPaper.marginTop, 20); // within the limits on its own
    EXPECT_EQ(g_defaultMarginSide, 15);
    // The limit 94 is 45 % of 210, which is 94.5, cut to a whole number. A refused value adds one
    // line that starts with a line break and shows name, value and limits.
    EXPECT_EQ(takeStoredValuesLeftOut(), "\niPaperMarginSideMM=105 (0 - 94)");

    SetUp();
    store().createKey(optionsKey());
    storeInt("iPaperType", 11);
    // The refused width falls back to 210 before the margin is judged. Measured against a width of
    // 0, the margin of 10 would be refused too.
    storeDouble("dPaperOtherWidthMM", 0.0);
    storeInt("iPaperMarginSideMM", 10);
    loadAppSettings(nullptr);
    EXPECT_EQ(g_optionPaper.paperType, 11);
    EXPECT_DOUBLE_EQ(g_optionPaper.customWidth, 210.0);
    EXPECT_EQ(g_optionPaper.marginSide, 10);
    EXPECT_GT(g_optionPaper.getPrintableWidth(), 0.0);
    // The margin refused in the first half no longer appears, so the list describes the latest
    // load.
    EXPECT_EQ(takeStoredValuesLeftOut(), "\ndPaperOtherWidthMM=0.000000 (50 - 100000)");
}

// The settings store keeps the page dialog's limits too: a stored paper value outside them (a
// custom size of a micrometre, a margin beyond 45 % of the paper) is not taken and is named at
// the start with its limits; the paper's other values are taken.
TEST_F(FreshProfile, StoredPaperOutsideThePageLimitsIsNotTaken)
{
    // The last two cases sit on the limits. Width 50 and height 100000 are both still accepted,
    // and 45 % of 50 is 22.5, so a margin of 22 passes while 23 falls back to 15. In the first
    // three cases at least one size is refused and the margin is judged on its own. When several
    // values are refused, they are named in a fixed order, width before height.
    struct Case {
        double width, height;
        int marginSide;
        double expectedWidth;
        int expectedMarginSide;
        const char* named;
    } cases[] = {
        {0.001, 0.001, 0, 210.0, 0,
         "\ndPaperOtherWidthMM=0.001000 (50 - 100000)\ndPaperOtherHeightMM=0.001000 (50 - 100000)"},
        {20.0, 300.0, 5, 210.0, 5, "\ndPaperOtherWidthMM=20.000000 (50 - 100000)"},
        {300.0, 100001.0, 5, 300.0, 5, "\ndPaperOtherHeightMM=100001.000000 (50 - 100000)"},
        {50.0, 100000.0, 22, 50.0, 22, ""},
        {50.0, 100000.0, 23, 50.0, 15, "\niPaperMarginSideMM=23 (0 - 22)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.marginSide));
        SetUp();
        store().createKey(optionsKey());
        storeInt("iPaperType", 11);
        storeDouble("dPaperOtherWidthMM", c.width);
        storeDouble("dPaperOtherHeightMM", c.height);
        storeInt("iPaperMarginSideMM", c.marginSide);
        loadAppSettings(nullptr);
        EXPECT_EQ(g_optionPaper.paperType, 11);
        EXPECT_DOUBLE_EQ(g_optionPaper.customWidth, c.expectedWidth);
        EXPECT_EQ(g_optionPaper.marginSide, c.expectedMarginSide);
        EXPECT_EQ(g_defaultMarginSide, c.expectedMarginSide);
        // Whatever was stored, the paper left after loading has to satisfy the limits as a whole,
        // not just value by value.
        EXPECT_TRUE(isWithinPageLimits(g_optionPaper));
        EXPECT_EQ(takeStoredValuesLeftOut(), c.named);
    }
}

// A stored shortcut is assigned by its command number, not by the position it is stored under. 'C'
// is stored at position 2 but belongs to command 32829, which owns slot 0 of the table. Two
// entries for one command go to the same slot, so the one read later replaces the earlier.
TEST_F(FreshProfile, ShortcutsMatchTheirCommandLaterDuplicateWins)
{
    store().createKey(optionsKey());
    // position: key, flags, command
    const int stored[][3] = {
        {'A', FVIRTKEY | FSHIFT, 32851}, // Text
        {'B', FVIRTKEY, 40000},          // no such command: dropped
        {'C', FVIRTKEY | FCONTROL, 32829},
        {'D', FVIRTKEY | FALT, 32851},   // Text again: the later one stays
        {0x1234 + 0x10000, 0x101, 32890}, // only the low 16 / 8 bits count
    };
    for (int j = 0; j < 5; ++j) {
        storeInt("iAccelKey" + std::to_string(j), stored[j][0]);
        storeInt("iAccelVirt" + std::to_string(j), stored[j][1]);
        storeInt("iAccelComm" + std::to_string(j), stored[j][2]);
    }
    AppSettingsHost host;
    loadAppSettings(&host);
    const UserAccel& text = g_userAccelTable[userAccelIndexOfCommand(32851)];
    EXPECT_EQ(text.key, 'D');
    EXPECT_EQ(text.fVirt, FVIRTKEY | FALT);
    EXPECT_EQ(g_userAccelTable[0].key, 'C');
    // 0x11234 was stored, and its low 16 bits are 0x1234. Likewise the flags 0x101 keep their low
    // 8 bits, 1.
    EXPECT_EQ(g_userAccelTable[8].key, 0x1234);
    EXPECT_EQ(g_userAccelTable[8].fVirt, 1);
    // Loading fills keys and flags but leaves the command of a slot as it was, even where nothing
    // was stored for it.
    for (int j = 0; j < kUserAccelCount; ++j)
        EXPECT_EQ(g_userAccelTable[j].cmd, kUserAccelCommands[j]);
    // The host receives the slots that have a key: five entries were stored, one had an unknown
    // command and two shared a slot. The assertion stops the test here if the size is wrong, since
    // the lines below index the list.
    ASSERT_EQ(host.userAccelerators.size(), 3u); // in table order
    EXPECT_EQ(host.userAccelerators[0].cmd, 32829);
    EXPECT_EQ(host.userAccelerators[1].cmd, 32851);
    EXPECT_EQ(host.userAccelerators[2].cmd, 32890);
}

TEST_F(FreshProfile, SoftwareRenderingIsFixedForTheRun)
{
    store().createKey(optionsKey());
    std::uint8_t yes = 1;
    store().writeValue(optionsKey(), "bSoftwareRendering", RegValue::binary(&yes, 1));
    loadAppSettings(nullptr);
    EXPECT_TRUE(bSoftwareRenderingActive);
    EXPECT_TRUE(bSoftwareRendering);
}

TEST_F(FreshProfile, LastFoldersComeFromMySettings)
{
    store().createKey(CRegistryPaths::settingsKey());
    store().writeValue(CRegistryPaths::settingsKey(), "sLastDataOpenedDir", RegValue::string("/data/models"));
    loadAppSettings(nullptr);
    EXPECT_EQ(sLastDataOpenedDir, "/data/models");
    // The folders are stored separately. A stored data folder does not become the texture folder,
    // although both start out equal in a fresh profile.
    EXPECT_NE(sLastTextureOpenedDir, "/data/models");
}

TEST_F(FreshProfile, ToolbarResetDeletesTheStoredLayouts)
{
    const std::string bars = CRegistryPaths::productKey() + "\\ControlBars";
    // The nested key makes sure the whole branch is removed, not just an empty key.
    store().createKey(bars + "\\Bar0");
    g_toolbarLayoutReset = true;
    saveAppSettings();
    EXPECT_FALSE(store().keyExists(bars));
    EXPECT_TRUE(store().keyExists(optionsKey()));
}

// Prepares a profile with something in every place the reset deals with: a changed option and a
// last folder, a toolbar layout and a window placement. The changes come after the load, which
// would overwrite them, and before the save, which puts them in the store.
class ResetToDefault : public FreshProfile {
protected:
    void SetUp() override
    {
        FreshProfile::SetUp();
        loadAppSettings(nullptr);
        sLastDataOpenedDir = "/last/data";
        bUnfoldAuto = false;
        saveAppSettings();
        store().createKey(CRegistryPaths::productKey() + "\\ControlBars\\Bar0");
        WriteProfileInt("Window", "Placement", 1);
    }
    std::string key(const char* sub) const { return CRegistryPaths::productKey() + "\\" + sub; }
};

TEST_F(ResetToDefault, CancelKeepsEverything)
{
    RecordingCoreUi ui;
    ui.answers = {MsgResult::Cancel};
    resetSettingsToDefault();
    // Asserted because the next line reads the first message and needs it to exist.
    ASSERT_EQ(ui.count(173), 1);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(store().keyExists(optionsKey()));
    EXPECT_FALSE(g_optionsResetDone);
}

// No answer is queued, and the question then counts as accepted. A single message means that the
// deletions raised no error.
TEST_F(ResetToDefault, DeletesOptionsBarsAndWindowButKeepsMySettings)
{
    RecordingCoreUi ui;
    resetSettingsToDefault();
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(g_optionsResetDone);
    EXPECT_FALSE(store().keyExists(optionsKey()));
    EXPECT_FALSE(store().keyExists(key("ControlBars")));
    EXPECT_FALSE(store().keyExists(key("Window")));
    EXPECT_TRUE(store().keyExists(CRegistryPaths::settingsKey()));
    EXPECT_FALSE(bUnfoldAuto) << "options in memory stay for the run";

    // At close only the last folders are written; the next start sees the defaults.
    sLastDataOpenedDir = "/other";
    saveAppSettings();
    EXPECT_FALSE(store().keyExists(optionsKey()));
    // Stands for the restart: bUnfoldAuto is still false in memory. If the save above had written
    // it, the load would bring false back, so true afterwards shows that no options were stored.
    resetOptionsToDefaults();
    loadAppSettings(nullptr);
    EXPECT_TRUE(bUnfoldAuto);
    EXPECT_EQ(sLastDataOpenedDir, "/other");
}

TEST_F(ResetToDefault, FailedDeletionShowsErrorAndString227)
{
    store().createKey(optionsKey() + "\\Blocker"); // a plain deletion fails with a sub-key
    RecordingCoreUi ui;
    resetSettingsToDefault();
    // The question, the error and the text for string 227, in that order.
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[1].text, "error");
    EXPECT_EQ(ui.messages[2].stringId, 227);
    EXPECT_EQ(ui.messages[2].text, "Unable to Open Registry");
    // One failed deletion does not stop the others, and the done flag is set all the same. The
    // toolbar key is removed despite its own sub-key.
    EXPECT_FALSE(store().keyExists(key("ControlBars")));
    EXPECT_TRUE(g_optionsResetDone);
}

TEST_F(FreshProfile, StoredLanguageIsValidated)
{
    // -1 stands both for no stored language and for a number outside the accepted range, as with 7
    // below.
    EXPECT_EQ(readStoredUiLanguage(), -1);
    store().createKey(optionsKey());
    storeInt("iUI_Language", 4);
    EXPECT_EQ(readStoredUiLanguage(), 4);
    storeInt("iUI_Language", 7);
    EXPECT_EQ(readStoredUiLanguage(), -1);
}

// Clamping moves a value to the nearest limit, unlike loading, which refuses it: the font size 2
// becomes 4, not the default 5. The values cover lower and upper ends, for ints and doubles.
TEST(OptionClamps, AdvancedPageLimits)
{
    iEdgeIDfontSizePoint = 2;
    iOpacityOfUnselectedParts = 150;
    dGridSizeMM = 0.0;
    iVirtualFlapHeightMM = 500.0;
    dMergeNearEdgeOnVuzovuduEPSMM = -1.0;
    iMaxFlapBaseAngle = 95;
    clampAdvancedPageOptions();
    EXPECT_EQ(iEdgeIDfontSizePoint, 4);
    EXPECT_EQ(iOpacityOfUnselectedParts, 100);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 0.1);
    EXPECT_DOUBLE_EQ(iVirtualFlapHeightMM, 100.0);
    EXPECT_DOUBLE_EQ(dMergeNearEdgeOnVuzovuduEPSMM, 0.0);
    EXPECT_EQ(iMaxFlapBaseAngle, 90);
    // This test has no fixture to clean up after it, so it restores the globals itself before
    // other tests see them.
    resetOptionsToDefaults();
}

} // namespace
