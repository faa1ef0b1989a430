#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/Paper.h"

// The application options. Each option is a process-wide global named after its stored value
// (prefix b bool, i int, d double, s string; the stored spellings stand as they are). Every
// part of the program reads and writes them directly; loadAppSettings() fills them from the
// per-user settings store once per run and saveAppSettings() writes them back at close.
// Colours are COLORREF values 0x00BBGGRR.

// ---- User interface and general
extern int iUI_Language; // 0 English .. 6 Portuguese; set by the application at start
extern int iToolbarSize;
extern bool bLargeToolbar;
extern bool bDarkMode;
extern int iLengthUnitID; // -1 not chosen yet, 0 mm, 1 inches
extern bool bFirstLaunch;
extern bool bFirstViewerMode;
extern bool bCheckNewVersionAtStart;
extern bool bCheckNewsAtStart;
extern std::string sLastNoticeId;
extern bool bSoundForPick;
extern bool bZoomWheelInvert;
extern bool bSoftwareRendering; // the stored choice; the run renders with bSoftwareRenderingActive
extern bool bDispFirstFaceNumCheckAlartDialog;
extern bool bDontShowMessageBox_DeleteObjectWithVuzovudu;
extern bool bSlideColorToWhite;

// ---- Files
extern std::string sLastDataOpenedDir;    // stored under "MySettings"
extern std::string sLastTextureOpenedDir; // stored under "MySettings"
extern bool bBackUpOldFile;
extern bool bExportTextureFileName;
extern bool bAutoMergeOrphanEdgesWhenOpenModel;
extern int iExportPattern_FileFilterIndex;
extern int iExportPatternPerSheet_FileFilterIndex;

// ---- 3D view
extern bool bUseEdgeColor;
extern bool bTextureSmooth;
extern bool bTextureBackside;
extern bool bSetSelectedModelFaceRed;
extern bool bShowAssembledSizeOnScreen;
extern int iPartsSeparateIndex;
extern int iModelViewParsSlide;
extern bool bUseAnimationForFaceCheck;
extern int iFaceCheckAnimationSpeedIndex;
extern int iOpacityOfUnselectedParts;

// ---- Reference figure
extern bool bShowReferenceModel;
extern int iRefModelOpacityPercent;
extern std::string sRefModelLastFilePath;
extern int iRefModelLastHeightCM;
extern bool bRefModelLastRotateZupToYup;

// ---- Unfolding and layout
extern bool bUnfoldAuto;
extern bool bUnfoldFitOnePage; // written, never read back: false at every start
extern int iUnfoldMethod;      // 0 standard (balanced), 1 fast
extern bool bUnfoldSymmetrically;
extern bool bUnfoldSeparateMaterials;
extern bool bNotCrossPaperBorder;
extern bool bPackPartsTightly;
extern double dPartsLayoutSpaceMM;
extern double dDefaultScaleBeforeUnfold;
extern bool bMergeNearEdgeOnVuzovudu;
extern double dMergeNearEdgeOnVuzovuduEPSMM;
extern double dMergeNearEdgeOnVuzovuduEPSMMByDialog;

// ---- Flaps
extern bool bDrawFlaps;
extern double dDefaultFlapHeightMM;
extern bool bCalcFlapSizeAuto;
extern bool bFlapAlternate;
extern int iMaxFlapBaseAngle;
extern double iVirtualFlapHeightMM; // a double despite its prefix
extern bool bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;

// ---- Pattern lines and the 2D view
constexpr int kDashValueCount = 6;
extern bool bOmitFlatEdge;
extern int iFlatEdgeAngle;
extern int iMountainLineStyle;
extern int iValleyLineStyle;
extern int iCutLineStyle;
extern double dMountainDot[kDashValueCount]; // "dMountainDot%d": dash, gap, ... ended by -1
extern double dValleyDot[kDashValueCount];   // "dValleyDot%d"
extern bool bDrawWhiteLineBefore;
extern bool bLineAlpha;
extern double dLineAlphaValue;
extern int iLineWidthID; // 0..9
extern bool bApplyTransparencyToEdgeDraw;
extern bool bDispPartsName;
extern bool bShowAllJoiningArrows;
extern bool bInvertEdgeID;
extern int iEdgeIDfontSizePoint;
extern bool bSnapToGrid;
extern double dGridSizeMM;
extern bool bKeepCenterAfterRotate;

