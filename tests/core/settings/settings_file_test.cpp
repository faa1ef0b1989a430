#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include "core/settings/DisplayColors.h"
#include "core/settings/SettingsFile.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "tests/core/settings/OptionsFixture.h"
#include "tests/support/TestDoubles.h"

namespace {

// A fresh profile's options as the settings file holds them.
const char* const kFreshExport = R"(version=1
iUI_Language=0
iToolbarSize=20
bLargeToolbar=0
bUseEdgeColor=1
bSoundForPick=0
bZoomWheelInvert=0
bTextureSmooth=1
bSlideColorToWhite=1
bNoPrintBrankPage=1
bUseAnimationForFaceCheck=1
bSnapToGrid=0
bCheckNewVersionAtStart=0
bCheckNewsAtStart=0
bDispPartsName=0
bFirstLaunch=1
bFirstViewerMode=1
bApplyTransparencyToEdgeDraw=0
bPaintFlapWithNeighboringFaceInsteadOfOffsetFill=0
bSoftwareRendering=0
bShowAssembledSizeOnScreen=1
iFaceCheckAnimationSpeedIndex=1
iMaxFlapBaseAngle=45
iVirtualFlapHeightMM=1.000000
dGridSizeMM=5.000000
iPartsSeparateIndex=3
iModelViewParsSlide=25
iLengthUnitID=-1
bMergeNearEdgeOnVuzovudu=1
dMergeNearEdgeOnVuzovuduEPSMM=0.010000
dMergeNearEdgeOnVuzovuduEPSMMByDialog=0.100000
bBackUpOldFile=0
bKeepCenterAfterRotate=1
bAutoMergeOrphanEdgesWhenOpenModel=1
bUnfoldAuto=1
bUnfoldFitOnePage=0
bDontShowMessageBox_DeleteObjectWithVuzovudu=0
dDefaultScaleBeforeUnfold=1.000000
bDispFirstFaceNumCheckAlartDialog=1
bShowAllJoiningArrows=0
bExportTextureFileName=0
bPackPartsTightly=0
bCalcFlapSizeAuto=1
iUnfoldMethod=0
bUnfoldSymmetrically=1
bUnfoldSeparateMaterials=1
bNotCrossPaperBorder=1
dPartsLayoutSpaceMM=5.000000
iEdgeIDfontSizePoint=5
bInvertEdgeID=0
dDefaultFlapHeightMM=3.000000
bDrawFlaps=1
bFlapAlternate=0
bLineAlpha=1
dLineAlphaValue=0.500000
bPrintPageNumber=1
bPrintTombo=0
iResolutionID=1
iLineWidthID=2
bDarkMode=0
bShowRegistrationMark=0
bSetSelectedModelFaceRed=0
iOpacityOfUnselectedParts=70
bTextureBackside=0
bLoadLastTextInfo=0
iLastTextLineSpaceMM=2
iLastTextFontSize=36
sLastTextFontName=
sLastTextFontColor=0
color_0=16777215
color_1=16711680
color_2=16776960
color_3=255
color_4=25855
color_5=55769
color_6=255
color_7=16777215
color_8=13163740
color_9=255
color_10=0
iCustomColors0=16777215
iCustomColors1=16777215
iCustomColors2=16777215
iCustomColors3=16777215
iCustomColors4=16777215
iCustomColors5=16777215
iCustomColors6=16777215
iCustomColors7=16777215
iCustomColors8=16777215
iCustomColors9=16777215
iCustomColors10=16777215
iCustomColors11=16777215
iCustomColors12=16777215
iCustomColors13=16777215
iCustomColors14=16777215
iCustomColors15=16777215
iCustomColorIndex=0
bFirstCut=1
cutTomboType=2
CutTomboSizeMM=20.000000
CutTomboLeftMM=15.880000
CutTomboRightMM=15.880000
CutTomboTopMM=15.880000
CutTomboButtomMM=15.880000
CutTomboThicknessMM=0.500000
iAccelKey0=0
iAccelVirt0=1
iAccelComm0=32829
iAccelKey1=0
iAccelVirt1=1
iAccelComm1=32826
iAccelKey2=0
iAccelVirt2=1
iAccelComm2=32839
iAccelKey3=0
iAccelVirt3=1
iAccelComm3=32879
iAccelKey4=0
iAccelVirt4=1
iAccelComm4=32812
iAccelKey5=0
iAccelVirt5=1
iAccelComm5=32851
iAccelKey6=0
iAccelVirt6=1
iAccelComm6=32858
iAccelKey7=0
iAccelVirt7=1
iAccelComm7=32889
iAccelKey8=0
iAccelVirt8=1
iAccelComm8=32890
iPaperMarginSideMM=15
iPaperMarginTopMM=15
dPaperOtherWidthMM=210.000000
dPaperOtherHeightMM=297.000000
iPaperType=0
iPaperLayout=0
bDrawWhiteLineBefore=0
bOmitFlatEdge=1
iFlatEdgeAngle=175
iMountainLineStyle=3
iValleyLineStyle=2
iCutLineStyle=0
dMountainDot0=1.000000
dValleyDot0=2.000000
dMountainDot1=1.000000
dValleyDot1=1.000000
dMountainDot2=-1.000000
dValleyDot2=0.500000
dMountainDot3=-1.000000
dValleyDot3=1.000000
dMountainDot4=-1.000000
dValleyDot4=-1.000000
dMountainDot5=-1.000000
dValleyDot5=-1.000000
iExportPatternPerSheet_FileFilterIndex=1
iExportPattern_FileFilterIndex=1
)";

