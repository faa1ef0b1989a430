#pragma once

// Face areas for a pass that compares the faces on both sides of many edges: a face of many
// corners is measured once in the pass, not again for every edge that asks.

#include <cstddef>
#include <unordered_map>

#include "core/model/Model.h"

class FaceAreaCache {
public:
    // polygonArea of the face's corners. The areas of faces of more than kMeasuredEachTime
    // corners are kept: the faces must keep their corners and positions while the cache lives.
    double area(const CFace* face)
    {
        if (face->corners.size() <= kMeasuredEachTime)
            return polygonArea(face->corners);
        const auto [it, added] = kept_.try_emplace(face, 0.0);
        if (added)
            it->second = polygonArea(face->corners);
        return it->second;
    }

private:
    // Up to this many corners a face is measured again: that costs less than a look-up.
    static constexpr std::size_t kMeasuredEachTime = 8;
    std::unordered_map<const CFace*, double> kept_;
};