// ---- Text tool
extern bool bLoadLastTextInfo;
extern int iLastTextLineSpaceMM;
extern int iLastTextFontSize;
extern std::string sLastTextFontName;
extern std::uint32_t sLastTextFontColor; // a colour despite its prefix

// ---- Printing
extern bool bPrintPageNumber;
extern bool bPrintTombo;
extern bool bNoPrintBrankPage;
extern int iResolutionID; // 0..3

// ---- Registration marks for cutting plotters
extern bool bShowRegistrationMark;
extern int cutTomboType; // 0..2
extern double CutTomboSizeMM;
extern double CutTomboLeftMM;
extern double CutTomboRightMM;
extern double CutTomboTopMM;
extern double CutTomboButtomMM;
extern double CutTomboThicknessMM;
extern bool bFirstCut;

// ---- Colour dialog state ("iCustomColors%d", entries 8..15 the edge-colour tool's ring)
constexpr int kCustomColorCount = 16;
extern std::uint32_t iCustomColors[kCustomColorCount];
extern int iCustomColorIndex;

// ---- Paper: the six paper options are the fields of g_optionPaper ("iPaperType",
// "iPaperLayout", "iPaperMarginSideMM", "iPaperMarginTopMM", "dPaperOtherWidthMM",
// "dPaperOtherHeightMM"); every new document copies it.
extern CPaper g_optionPaper;

// ---- Globals beside the options (not stored themselves)
extern bool bSoftwareRenderingActive; // "bSoftwareRendering" as read at start; the whole run uses it
extern bool g_textSettingsUsed;       // the text tool used the last text settings in this run
extern bool g_optionsResetDone;       // "Reset to Default" ran: only the last folders are saved
extern bool g_toolbarLayoutReset;     // the toolbar size changed: the saved layouts are deleted

// ---- User keyboard shortcuts: nine entries in a fixed order, each in the layout of an
// accelerator record. Stored as "iAccelKey%d", "iAccelVirt%d" and "iAccelComm%d".
enum AccelFlags : std::uint8_t { FVIRTKEY = 1, FSHIFT = 4, FCONTROL = 8, FALT = 16 };
struct UserAccel {
    std::uint8_t fVirt = FVIRTKEY; // modifier flags
    std::uint8_t pad = 0;
    std::uint16_t key = 0; // virtual-key code; 0 means no shortcut
    std::uint16_t cmd = 0; // command id
};
constexpr int kUserAccelCount = 9;
// Commands of the nine entries, in table order.
extern const std::uint16_t kUserAccelCommands[kUserAccelCount];
extern UserAccel g_userAccelTable[kUserAccelCount];
// Index of the table entry for a command id, -1 when none.
int userAccelIndexOfCommand(int commandId);
// Gives the entry of `commandId` the key code (its low 16 bits) and the modifier flags (low 8
// bits), each only when given; false, changing nothing, when no entry has that command.
bool setUserShortcut(int commandId, std::optional<int> key, std::optional<int> flags);

// ---- Value ranges of index-valued options. A value outside its range, from any stored source,
// leaves the option at its current value.
constexpr int kLanguageCount = 7;
constexpr int kLineWidthIdCount = 10;
constexpr int kResolutionIdCount = 4;
constexpr int kCutTomboTypeCount = 3;
inline bool isValidUiLanguage(int v) { return v >= 0 && v < kLanguageCount; }
inline bool isValidLineWidthId(int v) { return v >= 0 && v < kLineWidthIdCount; }
inline bool isValidResolutionId(int v) { return v >= 0 && v < kResolutionIdCount; }
inline bool isValidCutTomboType(int v) { return v >= 0 && v < kCutTomboTypeCount; }

