#pragma once

// One step of the document's pattern undo and redo lists.

#include <cstdint>
#include <set>
#include <vector>

#include "core/Geometry.h"

class CFace;
class CPattern;

// Step kinds.
enum : std::int32_t {
    kUndoPatternEdit = 0,
    kUndoPartFlip = 2,
    kUndoShape = 3,
    kUndoMirror = 4,
};

// What an undo or redo asks the caller to refresh besides the usual update.
enum class UndoResult { Nothing, PositionsRestored, Mirrored };

class CUndoSnapshot {
public:
    explicit CUndoSnapshot(std::int32_t kind_ = kUndoPatternEdit) : kind(kind_) {}
    ~CUndoSnapshot();
    CUndoSnapshot(const CUndoSnapshot&) = delete;
    CUndoSnapshot& operator=(const CUndoSnapshot&) = delete;

    std::int32_t kind = kUndoPatternEdit;
    CPattern* patternCopy = nullptr;        // owned; kinds 0 and 3
    std::set<CFace*> flippedFaces;          // kind 2
    std::vector<qvx::Vec3> positionsBefore; // kind 3: object by object, vertex order
    std::vector<qvx::Vec3> positionsAfter;
    qvx::Mat3 orientationBefore;
    qvx::Mat3 orientationAfter;
};
