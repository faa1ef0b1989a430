#include "output/PatternLabels.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/Document.h"
#include "core/Options.h"
#include "core/Pattern.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Labels need a direction: an edge of (almost) no length has none.
bool hasDirection(const EdgeLabel& label)
{
    return qvx::distance(label.a, label.b) >= 1e-9;
}

} // namespace

std::vector<EdgeLabel> collectEdgeIdLabels(const CPattern& pattern)
{
    std::vector<EdgeLabel> labels;
    const bool swap = pattern.mirrored == bInvertEdgeID;
    for (const TKpart* part : pattern.parts) {
        const qvx::Vec2 o = part->origin();
        for (const CFace* face : part->faces) {
            for (const CHalfEdge* h : face->corners) {
                if (h->edge == nullptr || h->edge->edgeId == -1 || h->next == nullptr)
                    continue;
                EdgeLabel label;
                label.a = o + h->pos2D;
                label.b = o + h->next->pos2D;
                if (swap)
                    std::swap(label.a, label.b);
                label.edgeId = h->edge->edgeId;
                label.foldAngle = h->edge->foldAngle;
                label.mountain = h->edge->convex;
                if (hasDirection(label))
                    labels.push_back(label);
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
                if (h->joined == nullptr && !h->hasFlap)
                    continue;
                if (doc.settings.omitFlatEdges && h->edge->foldAngle > doc.settings.flatEdgeAngle)
                    continue;
                written.insert(h);
                EdgeLabel label;
                label.a = o + h->pos2D;
                label.b = o + h->next->pos2D;
                if (swap)
                    std::swap(label.a, label.b);
                label.edgeId = h->edge->edgeId;
                label.foldAngle = h->edge->foldAngle;
                label.mountain = h->edge->convex;
                if (hasDirection(label))
                    labels.push_back(label);
            }
        }
    }
    return labels;
}

double labelAngleDegrees(const qvx::Vec2& a, const qvx::Vec2& b, bool mirrorRight)
{
    const double length = qvx::distance(a, b);
    const double sine = std::clamp((b.y - a.y) / length, -1.0, 1.0);
    double theta = std::asin(sine) * 180.0 / kPi;
    if (mirrorRight ? b.x > a.x : b.x < a.x)
        theta = 180.0 - theta;
    return theta;
}
