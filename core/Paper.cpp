#include "core/Paper.h"

#include <cmath>

#include "platform/Strings.h"

const PaperSize paperSizeTable[kPaperTypeCount] = {
    {"A4", 210.0, 297.0},  {"A3", 297.0, 420.0},  {"A2", 420.0, 594.0},    {"A1", 594.0, 841.0},
    {"B5", 182.0, 257.0},  {"B4", 257.0, 364.0},  {"B3", 364.0, 515.0},    {"B2", 515.0, 728.0},
    {"B1", 728.0, 1030.0}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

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
