#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "importers/faces/PlaneGeometry.h"

class CModelObject;

// The faces a reader cut to follow their surface whose outline read either way (the cut said so in
// SurfaceHints::eitherWay: half a cylinder's side is also two half-hexagons and a lid, three faces of
// a box also its two ends and the side between): once their object's faces are all made, each is
// cut again with the faces across its sides, which may tell the reading (the triangles of the other
// reading would lie over them, or go on flat from them), and where that reads it otherwise its
// triangles take the corners of the new cut, in place. A file without such faces pays nothing.
class EitherWayFaces {
public:
    // The triangles of the face of `corners` (numbered into `positions`, from 1) of `object`, cut
    // as triangulatePolygon cuts it (`crossed`, `added` and `rough` as there) with what `hints`
    // say of its surface; `whole` is set where it is a quad bent gently along the diagonal its
    // fan takes, which stays one face (its fold inside it) and is made of `corners` as they are.
    // A face whose outline reads either way is noted, to be decided with the faces round it.
    faces::Triangles cut(CModelObject* object, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
                         SurfaceHints hints, bool& crossed, std::vector<AddedCorner>& added, bool* rough, bool& whole);
    // Decides the faces noted, each with the faces of its object round it, and forgets them.
    void decide();

private:
    // Notes the face of `corners` that `object` got as the triangles `cut` (on the face's
    // corners), or, `whole`, as one face of those corners (a quad kept whole, its cut running
    // along the diagonal of its fan: cut again across the other, it is made two triangles);
    // `overLeast` where that cut has more area than its least-area cut.
    void note(CModelObject* object, const std::vector<ObjCorner>& corners, const std::vector<ObjPosition>& positions,
              const faces::Triangles& cut, bool whole, bool overLeast);
    // A face noted: its corners' places from positions_[first] on, its triangles from
    // triangles_[firstTriangle] on (by the corners' places in the outline).
    struct Noted {
        CModelObject* object = nullptr;
        std::size_t first = 0, firstTriangle = 0;
        std::uint32_t corners = 0;
        bool whole = false;
        // Its cut has more area than the least: the faces round it may tell a smoother one of
        // less whether or not they lie in a plane with its corners.
        bool overLeast = false;
    };
    void decideObject(CModelObject& object, const std::vector<const Noted*>& faces);

    std::vector<Noted> noted_;
    std::vector<ObjPosition> positions_;
    std::vector<std::array<std::uint8_t, 3>> triangles_;
};
