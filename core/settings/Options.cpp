/*
 * Holds the application's option globals with their defaults and moves them between memory and the
 * settings store. Two tables pair each stored name with a pointer to its global, a kind and the
 * range it accepts; loading, saving, reading and resetting all walk these tables instead of naming
 * options one by one. Loading passes each value through a typed reader and a range check, lets
 * takeLoadedPaper settle the paper as a whole, and gathers refused values as text for a later
 * message. Saving writes the globals back inside one store transaction, subject to flags set
 * during the session. The start values are captured during static initialisation, so they must be
 * taken before anything is loaded.
 */
#include "core/settings/Options.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <variant>

#include <QStandardPaths>

#include "core/hooks/CoreUi.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/OptionTable.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"

// ---- The globals with their defaults

int iUI_Language = 0;
int iToolbarSize = 20;
bool bLargeToolbar = false;
bool bDarkMode = false;
int iLengthUnitID = -1;
// saveAppSettings sets this to false before it writes the options, so a later load finds it false
// unless the options were reset in between.
bool bFirstLaunch = true;
bool bFirstViewerMode = true;
bool bCheckNewVersionAtStart = false;
// When the store has no readable value for this option, loadFrom copies bCheckNewVersionAtStart
// into it, so the default here survives a load only if the copied value is also true.
bool bCheckNewsAtStart = true;
// Loaded like the other strings, but saveAppSettings skips it, so changing the global alone does
// not change the stored value.
std::string sLastNoticeId;
bool bSoundForPick = false;
bool bZoomWheelInvert = false;
// After a load this equals bSoftwareRenderingActive. This is the value that gets saved, while the
// other one may already be set before loading and then serves as the fallback.
bool bSoftwareRendering = false;
bool bDispFirstFaceNumCheckAlartDialog = true;
bool bDontShowMessageBox_DeleteObjectWithVuzovudu = false;
bool bSlideColorToWhite = true;

// Both folders start empty. loadAppSettings gives them the default folder first and then the
// stored values, which live under the MySettings key and not in the option tables.
std::string sLastDataOpenedDir;
std::string sLastTextureOpenedDir;
bool bBackUpOldFile = false;
bool bExportTextureFileName = false;
bool bAutoMergeOrphanEdgesWhenOpenModel = true;
int iExportPattern_FileFilterIndex = 1;
int iExportPatternPerSheet_FileFilterIndex = 1;

bool bUseEdgeColor = true;
bool bTextureSmooth = true;
bool bTextureBackside = false;
bool bSetSelectedModelFaceRed = false;
bool bShowAssembledSizeOnScreen = true;
int iPartsSeparateIndex = 3;
int iModelViewParsSlide = 25;
bool bUseAnimationForFaceCheck = true;
int iFaceCheckAnimationSpeedIndex = 1;
int iOpacityOfUnselectedParts = 70;

bool bShowReferenceModel = true;
int iRefModelOpacityPercent = 20;
std::string sRefModelLastFilePath;
int iRefModelLastHeightCM = 160;
bool bRefModelLastRotateZupToYup = false;

bool bUnfoldAuto = true;
// Saved with the other options but skipped by loadFrom, so a stored true does not come back at the
// next start.
bool bUnfoldFitOnePage = false;
int iUnfoldMethod = 0;
bool bUnfoldSymmetrically = true;
bool bUnfoldSeparateMaterials = true;
bool bNotCrossPaperBorder = true;
bool bPackPartsTightly = false;
// The wanted gap as the user set it. Layout code should get the usable gap from
// partsLayoutSpacingMM, which limits it to what the page can hold.
double dPartsLayoutSpaceMM = 5.0;
double dDefaultScaleBeforeUnfold = 1.0;
bool bMergeNearEdgeOnVuzovudu = true;
double dMergeNearEdgeOnVuzovuduEPSMM = 0.01;
double dMergeNearEdgeOnVuzovuduEPSMMByDialog = 0.1;

bool bDrawFlaps = true;
double dDefaultFlapHeightMM = 3.0;
bool bCalcFlapSizeAuto = true;
bool bFlapAlternate = false;
int iMaxFlapBaseAngle = 45;
double iVirtualFlapHeightMM = 1.0;
bool bPaintFlapWithNeighboringFaceInsteadOfOffsetFill = false;

bool bOmitFlatEdge = true;
int iFlatEdgeAngle = 175;
int iMountainLineStyle = 3;
int iValleyLineStyle = 2;
int iCutLineStyle = 0;
// Dash and gap lengths in turn, with -1 for places not in use. The mountain pattern is dash 1, gap
// 1; the valley pattern below is dash 2, gap 1, dash 0.5, gap 1.
double dMountainDot[kDashValueCount] = {1, 1, -1, -1, -1, -1};
double dValleyDot[kDashValueCount] = {2, 1, 0.5, 1, -1, -1};
bool bDrawWhiteLineBefore = false;
bool bLineAlpha = true;
double dLineAlphaValue = 0.5;
int iLineWidthID = 2;
bool bApplyTransparencyToEdgeDraw = false;
bool bDispPartsName = false;
bool bShowAllJoiningArrows = false;
bool bInvertEdgeID = false;
int iEdgeIDfontSizePoint = 5;
bool bSnapToGrid = false;
double dGridSizeMM = 5.0;
bool bKeepCenterAfterRotate = true;

// Decides at load time whether the four last-text options below are read at all. A save writes it
// as true once text settings were used and otherwise leaves the stored value alone.
bool bLoadLastTextInfo = false;
int iLastTextLineSpaceMM = 2;
int iLastTextFontSize = 36;
std::string sLastTextFontName;
// A colour number despite its prefix: the table stores it as OptionKind::Color, in four bytes.
std::uint32_t sLastTextFontColor = 0;

bool bPrintPageNumber = true;
bool bPrintTombo = false;
bool bNoPrintBrankPage = true;
int iResolutionID = 1;

bool bShowRegistrationMark = false;
int cutTomboType = 2;
double CutTomboSizeMM = 20.0;
double CutTomboLeftMM = 15.88;
double CutTomboRightMM = 15.88;
double CutTomboTopMM = 15.88;
double CutTomboButtomMM = 15.88;
double CutTomboThicknessMM = 0.5;
bool bFirstCut = true;

std::uint32_t iCustomColors[kCustomColorCount] = {
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
    0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};
int iCustomColorIndex = 0;

// The margin, size, type and layout options point straight at fields of this object, so while
// loadFrom is running it can hold a mix of old and new values that do not fit together yet.
CPaper g_optionPaper;

