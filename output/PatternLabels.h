#pragma once

// The edge-ID and fold-angle labels that the vector writers place along part edges: which
// corners get one and between which two page points (A, B) it reads.

#include <vector>

#include "core/geometry/Geometry.h"

class CPattern;
class GFdoc;

struct EdgeLabel {
    qvx::Vec2 a;             // page mm
    qvx::Vec2 b;
    int edgeId = -1;
    double foldAngle = 180.0; // degrees
    bool mountain = false;
};

// One label per corner whose model edge has an edge ID (not -1), in part, face and corner order;
// A = the corner and B = the next corner, swapped when the pattern's mirrored flag equals
// "bInvertEdgeID".
std::vector<EdgeLabel> collectEdgeIdLabels(const CPattern& pattern);

// One label per fold of a part and per flap fold line, in part, face and corner order: skipped
// are forced-flat edges, model borders, the second corner of a fold inside the part, cut sides
// without a flap and (when the document hides flat folds) edges folded less than its threshold.
// A and B run the other way round than for the edge IDs.
// Both lists leave out edges shorter than 1e-9 mm (they have no direction to read along).
std::vector<EdgeLabel> collectFoldAngleLabels(const CPattern& pattern, const GFdoc& doc);

// Direction of A -> B in degrees as the writers compute it: asin((B.y - A.y) / |B - A|) in
// degrees, mirrored to 180 - angle when B.x < A.x (SVG) or B.x > A.x (DXF, `mirrorRight`).
double labelAngleDegrees(const qvx::Vec2& a, const qvx::Vec2& b, bool mirrorRight);
