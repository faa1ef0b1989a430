#pragma once

// Walks over the corners of a part's faces and over its part-edge records that ask the memory
// for the records a few steps ahead. A large part's faces lie anywhere in the record pool
// (they are listed in the order the unfolder grew the part), so a plain walk waits for memory
// at every face; with the next faces, their corner lists and their corners already on the way
// the same walk runs several times faster. The order of the visits is that of the plain nested
// loops, and nothing but the prefetch hints is added.

#include <cstddef>
#include <vector>

#include "core/model/Model.h"
#include "core/pattern/Pattern.h"

namespace cornerwalk {

// Faces, corner lists and corners are asked for this many faces ahead.
constexpr std::size_t kFaceAhead = 16;
constexpr std::size_t kListAhead = 8;
constexpr std::size_t kCornerAhead = 4;

// The cache lines of a corner that the part passes read: the flap block, the links and the
// 2D position.
inline void prefetchCorner(const CHalfEdge* c)
{
    __builtin_prefetch(static_cast<const CFlapBlock*>(c));
    __builtin_prefetch(&c->next);
    __builtin_prefetch(&c->joined);
    __builtin_prefetch(&c->pos2D);
}

inline void prefetchFace(const std::vector<CFace*>& faces, std::size_t i)
{
    const std::size_t n = faces.size();
    if (i + kFaceAhead < n)
        __builtin_prefetch(&faces[i + kFaceAhead]->corners);
    if (i + kListAhead < n)
        __builtin_prefetch(faces[i + kListAhead]->corners.data());
    if (i + kCornerAhead < n)
        for (const CHalfEdge* c : faces[i + kCornerAhead]->corners)
            prefetchCorner(c);
}

} // namespace cornerwalk

// Calls fn(face) for every face in list order.
template <typename Fn>
void forEachFace(const std::vector<CFace*>& faces, Fn&& fn)
{
    for (std::size_t i = 0; i < faces.size(); ++i) {
        cornerwalk::prefetchFace(faces, i);
        fn(faces[i]);
    }
}

// Calls fn(corner) for every corner of every face, faces in list order, corners in face order.
template <typename Fn>
void forEachCorner(const std::vector<CFace*>& faces, Fn&& fn)
{
    for (std::size_t i = 0; i < faces.size(); ++i) {
        cornerwalk::prefetchFace(faces, i);
        for (CHalfEdge* c : faces[i]->corners)
            fn(c);
    }
}

// Calls fn(record) for every part-edge record in list order; the records' first sides are
// asked for ahead too.
template <typename Fn>
void forEachRecord(const std::vector<CPartEdge*>& records, Fn&& fn)
{
    const std::size_t n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + cornerwalk::kFaceAhead < n)
            __builtin_prefetch(&records[i + cornerwalk::kFaceAhead]->thisSide);
        if (i + cornerwalk::kCornerAhead < n)
            if (const CHalfEdge* side = records[i + cornerwalk::kCornerAhead]->thisSide)
                cornerwalk::prefetchCorner(side);
        fn(records[i]);
    }
}