// The rendering choice in force. loadFrom uses its present value when nothing is stored, so a
// value set before loading holds unless the store has its own.
bool bSoftwareRenderingActive = false;
// While this is false, a save leaves the stored last-text options untouched, so a session without
// text work does not overwrite the values of an earlier one.
bool g_textSettingsUsed = false;
// Set by resetSettingsToDefault. It makes saveAppSettings skip the options, since the globals
// still hold the old values and writing them would undo the reset.
bool g_optionsResetDone = false;
// Asks the next save to delete the stored ControlBars tree.
bool g_toolbarLayoutReset = false;

// The order matters: an index found here is used directly in g_userAccelTable, and it is also the
// number in the stored names (iAccelKey0 belongs to the first entry). Both arrays must be changed
// together.
const std::uint16_t kUserAccelCommands[kUserAccelCount] = {
    32829, // Select and Move
    32826, // Rotate Parts
    32839, // Join/Disjoin Faces
    32879, // Edge Color
    32812, // Flaps
    32851, // Text
    32858, // Part List & 2D/3D Correspondence
    32889, // Scale Up 10%
    32890, // Scale Down 10%
};

// Key 0 means that no shortcut is assigned; loadAppSettings leaves such entries out of the
// accelerators it hands to the host.
UserAccel g_userAccelTable[kUserAccelCount] = {
    {FVIRTKEY, 0, 0, 32829}, {FVIRTKEY, 0, 0, 32826}, {FVIRTKEY, 0, 0, 32839},
    {FVIRTKEY, 0, 0, 32879}, {FVIRTKEY, 0, 0, 32812}, {FVIRTKEY, 0, 0, 32851},
    {FVIRTKEY, 0, 0, 32858}, {FVIRTKEY, 0, 0, 32889}, {FVIRTKEY, 0, 0, 32890},
};

// Gives the index shared by kUserAccelCommands and g_userAccelTable, or -1 for a command that
// cannot have a user shortcut.
int userAccelIndexOfCommand(int commandId)
{
    for (int i = 0; i < kUserAccelCount; ++i)
        if (kUserAccelCommands[i] == commandId)
            return i;
    return -1;
}

// Changes the key, the flags or both for one command; a part passed as nullopt stays as it was.
// Returns false, with nothing changed, when the command has no entry.
bool setUserShortcut(int commandId, std::optional<int> key, std::optional<int> flags)
{
    const int entry = userAccelIndexOfCommand(commandId);
    if (entry < 0)
        return false;
    // The fields are narrower than int, so the masks state which bits survive: 16 for the key and
    // 8 for the flags. A key of 0x10041 would be kept as 0x41.
    if (key)
        g_userAccelTable[entry].key = static_cast<std::uint16_t>(*key & 0xFFFF);
    if (flags)
        g_userAccelTable[entry].fVirt = static_cast<std::uint8_t>(*flags & 0xFF);
    return true;
}

// Brings six options back into their OptionLimits range by moving an outlying number to the
// nearest end. Loading treats such numbers differently: readEntry refuses them and keeps the
// previous value.
void clampAdvancedPageOptions()
{
    using L = OptionLimits;
    iEdgeIDfontSizePoint = std::clamp(iEdgeIDfontSizePoint, L::edgeIdFontSizeMin, L::edgeIdFontSizeMax);
    iOpacityOfUnselectedParts = std::clamp(iOpacityOfUnselectedParts, L::opacityMin, L::opacityMax);
    dGridSizeMM = std::clamp(dGridSizeMM, L::gridSizeMin, L::gridSizeMax);
    iVirtualFlapHeightMM = std::clamp(iVirtualFlapHeightMM, L::virtualFlapHeightMin, L::virtualFlapHeightMax);
    dMergeNearEdgeOnVuzovuduEPSMM =
        std::clamp(dMergeNearEdgeOnVuzovuduEPSMM, L::mergeNearEdgeEpsMin, L::mergeNearEdgeEpsMax);
    iMaxFlapBaseAngle = std::clamp(iMaxFlapBaseAngle, L::maxFlapBaseAngleMin, L::maxFlapBaseAngleMax);
}

// Gives the gap to use between parts, at most half the shorter printable side. With a setting of 5
// mm and a printable area of 8 x 200 mm the limit is 4, so the result is 4; on a 180 x 267 mm area
// it stays 5.
double partsLayoutSpacingMM(double printableWidth, double printableHeight)
{
    // A negative, infinite or NaN setting counts as no gap. NaN fails the comparison with 0, so it
    // takes the same path as a negative number.
    const double spacing = dPartsLayoutSpaceMM > 0.0 && std::isfinite(dPartsLayoutSpaceMM) ? dPartsLayoutSpaceMM : 0.0;
    const double side = std::min(printableWidth, printableHeight);
    // A page without a usable printable area gives a limit of 0, and so a gap of 0, instead of a
    // negative or infinite one.
    const double limit = side > 0.0 && std::isfinite(side) ? side / 2.0 : 0.0;
    return std::min(spacing, limit);
}

// ---- The option table

