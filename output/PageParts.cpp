/*
 * Selects the parts whose boxes touch one page's printable area, widened by the drawing's reach
 * beyond the boxes.
 */
#include "output/PageParts.h"

#include <algorithm>
#include <cmath>

#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/settings/Paper.h"
#include "unfold/RectPacker.h"

std::vector<TKpart*> partsReachingPage(const CPattern& pattern, const CPaper& paper, const PageCell& cell,
                                       double reach)
{
    const double w = paper.getPrintableWidth(), h = paper.getPrintableHeight();
    // Pages tile the pattern without gaps: at a printable width of 190 mm and a reach of 2, column
    // 1 spans 188 to 382.
    const double left = w * cell.column - reach, right = w * (cell.column + 1) + reach;
    const double top = h * cell.row - reach, bottom = h * (cell.row + 1) + reach;
    std::vector<TKpart*> parts;
    for (TKpart* part : pattern.parts) {
        // A box that is not a number reaches every page rather than none.
        const bool apart = part->x > right || part->x + part->width < left || part->y > bottom ||
                           part->y + part->height < top;
        if (!apart)
            parts.push_back(part);
    }
    return parts;
}

double pagePartReach(bool bleed)
{
    // A negative or non-finite bleed width counts as 0; 3 mm gives a reach of 5.
    const double bleedWidth = bleed && std::isfinite(iVirtualFlapHeightMM) ? std::max(0.0, iVirtualFlapHeightMM) : 0.0;
    return 2.0 + bleedWidth;
}
