#pragma once

#include <string>
#include <utility>
#include <vector>

// Paper types 0..10 index paperSizeTable; 11 is a custom size.
constexpr int kPaperTypeCount = 11;
constexpr int kPaperTypeCustom = 11;

struct PaperSize {
    const char* name;
    double width;  // portrait, mm
    double height; // portrait, mm
};

// Portrait sizes in millimetres of the standard paper types (Japanese B series).
extern const PaperSize paperSizeTable[kPaperTypeCount];

// Margins (whole mm) that every newly constructed CPaper takes; 15 and 15 at start, then the
// loaded margin options and later the margins chosen in the page settings.
extern int g_defaultMarginSide;
extern int g_defaultMarginTop;

// Size of the paper and of its printable area. Pages of the pattern abut: the printable areas
// of neighbouring pages touch, and the margins lie only around the whole grid of pages (the
// sheet). Pattern coordinates start at the corner of the first page's printable area.
class CPaper {
public:
    CPaper();
    virtual ~CPaper() = default;
    CPaper(const CPaper&) = default;
    CPaper& operator=(const CPaper&) = default;

    void copyFrom(const CPaper& other) { *this = other; }

    // Full paper size in the current orientation (mm).
    double getPaperWidth() const { return landscape ? portraitHeight() : portraitWidth(); }
    double getPaperHeight() const { return landscape ? portraitWidth() : portraitHeight(); }

    // Printable area of one page (mm).
    double getPrintableWidth() const { return getPaperWidth() - 2.0 * marginSide; }
    double getPrintableHeight() const { return getPaperHeight() - 2.0 * marginTop; }

    // Size of a grid of pages with the margins around it (mm).
    double getSheetWidth(int pagesAcross) const { return getPrintableWidth() * pagesAcross + 2.0 * marginSide; }
    double getSheetHeight(int pagesDown) const { return getPrintableHeight() * pagesDown + 2.0 * marginTop; }
    std::pair<double, double> getSheetSize(int pagesAcross, int pagesDown) const
    {
        return {getSheetWidth(pagesAcross), getSheetHeight(pagesDown)};
    }

    // Name shown for the paper type ("A4", ..., string 23 "Others" for a custom size).
    std::string typeName() const;

    int paperType = 0;          // 0..10 standard, 11 custom
    int landscape = 0;          // 0 portrait, any other value landscape
    int marginSide = 15;        // left and right margin, whole mm
    int marginTop = 15;         // top and bottom margin, whole mm
    double customWidth = 210.0; // custom paper size (portrait), mm
    double customHeight = 297.0;

private:
    // Readers validate the type (isValidPaperType) before it reaches these; an invalid type
    // falls back to A4 rather than reading outside the table.
    double portraitWidth() const;
    double portraitHeight() const;
};

inline bool isValidPaperType(int type) { return type >= 0 && type <= kPaperTypeCustom; }
inline bool isValidPaperLayout(int layout) { return layout == 0 || layout == 1; }

// True when the paper type is valid, the custom size (for type 11) is finite and positive, the
// margins are not negative and leave a printable area on the page.
bool hasPrintableArea(const CPaper& paper);

// The limits the page settings keep, whichever way a paper arrives (the page dialog, the
// settings store, a settings file, a work file): a custom size of 50 to 100000 mm each way, and
// margins of 0 to 45 % of the paper across them.
constexpr double kMinPaperSideMM = 50.0;
constexpr double kMaxPaperSideMM = 100000.0;
constexpr double kMaxMarginShare = 0.45;

// Why the paper lies outside those limits, as a sentence for a message (the custom size is
// checked whatever the type, since choosing "Others" makes it the page); empty when it lies
// within them. An invalid type or layout is reported too.
std::string pageLimitsProblem(const CPaper& paper);
inline bool isWithinPageLimits(const CPaper& paper) { return pageLimitsProblem(paper).empty(); }

// A paper read from outside (the settings store, a settings file, a work file) is taken only
// within those limits: where the loaded `paper` lies outside, `before`'s margins are put back,
// then its custom size as well, then all of it, as far as needed. Returns why the loaded paper
// was not taken as it is (empty when it was).
std::string validateLoadedPaper(CPaper& paper, const CPaper& before);

// The values of a paper as the settings keep them, in the settings file's order.
enum class PaperValue { MarginSide, MarginTop, CustomWidth, CustomHeight, Type, Layout };

// Whether `value` of `paper` lies within the limits above: the one test of what a paper takes,
// whichever way it arrives (a margin is weighed against the paper as it is, across the margin).
bool paperValueFits(const CPaper& paper, PaperValue value);

// A value of a loaded paper that was not taken, with the numbers it may take (both ends included).
struct PaperValueLeftOut {
    PaperValue value;
    double low;
    double high;
    // A margin that fitted neither as loaded nor as before: the paper now has the nearest that fits.
    bool madeToFit = false;
};

// The numbers `value` may take on `paper`, both ends included: a type or layout the program knows,
// a custom size of 50 to 100000 mm, a margin of whole millimetres up to 45 % of the paper across it.
PaperValueLeftOut paperValueLimits(const CPaper& paper, PaperValue value);

// A paper read from the settings (a settings file, the settings store) is taken value by value
// within those limits: a type or layout the program does not know and a custom size outside
// 50 - 100000 mm give way to `before`'s; then each margin is weighed against the paper so taken.
// A margin that does not fit it gives way to `before`'s when that fits, else to the nearest that
// fits (madeToFit). Returns each value of the loaded `paper` that was not taken, with the numbers
// it may take on the paper taken, in the settings file's order.
std::vector<PaperValueLeftOut> takeLoadedPaper(CPaper& paper, const CPaper& before);