namespace {

// These short helpers build table entries. Each takes its variable by reference and keeps the
// address, so the variable must outlive the table, as the globals do. The overloaded parameter
// type also ensures that the kind matches the type the pointer is later cast back to.
OptionEntry b(const char* name, bool& v) { return {name, OptionKind::Bool, &v}; }
// Without a range the entry keeps the default low 1 and high 0, which optionTakes reads as no
// limits.
OptionEntry i(const char* name, int& v) { return {name, OptionKind::Int, &v}; }
OptionEntry d(const char* name, double& v) { return {name, OptionKind::Double, &v}; }
// Options whose dialog fields refuse numbers outside [low, high] (OptionLimits), and indices
// (0 to their count - 1).
OptionEntry i(const char* name, int& v, int low, int high)
{
    return {name, OptionKind::Int, &v, double(low), double(high)};
}
OptionEntry d(const std::string& name, double& v, double low, double high)
{
    return {name, OptionKind::Double, &v, low, high};
}
// Colours carry no range, so any 32-bit number read from the store is accepted.
OptionEntry c(const std::string& name, std::uint32_t& v) { return {name, OptionKind::Color, &v}; }
OptionEntry s(const char* name, std::string& v) { return {name, OptionKind::String, &v}; }
// Joins a stem and an index into a stored name, such as "color_" and 10 into "color_10".
std::string numbered(const char* stem, int n) { return stem + std::to_string(n); }

// Builds the entries in the order the settings file lists them. The names are the stored keys, so
// renaming one makes values saved under the old name unreachable.
std::vector<OptionEntry> buildFileOptions()
{
    using L = OptionLimits;
    // Besides being the file order, this is the order in which loadFrom reads. bLoadLastTextInfo
    // has to stay ahead of the four last-text options, because loadFrom decides on them from what
    // it has just read; placed after them, it would cause all four to be skipped.
    std::vector<OptionEntry> t = {
        i("iUI_Language", iUI_Language, 0, kLanguageCount - 1),
        i("iToolbarSize", iToolbarSize),
        b("bLargeToolbar", bLargeToolbar),
        b("bUseEdgeColor", bUseEdgeColor),
        b("bSoundForPick", bSoundForPick),
        b("bZoomWheelInvert", bZoomWheelInvert),
        b("bTextureSmooth", bTextureSmooth),
        b("bSlideColorToWhite", bSlideColorToWhite),
        b("bNoPrintBrankPage", bNoPrintBrankPage),
        b("bUseAnimationForFaceCheck", bUseAnimationForFaceCheck),
        b("bSnapToGrid", bSnapToGrid),
        b("bCheckNewVersionAtStart", bCheckNewVersionAtStart),
        b("bCheckNewsAtStart", bCheckNewsAtStart),
        b("bDispPartsName", bDispPartsName),
        b("bFirstLaunch", bFirstLaunch),
        b("bFirstViewerMode", bFirstViewerMode),
        b("bApplyTransparencyToEdgeDraw", bApplyTransparencyToEdgeDraw),
        b("bPaintFlapWithNeighboringFaceInsteadOfOffsetFill", bPaintFlapWithNeighboringFaceInsteadOfOffsetFill),
        b("bSoftwareRendering", bSoftwareRendering),
        b("bShowAssembledSizeOnScreen", bShowAssembledSizeOnScreen),

        i("iFaceCheckAnimationSpeedIndex", iFaceCheckAnimationSpeedIndex, L::glideSpeedMin, L::glideSpeedMax),
        i("iMaxFlapBaseAngle", iMaxFlapBaseAngle, L::maxFlapBaseAngleMin, L::maxFlapBaseAngleMax),
        d("iVirtualFlapHeightMM", iVirtualFlapHeightMM, L::virtualFlapHeightMin, L::virtualFlapHeightMax),
        d("dGridSizeMM", dGridSizeMM, L::gridSizeMin, L::gridSizeMax),
        i("iPartsSeparateIndex", iPartsSeparateIndex, L::partsGapMin, L::partsGapMax),
        i("iModelViewParsSlide", iModelViewParsSlide, L::viewingAngleMin, L::viewingAngleMax),
        i("iLengthUnitID", iLengthUnitID, L::lengthUnitMin, L::lengthUnitMax),
        b("bMergeNearEdgeOnVuzovudu", bMergeNearEdgeOnVuzovudu),
        d("dMergeNearEdgeOnVuzovuduEPSMM", dMergeNearEdgeOnVuzovuduEPSMM, L::mergeNearEdgeEpsMin, L::mergeNearEdgeEpsMax),
        d("dMergeNearEdgeOnVuzovuduEPSMMByDialog", dMergeNearEdgeOnVuzovuduEPSMMByDialog, L::joinThresholdMin,
          L::joinThresholdMax),

        b("bBackUpOldFile", bBackUpOldFile),
        b("bKeepCenterAfterRotate", bKeepCenterAfterRotate),
        b("bAutoMergeOrphanEdgesWhenOpenModel", bAutoMergeOrphanEdgesWhenOpenModel),
        b("bUnfoldAuto", bUnfoldAuto),
        b("bUnfoldFitOnePage", bUnfoldFitOnePage),
        b("bDontShowMessageBox_DeleteObjectWithVuzovudu", bDontShowMessageBox_DeleteObjectWithVuzovudu),
        d("dDefaultScaleBeforeUnfold", dDefaultScaleBeforeUnfold, L::modelScaleMin, L::modelScaleMax),
        b("bDispFirstFaceNumCheckAlartDialog", bDispFirstFaceNumCheckAlartDialog),
        b("bShowAllJoiningArrows", bShowAllJoiningArrows),
        b("bExportTextureFileName", bExportTextureFileName),
        b("bPackPartsTightly", bPackPartsTightly),
        b("bCalcFlapSizeAuto", bCalcFlapSizeAuto),
        i("iUnfoldMethod", iUnfoldMethod, L::unfoldMethodMin, L::unfoldMethodMax),
        b("bUnfoldSymmetrically", bUnfoldSymmetrically),
        b("bUnfoldSeparateMaterials", bUnfoldSeparateMaterials),
        b("bNotCrossPaperBorder", bNotCrossPaperBorder),
        d("dPartsLayoutSpaceMM", dPartsLayoutSpaceMM, L::partsSpacingMin, L::partsSpacingMax),

        i("iEdgeIDfontSizePoint", iEdgeIDfontSizePoint, L::edgeIdFontSizeMin, L::edgeIdFontSizeMax),
        b("bInvertEdgeID", bInvertEdgeID),
        d("dDefaultFlapHeightMM", dDefaultFlapHeightMM, L::flapHeightMin, L::flapHeightMax),
        b("bDrawFlaps", bDrawFlaps),
        b("bFlapAlternate", bFlapAlternate),
        b("bLineAlpha", bLineAlpha),
        d("dLineAlphaValue", dLineAlphaValue, L::lineOpacityMin, L::lineOpacityMax),
        b("bPrintPageNumber", bPrintPageNumber),
        b("bPrintTombo", bPrintTombo),
        i("iResolutionID", iResolutionID, 0, kResolutionIdCount - 1),
        i("iLineWidthID", iLineWidthID, 0, kLineWidthIdCount - 1),
        b("bDarkMode", bDarkMode),
        b("bShowRegistrationMark", bShowRegistrationMark),
        b("bSetSelectedModelFaceRed", bSetSelectedModelFaceRed),
        i("iOpacityOfUnselectedParts", iOpacityOfUnselectedParts, L::opacityMin, L::opacityMax),
        b("bTextureBackside", bTextureBackside),

        b("bLoadLastTextInfo", bLoadLastTextInfo),
        i("iLastTextLineSpaceMM", iLastTextLineSpaceMM, L::textLineSpacingMin, L::textLineSpacingMax),
        i("iLastTextFontSize", iLastTextFontSize, L::textFontSizeMin, L::textFontSizeMax),
        s("sLastTextFontName", sLastTextFontName),
        c("sLastTextFontColor", sLastTextFontColor),
    };
    // The entries point into the colour table itself, so loading color_0 this way does not go
    // through CColorHolder::setDisplayColor and does not call the face colour sink.
    for (int n = 0; n < kDisplayColorCount; ++n)
        t.push_back(c(numbered("color_", n), g_displayColors[n]));
    for (int n = 0; n < kCustomColorCount; ++n)
        t.push_back(c(numbered("iCustomColors", n), iCustomColors[n]));
    t.push_back(i("iCustomColorIndex", iCustomColorIndex, L::colourRingSlotMin, L::colourRingSlotMax));

    t.push_back(b("bFirstCut", bFirstCut));
    t.push_back(i("cutTomboType", cutTomboType, 0, kCutTomboTypeCount - 1));
    t.push_back(d("CutTomboSizeMM", CutTomboSizeMM, L::markLengthMin, L::markLengthMax));
    t.push_back(d("CutTomboLeftMM", CutTomboLeftMM, L::markInsetMin, L::markInsetMax));
    t.push_back(d("CutTomboRightMM", CutTomboRightMM, L::markInsetMin, L::markInsetMax));
    t.push_back(d("CutTomboTopMM", CutTomboTopMM, L::markInsetMin, L::markInsetMax));
    t.push_back(d("CutTomboButtomMM", CutTomboButtomMM, L::markInsetMin, L::markInsetMax));
    t.push_back(d("CutTomboThicknessMM", CutTomboThicknessMM, L::markThicknessMin, L::markThicknessMax));

    // Each shortcut takes three entries that share one target; the kind tells which field of the
    // UserAccel is meant. Loading does not use these entries but reads the three values together
    // in loadShortcuts.
    for (int n = 0; n < kUserAccelCount; ++n) {
        t.push_back({numbered("iAccelKey", n), OptionKind::AccelKey, &g_userAccelTable[n]});
        t.push_back({numbered("iAccelVirt", n), OptionKind::AccelVirt, &g_userAccelTable[n]});
        t.push_back({numbered("iAccelComm", n), OptionKind::AccelComm, &g_userAccelTable[n]});
    }

    // The margins and the custom size are checked against the paper they make (takeLoadedPaper).
    t.push_back(i(paperOptionName(PaperValue::MarginSide), g_optionPaper.marginSide));
    t.push_back(i(paperOptionName(PaperValue::MarginTop), g_optionPaper.marginTop));
    t.push_back(d(paperOptionName(PaperValue::CustomWidth), g_optionPaper.customWidth));
    t.push_back(d(paperOptionName(PaperValue::CustomHeight), g_optionPaper.customHeight));
    // Type and layout are plain choices with a fixed range, so unlike the margins and the custom
    // size they can be refused one at a time while reading.
    t.push_back(i(paperOptionName(PaperValue::Type), g_optionPaper.paperType, 0, kPaperTypeCustom));
    t.push_back(i(paperOptionName(PaperValue::Layout), g_optionPaper.landscape, 0, 1));
    t.push_back(b("bDrawWhiteLineBefore", bDrawWhiteLineBefore));
    t.push_back(b("bOmitFlatEdge", bOmitFlatEdge));
    t.push_back(i("iFlatEdgeAngle", iFlatEdgeAngle, L::flatEdgeAngleMin, L::flatEdgeAngleMax));
    t.push_back(i("iMountainLineStyle", iMountainLineStyle, L::lineStyleMin, L::lineStyleMax));
    t.push_back(i("iValleyLineStyle", iValleyLineStyle, L::lineStyleMin, L::lineStyleMax));
    t.push_back(i("iCutLineStyle", iCutLineStyle, L::lineStyleMin, L::lineStyleMax));
    // The two patterns are interleaved: dMountainDot0, dValleyDot0, dMountainDot1 and so on. The
    // lower limit is the mark for an unused place, so that mark passes the range check as well.
    for (int n = 0; n < kDashValueCount; ++n) {
        t.push_back(d(numbered("dMountainDot", n), dMountainDot[n], L::dashUnused, L::dashMax));
        t.push_back(d(numbered("dValleyDot", n), dValleyDot[n], L::dashUnused, L::dashMax));
    }
    t.push_back(i("iExportPatternPerSheet_FileFilterIndex", iExportPatternPerSheet_FileFilterIndex, L::exportFileTypeMin,
                    L::exportSheetsFileTypeMax));
    t.push_back(i("iExportPattern_FileFilterIndex", iExportPattern_FileFilterIndex, L::exportFileTypeMin,
                    L::exportFileTypeMax));
    return t;
}

std::vector<OptionEntry> buildRegistryOptions()
{
    using L = OptionLimits;
    // The loader reads "bCheckNewVersionAtStart" before "bCheckNewsAtStart" (which falls back to
    // it), so the file order serves; the options kept out of the file follow.
    std::vector<OptionEntry> t = buildFileOptions();
    // From here on come options that are kept in the settings store but do not appear in the
    // settings file.
    t.push_back(s("sLastNoticeId", sLastNoticeId));
    t.push_back(b("bShowReferenceModel", bShowReferenceModel));
    t.push_back(i("iRefModelOpacityPercent", iRefModelOpacityPercent, L::figureOpacityMin, L::figureOpacityMax));
    t.push_back(s("sRefModelLastFilePath", sRefModelLastFilePath));
    t.push_back(i("iRefModelLastHeightCM", iRefModelLastHeightCM, L::figureHeightMin, L::figureHeightMax));
    t.push_back(b("bRefModelLastRotateZupToYup", bRefModelLastRotateZupToYup));
    return t;
}

} // namespace