std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class SettingsFile : public FreshProfile {
protected:
    void SetUp() override
    {
        FreshProfile::SetUp();
        loadAppSettings(nullptr);
        folder = makeTempFolder("sf");
        g_settingsFileMap.clear();
        restarts = 0;
        setSettingsRestartHandler([this] { ++restarts; });
    }
    void TearDown() override
    {
        setSettingsRestartHandler(nullptr);
        FreshProfile::TearDown();
    }
    // Imports `text`; returns the result.
    int importText(const std::string& text)
    {
        auto p = folder / "in.settings";
        writeText(p, text);
        return importSettingsFile(p);
    }
    // In a fresh profile, imports `before` (taken without a word), then `paper` behind a grid size;
    // the rest of the file is taken, the paper kept lies within the page limits, and the one
    // message names exactly `named` ("" for none).
    void importPaperAfter(const std::string& before, const std::string& paper, const std::string& named)
    {
        SetUp();
        ui.messages.clear();
        ASSERT_EQ(importText("version=1\n" + before), 0);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        EXPECT_EQ(importText("version=1\ndGridSizeMM=2.5\n" + paper), 0);
        EXPECT_DOUBLE_EQ(dGridSizeMM, 2.5);
        EXPECT_TRUE(isWithinPageLimits(g_optionPaper));
        expectNamed(named);
    }
    // The messages said are the one that lists the values left out, naming exactly `named` ("" for
    // no message at all).
    void expectNamed(const std::string& named)
    {
        std::vector<std::string> said;
        for (const auto& message : ui.messages)
            said.push_back(message.text);
        EXPECT_EQ(said, named.empty() ? std::vector<std::string>{} : std::vector<std::string>{formatString(1113, {named})});
    }
    std::filesystem::path folder;
    int restarts = 0;
    RecordingCoreUi ui;
};

TEST_F(SettingsFile, ExportOfAFreshProfile)
{
    auto p = folder / "fresh.settings";
    ASSERT_EQ(exportSettingsFile(p), 0);
    EXPECT_EQ(readText(p), kFreshExport);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsFile, ImportingTheExportChangesNothing)
{
    bSnapToGrid = true;
    dGridSizeMM = 2.125;
    sLastTextFontName = "IPA Gothic";
    g_textSettingsUsed = true;
    g_userAccelTable[2].key = 'J';
    auto p = folder / "same.settings";
    ASSERT_EQ(exportSettingsFile(p), 0);
    const std::string before = readText(p);
    ASSERT_EQ(importSettingsFile(p), 0);
    auto again = folder / "again.settings";
    ASSERT_EQ(exportSettingsFile(again), 0);
    EXPECT_EQ(readText(again), before);
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsFile, WrongOrMissingVersionIsRefused)
{
    for (const char* text : {"version=2\ndGridSizeMM=2.5\n", "dGridSizeMM=2.5\n", "version=\n"}) {
        SCOPED_TRACE(text);
        ui.messages.clear();
        EXPECT_EQ(importText(text), 1);
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].text, "Invalid version");
        EXPECT_EQ(ui.messages[1].text, "Failed to open the setting file.");
        EXPECT_DOUBLE_EQ(dGridSizeMM, 5.0);
    }
}

TEST_F(SettingsFile, AnEarlierImportCannotLendItsVersion)
{
    ASSERT_EQ(importText("version=1\n"), 0);
    EXPECT_EQ(importText("dGridSizeMM=2.5\n"), 1);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 5.0);
}

TEST_F(SettingsFile, UnreadableFileIsReported)
{
    EXPECT_EQ(importSettingsFile(folder / "missing.settings"), 1);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_FALSE(ui.messages[0].text.empty()); // the system's own error text
    EXPECT_EQ(ui.messages[1].text, "Failed to open the setting file.");
}

TEST_F(SettingsFile, PipesAndDevicesAreRefusedWithoutWaiting)
{
    const auto pipe = folder / "pipe.settings";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(60); // a blocking open would hang the run
    for (const std::filesystem::path& path : {pipe, std::filesystem::path("/dev/zero"), folder}) {
        ui.messages.clear();
        EXPECT_EQ(importSettingsFile(path), 1) << path;
        ASSERT_EQ(ui.messages.size(), 2u) << path;
        EXPECT_FALSE(ui.messages[0].text.empty());
        EXPECT_EQ(ui.messages[1].text, "Failed to open the setting file.");
    }
    ::alarm(0);
}