// ---- The numbers the dialog fields of options take, both ends included, in the unit the option
// is stored in. The fields refuse a number outside; the settings file and the settings store are
// read against the same limits, and a value outside is left out and named.
struct OptionLimits {
    // The "Advanced" settings page.
    static constexpr int edgeIdFontSizeMin = 4, edgeIdFontSizeMax = 50;
    static constexpr int opacityMin = 0, opacityMax = 100;
    static constexpr double gridSizeMin = 0.1, gridSizeMax = 1000.0;
    static constexpr double virtualFlapHeightMin = 0.1, virtualFlapHeightMax = 100.0;
    static constexpr double mergeNearEdgeEpsMin = 0.0, mergeNearEdgeEpsMax = 100.0;
    static constexpr int maxFlapBaseAngleMin = 30, maxFlapBaseAngleMax = 90;
    // Registration marks: the length, the line thickness and the four insets, in millimetres.
    static constexpr double markLengthMin = 5.0, markLengthMax = 20.0;
    static constexpr double markThicknessMin = 0.2, markThicknessMax = 2.0;
    static constexpr double markInsetMin = 5.0, markInsetMax = 300.0;
    // The flat-fold threshold of the Display Options bar, in degrees.
    static constexpr int flatEdgeAngleMin = 0, flatEdgeAngleMax = 180;
    // A dash or gap of the dashed line styles in millimetres; -1 stands for an unused member.
    static constexpr double dashUnused = -1.0, dashMax = 100.0;
    // The text dialog: the font size in points and the line spacing in whole millimetres.
    static constexpr int textFontSizeMin = 5, textFontSizeMax = 1000;
    static constexpr int textLineSpacingMin = 0, textLineSpacingMax = 1000;
    // Options of a few values, each a run of whole numbers: the length unit (-1 not chosen yet,
    // 0 millimetres, 1 inches), the unfold method (standard, fast), the line styles (solid, none,
    // the valley dashes, the mountain dashes), the camera glide's speeds, the slot of the colour
    // ring, and the file types of the two pattern export dialogs (counted from 1).
    static constexpr int lengthUnitMin = -1, lengthUnitMax = 1;
    static constexpr int unfoldMethodMin = 0, unfoldMethodMax = 1;
    static constexpr int lineStyleMin = 0, lineStyleMax = 3;
    static constexpr int glideSpeedMin = 0, glideSpeedMax = 2;
    static constexpr int colourRingSlotMin = 0, colourRingSlotMax = 7;
    static constexpr int exportFileTypeMin = 1, exportFileTypeMax = 8, exportSheetsFileTypeMax = 7;
    // The sliders of the Display Settings window: the gap at cut edges and the viewing angle.
    static constexpr int partsGapMin = 0, partsGapMax = 9;
    static constexpr int viewingAngleMin = 0, viewingAngleMax = 100;
    // The reference figure: its opacity in percent and its height in centimetres.
    static constexpr int figureOpacityMin = 0, figureOpacityMax = 100;
    static constexpr int figureHeightMin = 30, figureHeightMax = 300;
    // The opacity of printed lines, the threshold of Join Nearby Edges (mm), the spacing of laid-out
    // parts and the flap height (mm), and the model scale offered before unfolding (above 0).
    static constexpr double lineOpacityMin = 0.0, lineOpacityMax = 1.0;
    static constexpr double joinThresholdMin = 0.0, joinThresholdMax = 10.0;
    static constexpr double partsSpacingMin = 0.0, partsSpacingMax = 1000.0;
    static constexpr double flapHeightMin = 0.0, flapHeightMax = 1000.0;
    static constexpr double modelScaleMin = std::numeric_limits<double>::min();
    static constexpr double modelScaleMax = std::numeric_limits<double>::max();
};
// Brings the options of the "Advanced" page within their limits (the page calls it on OK).
void clampAdvancedPageOptions();
// The spacing kept around laid-out parts, in mm: dPartsLayoutSpaceMM with a negative or
// non-finite value as none, and at most half the shorter printable side, so that a page always
// holds parts as large as the spacing.
double partsLayoutSpacingMM(double printableWidth, double printableHeight);

