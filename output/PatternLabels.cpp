/*
 * Walks parts, faces and corners to gather the edges that get a label, and computes the angle the
 * label is turned by. Both collectors pass their chosen corners to addLabel(), which moves them
 * from part to page coordinates.
 */
#include "output/PatternLabels.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Adds the label of corner h (A = h, B = the next corner, swapped on request) unless the edge has
// no direction to read along (shorter than 1e-9 mm).
void addLabel(std::vector<EdgeLabel>& labels, const qvx::Vec2& origin, const CHalfEdge* h, bool swap)
{
    EdgeLabel label;
    label.a = origin + h->pos2D;
    label.b = origin + h->next->pos2D;
    if (swap)
        std::swap(label.a, label.b);
    label.edgeId = h->edge->edgeId;
    label.foldAngle = h->edge->foldAngle;
    label.mountain = h->edge->convex;
    // Also keeps labelAngleDegrees() from dividing by a zero length.
    if (qvx::distance(label.a, label.b) >= 1e-9)
        labels.push_back(label);
}

} // namespace

std::vector<EdgeLabel> collectEdgeIdLabels(const CPattern& pattern)
{
    std::vector<EdgeLabel> labels;
    // The fold-angle list uses the opposite test, so on one edge the two labels run in opposite
    // directions.
    const bool swap = pattern.mirrored == bInvertEdgeID;
    for (const TKpart* part : pattern.parts) {
        const qvx::Vec2 o = part->origin();
        for (const CFace* face : part->faces) {
            for (const CHalfEdge* h : face->corners) {
                if (h->edge == nullptr || h->edge->edgeId == -1 || h->next == nullptr)
                    continue;
                addLabel(labels, o, h, swap);
            }
        }
    }
    return labels;
}

std::vector<EdgeLabel> collectFoldAngleLabels(const CPattern& pattern, const GFdoc& doc)
{
    std::vector<EdgeLabel> labels;
    const bool swap = pattern.mirrored != bInvertEdgeID;
    std::unordered_set<const CHalfEdge*> written;
    for (const TKpart* part : pattern.parts) {
        // Corners are remembered within one part only. The first corner of a fold is labelled, and
        // the second then finds it through `joined` and is skipped.
        written.clear();
        const qvx::Vec2 o = part->origin();
        for (const CFace* face : part->faces) {
            for (const CHalfEdge* h : face->corners) {
                if (h->next == nullptr || h->edge == nullptr)
                    continue;
                if (h->partEdge != nullptr && h->partEdge->forcedFlat)
                    continue;
                if (h->partner == nullptr)
                    continue;
                if (h->joined != nullptr && written.count(h->joined) != 0)
                    continue;
                // A corner not joined inside the part is a cut side, labelled only where a flap
                // folds.
                if (h->joined == nullptr && !h->hasFlap)
                    continue;
                // Larger angles are flatter: with a threshold of 175, an edge at 178 is left out
                // and one at 170 stays.
                if (doc.settings.omitFlatEdges && h->edge->foldAngle > doc.settings.flatEdgeAngle)
                    continue;
                written.insert(h);
                addLabel(labels, o, h, swap);
            }
        }
    }
    return labels;
}

double labelAngleDegrees(const qvx::Vec2& a, const qvx::Vec2& b, bool mirrorRight)
{
    const double length = qvx::distance(a, b);
    // Rounding can push the ratio just past 1, where asin would return NaN.
    const double sine = std::clamp((b.y - a.y) / length, -1.0, 1.0);
    double theta = std::asin(sine) * 180.0 / kPi;
    // asin covers only -90 to 90 degrees, so the other half is mirrored. From (0, 0) to (-3, 4) it
    // gives 53.13, which becomes 126.87 when mirrorRight is false.
    if (mirrorRight ? b.x > a.x : b.x < a.x)
        theta = 180.0 - theta;
    return theta;
}
