#include "core/Undo.h"

#include "core/CoreUi.h"
#include "core/Document.h"
#include "core/FlipMirror.h"
#include "core/Flaps.h"
#include "core/Model.h"
#include "core/Pattern.h"
#include "core/UndoSnapshot.h"

namespace {

template <typename T>
void deleteSteps(std::deque<T*>& list)
{
    for (T* step : list)
        delete step;
    list.clear();
}

template <typename T>
void trimOldest(std::deque<T*>& list)
{
    if (list.size() > static_cast<std::size_t>(kMaxUndoSteps)) {
        delete list.front();
        list.pop_front();
    }
}

template <typename T>
void moveNewest(std::deque<T*>& from, std::deque<T*>& to)
{
    to.push_back(from.back());
    from.pop_back();
}

std::size_t vertexCount(const CModel& model)
{
    std::size_t n = 0;
    for (const CModelObject* o : model.objects)
        n += o->vertices.size();
    return n;
}

template <typename T>
void deleteElements(std::vector<T*>& list)
{
    for (T* element : list)
        deleteElement(element);
    list.clear();
}

} // namespace

void collectVertexPositions(std::vector<qvx::Vec3>& positions)
{
    positions.clear();
    if (g_pGFdoc == nullptr || g_pGFdoc->model == nullptr)
        return;
    for (const CModelObject* o : g_pGFdoc->model->objects)
        for (const CVertex* v : o->vertices)
            positions.push_back(v->pos());
}

CUndoSnapshot* GFdoc::pushUndo(int kind)
{
    if (pattern == nullptr)
        return nullptr;
    deleteSteps(redoList);
    auto* step = new CUndoSnapshot(kind);
    if (kind == kUndoPatternEdit || kind == kUndoShape)
        step->patternCopy = copyPattern(*pattern);
    undoList.push_back(step);
    trimOldest(undoList);
    return step;
}

void GFdoc::push3DUndo()
{
    if (model == nullptr)
        return;
    // An edit that did not announce itself has already changed the model: the deferred step
    // can no longer be taken and the edit's state becomes the first step.
    undo3DDeferred = false;
    deleteSteps(redo3DList);
    undo3DList.push_back(copyModel(*model));
    undo3DList.back()->snapshotScale = modelScale;
    trimOldest(undo3DList);
}

void GFdoc::setModelScaleAsStep(double scale)
{
    prepare3DEdit();
    if (model != nullptr && !undo3DList.empty())
        undo3DList.back()->snapshotScale = modelScale;
    modelScale = scale;
    push3DUndo();
}

void GFdoc::push3DUndoDeferred()
{
    if (model == nullptr)
        return;
    prepare3DEdit();
    deleteSteps(redo3DList);
    undo3DDeferred = true;
}

void GFdoc::prepare3DEdit()
{
    if (!undo3DDeferred)
        return;
    undo3DDeferred = false;
    if (model == nullptr)
        return;
    undo3DList.push_back(copyModel(*model));
    undo3DList.back()->snapshotScale = modelScale;
    trimOldest(undo3DList);
}

int GFdoc::undo3DStepCount() const
{
    return static_cast<int>(undo3DList.size()) + (undo3DDeferred ? 1 : 0);
}

void GFdoc::clearUndo()
{
    deleteSteps(undoList);
}

void GFdoc::clear3DUndo()
{
    undo3DDeferred = false;
    deleteSteps(undo3DList);
}

UndoResult GFdoc::undo()
{
    UndoResult result = UndoResult::Nothing;
    if (pattern != nullptr) {
        if (undoList.size() < 2)
            return result;
        moveNewest(undoList, redoList);
        const CUndoSnapshot& undone = *redoList.back();
        if (undone.kind == kUndoShape && restoreVertexPositions(undone.positionsBefore, undone.orientationBefore))
            result = UndoResult::PositionsRestored;
        CUndoSnapshot& previous = *undoList.back();
        switch (previous.kind) {
        case kUndoPatternEdit:
        case kUndoShape:
            restorePatternFromSnapshot(previous);
            modelScale = pattern->patternScale;
            break;
        case kUndoPartFlip:
            flipPartFaces(previous.flippedFaces);
            moveNewest(undoList, redoList);
            break;
        case kUndoMirror:
            mirrorModelAndPattern();
            moveNewest(undoList, redoList);
            result = UndoResult::Mirrored;
            break;
        default:
            break;
        }
        return result;
    }
    prepare3DEdit();
    if (model == nullptr || undo3DList.size() < 2)
        return result;
    moveNewest(undo3DList, redo3DList);
    restoreModelFromSnapshot(*undo3DList.back());
    return result;
}