// ---- Settings store locations
struct CRegistryPaths {
    static const std::string& productKey(); // "Software\quenbysoft\Plivota Doderore 6"
    static const std::string& optionsKey(); // product key + "\MyOptions"
    static const std::string& settingsKey(); // product key + "\MySettings"
};

// Typed access to option values in the settings store. Numbers are REG_BINARY of exactly 1
// (bool), 4 (int, colour) or 8 (double) little-endian bytes; strings are REG_SZ (REG_EXPAND_SZ
// is read too, never expanded) of at most 259 UTF-16 units. A reader returns false and leaves
// `value` untouched when the value is absent, of another type or of another size.
class SettingsStore;
bool readRegBool(const SettingsStore& store, const std::string& key, const std::string& name, bool& value);
bool readRegInt(const SettingsStore& store, const std::string& key, const std::string& name, int& value);
bool readRegDouble(const SettingsStore& store, const std::string& key, const std::string& name, double& value);
bool readRegColor(const SettingsStore& store, const std::string& key, const std::string& name, std::uint32_t& value);
bool readRegString(const SettingsStore& store, const std::string& key, const std::string& name, std::string& value);
void writeRegBool(SettingsStore& store, const std::string& key, const std::string& name, bool value);
void writeRegInt(SettingsStore& store, const std::string& key, const std::string& name, int value);
void writeRegDouble(SettingsStore& store, const std::string& key, const std::string& name, double value);
void writeRegColor(SettingsStore& store, const std::string& key, const std::string& name, std::uint32_t value);
void writeRegString(SettingsStore& store, const std::string& key, const std::string& name, const std::string& value);

// What the loader hands to the main window (the window owns these and passes them in).
struct AppSettingsHost {
    // True when the window may restore its saved toolbar layout; cleared when "iToolbarSize"
    // is not stored.
    bool allowToolbarLayoutRestore = true;
    // The user accelerator table: the shortcut entries whose key code is not 0, in table order.
    std::vector<UserAccel> userAccelerators;
    // Display settings window state primed by the loader (the face and light modes come from
    // the 3D view and are primed by the window itself).
    int displayEdgeMode = 0;   // "bUseEdgeColor" inverted
    int viewingAngleSlider = 0; // "iModelViewParsSlide"
    int gapSlider = 0;          // "iPartsSeparateIndex"
    // Copies the loaded page, flap, line and dash options into the current document (optional).
    std::function<void()> copyOptionsToCurrentDocument;
};

// Reads every option from the settings store (once, when the main window is created).
// `host` may be null (tests, tools). A stored value an option does not take (outside its
// limits) leaves the option as it was and is kept for takeStoredValuesLeftOut().
void loadAppSettings(AppSettingsHost* host);
// The values the last loadAppSettings() left out, as "\n<name>=<value> (<low> - <high>)" lines
// with the value in the form the settings file writes it; "" when none. Taking them empties the list.
std::string takeStoredValuesLeftOut();
// Writes the options back (at close, and before the program restarts itself). False when the
// settings store could not be written (SettingsStore::user().lastError() says why).
bool saveAppSettings();
// The "Reset to Default" command: asks string 173, deletes the stored options, the toolbar
// layouts and the window placement; the options in memory stay for the rest of the run.
void resetSettingsToDefault();
// The stored user-interface language, or -1 when none (or an invalid one) is stored.
int readStoredUiLanguage();

// Restores every option global and the globals beside them to their defaults (tests, tools).
void resetOptionsToDefaults();
