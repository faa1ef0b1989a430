// Faces an import leaves out for want of area, and the corners they give the faces across them.
#pragma once

#include <vector>

#include "core/model/Model.h"

// A face that normalization leaves out for want of area, its corners' vertices in turn.
using Sliver = std::vector<CVertex*>;

// Faces left out for want of area (their corners on one line, as where a modeller's triangle of
// no area joins faces at a T) give the corners along their longest side to the face across that
// side, so that the faces on either side of them share their edges as the file meant. A sliver
// whose longest side lies on another sliver gives its corners to that one first. Having no area, a
// sliver faces no way: the face (or sliver) across is the one holding the side the other way,
// else one holding it the same way. A sliver gives nothing where its other corners do not run
// along that side in turn, or where no face has the side (the first such face gets them). Gives
// the corners added to kept faces. Runs only where faces were left out so, in steps linear in the
// object's corners.
std::vector<CHalfEdge*> joinAcrossSlivers(CModelObject& object, std::vector<Sliver>& slivers);
