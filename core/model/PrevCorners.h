#pragma once

// The corner before a corner round its face, for passes that ask for many. CHalfEdge::prev walks
// the ring of the face, so on a face of many corners each answer costs the whole ring; here the
// ring of such a face is laid out once, the first time one of its corners asks.

#include <cstddef>
#include <unordered_map>

#include "core/model/Model.h"

class PrevCorners {
public:
    // c->prev(). The rings of the faces asked about must not change while this lives. A small
    // face is walked inline; only the faces of many corners take the call to the look-up.
    CHalfEdge* of(const CHalfEdge* c)
    {
        const CFace* face = c->face;
        if (face != nullptr && face->corners.size() > kWalkedEachTime) [[unlikely]]
            return ofLargeFace(c);
        return c->prev();
    }

private:
    CHalfEdge* ofLargeFace(const CHalfEdge* c);
    // Up to this many corners a face is walked as prev() walks it: that costs less than a look-up.
    static constexpr std::size_t kWalkedEachTime = 8;
    // Faces laid out, with whether their ring is whole (each corner once, back to the first);
    // the corners of a face whose ring is not are walked by prev().
    std::unordered_map<const CFace*, bool> faces_;
    std::unordered_map<const CHalfEdge*, CHalfEdge*> before_;
};
