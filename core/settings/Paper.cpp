/*
 * Holds the standard paper sizes, tests a paper's values against the page limits, and decides what
 * is kept of a paper loaded from outside. paperValueFits is the test the other limit checks build
 * on: pageLimitsProblem turns its first failure into a message, and paperValueLimits gives the
 * matching range. validateLoadedPaper puts back whole groups of values and returns a sentence,
 * while takeLoadedPaper works value by value and returns a list. Both change the paper in place
 * and fall back on `before`, whose type, layout and custom size are put back without being tested
 * on their own.
 */
#include "core/settings/Paper.h"

#include <algorithm>
#include <cmath>

#include "platform/Format.h"
#include "platform/Strings.h"

// The row position is the paper type number, so type 4 is B5 at 182 x 257 mm. Reordering rows
// would change the meaning of types already saved in settings files, and row 0 is also the
// fallback for an invalid type.
const PaperSize paperSizeTable[kPaperTypeCount] = {
    {"A4", 210.0, 297.0},  {"A3", 297.0, 420.0},  {"A2", 420.0, 594.0},    {"A1", 594.0, 841.0},
    {"B5", 182.0, 257.0},  {"B4", 257.0, 364.0},  {"B3", 364.0, 515.0},    {"B2", 515.0, 728.0},
    {"B1", 728.0, 1030.0}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

namespace {

// Why a paper is outside the page limits: "%d" its type and "%d" layout; "%.3f x %.3f" its size
// and "%d - %d" the limits; "%d" and "%d" its margins and "%.1f x %.1f" its size.
constexpr int kUnknownPaperString = 977;
constexpr int kPaperSizeString = 978;
constexpr int kMarginsString = 979;

// Both ends are included. A NaN fails both comparisons, so it is refused without a test of its
// own.
bool withinSizeLimits(double side)
{
    return side >= kMinPaperSideMM && side <= kMaxPaperSideMM;
}

// The largest margin, in millimetres, that a paper side of `side` mm takes.
double marginRoom(double side)
{
    return side * kMaxMarginShare;
}

// The room is not rounded here: 45 % of a 210 mm side is 94.5, so 94 fits and 95 does not.
bool marginFits(int margin, double side)
{
    return margin >= 0 && margin <= marginRoom(side);
}

} // namespace

// Margins are weighed against the side in the current orientation: marginSide may reach 94 on
// portrait A4 but 133 on landscape. An invalid type is measured as A4, so a margin result means
// little until the type is settled.
bool paperValueFits(const CPaper& paper, PaperValue value)
{
    switch (value) {
    case PaperValue::MarginSide: return marginFits(paper.marginSide, paper.getPaperWidth());
    case PaperValue::MarginTop: return marginFits(paper.marginTop, paper.getPaperHeight());
    case PaperValue::CustomWidth: return withinSizeLimits(paper.customWidth);
    case PaperValue::CustomHeight: return withinSizeLimits(paper.customHeight);
    case PaperValue::Type: return isValidPaperType(paper.paperType);
    case PaperValue::Layout: return isValidPaperLayout(paper.landscape);
    }
    return false;
}

// Both are constant-initialised, so a global CPaper built before main already finds 15 here.
int g_defaultMarginSide = 15;
int g_defaultMarginTop = 15;

CPaper::CPaper() : marginSide(g_defaultMarginSide), marginTop(g_defaultMarginTop) {}

double CPaper::portraitWidth() const
{
    if (paperType == kPaperTypeCustom)
        return customWidth;
    // isValidPaperType also accepts 11, which is one past the table; the custom case must
    // therefore return first.
    return paperSizeTable[isValidPaperType(paperType) ? paperType : 0].width;
}

double CPaper::portraitHeight() const
{
    if (paperType == kPaperTypeCustom)
        return customHeight;
    return paperSizeTable[isValidPaperType(paperType) ? paperType : 0].height;
}

std::string CPaper::typeName() const
{
    // The bound is the table's row count, so 11 and invalid types alike get the string, although
    // an invalid type is measured as A4.
    if (paperType >= 0 && paperType < kPaperTypeCount)
        return paperSizeTable[paperType].name;
    return loadString(23);
}

bool hasPrintableArea(const CPaper& paper)
{
    if (!isValidPaperType(paper.paperType))
        return false;
    // An infinite side would pass the positive tests, hence the check for finite values.
    if (paper.paperType == kPaperTypeCustom
        && !(std::isfinite(paper.customWidth) && std::isfinite(paper.customHeight) && paper.customWidth > 0
             && paper.customHeight > 0))
        return false;
    // A negative margin would make the printable area larger than the paper and so pass the last
    // test.
    if (paper.marginSide < 0 || paper.marginTop < 0)
        return false;
    // This is looser than the page limits: side margins of 100 on portrait A4 leave 10 mm and pass
    // here, though 94 is the page limit.
    return paper.getPrintableWidth() > 0 && paper.getPrintableHeight() > 0;
}

// Only the first failure is reported. Type and layout come first because they decide which sides
// the margins are measured against.
std::string pageLimitsProblem(const CPaper& paper)
{
    if (!paperValueFits(paper, PaperValue::Type) || !paperValueFits(paper, PaperValue::Layout))
        return formatString(kUnknownPaperString, {paper.paperType, paper.landscape});
    // The limits are cast to int because the message prints them with "%d"; the sizes stay doubles
    // for "%.3f".
    if (!paperValueFits(paper, PaperValue::CustomWidth) || !paperValueFits(paper, PaperValue::CustomHeight))
        return formatString(kPaperSizeString, {paper.customWidth, paper.customHeight,
                                               static_cast<int>(kMinPaperSideMM), static_cast<int>(kMaxPaperSideMM)});
    if (!paperValueFits(paper, PaperValue::MarginSide) || !paperValueFits(paper, PaperValue::MarginTop))
        return formatString(kMarginsString,
                            {paper.marginSide, paper.marginTop, paper.getPaperWidth(), paper.getPaperHeight()});
    return {};
}

PaperValueLeftOut paperValueLimits(const CPaper& paper, PaperValue value)
{
    switch (value) {
    // Margins are whole millimetres, so the limit is rounded down: 94.5 is given as 94.
    case PaperValue::MarginSide: return {value, 0, std::floor(marginRoom(paper.getPaperWidth()))};
    case PaperValue::MarginTop: return {value, 0, std::floor(marginRoom(paper.getPaperHeight()))};
    case PaperValue::CustomWidth:
    case PaperValue::CustomHeight: return {value, kMinPaperSideMM, kMaxPaperSideMM};
    case PaperValue::Type: return {value, 0, kPaperTypeCustom};
    case PaperValue::Layout: return {value, 0, 1};
    }
    return {value, 0, 0};
}

namespace {

// Takes the loaded margin `value` when it fits `paper` across it; else puts back `previous` when
// that fits, or the nearest margin that fits, and notes the margin as left out.
void takeMargin(CPaper& paper, PaperValue value, int previous, std::vector<PaperValueLeftOut>& leftOut)
{
    if (paperValueFits(paper, value))
        return;
    int& margin = value == PaperValue::MarginSide ? paper.marginSide : paper.marginTop;
    // The loaded margin is kept because the clamp below starts from it, not from `previous`.
    const int loaded = margin;
    PaperValueLeftOut limits = paperValueLimits(paper, value);
    margin = previous;
    if (!paperValueFits(paper, value)) {
        // On portrait A4, a loaded 120 with a previous 110 becomes 94, and a loaded -5 becomes 0.
        margin = std::clamp(loaded, 0, static_cast<int>(limits.high));
        limits.madeToFit = true;
    }
    leftOut.push_back(limits);
}

} // namespace

std::vector<PaperValueLeftOut> takeLoadedPaper(CPaper& paper, const CPaper& before)
{
    std::vector<PaperValueLeftOut> leftOut;
    // The type, layout and custom size give way to `before`'s one by one, in the file's order of
    // checking; the margins are weighed against the paper so taken.
    auto takeOrPutBack = [&](PaperValue value, auto member) {
        if (paperValueFits(paper, value))
            return;
        paper.*member = before.*member;
        leftOut.push_back(paperValueLimits(paper, value));
    };
    // These four must come before the margins, since type, layout and custom size together set the
    // sides that the margins are weighed against.
    takeOrPutBack(PaperValue::Type, &CPaper::paperType);
    takeOrPutBack(PaperValue::Layout, &CPaper::landscape);
    takeOrPutBack(PaperValue::CustomWidth, &CPaper::customWidth);
    takeOrPutBack(PaperValue::CustomHeight, &CPaper::customHeight);
    takeMargin(paper, PaperValue::MarginSide, before.marginSide, leftOut);
    takeMargin(paper, PaperValue::MarginTop, before.marginTop, leftOut);
    // The margins were handled last but stand first in PaperValue, so the list is put back in that
    // order.
    std::sort(leftOut.begin(), leftOut.end(),
              [](const PaperValueLeftOut& a, const PaperValueLeftOut& b) { return a.value < b.value; });
    return leftOut;
}

std::string validateLoadedPaper(CPaper& paper, const CPaper& before)
{
    // This describes the paper as loaded and is returned even after a successful repair, so a
    // non-empty result means that values were replaced.
    std::string problem = pageLimitsProblem(paper);
    if (problem.empty())
        return problem;
    // Margins first, then the custom size, then everything.
    CPaper candidate = paper;
    candidate.marginSide = before.marginSide;
    candidate.marginTop = before.marginTop;
    if (isWithinPageLimits(candidate)) {
        paper = candidate;
        return problem;
    }
    // The candidate still has `before`'s margins and the loaded type and layout. A B5 paper with a
    // custom width of 20 stays B5 once the custom size is put back.
    candidate.customWidth = before.customWidth;
    candidate.customHeight = before.customHeight;
    if (isWithinPageLimits(candidate)) {
        paper = candidate;
        return problem;
    }
    // Reached for an invalid type or layout, or when `before`'s margins are too wide for the
    // loaded type, such as 200 mm from an A1 paper on A4.
    paper = before;
    return problem;
}
