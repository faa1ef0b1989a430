/*
 * Turns dash settings and chained polylines into the form a vector writer can emit directly.
 */
#include "output/VectorShapes.h"

#include "patternview/PatternPolylines.h"

std::vector<std::pair<double, double>> dashPairs(const double* dashes)
{
    std::vector<std::pair<double, double>> pairs;
    for (int pair = 0; pair < 3; ++pair) {
        const double dash = dashes[2 * pair], gap = dashes[2 * pair + 1];
        if (dash <= 0.0 || gap <= 0.0)
            break;
        pairs.emplace_back(dash, gap);
    }
    return pairs;
}

PolylineOutline outlineOf(const PatternPolyline& polyline)
{
    PolylineOutline outline{polyline.points.size(), false};
    // Points A, B, C, A give a count of 3 and closed, since closing the path draws the side back
    // to A.
    if (outline.count >= 3 && qvx::distance(polyline.points.front(), polyline.points.back()) < kChainTolerance) {
        outline.closed = true;
        --outline.count;
    }
    return outline;
}