const std::vector<OptionEntry>& settingsFileOptions()
{
    // Built at the first call and then shared. The entries hold pointers and not values, so the
    // table stays current when the options change.
    static const std::vector<OptionEntry> table = buildFileOptions();
    return table;
}

const std::vector<OptionEntry>& registryOptions()
{
    // A separate table with its own copies of the file entries; both tables point at the same
    // globals.
    static const std::vector<OptionEntry> table = buildRegistryOptions();
    return table;
}

bool optionTakes(const OptionEntry& e, double value)
{
    // Low above high marks an option without limits, which takes any number. Otherwise both ends
    // count: for the range 0 to 1, 1 is taken and 2 is not. NaN fails both comparisons and is
    // refused wherever there are limits.
    return e.low > e.high || (value >= e.low && value <= e.high);
}

const char* paperOptionName(PaperValue value)
{
    switch (value) {
    case PaperValue::MarginSide: return "iPaperMarginSideMM";
    case PaperValue::MarginTop: return "iPaperMarginTopMM";
    case PaperValue::CustomWidth: return "dPaperOtherWidthMM";
    case PaperValue::CustomHeight: return "dPaperOtherHeightMM";
    case PaperValue::Type: return "iPaperType";
    case PaperValue::Layout: return "iPaperLayout";
    }
    // Reached only with a number outside the enumeration; the empty name keeps the result a valid
    // string.
    return "";
}

