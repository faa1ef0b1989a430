#pragma once

// Undo and redo of the current document (GFdoc's undo members are defined in Undo.cpp).

#include <cstddef>
#include <vector>

#include "core/geometry/Geometry.h"

// Most steps kept in each undo list.
constexpr int kMaxUndoSteps = 50;

class CModel;
class CPattern;
class GFdoc;

// Memory the records of a model (objects, vertices, edges, faces and their corners) and of a
// pattern (parts, their face lists and edge records, with what a snapshot copy saves) take.
std::size_t modelRecordBytes(const CModel& model);
std::size_t patternRecordBytes(const CPattern& pattern);

// Memory the document's undo and redo lists hold (the records of their copies of the pattern
// and the model).
std::size_t undoBytes(const GFdoc& doc);

// Every vertex position of the current document's model, object by object in vertex order;
// empty without a model.
void collectVertexPositions(std::vector<qvx::Vec3>& positions);