TEST_F(SettingsFile, ExportThroughALinkReplacesTheLinkedFile)
{
    const auto elsewhere = makeTempFolder("linked");
    std::ofstream(elsewhere / "real.settings") << "old";
    std::filesystem::create_symlink(elsewhere / "real.settings", folder / "link.settings");
    ASSERT_EQ(exportSettingsFile(folder / "link.settings"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.settings"));
    std::ifstream in(elsewhere / "real.settings");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind("version=", 0), 0u) << first;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
}

TEST_F(SettingsFile, ExportFailureIsReportedAndKeepsTheOldFile)
{
    EXPECT_EQ(exportSettingsFile(folder / "no-such-folder" / "x.settings"), 1);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "Failed to open the setting file.");

    // The target is a folder: writing succeeds but the rename fails; nothing is left behind.
    std::filesystem::create_directory(folder / "dir.settings");
    ui.messages.clear();
    EXPECT_EQ(exportSettingsFile(folder / "dir.settings"), 1);
    EXPECT_EQ(ui.messages.size(), 1u);
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, ValueConversions)
{
    struct Case {
        const char* line;
        std::function<bool()> holds;
    } cases[] = {
        {"dGridSizeMM=2.5", [] { return dGridSizeMM == 2.5 && !bSnapToGrid; }},
        {"bSnapToGrid=abc", [] { return !bSnapToGrid; }},
        {"bSnapToGrid= -3", [] { return bSnapToGrid; }},
        {"bSnapToGrid= -3x", [] { return !bSnapToGrid; }}, // not a number: left out
        {"iLengthUnitID=", [] { return iLengthUnitID == -1; }},
        {"iFlatEdgeAngle=  170deg", [] { return iFlatEdgeAngle == 175; }},
        {"iFlatEdgeAngle=  170 ", [] { return iFlatEdgeAngle == 170; }},
        {" dGridSizeMM=2.5", [] { return dGridSizeMM == 5.0; }}, // the key has a blank in front
        {"dGridSizeMM =2.5", [] { return dGridSizeMM == 5.0; }},
        {"color_3=65280", [] { return g_displayColors[3] == 0x00FF00; }},
        {"sLastTextFontName=Sans", [] { return sLastTextFontName.empty(); }}, // text settings unused
        {"bUnfoldFitOnePage=1", [] { return !bUnfoldFitOnePage; }},
        {"bLoadLastTextInfo=1", [] { return !bLoadLastTextInfo; }},
        {"bSoftwareRendering=1", [] { return bSoftwareRendering && !bSoftwareRenderingActive; }},
        {"iAccelKey4=65", [] { return g_userAccelTable[4].key == 65 && g_userAccelTable[4].cmd == 32812; }},
        {"iAccelComm4=32851", [] { return g_userAccelTable[4].cmd == 32812 && g_userAccelTable[5].key == 0; }},
        {"iAccelComm4=12345", [] { return g_userAccelTable[4].cmd == 32812; }}, // unknown command
        {"iPaperType=12", [] { return g_optionPaper.paperType == 0; }},
        {"iPaperType=9", [] { return g_optionPaper.paperType == 9; }},
        {"iPaperLayout=-1", [] { return g_optionPaper.landscape == 0; }},
        {"iLineWidthID=10", [] { return iLineWidthID == 2; }},
        {"iResolutionID=3", [] { return iResolutionID == 3; }},
        {"cutTomboType=7", [] { return cutTomboType == 2; }},
        {"iUI_Language=9", [] { return iUI_Language == 0; }},
        {"iPaperMarginSideMM=120", [] { return g_optionPaper.marginSide == 15; }},
        {"iPaperMarginSideMM=20", [] { return g_optionPaper.marginSide == 20 && g_defaultMarginSide == 15; }},
        {"iEdgeIDfontSizePoint=8\r", [] { return iEdgeIDfontSizePoint == 8; }}, // CR LF line end
        {"=5", [] { return g_settingsFileMap.size() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        EXPECT_EQ(importText(std::string("version=1\n") + c.line + "\n"), 0);
        EXPECT_TRUE(c.holds());
        EXPECT_EQ(restarts, 0);
    }
}

// The page dialog's limits hold for an imported paper: a custom size of 50 to 100000 mm each way
// and margins of whole millimetres up to 45 % of the paper across them. Each paper value outside
// is left out on its own and named with its limits in the message of the values left out; the
// other settings of the file, and the paper's other values, are taken.
TEST_F(SettingsFile, PaperValuesOutsideThePageLimitsAreLeftOutOneByOne)
{
    struct Case {
        const char* before; // imported first, taken without a word
        const char* paper;
        const char* named;  // the lines of the message, "" for none
        double width;       // the custom width afterwards
        int marginSide;     // the side margin afterwards
        int paperType;      // the type afterwards
    } cases[] = {
        {"", "iPaperType=11\ndPaperOtherWidthMM=0.001\ndPaperOtherHeightMM=0.001\niPaperMarginSideMM=0\niPaperMarginTopMM=0\n",
         "\ndPaperOtherWidthMM=0.001 (50 - 100000)\ndPaperOtherHeightMM=0.001 (50 - 100000)", 210.0, 0, 11},
        {"", "iPaperType=11\ndPaperOtherWidthMM=49.9\ndPaperOtherHeightMM=300\n", "\ndPaperOtherWidthMM=49.9 (50 - 100000)",
         210.0, 15, 11},
        {"", "iPaperType=0\ndPaperOtherWidthMM=100000.5\n", "\ndPaperOtherWidthMM=100000.5 (50 - 100000)", 210.0, 15, 0},
        {"", "iPaperType=11\ndPaperOtherWidthMM=nan\n", "\ndPaperOtherWidthMM=nan (50 - 100000)", 210.0, 15, 11},
        {"", "iPaperType=11\ndPaperOtherWidthMM=50\ndPaperOtherHeightMM=100000\niPaperMarginSideMM=22\n", "", 50.0, 22, 11},
        {"", "iPaperType=11\ndPaperOtherWidthMM=50\ndPaperOtherHeightMM=100000\niPaperMarginSideMM=23\n",
         "\niPaperMarginSideMM=23 (0 - 22)", 50.0, 15, 11},
        {"", "iPaperMarginSideMM=94\n", "", 210.0, 94, 0}, // A4: 45 % of 210 mm is 94.5 mm
        {"", "iPaperMarginSideMM=95\n", "\niPaperMarginSideMM=95 (0 - 94)", 210.0, 15, 0},
        {"", "iPaperLayout=1\niPaperMarginTopMM=95\n", "\niPaperMarginTopMM=95 (0 - 94)", 210.0, 15, 0},
        {"", "iPaperMarginSideMM=-15\ndPaperOtherWidthMM=-210\n",
         "\niPaperMarginSideMM=-15 (0 - 94)\ndPaperOtherWidthMM=-210 (50 - 100000)", 210.0, 15, 0},
        // Neither the file's margin nor the one before fits the file's paper: the paper is taken,
        // with the nearest margin it holds, and that is said.
        {"iPaperMarginSideMM=90\n", "iPaperType=11\ndPaperOtherWidthMM=60\niPaperMarginSideMM=-5\n",
         "\niPaperMarginSideMM=-5 (0 - 27)\n\niPaperMarginSideMM is now 0 mm, the nearest that a paper of 60.0 x 297.0 mm "
         "takes: it holds neither the margin above nor the current one.",
         60.0, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        importPaperAfter(c.before, c.paper, c.named);
        EXPECT_DOUBLE_EQ(g_optionPaper.customWidth, c.width);
        EXPECT_EQ(g_optionPaper.marginSide, c.marginSide);
        EXPECT_EQ(g_optionPaper.paperType, c.paperType);
    }
}

// A margin is weighed against the paper that is kept: the file's paper when its own values are
// valid, else what the paper was. A margin that does not fit it is named with the numbers it may
// take there and gives way to the one before when that fits, else to the nearest that fits, which
// is said; a margin that fits is kept. The paper's valid values are never blamed for a margin.
TEST_F(SettingsFile, MarginsAreWeighedAgainstThePaperKept)
{
    struct Case {
        const char* before; // imported first, taken without a word
        const char* paper;
        const char* named;  // the lines of the message, "" for none
        int type, layout;
        double width, height;
        int side, top;
    } const cases[] = {
        // Side margin 30 on A4, then the same file with a custom paper of 60 x 100 mm.
        {"iPaperMarginSideMM=30\n",
         "iPaperMarginSideMM=30\niPaperMarginTopMM=15\ndPaperOtherWidthMM=60.000000\ndPaperOtherHeightMM=100.000000\n"
         "iPaperType=11\niPaperLayout=0\n",
         "\niPaperMarginSideMM=30 (0 - 27)\n\niPaperMarginSideMM is now 27 mm, the nearest that a paper of 60.0 x "
         "100.0 mm takes: it holds neither the margin above nor the current one.",
         11, 0, 60.0, 100.0, 27, 15},
        // The same without margin lines: the margin is named as it stands.
        {"iPaperMarginSideMM=30\n", "iPaperType=11\ndPaperOtherWidthMM=60\ndPaperOtherHeightMM=100\n",
         "\niPaperMarginSideMM=30 (0 - 27)\n\niPaperMarginSideMM is now 27 mm, the nearest that a paper of 60.0 x "
         "100.0 mm takes: it holds neither the margin above nor the current one.",
         11, 0, 60.0, 100.0, 27, 15},
        // The file's margin does not fit its paper, the one before does: that one stays.
        {"iPaperType=6\niPaperMarginTopMM=200\n",
         "iPaperType=11\ndPaperOtherWidthMM=50\ndPaperOtherHeightMM=300\niPaperMarginSideMM=47\niPaperMarginTopMM=60\n",
         "\niPaperMarginSideMM=47 (0 - 22)", 11, 0, 50.0, 300.0, 15, 60},
        {"iPaperType=6\niPaperMarginTopMM=200\n",
         "iPaperType=11\ndPaperOtherWidthMM=50\ndPaperOtherHeightMM=300\niPaperMarginSideMM=47\n",
         "\niPaperMarginSideMM=47 (0 - 22)\niPaperMarginTopMM=200 (0 - 135)\n\niPaperMarginTopMM is now 135 mm, the "
         "nearest that a paper of 50.0 x 300.0 mm takes: it holds neither the margin above nor the current one.",
         11, 0, 50.0, 300.0, 15, 135},
        // The file's paper is refused on its own: its margins are weighed against B3, which holds them.
        {"iPaperType=6\n", "iPaperType=11\ndPaperOtherWidthMM=49\ndPaperOtherHeightMM=300\niPaperMarginSideMM=47\n",
         "\ndPaperOtherWidthMM=49 (50 - 100000)", 11, 0, 210.0, 300.0, 47, 15},
        {"iPaperType=6\n", "iPaperType=77\niPaperMarginSideMM=47\niPaperMarginTopMM=200\n", "\niPaperType=77 (0 - 11)",
         6, 0, 210.0, 297.0, 47, 200},
        // Turned to landscape, A4 is 210 mm high: a top margin of 100 mm no longer fits.
        {"iPaperMarginTopMM=100\n", "iPaperLayout=1\n",
         "\niPaperMarginTopMM=100 (0 - 94)\n\niPaperMarginTopMM is now 94 mm, the nearest that a paper of 297.0 x "
         "210.0 mm takes: it holds neither the margin above nor the current one.",
         0, 1, 210.0, 297.0, 15, 94},
        {"iPaperMarginTopMM=90\n", "iPaperLayout=1\n", "", 0, 1, 210.0, 297.0, 15, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "then\n" + c.paper);
        importPaperAfter(c.before, c.paper, c.named);
        const CPaper& p = g_optionPaper;
        EXPECT_EQ(p.paperType, c.type);
        EXPECT_EQ(p.landscape, c.layout);
        EXPECT_DOUBLE_EQ(p.customWidth, c.width);
        EXPECT_DOUBLE_EQ(p.customHeight, c.height);
        EXPECT_EQ(p.marginSide, c.side);
        EXPECT_EQ(p.marginTop, c.top);
    }
}

// Values an option does not take (a paper type, a mark type or a language the program does not
// know) are left out with one message naming each as the file wrote it; the rest is taken.
TEST_F(SettingsFile, ValuesOutsideTheirRangeAreNamedInAMessage)
{
    ui.messages.clear();
    const int markType = cutTomboType;
    EXPECT_EQ(importText("version=1\niPaperType=77\ndGridSizeMM=2.5\ncutTomboType=7\niResolutionID=2\niUI_Language=9\n"), 0);
    EXPECT_EQ(g_optionPaper.paperType, 0);
    EXPECT_EQ(cutTomboType, markType);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 2.5);
    EXPECT_EQ(iResolutionID, 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 1113);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    const std::string& text = ui.messages[0].text;
    EXPECT_EQ(text.rfind(formatString(1113, {std::string()}), 0), 0u) << text;
    for (const char* named : {"\niPaperType=77", "\ncutTomboType=7", "\niUI_Language=9"})
        EXPECT_NE(text.find(named), std::string::npos) << named << " in " << text;
    EXPECT_EQ(text.find("iResolutionID"), std::string::npos) << text;

    ui.messages.clear();
    EXPECT_EQ(importText("version=1\niPaperType=9\n"), 0);
    EXPECT_TRUE(ui.messages.empty());
}

namespace {

// Options whose values are a set or a range, with numbers each takes (its ends among them) and
// numbers outside, as a settings file or the settings store may hold them.
struct SetOption {
    const char* name;
    std::variant<int*, double*> option;
    std::vector<const char*> taken;
    std::vector<const char*> refused;
    const char* range;          // as the message of the values left out gives it
    bool inSettingsFile = true; // else only in the settings store
};

const std::vector<SetOption>& setOptions()
{
    static const std::vector<SetOption> table = {
        {"iLengthUnitID", &iLengthUnitID, {"-1", "1"}, {"7", "-2"}, "-1 - 1"},
        {"iUnfoldMethod", &iUnfoldMethod, {"1", "0"}, {"9", "-1"}, "0 - 1"},
        {"iMountainLineStyle", &iMountainLineStyle, {"0", "3"}, {"42", "-1"}, "0 - 3"},
        {"iValleyLineStyle", &iValleyLineStyle, {"3", "0"}, {"4", "-1"}, "0 - 3"},
        {"iCutLineStyle", &iCutLineStyle, {"1", "3"}, {"-1", "4"}, "0 - 3"},
        {"iFaceCheckAnimationSpeedIndex", &iFaceCheckAnimationSpeedIndex, {"0", "2"}, {"99", "-1"}, "0 - 2"},
        {"iPartsSeparateIndex", &iPartsSeparateIndex, {"0", "9"}, {"-40", "10"}, "0 - 9"},
        {"iModelViewParsSlide", &iModelViewParsSlide, {"0", "100"}, {"-1", "101"}, "0 - 100"},
        {"iCustomColorIndex", &iCustomColorIndex, {"7", "0"}, {"8", "-1"}, "0 - 7"},
        {"iExportPattern_FileFilterIndex", &iExportPattern_FileFilterIndex, {"8", "1"}, {"0", "9"}, "1 - 8"},
        {"iExportPatternPerSheet_FileFilterIndex", &iExportPatternPerSheet_FileFilterIndex, {"7", "1"}, {"8", "0"}, "1 - 7"},
        {"dDefaultFlapHeightMM", &dDefaultFlapHeightMM, {"0.000000", "1000.000000"}, {"-5", "1000.500000"}, "0 - 1000"},
        {"dPartsLayoutSpaceMM", &dPartsLayoutSpaceMM, {"1000.000000", "0.000000"}, {"-0.500000", "1000.500000"}, "0 - 1000"},
        {"dDefaultScaleBeforeUnfold", &dDefaultScaleBeforeUnfold, {"0.000001", "1000000.000000"}, {"-2", "0.000000"}, "> 0"},
        {"dLineAlphaValue", &dLineAlphaValue, {"0.000000", "1.000000"}, {"9", "-0.100000"}, "0 - 1"},
        {"dMergeNearEdgeOnVuzovuduEPSMMByDialog", &dMergeNearEdgeOnVuzovuduEPSMMByDialog, {"10.000000", "0.000000"},
         {"10.500000", "-1"}, "0 - 10"},
        {"iRefModelOpacityPercent", &iRefModelOpacityPercent, {"0", "100"}, {"101", "-1"}, "0 - 100", false},
        {"iRefModelLastHeightCM", &iRefModelLastHeightCM, {"30", "300"}, {"29", "301"}, "30 - 300", false},
    };
    return table;
}

double setOptionValue(const SetOption& o)
{
    return std::visit([](auto* option) { return static_cast<double>(*option); }, o.option);
}

// A number as the settings store's left-out lines write it.
std::string storedText(const SetOption& o, const char* text)
{
    return std::holds_alternative<int*>(o.option) ? formatInt(leadingInt(text)) : formatFixed(leadingDouble(text), 6);
}

// The "\n<name>=<value>" lines of a message's list, in byte order.
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<double> setOptionValues()
{
    std::vector<double> values;
    for (const SetOption& o : setOptions()) values.push_back(setOptionValue(o));
    return values;
}

} // namespace

// The program's own export with values a person may have typed over it: three options of a set
// at 99 and six negative sizes, among them a side margin and a custom paper width. Each value
// left out is named once, with the numbers it may take, in the one message that lists them, and
// keeps its value; the same values in the settings store are named so at the start.
TEST_F(SettingsFile, EveryValueLeftOutIsNamedWithItsRangeInOneMessage)
{
    struct Typed {
        const char* name;
        const char* value; // typed over the export's
        const char* range; // as the message gives it
    } const typed[] = {
        {"iUnfoldMethod", "99", "0 - 1"},
        {"iCutLineStyle", "99", "0 - 3"},
        {"iCustomColorIndex", "99", "0 - 7"},
        {"dGridSizeMM", "-5.000000", "0.1 - 1000"},
        {"dPartsLayoutSpaceMM", "-2.000000", "0 - 1000"},
        {"dDefaultFlapHeightMM", "-5.000000", "0 - 1000"},
        {"CutTomboSizeMM", "-10.000000", "5 - 20"},
        {"iPaperMarginSideMM", "-15", "0 - 94"},
        {"dPaperOtherWidthMM", "-210.000000", "50 - 100000"},
    };
    ASSERT_EQ(exportSettingsFile(folder / "own.settings"), 0);
    const std::string own = readText(folder / "own.settings");
    std::string file = own;
    std::string named;
    for (const Typed& t : typed) {
        const std::string key = std::string("\n") + t.name + "=";
        const size_t at = file.find(key);
        ASSERT_NE(at, std::string::npos) << t.name;
        const size_t value = at + key.size();
        file.replace(value, file.find('\n', value) - value, t.value);
        named += key + t.value + " (" + t.range + ")";
    }
    ui.messages.clear();
    EXPECT_EQ(importText(file), 0);
    std::string said;
    for (const auto& message : ui.messages) said += "[" + message.text + "]\n";
    ASSERT_EQ(ui.messages.size(), 1u) << said;
    EXPECT_EQ(ui.messages[0].stringId, 1113);
    const std::string start = formatString(1113, {std::string()});
    ASSERT_EQ(ui.messages[0].text.rfind(start, 0), 0u) << ui.messages[0].text;
    EXPECT_EQ(sortedLines(ui.messages[0].text.substr(start.size())), sortedLines(named));
    // Nothing was taken: exported again, the file is the one before.
    ASSERT_EQ(exportSettingsFile(folder / "again.settings"), 0);
    EXPECT_EQ(readText(folder / "again.settings"), own);

    // The settings store, as a damaged or hand-edited one may hold the same values.
    SetUp();
    ui.messages.clear();
    store().createKey(optionsKey());
    for (const Typed& t : typed) {
        if (t.name[0] == 'i')
            writeRegInt(store(), optionsKey(), t.name, leadingInt(t.value));
        else
            writeRegDouble(store(), optionsKey(), t.name, leadingDouble(t.value));
    }
    loadAppSettings(nullptr);
    EXPECT_EQ(sortedLines(takeStoredValuesLeftOut()), sortedLines(named));
    ASSERT_EQ(exportSettingsFile(folder / "stored.settings"), 0);
    EXPECT_EQ(readText(folder / "stored.settings"), own);
}

// Every option of a set or a range takes its values, from a settings file and from the settings
// store, without a word; one outside is left out, named in one message as the file wrote it, and
// the option keeps its value.
TEST_F(SettingsFile, OptionsOfASetOrARangeTakeOnlyTheirValues)
{
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        SetUp();
        ui.messages.clear();
        const std::vector<double> before = setOptionValues();
        std::string file = "version=1\nbSnapToGrid=1\n", listed;
        for (const SetOption& o : setOptions()) {
            if (!o.inSettingsFile)
                continue;
            file += std::string(o.name) + "=" + o.refused[k] + "\n";
            listed += std::string("\n") + o.name + "=" + o.refused[k] + " (" + o.range + ")";
        }
        EXPECT_EQ(importText(file), 0);
        EXPECT_TRUE(bSnapToGrid); // the rest of the file is taken
        EXPECT_EQ(setOptionValues(), before);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].stringId, 1113);
        const std::string start = formatString(1113, {std::string()});
        ASSERT_EQ(ui.messages[0].text.rfind(start, 0), 0u) << ui.messages[0].text;
        EXPECT_EQ(sortedLines(ui.messages[0].text.substr(start.size())), sortedLines(listed));

        // Exported, the values kept are what the next import takes without a word.
        ASSERT_EQ(exportSettingsFile(folder / "out.settings"), 0);
        ui.messages.clear();
        EXPECT_EQ(importSettingsFile(folder / "out.settings"), 0);
        EXPECT_TRUE(ui.messages.empty());

        file = "version=1\n";
        for (const SetOption& o : setOptions())
            if (o.inSettingsFile)
                file += std::string(o.name) + "=" + o.taken[k] + "\n";
        EXPECT_EQ(importText(file), 0);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
        for (const SetOption& o : setOptions()) {
            if (o.inSettingsFile) {
                EXPECT_EQ(setOptionValue(o), leadingDouble(o.taken[k])) << o.name;
            }
        }
    }

    for (const bool inside : {true, false}) {
        for (std::size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(inside ? "stored inside " : "stored outside ") + std::to_string(k));
            SetUp();
            const std::vector<double> before = setOptionValues();
            store().createKey(optionsKey());
            std::string listed;
            for (const SetOption& o : setOptions()) {
                const char* text = inside ? o.taken[k] : o.refused[k];
                if (std::holds_alternative<int*>(o.option))
                    writeRegInt(store(), optionsKey(), o.name, leadingInt(text));
                else
                    writeRegDouble(store(), optionsKey(), o.name, leadingDouble(text));
                listed += std::string("\n") + o.name + "=" + storedText(o, text) + " (" + o.range + ")";
            }
            loadAppSettings(nullptr);
            if (inside) {
                EXPECT_EQ(takeStoredValuesLeftOut(), "");
                for (const SetOption& o : setOptions()) EXPECT_EQ(setOptionValue(o), leadingDouble(o.taken[k])) << o.name;
            } else {
                EXPECT_EQ(sortedLines(takeStoredValuesLeftOut()), sortedLines(listed));
                EXPECT_EQ(setOptionValues(), before);
            }
        }
    }
}