// Searches by comparing with paperOptionName, so the spellings are kept in one place. A new
// PaperValue must also be added to the list in this loop, or its name will not be recognised here.
std::optional<PaperValue> paperValueOfOption(const std::string& name)
{
    for (PaperValue value : {PaperValue::MarginSide, PaperValue::MarginTop, PaperValue::CustomWidth,
                             PaperValue::CustomHeight, PaperValue::Type, PaperValue::Layout})
        if (name == paperOptionName(value))
            return value;
    return std::nullopt;
}

std::string paperValueText(const CPaper& paper, PaperValue value)
{
    switch (value) {
    case PaperValue::MarginSide: return formatInt(paper.marginSide);
    case PaperValue::MarginTop: return formatInt(paper.marginTop);
    // Six decimals, the same form readEntry uses when it reports a refused Double.
    case PaperValue::CustomWidth: return formatFixed(paper.customWidth, 6);
    case PaperValue::CustomHeight: return formatFixed(paper.customHeight, 6);
    case PaperValue::Type: return formatInt(paper.paperType);
    case PaperValue::Layout: return formatInt(paper.landscape);
    }
    return {};
}

std::string paperValuesLeftOut(const std::vector<PaperValueLeftOut>& leftOut, const CPaper& taken,
                               const std::function<std::string(PaperValue)>& textOf)
{
    // "%s is now %d mm, the nearest that a paper of %.1f x %.1f mm takes: ..."
    constexpr int kMarginMadeToFitString = 1114;
    // Lines and notes are collected apart so that the whole list of values comes first and the
    // longer sentences about margins follow it.
    std::string lines, notes;
    for (const PaperValueLeftOut& v : leftOut) {
        const char* name = paperOptionName(v.value);
        // The text comes from the caller because `taken` already holds the settled values, while
        // the list has to show what was stored.
        lines += leftOutLine(name, textOf(v.value), v.low, v.high);
        if (v.madeToFit) {
            // Anything other than the side margin is reported as the top margin, so madeToFit is
            // meaningful for the two margins only.
            const int margin = v.value == PaperValue::MarginSide ? taken.marginSide : taken.marginTop;
            notes += "\n\n" + formatString(kMarginMadeToFitString,
                                            {name, margin, taken.getPaperWidth(), taken.getPaperHeight()});
        }
    }
    return lines + notes;
}

// Starts with a line break so that results can simply be appended to one another. With name
// "iPaperLayout", value "2" and limits 0 and 1, the line names the option, the value and then the
// range in brackets.
std::string leftOutLine(const std::string& name, const std::string& value, double low, double high)
{
    std::string line = "\n" + name + "=" + value;
    // An option without limits has no range worth showing.
    if (low > high)
        return line;
    // The model scale takes every positive number.
    if (low == std::numeric_limits<double>::min() && high == std::numeric_limits<double>::max())
        return line + " (> 0)";
    return line + " (" + formatTypedNumber(low, 6, ".") + " - " + formatTypedNumber(high, 6, ".") + ")";
}

bool isLastTextOption(const std::string& name)
{
    // The names must match the table entries exactly. A text option missing here would be loaded
    // and saved without regard to bLoadLastTextInfo and g_textSettingsUsed.
    return name == "iLastTextLineSpaceMM" || name == "iLastTextFontSize" || name == "sLastTextFontName"
        || name == "sLastTextFontColor";
}

// ---- Settings store paths

const std::string& CRegistryPaths::productKey()
{
    // A static inside the function is created at the first call, so the key can be used even while
    // other globals are still being initialised.
    static const std::string key = kProductKey;
    return key;
}

const std::string& CRegistryPaths::optionsKey()
{
    static const std::string key = std::string(kProductKey) + "\\MyOptions";
    return key;
}

const std::string& CRegistryPaths::settingsKey()
{
    static const std::string key = std::string(kProductKey) + "\\MySettings";
    return key;
}

// ---- Typed readers and writers

