#pragma once

// Undo and redo of the current document (GFdoc's undo members are defined in Undo.cpp).

#include <vector>

#include "core/Geometry.h"

// Most steps kept in each undo list.
constexpr int kMaxUndoSteps = 50;

// Every vertex position of the current document's model, object by object in vertex order;
// empty without a model.
void collectVertexPositions(std::vector<qvx::Vec3>& positions);