// The messages of an import that fails or leaves paper values out read in the interface language
// from end to end: the reason, or what became of the file with each value left out and its limits.
TEST_F(SettingsFile, MessagesReadInTheInterfaceLanguage)
{
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    const std::string deNotOpened = "Die Einstellungsdatei konnte nicht geöffnet werden.";
    const std::string deLeftOut = "Die Einstellungsdatei enthält Werte, die dieses Programm nicht übernehmen kann. Sie "
                                  "wurden ausgelassen, und die betroffenen Einstellungen behalten ihre bisherigen Werte "
                                  "(in Klammern die zulässigen Werte):";
    const std::string jaNotOpened = "設定ファイルを開けませんでした。";
    const std::string jaLeftOut = "設定ファイルに、このプログラムでは使えない値が含まれています。これらの値は読み込まず、"
                                  "該当する設定は現在の値のままにしました (括弧内は使える値の範囲):";
    struct Case {
        int language;
        const char* file; // null: no file
        std::vector<std::string> messages;
    } const cases[] = {
        {LangGerman, "version=2\n", {"Ungültige Version", deNotOpened}},
        {LangGerman, nullptr, {"Datei oder Ordner nicht gefunden", deNotOpened}},
        {LangGerman, "version=1\niPaperType=11\ndPaperOtherWidthMM=49.5\ndPaperOtherHeightMM=300\n",
         {deLeftOut + "\ndPaperOtherWidthMM=49.5 (50 - 100000)"}},
        {LangGerman, "version=1\niPaperMarginSideMM=95\n", {deLeftOut + "\niPaperMarginSideMM=95 (0 - 94)"}},
        {LangJapanese, "version=2\n", {"無効なバージョンです", jaNotOpened}},
        {LangJapanese, nullptr, {"ファイルまたはフォルダーが見つかりません", jaNotOpened}},
        {LangJapanese, "version=1\niPaperType=11\ndPaperOtherWidthMM=49.5\ndPaperOtherHeightMM=300\n",
         {jaLeftOut + "\ndPaperOtherWidthMM=49.5 (50 - 100000)"}},
        {LangJapanese, "version=1\niPaperMarginSideMM=95\n", {jaLeftOut + "\niPaperMarginSideMM=95 (0 - 94)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(no file)");
        SetUp();
        ui.messages.clear();
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        if (c.file != nullptr)
            importText(c.file);
        else
            importSettingsFile(folder / "missing.settings");
        std::vector<std::string> texts;
        for (const auto& message : ui.messages)
            texts.push_back(message.text);
        EXPECT_EQ(texts, c.messages);
    }
}

// A number is read only whole, in the form the file writes it: one written with a decimal comma,
// with a unit or another word after it, or no number at all is named with the numbers the option
// takes and left out, as a number outside them is; the rest of the file is taken.
TEST_F(SettingsFile, ValuesThatAreNotNumbersOfTheFilesFormAreNamedAndLeftOut)
{
    struct Case {
        const char* line;
        const char* named; // as the message lists it
    } const cases[] = {
        {"dGridSizeMM=2,5", "dGridSizeMM=2,5 (0.1 - 1000)"},
        {"dDefaultFlapHeightMM=7,5", "dDefaultFlapHeightMM=7,5 (0 - 1000)"},
        {"iLineWidthID=abc", "iLineWidthID=abc (0 - 9)"},
        {"iFlatEdgeAngle=170deg", "iFlatEdgeAngle=170deg (0 - 180)"},
        {"iResolutionID=2.0", "iResolutionID=2.0 (0 - 3)"},
        {"iLengthUnitID=", "iLengthUnitID= (-1 - 1)"},
        {"CutTomboSizeMM=10.000000 mm", "CutTomboSizeMM=10.000000 mm (5 - 20)"},
        {"bSnapToGrid=1x", "bSnapToGrid=1x"},
        {"color_3=0x00FF00", "color_3=0x00FF00"},
        {"iCustomColors2=255 255", "iCustomColors2=255 255"},
        {"iPaperMarginSideMM=2O", "iPaperMarginSideMM=2O (0 - 94)"},
        {"dPaperOtherHeightMM=300mm", "dPaperOtherHeightMM=300mm (50 - 100000)"},
        {"iAccelKey2=8l", "iAccelKey2=8l (0 - 65535)"},
        {"iAccelVirt2=9;", "iAccelVirt2=9; (0 - 255)"},
    };
    ASSERT_EQ(exportSettingsFile(folder / "own.settings"), 0);
    const std::string own = readText(folder / "own.settings");
    std::string file = "version=1\ndPartsLayoutSpaceMM=7.5\n", named;
    for (const Case& c : cases) {
        file += std::string(c.line) + "\n";
        named += std::string("\n") + c.named;
    }
    ui.messages.clear();
    EXPECT_EQ(importText(file), 0);
    EXPECT_DOUBLE_EQ(dPartsLayoutSpaceMM, 7.5); // the rest of the file is taken
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 1113);
    const std::string start = formatString(1113, {std::string()});
    ASSERT_EQ(ui.messages[0].text.rfind(start, 0), 0u) << ui.messages[0].text;
    EXPECT_EQ(sortedLines(ui.messages[0].text.substr(start.size())), sortedLines(named));
    // Nothing else changed: exported again, the file is the one before.
    dPartsLayoutSpaceMM = 5.0;
    ASSERT_EQ(exportSettingsFile(folder / "again.settings"), 0);
    EXPECT_EQ(readText(folder / "again.settings"), own);
}