namespace {

// Strings longer than this many UTF-16 units (terminator excluded) are not read.
constexpr size_t kMaxStoredStringUnits = 259;

// Counts UTF-16 units in UTF-8 text without converting it. A two-byte letter such as C3 A9 counts
// 1, since its second byte is a continuation; the four-byte sequence F0 9F 98 80 counts 2. The
// text is taken to be valid UTF-8.
size_t utf16Length(const std::string& text)
{
    size_t units = 0;
    for (unsigned char ch : text) {
        if ((ch & 0xC0) != 0x80)
            ++units;          // a lead or single byte starts a character
        if (ch >= 0xF0)
            ++units;          // four-byte sequences need a surrogate pair
    }
    return units;
}

// Returns the bytes only when the value exists, is binary and has exactly the expected size. A
// four-byte number is therefore not accepted as a one-byte bool, and callers may index the result
// without checking its length.
std::optional<std::vector<std::uint8_t>> readBinary(const SettingsStore& store, const std::string& key,
                                                    const std::string& name, size_t size)
{
    auto v = store.readValue(key, name);
    if (!v || v->type != RegType::Binary || v->data.size() != size)
        return std::nullopt;
    return v->data;
}

// Needs at least four bytes, which readBinary has checked for its callers. The lowest byte comes
// first: AF 00 00 00 gives 175.
std::uint32_t le32(const std::vector<std::uint8_t>& d)
{
    return std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24;
}

// The reverse of le32; `out` must have room for four bytes. Shifting instead of copying memory
// keeps the stored order the same on any processor.
void putLe32(std::uint8_t* out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

} // namespace

// Like the readers that follow, it returns false and leaves `value` untouched when nothing
// suitable is stored. Callers rely on this: they put the default in the variable first and may
// ignore the result.
bool readRegBool(const SettingsStore& store, const std::string& key, const std::string& name, bool& value)
{
    auto d = readBinary(store, key, name, 1);
    if (!d)
        return false;
    // Any byte other than 0 counts as true, although writeRegBool writes 1.
    value = (*d)[0] != 0;
    return true;
}

bool readRegInt(const SettingsStore& store, const std::string& key, const std::string& name, int& value)
{
    auto d = readBinary(store, key, name, 4);
    if (!d)
        return false;
    // The conversion brings back negative numbers: FF FF FF FF is read as -1, matching the
    // unsigned conversion in writeRegInt.
    value = static_cast<int>(le32(*d));
    return true;
}

bool readRegColor(const SettingsStore& store, const std::string& key, const std::string& name, std::uint32_t& value)
{
    auto d = readBinary(store, key, name, 4);
    if (!d)
        return false;
    value = le32(*d);
    return true;
}

bool readRegDouble(const SettingsStore& store, const std::string& key, const std::string& name, double& value)
{
    auto d = readBinary(store, key, name, 8);
    if (!d)
        return false;
    // The lowest byte is stored first, so the loop begins at byte 7 to have the highest one
    // shifted furthest up. For 1.0 the stored bytes are six times 00, then F0 3F, which gives
    // 0x3FF0000000000000.
    std::uint64_t bits = 0;
    for (int k = 7; k >= 0; --k)
        bits = bits << 8 | (*d)[k];
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool readRegString(const SettingsStore& store, const std::string& key, const std::string& name, std::string& value)
{
    auto v = store.readValue(key, name);
    if (!v || (v->type != RegType::String && v->type != RegType::ExpandString))
        return false;
    std::string text = v->asString();
    // Text with a zero character inside or above the length limit is refused as a whole, not cut
    // short, so the variable keeps its earlier value.
    if (text.find('\0') != std::string::npos || utf16Length(text) > kMaxStoredStringUnits)
        return false;
    value = std::move(text);
    return true;
}

void writeRegBool(SettingsStore& store, const std::string& key, const std::string& name, bool value)
{
    std::uint8_t byte = value ? 1 : 0;
    store.writeValue(key, name, RegValue::binary(&byte, 1));
}

void writeRegInt(SettingsStore& store, const std::string& key, const std::string& name, int value)
{
    std::uint8_t bytes[4];
    putLe32(bytes, static_cast<std::uint32_t>(value));
    store.writeValue(key, name, RegValue::binary(bytes, 4));
}

void writeRegColor(SettingsStore& store, const std::string& key, const std::string& name, std::uint32_t value)
{
    std::uint8_t bytes[4];
    putLe32(bytes, value);
    store.writeValue(key, name, RegValue::binary(bytes, 4));
}

void writeRegDouble(SettingsStore& store, const std::string& key, const std::string& name, double value)
{
    std::uint64_t bits = 0;
    // Takes the bit pattern unchanged, so a number read back by readRegDouble is exactly the one
    // written, without any rounding through text.
    std::memcpy(&bits, &value, sizeof bits);
    std::uint8_t bytes[8];
    for (int k = 0; k < 8; ++k)
        bytes[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    store.writeValue(key, name, RegValue::binary(bytes, 8));
}

void writeRegString(SettingsStore& store, const std::string& key, const std::string& name, const std::string& value)
{
    store.writeValue(key, name, RegValue::string(value));
}

// ---- Loading

namespace {

// The stored values the last load left out ("\n<name>=<value>" lines).
std::string g_storedValuesLeftOut;

// A stored value the option does not take: named for the message, the option left as it was.
bool leaveOut(const OptionEntry& e, const std::string& value)
{
    // The false result lets readEntry report the refusal and return in one statement. Several
    // refusals add up in the same text until takeStoredValuesLeftOut collects it.
    g_storedValuesLeftOut += leftOutLine(e.name, value, e.low, e.high);
    return false;
}

// Reads one table entry; false when the value is absent, of another type or size, or refused.
bool readEntry(const SettingsStore& store, const std::string& key, const OptionEntry& e)
{
    switch (e.kind) {
    case OptionKind::Bool: return readRegBool(store, key, e.name, *static_cast<bool*>(e.target));
    case OptionKind::Int: {
        // The number goes into a local first, so a refused one does not reach the global even for
        // a moment.
        int v = 0;
        if (!readRegInt(store, key, e.name, v))
            return false;
        if (!optionTakes(e, v))
            return leaveOut(e, formatInt(v));
        *static_cast<int*>(e.target) = v;
        return true;
    }
    case OptionKind::Double: {
        double v = 0.0;
        if (!readRegDouble(store, key, e.name, v))
            return false;
        if (!optionTakes(e, v))
            return leaveOut(e, formatFixed(v, 6));
        *static_cast<double*>(e.target) = v;
        return true;
    }
    // Colours and strings are read straight into their globals, as there is no range to check; a
    // failed read leaves them alone.
    case OptionKind::Color: return readRegColor(store, key, e.name, *static_cast<std::uint32_t*>(e.target));
    case OptionKind::String: return readRegString(store, key, e.name, *static_cast<std::string*>(e.target));
    case OptionKind::AccelKey:
    case OptionKind::AccelVirt:
    case OptionKind::AccelComm: return false; // shortcuts are matched by command (loadShortcuts)
    }
    return false;
}

// Writes the current value without checking its range. A stored value that was refused at loading
// is thus replaced by the one the option kept.
void writeEntry(SettingsStore& store, const std::string& key, const OptionEntry& e)
{
    switch (e.kind) {
    case OptionKind::Bool: writeRegBool(store, key, e.name, *static_cast<bool*>(e.target)); break;
    case OptionKind::Int: writeRegInt(store, key, e.name, *static_cast<int*>(e.target)); break;
    case OptionKind::Double: writeRegDouble(store, key, e.name, *static_cast<double*>(e.target)); break;
    case OptionKind::Color: writeRegColor(store, key, e.name, *static_cast<std::uint32_t*>(e.target)); break;
    case OptionKind::String: writeRegString(store, key, e.name, *static_cast<std::string*>(e.target)); break;
    case OptionKind::AccelKey:
        // The target is the whole UserAccel, so the three Accel cases each pick their field and
        // store it as a four-byte number.
        writeRegInt(store, key, e.name, static_cast<const UserAccel*>(e.target)->key);
        break;
    case OptionKind::AccelVirt:
        writeRegInt(store, key, e.name, static_cast<const UserAccel*>(e.target)->fVirt);
        break;
    case OptionKind::AccelComm:
        writeRegInt(store, key, e.name, static_cast<const UserAccel*>(e.target)->cmd);
        break;
    }
}

// Matches stored shortcuts to entries by command number and not by position, so values saved in
// another order still reach the right command. If two stored triples name the same command, the
// later one wins.
void loadShortcuts(const SettingsStore& store, const std::string& key)
{
    for (int j = 0; j < kUserAccelCount; ++j) {
        // These stand in for values that are not stored. Without a stored command the number stays
        // 0, which no entry has, so the whole triple is ignored; without a stored key the shortcut
        // becomes unassigned.
        int keyCode = 0, flags = 1, command = 0;
        readRegInt(store, key, "iAccelKey" + std::to_string(j), keyCode);
        readRegInt(store, key, "iAccelVirt" + std::to_string(j), flags);
        readRegInt(store, key, "iAccelComm" + std::to_string(j), command);
        setUserShortcut(command, keyCode, flags); // a command no entry has is dropped
    }
}

std::string defaultLastFolder()
{
    // An empty result means the system gave no documents folder; the program's own folder is then
    // used.
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty())
        return docs.toStdString();
    return programFolder().string();
}

// Reads all options from the store into the globals, handling those with their own rules before
// the general readEntry. The checks that need several values at once, for news and paper, wait
// until the loop is done.
void loadFrom(const SettingsStore& store, AppSettingsHost* host)
{
    const std::string& key = CRegistryPaths::optionsKey();
    // Kept because the loop overwrites the paper field by field; takeLoadedPaper needs the paper
    // as it was before.
    const CPaper paperBefore = g_optionPaper;
    bool newsStored = false;
    bool lastTextStored = false;
    for (const OptionEntry& e : registryOptions()) {
        const std::string& n = e.name;
        if (n == optname::uiLanguage || n == optname::unfoldFitOnePage)
            continue; // the language is read by the application; fit-one-page starts false
        // Skipped unless bLoadLastTextInfo was read as true earlier in this loop, so the text
        // globals keep their defaults.
        if (isLastTextOption(n) && !lastTextStored)
            continue;
        if (n == optname::softwareRendering) {
            bool v = bSoftwareRenderingActive;
            // The current choice is the starting value, so with nothing stored both globals end up
            // equal to what was in force before the load.
            if (readRegBool(store, key, n, v))
                bSoftwareRenderingActive = v;
            bSoftwareRendering = bSoftwareRenderingActive;
            continue;
        }
        bool read = readEntry(store, key, e);
        // Asks for the value itself and does not use `read`, so a toolbar size that is present but
        // of the wrong type still lets the toolbar layout be restored.
        if (n == optname::toolbarSize && !store.readValue(key, n) && host)
            host->allowToolbarLayoutRestore = false;
        if (n == optname::checkNews)
            newsStored = read;
        // Both conditions are needed: the global may be true from before although nothing was
        // stored.
        if (n == optname::loadLastTextInfo)
            lastTextStored = read && bLoadLastTextInfo;
    }
    if (!newsStored)
        bCheckNewsAtStart = bCheckNewVersionAtStart;
    loadShortcuts(store, key);
    // A copy of what was read, made because takeLoadedPaper changes g_optionPaper. The report must
    // quote the stored numbers and not the corrected ones.
    const CPaper loaded = g_optionPaper;
    const std::vector<PaperValueLeftOut> leftOut = takeLoadedPaper(g_optionPaper, paperBefore);
    g_storedValuesLeftOut +=
        paperValuesLeftOut(leftOut, g_optionPaper, [&loaded](PaperValue v) { return paperValueText(loaded, v); });
}

} // namespace

// Fills the globals from the user's store and then passes the results on to the host, which may be
// null. The host part comes last because it copies values the load may have changed, and it runs
// even when the options key could not be opened or created.
void loadAppSettings(AppSettingsHost* host)
{
    g_storedValuesLeftOut.clear();
    // Defaults come first; the reads below leave them in place when a folder is not stored.
    sLastDataOpenedDir = defaultLastFolder();
    sLastTextureOpenedDir = sLastDataOpenedDir;

    SettingsStore& store = SettingsStore::user();
    const std::string& settingsKey = CRegistryPaths::settingsKey();
    if (store.keyExists(settingsKey)) {
        readRegString(store, settingsKey, "sLastDataOpenedDir", sLastDataOpenedDir);
        readRegString(store, settingsKey, "sLastTextureOpenedDir", sLastTextureOpenedDir);
    }

    const std::string& key = CRegistryPaths::optionsKey();
    // A key that had to be created is empty, so loading from it keeps the options as they are,
    // apart from the values loadFrom derives from others.
    if (store.keyExists(key) || store.createKey(key)) {
        loadFrom(store, host);
        // Taken after loadFrom has settled the paper, so the default margins are ones that fit it.
        g_defaultMarginSide = g_optionPaper.marginSide;
        g_defaultMarginTop = g_optionPaper.marginTop;
    } else if (host) {
        host->allowToolbarLayoutRestore = false;
    }

    if (host) {
        // Cleared first so that a second load does not add the same shortcuts again.
        host->userAccelerators.clear();
        for (const UserAccel& a : g_userAccelTable)
            if (a.key != 0)
                host->userAccelerators.push_back(a);
        host->displayEdgeMode = bUseEdgeColor ? 0 : 1;
        host->viewingAngleSlider = iModelViewParsSlide;
        host->gapSlider = iPartsSeparateIndex;
        // Called last, when every global and host field has its final value; the callback may be
        // unset.
        if (host->copyOptionsToCurrentDocument)
            host->copyOptionsToCurrentDocument();
    }
}

// Hands over the text and empties it, so a second call without a new load returns nothing and the
// message is shown once.
std::string takeStoredValuesLeftOut()
{
    return std::exchange(g_storedValuesLeftOut, std::string());
}

// Reads the language on its own, since loadFrom skips it. Returns -1 both when nothing is stored
// and when the number is not a valid language, and leaves iUI_Language unchanged.
int readStoredUiLanguage()
{
    int language = -1;
    if (!readRegInt(SettingsStore::user(), CRegistryPaths::optionsKey(), optname::uiLanguage, language))
        return -1;
    return isValidUiLanguage(language) ? language : -1;
}

// ---- Saving

bool saveAppSettings()
{
    // Must come before the loop below, which writes this global along with the other options.
    bFirstLaunch = false;
    // The lambda returns false only if the folder settings key can be neither found nor created;
    // the later early exits return true, so leaving out the options is not reported as a failure.
    return SettingsStore::user().transaction([](SettingsStore& store) {
        const std::string& settingsKey = CRegistryPaths::settingsKey();
        if (!store.keyExists(settingsKey) && !store.createKey(settingsKey))
            return false;
        writeRegString(store, settingsKey, "sLastDataOpenedDir", sLastDataOpenedDir);
        writeRegString(store, settingsKey, "sLastTextureOpenedDir", sLastTextureOpenedDir);

        // Done before the reset check, so a requested toolbar reset is carried out even when the
        // options themselves are not written.
        if (g_toolbarLayoutReset) {
            const std::string bars = CRegistryPaths::productKey() + "\\ControlBars";
            if (store.keyExists(bars))
                store.deleteTree(bars);
        }
        // The folders above are still saved after a reset, but the options are left out so that
        // the deleted key is not filled with the old values again.
        if (g_optionsResetDone)
            return true;

        const std::string& key = CRegistryPaths::optionsKey();
        if (!store.keyExists(key) && !store.createKey(key))
            return true; // the last folders are kept
        for (const OptionEntry& e : registryOptions()) {
            if (e.name == optname::lastNoticeId)
                continue; // written by the update check itself
            // Leaves the stored text settings of an earlier session in place when none were used
            // in this one.
            if (isLastTextOption(e.name) && !g_textSettingsUsed)
                continue;
            if (e.name == optname::loadLastTextInfo) {
                // Written as true or not at all. It goes with the four text options, which are
                // stored under the same condition, so a true value tells the next load that they
                // are there to be read.
                if (g_textSettingsUsed)
                    writeRegBool(store, key, e.name, true);
                continue;
            }
            writeEntry(store, key, e);
        }
        return true;
    });
}

// ---- Reset to Default

void resetSettingsToDefault()
{
    // Removes stored settings after the user agrees. The globals in memory keep their values, so
    // the defaults show at the next start. The MySettings key with the last folders is not among
    // those deleted.
    if (showMessage(173, MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    SettingsStore& store = SettingsStore::user();
    const std::string& product = CRegistryPaths::productKey();
    bool failed = false;
    if (store.keyExists(product)) {
        // A key that is not there counts as deleted.
        const std::string& options = CRegistryPaths::optionsKey();
        // Absent keys are passed over, so a reset on a fresh store does not report a failure. A
        // failed deletion does not stop the ones that follow.
        if (store.keyExists(options) && !store.deleteKey(options)) {
            coreUi().message(0, "error", MsgButtons::Ok);
            failed = true;
        }
        const std::string bars = product + "\\ControlBars";
        // deleteTree is tried only after deleteKey has failed, and the step counts as failed only
        // when both do.
        if (store.keyExists(bars) && !store.deleteKey(bars) && !store.deleteTree(bars))
            failed = true;
        const std::string window = product + "\\Window";
        if (store.keyExists(window) && !store.deleteKey(window))
            failed = true;
    }
    if (failed)
        showMessage(227);
    // Set even after a failure. Whatever could not be deleted stays as it is, but the next save
    // still does not write the options.
    g_optionsResetDone = true;
}

// The alternative held by the result follows from the kind, and assign relies on that when it
// takes the value out again. The Accel fields are widened to int so that they do not need
// alternatives of their own.
OptionValue optionValue(const OptionEntry& e)
{
    switch (e.kind) {
    case OptionKind::Bool: return *static_cast<bool*>(e.target);
    case OptionKind::Int: return *static_cast<int*>(e.target);
    case OptionKind::Double: return *static_cast<double*>(e.target);
    case OptionKind::Color: return *static_cast<std::uint32_t*>(e.target);
    case OptionKind::String: return *static_cast<std::string*>(e.target);
    case OptionKind::AccelKey: return int(static_cast<UserAccel*>(e.target)->key);
    case OptionKind::AccelVirt: return int(static_cast<UserAccel*>(e.target)->fVirt);
    case OptionKind::AccelComm: return int(static_cast<UserAccel*>(e.target)->cmd);
    }
    return 0;
}

// ---- Defaults for tests and tools

namespace {

using StoredValue = OptionValue;

// The value must have come from an entry of the same kind; std::get throws when the alternative
// differs. The Accel kinds fall to the default branch and are left alone, as
// resetOptionsToDefaults restores the shortcuts itself.
void assign(const OptionEntry& e, const StoredValue& v)
{
    switch (e.kind) {
    case OptionKind::Bool: *static_cast<bool*>(e.target) = std::get<bool>(v); break;
    case OptionKind::Int: *static_cast<int*>(e.target) = std::get<int>(v); break;
    case OptionKind::Double: *static_cast<double*>(e.target) = std::get<double>(v); break;
    case OptionKind::Color: *static_cast<std::uint32_t*>(e.target) = std::get<std::uint32_t>(v); break;
    case OptionKind::String: *static_cast<std::string*>(e.target) = std::get<std::string>(v); break;
    default: break;
    }
}

// The values every option has before anything is loaded, taken when the program starts.
const std::vector<StoredValue>& startValues()
{
    // Values are stored by position, one for each entry of registryOptions. The first call fixes
    // them for good, so it has to happen before any load; g_startValuesTaken below makes that call
    // and must stay after the globals, because initialisation within a file follows the order of
    // definition.
    static const std::vector<StoredValue> values = [] {
        std::vector<StoredValue> v;
        for (const OptionEntry& e : registryOptions())
            v.push_back(optionValue(e));
        return v;
    }();
    return values;
}

// Taken during static initialisation, after every global of this file got its default.
const bool g_startValuesTaken = (startValues(), true);

} // namespace

// Puts the options and the session flags in memory back to their starting state without touching
// the settings store.
void resetOptionsToDefaults()
{
    const auto& table = registryOptions();
    const auto& values = startValues();
    // Both lists have the same length and order, since the start values were taken by walking this
    // same table.
    for (size_t n = 0; n < table.size(); ++n)
        assign(table[n], values[n]);
    // Copies the colours directly and so does not call the face colour sink, unlike
    // CColorHolder::resetDisplayColors.
    for (int n = 0; n < kDisplayColorCount; ++n)
        g_displayColors[n] = g_defaultDisplayColors[n];
    // Rebuilds each entry with its own command and key 0, which leaves every user shortcut
    // unassigned.
    for (int n = 0; n < kUserAccelCount; ++n)
        g_userAccelTable[n] = UserAccel{FVIRTKEY, 0, 0, kUserAccelCommands[n]};
    g_defaultMarginSide = 15;
    g_defaultMarginTop = 15;
    // Replaces the whole paper, including fields that have no entry in the option table.
    g_optionPaper = CPaper();
    // The folders are not in the table either. They become empty here, as at program start; a
    // following loadAppSettings fills them in again.
    sLastDataOpenedDir.clear();
    sLastTextureOpenedDir.clear();
    bSoftwareRenderingActive = false;
    g_textSettingsUsed = false;
    g_optionsResetDone = false;
    g_toolbarLayoutReset = false;
    g_storedValuesLeftOut.clear();
}
