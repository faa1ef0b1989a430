#pragma once

// One step of the document's pattern undo and redo lists.

#include <cstdint>
#include <set>
#include <vector>

#include "core/geometry/Geometry.h"

class CFace;
class CMaterial;
class CModelObject;
class CPattern;

// Step kinds.
enum : std::int32_t {
    kUndoPatternEdit = 0,
    kUndoPartFlip = 2,
    kUndoShape = 3,
    kUndoMirror = 4,
    kUndoTextureLayout = 5,
    kUndoMerge = 6,
};

// What an undo or redo asks the caller to refresh besides the usual update.
enum class UndoResult { Nothing, PositionsRestored, Mirrored, ModelReplaced };

class CUndoSnapshot {
public:
    explicit CUndoSnapshot(std::int32_t kind_ = kUndoPatternEdit) : kind(kind_) {}
    ~CUndoSnapshot();
    CUndoSnapshot(const CUndoSnapshot&) = delete;
    CUndoSnapshot& operator=(const CUndoSnapshot&) = delete;

    std::int32_t kind = kUndoPatternEdit;
    std::uint64_t historyState = 0;         // the document state this step holds (GFdoc::historyState)
    CPattern* patternCopy = nullptr;        // owned; kinds 0 and 3
    double flapHeightMM = -1.0;             // kinds 0 and 3: the document's default flap height then
    std::set<CFace*> flippedFaces;          // kind 2
    std::vector<qvx::Vec3> positionsBefore; // kind 3: object by object, vertex order
    std::vector<qvx::Vec3> positionsAfter;
    qvx::Mat3 orientationBefore;
    qvx::Mat3 orientationAfter;
    // kind 5: the model's texture state on the other side of the step, exchanged with the
    // model's own by undo and redo
    std::vector<CMaterial*> materials;        // owned
    std::vector<std::int32_t> faceMaterials;  // object by object, face order
    std::vector<qvx::Vec2> cornerUVs;         // object by object, face and corner order
    // kind 6: the objects and materials a merge added to the model (their counts before it), held
    // here while the merge is undone
    std::size_t objectsBefore = 0;
    std::size_t materialsBefore = 0;
    std::vector<CModelObject*> objects;       // owned
};