// A shortcut line of the file gives its key and modifiers to the command it names, as the settings
// store's are read at the start; a command that no shortcut has is named and its line left out,
// and every other key stays as it was, also after the restart that brings the shortcuts in.
TEST_F(SettingsFile, AShortcutGoesToTheCommandItNamesAndAnUnknownCommandIsNamed)
{
    struct Set {
        int entry; // in the table of nine
        std::uint16_t key;
        std::uint8_t flags;
    };
    struct Case {
        const char* lines;
        const char* named; // the lines of the message, "" for none
        std::vector<Set> set;
    } const cases[] = {
        {"iAccelKey3=81\niAccelVirt3=1\niAccelComm3=12345\n", "\niAccelComm3=12345", {}},
        {"iAccelKey3=81\niAccelComm3=Edge\n", "\niAccelComm3=Edge", {}},
        {"iAccelKey3=81\niAccelVirt3=9\n", "", {{3, 81, 9}}}, // no command line: the position's own
        {"iAccelKey4=81\niAccelVirt4=9\niAccelComm4=32851\n", "", {{5, 81, 9}}},
        {"iAccelKey0=81\niAccelComm0=32851\niAccelKey5=87\niAccelComm5=32851\n", "", {{5, 87, 1}}}, // the later
        {"iAccelKey2=70000\niAccelVirt2=1\niAccelComm2=32839\n", "\niAccelKey2=70000 (0 - 65535)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        SetUp();
        for (int j = 0; j < kUserAccelCount; ++j)
            g_userAccelTable[j].key = std::uint16_t('A' + j);
        ui.messages.clear();
        EXPECT_EQ(importText(std::string("version=1\n") + c.lines), 0);
        expectNamed(c.named);
        for (const bool restarted : {false, true}) {
            SCOPED_TRACE(restarted ? "after a restart" : "after the import");
            if (restarted) {
                ASSERT_TRUE(saveAppSettings());
                resetOptionsToDefaults();
                loadAppSettings(nullptr);
            }
            for (int j = 0; j < kUserAccelCount; ++j) {
                UserAccel wanted{FVIRTKEY, 0, std::uint16_t('A' + j), kUserAccelCommands[j]};
                for (const Set& set : c.set)
                    if (set.entry == j) {
                        wanted.key = set.key;
                        wanted.fVirt = set.flags;
                    }
                const UserAccel& got = g_userAccelTable[j];
                EXPECT_EQ(got.key, wanted.key) << j;
                EXPECT_EQ(got.fVirt, wanted.fVirt) << j;
                EXPECT_EQ(got.cmd, wanted.cmd) << j;
            }
        }
    }
}

TEST_F(SettingsFile, LaterDuplicateWinsAndLastLineNeedsNoLineEnd)
{
    EXPECT_EQ(importText("version=1\r\ndGridSizeMM=1\r\ndGridSizeMM=7.5"), 0);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 7.5);
}

