#include "core/settings/Paper.h"

#include <algorithm>
#include <cmath>

#include "platform/Format.h"
#include "platform/Strings.h"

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

bool withinSizeLimits(double side)
{
    return side >= kMinPaperSideMM && side <= kMaxPaperSideMM;
}

// The largest margin, in millimetres, that a paper side of `side` mm takes.
double marginRoom(double side)
{
    return side * kMaxMarginShare;
}

bool marginFits(int margin, double side)
{
    return margin >= 0 && margin <= marginRoom(side);
}

} // namespace

int g_defaultMarginSide = 15;
int g_defaultMarginTop = 15;

CPaper::CPaper() : marginSide(g_defaultMarginSide), marginTop(g_defaultMarginTop) {}

double CPaper::portraitWidth() const
{
    if (paperType == kPaperTypeCustom)
        return customWidth;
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
    if (paperType >= 0 && paperType < kPaperTypeCount)
        return paperSizeTable[paperType].name;
    return loadString(23);
}

bool hasPrintableArea(const CPaper& paper)
{
    if (!isValidPaperType(paper.paperType))
        return false;
    if (paper.paperType == kPaperTypeCustom
        && !(std::isfinite(paper.customWidth) && std::isfinite(paper.customHeight) && paper.customWidth > 0
             && paper.customHeight > 0))
        return false;
    if (paper.marginSide < 0 || paper.marginTop < 0)
        return false;
    return paper.getPrintableWidth() > 0 && paper.getPrintableHeight() > 0;
}

std::string pageLimitsProblem(const CPaper& paper)
{
    if (!isValidPaperType(paper.paperType) || !isValidPaperLayout(paper.landscape))
        return formatString(kUnknownPaperString, {paper.paperType, paper.landscape});
    if (!withinSizeLimits(paper.customWidth) || !withinSizeLimits(paper.customHeight))
        return formatString(kPaperSizeString, {paper.customWidth, paper.customHeight,
                                               static_cast<int>(kMinPaperSideMM), static_cast<int>(kMaxPaperSideMM)});
    const double width = paper.getPaperWidth();
    const double height = paper.getPaperHeight();
    if (paper.marginSide < 0 || paper.marginTop < 0 || paper.marginSide > width * kMaxMarginShare
        || paper.marginTop > height * kMaxMarginShare)
        return formatString(kMarginsString, {paper.marginSide, paper.marginTop, width, height});
    return {};
}

std::vector<PaperValueLeftOut> takeLoadedPaper(CPaper& paper, const CPaper& before)
{
    const CPaper loaded = paper;
    std::vector<PaperValueLeftOut> leftOut;
    auto isLeftOut = [&leftOut](PaperValue v) {
        return std::any_of(leftOut.begin(), leftOut.end(), [v](const PaperValueLeftOut& l) { return l.value == v; });
    };
    if (!isValidPaperType(paper.paperType)) {
        paper.paperType = before.paperType;
        leftOut.push_back({PaperValue::Type, 0, kPaperTypeCustom});
    }
    if (!isValidPaperLayout(paper.landscape)) {
        paper.landscape = before.landscape;
        leftOut.push_back({PaperValue::Layout, 0, 1});
    }
    if (!withinSizeLimits(paper.customWidth)) {
        paper.customWidth = before.customWidth;
        leftOut.push_back({PaperValue::CustomWidth, kMinPaperSideMM, kMaxPaperSideMM});
    }
    if (!withinSizeLimits(paper.customHeight)) {
        paper.customHeight = before.customHeight;
        leftOut.push_back({PaperValue::CustomHeight, kMinPaperSideMM, kMaxPaperSideMM});
    }
    // The margins, against the paper now taken.
    const double width = paper.getPaperWidth();
    const double height = paper.getPaperHeight();
    if (!marginFits(paper.marginSide, width) && paper.marginSide != before.marginSide) {
        paper.marginSide = before.marginSide;
        leftOut.push_back({PaperValue::MarginSide, 0, std::floor(marginRoom(width))});
    }
    if (!marginFits(paper.marginTop, height) && paper.marginTop != before.marginTop) {
        paper.marginTop = before.marginTop;
        leftOut.push_back({PaperValue::MarginTop, 0, std::floor(marginRoom(height))});
    }
    if (!isWithinPageLimits(paper)) {
        // The margins kept do not fit the paper taken: the page stays as it was.
        paper = before;
        auto putBack = [&](PaperValue v, bool changed, double low, double high) {
            if (changed && !isLeftOut(v))
                leftOut.push_back({v, low, high});
        };
        putBack(PaperValue::Type, loaded.paperType != before.paperType, 0, kPaperTypeCustom);
        putBack(PaperValue::Layout, loaded.landscape != before.landscape, 0, 1);
        putBack(PaperValue::CustomWidth, loaded.customWidth != before.customWidth, kMinPaperSideMM, kMaxPaperSideMM);
        putBack(PaperValue::CustomHeight, loaded.customHeight != before.customHeight, kMinPaperSideMM,
                kMaxPaperSideMM);
        putBack(PaperValue::MarginSide, loaded.marginSide != before.marginSide, 0,
                std::floor(marginRoom(before.getPaperWidth())));
        putBack(PaperValue::MarginTop, loaded.marginTop != before.marginTop, 0,
                std::floor(marginRoom(before.getPaperHeight())));
    }
    std::sort(leftOut.begin(), leftOut.end(),
              [](const PaperValueLeftOut& a, const PaperValueLeftOut& b) { return a.value < b.value; });
    return leftOut;
}

std::string validateLoadedPaper(CPaper& paper, const CPaper& before)
{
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
    candidate.customWidth = before.customWidth;
    candidate.customHeight = before.customHeight;
    if (isWithinPageLimits(candidate)) {
        paper = candidate;
        return problem;
    }
    paper = before;
    return problem;
}