UndoResult GFdoc::redo()
{
    UndoResult result = UndoResult::Nothing;
    if (pattern != nullptr) {
        if (redoList.empty())
            return result;
        moveNewest(redoList, undoList);
        CUndoSnapshot& step = *undoList.back();
        switch (step.kind) {
        case kUndoShape:
            if (restoreVertexPositions(step.positionsAfter, step.orientationAfter))
                result = UndoResult::PositionsRestored;
            [[fallthrough]];
        case kUndoPatternEdit:
            restorePatternFromSnapshot(step);
            modelScale = pattern->patternScale;
            break;
        case kUndoPartFlip:
            flipPartFaces(step.flippedFaces);
            if (!redoList.empty())
                moveNewest(redoList, undoList);
            break;
        case kUndoMirror:
            mirrorModelAndPattern();
            if (!redoList.empty())
                moveNewest(redoList, undoList);
            result = UndoResult::Mirrored;
            break;
        default:
            break;
        }
        return result;
    }
    prepare3DEdit();
    if (model == nullptr || redo3DList.empty())
        return result;
    moveNewest(redo3DList, undo3DList);
    restoreModelFromSnapshot(*undo3DList.back());
    return result;
}

void GFdoc::restorePatternFromSnapshot(const CUndoSnapshot& step)
{
    if (pattern == nullptr || step.patternCopy == nullptr)
        return;
    CPattern& copy = *step.patternCopy;
    clearSelection(true);
    // Faces keep no link to a part that is about to be freed.
    for (TKpart* part : pattern->parts)
        for (CFace* face : part->faces)
            face->part = nullptr;
    deleteElements(pattern->parts);
    deleteElements(pattern->texts);
    deleteElements(pattern->imagesInFront);
    deleteElements(pattern->imagesBehind);
    deleteElements(pattern->groups);

    pattern->patternScale = copy.patternScale;
    pattern->mirrored = copy.mirrored;
    pattern->extent = copy.extent;
    for (TKpart* part : copy.parts)
        pattern->parts.push_back(new TKpart(pattern, part, true));
    for (TKstring* text : copy.texts)
        pattern->texts.push_back(new TKstring(text));
    for (TKimage* image : copy.imagesInFront)
        pattern->imagesInFront.push_back(new TKimage(image));
    for (TKimage* image : copy.imagesBehind)
        pattern->imagesBehind.push_back(new TKimage(image));
    classifyFoldLines(pattern);
    if (model != nullptr)
        model->updateDisplayPositions();

    for (TKgroup* group : copy.groups)
        pattern->groups.push_back(new TKgroup(group));
    for (TKgroup* group : pattern->groups) {
        const auto* saved = static_cast<const TKgroup*>(group->twin);
        for (TKelement* member : saved->members) {
            TKelement* restored = member->twin;
            if (restored == nullptr)
                continue;
            restored->owner = group;
            group->members.push_back(restored);
        }
    }

    auto reselect = [this](auto& list) {
        for (TKelement* element : list)
            if (element->selected)
                selection.push_back(element);
    };
    reselect(pattern->groups);
    reselect(pattern->parts);
    reselect(pattern->imagesInFront);
    reselect(pattern->imagesBehind);
    reselect(pattern->texts);
    coreUi().refresh(RefreshTarget::PartList);
}

void GFdoc::restoreModelFromSnapshot(const CModel& copy)
{
    if (model == nullptr)
        return;
    for (CModelObject* o : model->objects)
        deleteModelObject(o);
    model->objects.clear();
    for (const CModelObject* o : copy.objects)
        model->objects.push_back(copyModelObject(model, *o));
    // Mirror links between different objects, through the copy links of this pass.
    for (const CModelObject* o : copy.objects)
        for (const CEdge* e : o->edges)
            if (e->mirror != nullptr && e->copyLink != nullptr && e->mirror->copyLink != nullptr)
                e->copyLink->mirror = e->mirror->copyLink;
    // The flags say how the restored faces were turned and their textures flipped.
    model->invertedFaces = copy.invertedFaces;
    // The axes that the Set Scale dialog measures along come back with the shape.
    model->orientation = copy.orientation;
    if (copy.snapshotScale > 0.0)
        modelScale = copy.snapshotScale;
    model->uFlipped = copy.uFlipped;
    model->vFlipped = copy.vFlipped;
    model->rebuildVertexAdjacency();
    // The restored vertices may lie elsewhere than the ones they replace: box, centre and shading
    // follow them.
    model->computeBoundingBox();
    model->computeVertexShading();
    coreUi().refresh(RefreshTarget::ObjectList);
}

bool GFdoc::restoreVertexPositions(const std::vector<qvx::Vec3>& positions, const qvx::Mat3& orientation)
{
    if (model == nullptr || positions.size() != vertexCount(*model))
        return false;
    std::size_t i = 0;
    for (CModelObject* o : model->objects)
        for (CVertex* v : o->vertices)
            v->setPos(positions[i++]);
    for (CModelObject* o : model->objects)
        for (CFace* f : o->faces)
            f->computePlane();
    updateAllEdges(*model);
    model->computeBoundingBox();
    model->linkMirrorEdges();
    model->computeVertexShading();
    model->orientation = orientation;
    return true;
}