TEST_F(SettingsFile, TextSettingsAreReadOnlyWhenUsed)
{
    g_textSettingsUsed = true;
    EXPECT_EQ(importText("version=1\nsLastTextFontName= Noto Sans \nsLastTextFontColor=255\n"), 0);
    EXPECT_EQ(sLastTextFontName, " Noto Sans ");
    EXPECT_EQ(sLastTextFontColor, 255u);
}

TEST_F(SettingsFile, LanguageOrToolbarChangeAsksForRestart)
{
    struct Case {
        const char* line;
        int restarts;
    } cases[] = {{"iUI_Language=1", 1}, {"iToolbarSize=32", 1}, {"iToolbarSize=20", 0}, {"dGridSizeMM=2.5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        ui.messages.clear();
        EXPECT_EQ(importText(std::string("version=1\n") + c.line + "\n"), 0);
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(ui.count(2), c.restarts);
        if (c.restarts) {
            EXPECT_EQ(ui.messages.back().text, "Plivota Doderore will restart to reflect the changes");
        }
    }
}

TEST_F(SettingsFile, FontNameWithLineBreakStaysOneLine)
{
    g_textSettingsUsed = true;
    sLastTextFontName = "A\nB";
    auto p = folder / "nl.settings";
    ASSERT_EQ(exportSettingsFile(p), 0);
    EXPECT_NE(readText(p).find("sLastTextFontName=A B\n"), std::string::npos);
}

} // namespace
