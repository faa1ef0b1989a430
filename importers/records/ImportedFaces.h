#pragma once

#include <cstddef>

class CModelObject;
class CFace;
class CVertex;

// True when all three coordinates of the vertex are finite numbers.
bool hasFinitePosition(const CVertex& vertex);

// Appends a face with one corner on each given vertex, in the given order, to the object; the
// vertices belong to it. A face with a corner at a position that is not finite is not added
// (null is returned).
CFace* appendFaceOnVertices(CModelObject& object, CVertex* const* vertices, std::size_t count, int materialIndex);
