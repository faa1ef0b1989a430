/*
 * Keeps a document's undo and redo history and works out from it whether the document is modified.
 * With a pattern, the steps are snapshots in undoList and redoList; without one, they are model
 * copies in undo3DList and redo3DList. The newest undo entry describes the current state, so undo
 * moves it to the redo list and goes back to the one beneath. Flips, mirrors, texture changes and
 * merges are records of an operation with a full pattern step on top, and the two move together.
 * Numbers on the steps let the modified mark follow undo and redo.
 */
#include "core/document/Undo.h"

#include <cstring>
#include <type_traits>

#include "core/document/Document.h"
#include "core/document/FlipMirror.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"

namespace {

// The lists own their steps through plain pointers, so emptying a list has to delete them first.
template <typename T>
void deleteSteps(std::deque<T*>& list)
{
    for (T* step : list)
        delete step;
    list.clear();
}

// Runs after each append of a new step, so the list is at most one step too long and a single
// removal is enough.
template <typename T>
void trimOldest(std::deque<T*>& list)
{
    if (list.size() > static_cast<std::size_t>(kMaxUndoSteps)) {
        delete list.front();
        list.pop_front();
    }
}

// Ownership passes along with the pointer, and references to the step stay valid. `from` must not
// be empty.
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

// Appends a value's bytes (or a string's length and characters) to a print.
template <typename T>
void appendToPrint(std::string& print, const T& value)
{
    // The bytes are taken as they lie in memory, which is only defined for trivially copyable
    // types. A pointer therefore counts by its address, not by what it points to.
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    print.append(bytes, sizeof(T));
}

void appendToPrint(std::string& print, const std::string& text)
{
    // The length keeps neighbouring strings apart: "ab" then "c" would otherwise give the same
    // print as "a" then "bc".
    appendToPrint(print, text.size());
    print += text;
}

} // namespace

// An estimate of the memory a pattern takes. The pointer lists of a part count by capacity, since
// that is what they have allocated, and saved edge data and flap outlines count only where they
// exist.
std::size_t patternRecordBytes(const CPattern& pattern)
{
    std::size_t bytes = sizeof(CPattern);
    for (const TKpart* part : pattern.parts) {
        bytes += sizeof(TKpart) + part->faces.capacity() * sizeof(CFace*) + part->edges.capacity() * sizeof(CPartEdge*);
        for (const CPartEdge* edge : part->edges) {
            bytes += sizeof(CPartEdge);
            if (const CPartEdgeSaved* saved = edge->saved()) {
                bytes += sizeof(CPartEdgeSaved);
                for (const CFlapBlock* block : {&saved->savedFlap, &saved->savedJoinedFlap})
                    if (block->flapOutline.get() != nullptr)
                        bytes += sizeof(FlapCorners);
            }
        }
    }
    // These elements count with the size of their base class, so text characters and picture data
    // are not in the sum.
    bytes += (pattern.texts.size() + pattern.imagesInFront.size() + pattern.imagesBehind.size() + pattern.groups.size()) *
             sizeof(TKelement);
    return bytes;
}

namespace {

std::size_t objectBytes(const CModelObject& object)
{
    std::size_t bytes = sizeof(CModelObject) + object.vertices.size() * sizeof(CVertex) +
                        object.edges.size() * sizeof(CEdge) + object.faces.size() * sizeof(CFace);
    for (const CFace* face : object.faces)
        for (const CHalfEdge* corner : face->corners)
            bytes += sizeof(CHalfEdge) + (corner->flapOutline.get() != nullptr ? sizeof(FlapCorners) : 0);
    return bytes;
}

} // namespace

std::size_t modelRecordBytes(const CModel& model)
{
    std::size_t bytes = sizeof(CModel);
    for (const CModelObject* object : model.objects)
        bytes += objectBytes(*object);
    return bytes;
}

namespace {

std::size_t snapshotBytes(const CUndoSnapshot& step)
{
    // A flipped face is reckoned at four pointers, which makes 32 bytes with 64-bit pointers, or
    // 3200 bytes for 100 faces. Materials held by a step are left out of the sum.
    std::size_t bytes = sizeof(CUndoSnapshot) + (step.patternCopy != nullptr ? patternRecordBytes(*step.patternCopy) : 0) +
                        step.flippedFaces.size() * 4 * sizeof(void*) +
                        (step.positionsBefore.capacity() + step.positionsAfter.capacity()) * sizeof(qvx::Vec3) +
                        step.faceMaterials.capacity() * sizeof(std::int32_t) + step.cornerUVs.capacity() * sizeof(qvx::Vec2);
    for (const CModelObject* object : step.objects)
        bytes += objectBytes(*object);
    return bytes;
}

} // namespace

// Adds up all four lists, whichever pair is in use. A deferred step adds nothing, because its copy
// has not been made yet.
std::size_t undoBytes(const GFdoc& doc)
{
    std::size_t bytes = 0;
    for (const std::deque<CUndoSnapshot*>* list : {&doc.undoList, &doc.redoList})
        for (const CUndoSnapshot* step : *list)
            bytes += snapshotBytes(*step);
    for (const std::deque<CModel*>* list : {&doc.undo3DList, &doc.redo3DList})
        for (const CModel* copy : *list)
            bytes += modelRecordBytes(*copy);
    return bytes;
}

// The order, object by object and vertex by vertex, is the one in which restoreVertexPositions()
// reads the positions back; the two must stay alike.
void collectVertexPositions(std::vector<qvx::Vec3>& positions)
{
    positions.clear();
    if (g_pGFdoc == nullptr || g_pGFdoc->model == nullptr)
        return;
    for (const CModelObject* o : g_pGFdoc->model->objects)
        for (const CVertex* v : o->vertices)
            positions.push_back(v->pos());
}

// Called after an edit, as the step holds the state the edit led to. A new step ends the redo
// branch. The returned step belongs to undoList; the caller may fill in further fields but must
// not delete it.
CUndoSnapshot* GFdoc::pushUndo(int kind)
{
    if (pattern == nullptr)
        return nullptr;
    // An edit that did not announce itself has already changed the pattern: the deferred step
    // can no longer be taken and the edit's state becomes the first step.
    undoDeferred = false;
    deleteSteps(redoList);
    return appendPatternStep(kind, newHistoryState());
}

// The number is passed in rather than drawn here, so that a deferred step can keep the one it was
// given when it was announced.
CUndoSnapshot* GFdoc::appendPatternStep(int kind, std::uint64_t state)
{
    auto* step = new CUndoSnapshot(kind);
    step->historyState = state;
    // These two kinds carry a full copy of the pattern. The others hold just what their operation
    // needs and leave the pattern to the full step that follows them.
    if (kind == kUndoPatternEdit || kind == kUndoShape) {
        step->patternCopy = copyPattern(*pattern);
        step->flapHeightMM = settings.defaultFlapHeightMM;
    }
    undoList.push_back(step);
    trimOldest(undoList);
    return step;
}

// Announces a step without paying for the copy yet; preparePatternEdit() takes it when an edit is
// about to start. The number is drawn now, so a document marked clean in between still counts as
// clean once the copy exists.
void GFdoc::pushUndoDeferred()
{
    if (pattern == nullptr)
        return;
    deleteSteps(redoList);
    undoDeferred = true;
    deferredPatternHistory_ = newHistoryState();
}

// Has to run before the edit touches the pattern, because the copy is taken from the pattern as it
// stands at this moment. Without a deferred step it does nothing, so calling it repeatedly does no
// harm.
void GFdoc::preparePatternEdit()
{
    if (!undoDeferred)
        return;
    undoDeferred = false;
    if (pattern != nullptr)
        appendPatternStep(kUndoPatternEdit, deferredPatternHistory_);
}

int GFdoc::undoStepCount() const
{
    return static_cast<int>(undoList.size()) + (undoDeferred ? 1 : 0);
}

void GFdoc::push3DUndo()
{
    if (model == nullptr)
        return;
    // An edit that did not announce itself has already changed the model: the deferred step
    // can no longer be taken and the edit's state becomes the first step.
    undo3DDeferred = false;
    deleteSteps(redo3DList);
    append3DStep(copyModel(*model), newHistoryState());
    // With a pattern, Undo goes through the pattern list and never reaches this step: the saved
    // state cannot be returned to.
    if (pattern != nullptr)
        forgetCleanPoint();
}

void GFdoc::setModelScaleAsStep(double scale)
{
    // A deferred step has to become a real one while modelScale still has its old value, since
    // append3DStep() stores that value in the copy.
    prepare3DEdit();
    // The newest step is the state that undo will return to, so it gets the scale in force now.
    // Changing 1.0 to 2.0 leaves 1.0 in this step and 2.0 in the one pushed below.
    if (model != nullptr && !undo3DList.empty())
        undo3DList.back()->snapshotScale = modelScale;
    modelScale = scale;
    push3DUndo();
}

void GFdoc::push3DUndoDeferred()
{
    if (model == nullptr)
        return;
    // A step that is still pending is made real first; otherwise its number and visibility flags
    // would be overwritten here.
    prepare3DEdit();
    deleteSteps(redo3DList);
    undo3DDeferred = true;
    deferred3DHistory_ = newHistoryState();
    // Objects may be shown or hidden before the copy is taken. The flags noted here go into that
    // copy, so it shows the visibility at the time the step was announced.
    deferredShown_.clear();
    for (const CModelObject* object : model->objects)
        deferredShown_.push_back(object->visible);
}

void GFdoc::prepare3DEdit()
{
    if (!undo3DDeferred)
        return;
    undo3DDeferred = false;
    if (model == nullptr)
        return;
    CModel* first = copyModel(*model);
    // The flags are matched by index, so they are used only while the number of objects is
    // unchanged; otherwise the copy keeps the present ones.
    if (first->objects.size() == deferredShown_.size())
        for (std::size_t i = 0; i < deferredShown_.size(); ++i)
            first->objects[i]->visible = deferredShown_[i];
    deferredShown_.clear();
    append3DStep(first, deferred3DHistory_);
}

// Takes ownership of the copy. It records the number of materials because restoring a step trims
// or refills the live material list to that length. The model must exist, which both callers
// check.
void GFdoc::append3DStep(CModel* copy, std::uint64_t state)
{
    copy->snapshotScale = modelScale;
    copy->snapshotMaterialCount = static_cast<std::ptrdiff_t>(model->materials.size());
    copy->historyState = state;
    undo3DList.push_back(copy);
    trimOldest(undo3DList);
}

int GFdoc::undo3DStepCount() const
{
    return static_cast<int>(undo3DList.size()) + (undo3DDeferred ? 1 : 0);
}

void GFdoc::clearUndo()
{
    undoDeferred = false;
    deleteSteps(undoList);
    // historyState() answers with this number while the list is empty. Drawing a fresh one means
    // that a clean point set earlier no longer matches.
    emptyPatternHistory_ = newHistoryState();
}

void GFdoc::clear3DUndo()
{
    undo3DDeferred = false;
    deleteSteps(undo3DList);
    empty3DHistory_ = newHistoryState();
}

// ---- the modified mark

std::uint64_t GFdoc::newHistoryState()
{
    // Numbers only go up and are not handed out twice, so two equal numbers mean the same state of
    // the history.
    return ++lastHistoryState_;
}

// Names the current state by the number of the newest step in the history in use; a deferred step
// comes first as it is newer than the listed ones. If the document is marked clean at 7, an edit
// gives 8, and undo brings 7 and the clean state back.
std::uint64_t GFdoc::historyState() const
{
    if (pattern != nullptr) {
        if (undoDeferred)
            return deferredPatternHistory_;
        return undoList.empty() ? emptyPatternHistory_ : undoList.back()->historyState;
    }
    if (undo3DDeferred)
        return deferred3DHistory_;
    return undo3DList.empty() ? empty3DHistory_ : undo3DList.back()->historyState;
}

// Collects values whose changes need not show in the history number, such as author, paper, object
// names and materials, into one byte string. Comparing two prints then finds a change in any of
// them. A new field of this sort has to be appended here to count as a modification.
std::string GFdoc::outsideHistoryPrint() const
{
    std::string print;
    appendToPrint(print, lockState);
    appendToPrint(print, lockHasPassword);
    appendToPrint(print, lockShowsAuthor);
    appendToPrint(print, lockDigest);
    appendToPrint(print, lockPassword);
    appendToPrint(print, author);
    appendToPrint(print, comment);
    appendToPrint(print, codePage);
    // With a pattern the scale is the pattern's, which its undo steps hold.
    appendToPrint(print, pattern != nullptr ? 0.0 : modelScale);
    const DocumentSettings& s = settings;
    for (bool flag : {s.drawFlaps, s.showEdgeIds, s.showFoldAngles, s.omitFlatEdges, s.drawWhiteLineBefore, s.bleed})
        appendToPrint(print, flag);
    for (std::int32_t value : {s.flatEdgeAngle, s.mountainLineStyle, s.valleyLineStyle, s.cutLineStyle})
        appendToPrint(print, value);
    for (int value : {s.paper.paperType, s.paper.landscape, s.paper.marginSide, s.paper.marginTop})
        appendToPrint(print, value);
    appendToPrint(print, s.paper.customWidth);
    appendToPrint(print, s.paper.customHeight);
    appendToPrint(print, s.mountainDash);
    appendToPrint(print, s.valleyDash);
    appendToPrint(print, s.defaultFlapHeightMM);
    if (model == nullptr)
        return print;
    appendToPrint(print, model->orientation.m);
    for (bool flag : {model->invertedFaces, model->uFlipped, model->vFlipped})
        appendToPrint(print, flag);
    for (const CModelObject* object : model->objects) {
        appendToPrint(print, object->name);
        appendToPrint(print, object->visible);
    }
    for (const CMaterial* material : model->materials) {
        appendToPrint(print, material->name);
        for (const float* colour : {material->ambient, material->diffuse, material->emission, material->specular})
            for (int i = 0; i < 4; ++i)
                appendToPrint(print, colour[i]);
        appendToPrint(print, material->shininess);
        appendToPrint(print, material->displayColour);
        appendToPrint(print, material->texturePath);
        // Pictures are compared by address, which avoids reading their pixels; markClean() holds
        // on to the pictures for that reason.
        appendToPrint(print, material->textureImage.get());
        appendToPrint(print, material->powerOfTwoImage.get());
    }
    return print;
}

bool GFdoc::isModified() const
{
    // The number is compared before the print, so the print is built only when the history alone
    // does not already show a change.
    return cleanHistory_ == 0 || historyState() != cleanHistory_ || outsideHistoryPrint() != cleanOutsidePrint_;
}

void GFdoc::markClean()
{
    cleanHistory_ = historyState();
    cleanOutsidePrint_ = outsideHistoryPrint();
    // Holding the pictures of the clean state keeps their addresses taken. A new picture could
    // otherwise land at the address of a freed one and look unchanged.
    cleanPictures_.clear();
    if (model != nullptr)
        for (const CMaterial* material : model->materials) {
            cleanPictures_.push_back(material->textureImage);
            cleanPictures_.push_back(material->powerOfTwoImage);
        }
}

void GFdoc::forgetCleanPoint()
{
    // Zero is the mark for having no clean point: isModified() then answers true until markClean()
    // is called again.
    cleanHistory_ = 0;
}

// ---- texture state steps

std::unique_ptr<CUndoSnapshot> GFdoc::takeTextureState()
{
    auto record = std::make_unique<CUndoSnapshot>(kUndoTextureLayout);
    if (model == nullptr)
        return record;
    // The materials are moved, not copied: the record now holds them and the model is left with
    // none until the caller supplies new ones. Material indices and texture coordinates are copied
    // and stay in place on the faces.
    record->materials = std::move(model->materials);
    model->materials.clear();
    for (const CModelObject* object : model->objects)
        for (const CFace* face : object->faces) {
            record->faceMaterials.push_back(face->materialIndex);
            for (const CHalfEdge* corner : face->corners)
                record->cornerUVs.push_back({corner->u, corner->v});
        }
    return record;
}

// Swapping makes one record serve both directions: after undo it holds the newer state, after redo
// the older one. Faces and corners are matched by their position in the walk, the same as in
// takeTextureState(), so the model must have the same faces in the same order.
void GFdoc::exchangeTextureState(CUndoSnapshot& record)
{
    if (model == nullptr)
        return;
    std::swap(model->materials, record.materials);
    std::size_t f = 0, c = 0;
    for (CModelObject* object : model->objects)
        for (CFace* face : object->faces) {
            if (f < record.faceMaterials.size())
                std::swap(face->materialIndex, record.faceMaterials[f]);
            // Counts on even when the record has no entry for this face; faces beyond the end of
            // the record keep their material.
            ++f;
            for (CHalfEdge* corner : face->corners) {
                if (c < record.cornerUVs.size()) {
                    qvx::Vec2& uv = record.cornerUVs[c];
                    std::swap(corner->u, uv.x);
                    std::swap(corner->v, uv.y);
                }
                ++c;
            }
        }
    coreUi().refresh(RefreshTarget::MaterialList);
}

// Stores only the two counts from before the merge, which relies on merged objects and materials
// standing at the end of the model's lists. The record goes in first and the full pattern step on
// top of it.
void GFdoc::recordMergeStep(std::size_t objectsBefore, std::size_t materialsBefore)
{
    if (pattern == nullptr)
        return;
    deleteSteps(redoList);
    auto* record = new CUndoSnapshot(kUndoMerge);
    record->historyState = newHistoryState();
    record->objectsBefore = objectsBefore;
    record->materialsBefore = materialsBefore;
    undoList.push_back(record);
    trimOldest(undoList);
    pushUndo(kUndoPatternEdit);
}

void GFdoc::exchangeMergedRecords(CUndoSnapshot& record)
{
    if (model == nullptr)
        return;
    // An empty record means that the merged objects are in the model, so they are taken out; a
    // filled one means that they go back in. With objectsBefore 3 and five objects, those at index
    // 3 and 4 move to the record, and the next call appends them again.
    if (record.objects.empty() && record.materials.empty()) {
        if (model->objects.size() > record.objectsBefore) {
            record.objects.assign(model->objects.begin() + static_cast<std::ptrdiff_t>(record.objectsBefore),
                                  model->objects.end());
            // Shortening the list drops pointers without deleting the objects, which the record
            // now holds.
            model->objects.resize(record.objectsBefore);
        }
        if (model->materials.size() > record.materialsBefore) {
            record.materials.assign(model->materials.begin() + static_cast<std::ptrdiff_t>(record.materialsBefore),
                                    model->materials.end());
            model->materials.resize(record.materialsBefore);
        }
    } else {
        model->objects.insert(model->objects.end(), record.objects.begin(), record.objects.end());
        model->materials.insert(model->materials.end(), record.materials.begin(), record.materials.end());
        record.objects.clear();
        record.materials.clear();
    }
    model->computeBoundingBox();
    model->computeVertexShading();
    coreUi().refresh(RefreshTarget::ObjectList);
    coreUi().refresh(RefreshTarget::MaterialList);
    coreUi().refresh(RefreshTarget::PartList);
}

// Expects the record that takeTextureState() made before the change and takes ownership of it. The
// state after the change follows as a full pattern step.
void GFdoc::recordTextureStateStep(std::unique_ptr<CUndoSnapshot> other)
{
    if (pattern == nullptr || other == nullptr)
        return;
    deleteSteps(redoList);
    other->historyState = newHistoryState();
    undoList.push_back(other.release());
    trimOldest(undoList);
    pushUndo(kUndoPatternEdit);
}

UndoResult GFdoc::undo()
{
    // Nothing is also the answer after a plain pattern edit or a 3D step has been undone; the
    // other values report changes that go beyond that.
    UndoResult result = UndoResult::Nothing;
    if (pattern != nullptr) {
        // The newest step is the current state, so undo needs a second one beneath it to return
        // to.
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
            followFlapHeight(undone, previous);
            break;
        case kUndoPartFlip:
            // The same call flips the faces back. The record then follows the full step, so that
            // with A, flip, B the undo list ends as A, and redo finds the flip first and B after
            // it.
            flipPartFaces(previous.flippedFaces);
            moveNewest(undoList, redoList);
            break;
        case kUndoMirror:
            mirrorModelAndPattern();
            moveNewest(undoList, redoList);
            result = UndoResult::Mirrored;
            break;
        case kUndoTextureLayout:
            exchangeTextureState(previous);
            moveNewest(undoList, redoList);
            result = UndoResult::ModelReplaced;
            break;
        case kUndoMerge:
            // The parts go with the pattern before the merge, then the objects they were made of.
            moveNewest(undoList, redoList);
            // The step before the merge may have been trimmed off the front of the list, so both
            // its presence and its copy are checked.
            if (!undoList.empty() && undoList.back()->patternCopy != nullptr) {
                restorePatternFromSnapshot(*undoList.back());
                modelScale = pattern->patternScale;
            }
            exchangeMergedRecords(previous);
            result = UndoResult::ModelReplaced;
            break;
        default:
            break;
        }
        return result;
    }
    // Makes a pending state a real step first, as it is the current state that undo has to leave.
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
            // A shape step changes the pattern along with the vertices, so its pattern copy is
            // restored as well.
            [[fallthrough]];
        case kUndoPatternEdit:
            restorePatternFromSnapshot(step);
            modelScale = pattern->patternScale;
            if (undoList.size() >= 2)
                followFlapHeight(*undoList[undoList.size() - 2], step);
            break;
        case kUndoPartFlip:
            flipPartFaces(step.flippedFaces);
            // The full step recorded after the flip comes along, so that the undo list again ends
            // with a complete state.
            if (!redoList.empty())
                moveNewest(redoList, undoList);
            break;
        case kUndoMirror:
            mirrorModelAndPattern();
            if (!redoList.empty())
                moveNewest(redoList, undoList);
            result = UndoResult::Mirrored;
            break;
        case kUndoTextureLayout:
            exchangeTextureState(step);
            if (!redoList.empty())
                moveNewest(redoList, undoList);
            result = UndoResult::ModelReplaced;
            break;
        case kUndoMerge:
            // The reverse of the order in undo: the merged objects return to the model before the
            // pattern whose parts are made of them.
            exchangeMergedRecords(step);
            if (!redoList.empty()) {
                moveNewest(redoList, undoList);
                restorePatternFromSnapshot(*undoList.back());
                modelScale = pattern->patternScale;
            }
            result = UndoResult::ModelReplaced;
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

void GFdoc::followFlapHeight(const CUndoSnapshot& from, const CUndoSnapshot& to)
{
    // Only a step that changed the height (a scale of the pattern) takes it back or again.
    if (from.flapHeightMM >= 0.0 && to.flapHeightMM >= 0.0 && from.flapHeightMM != to.flapHeightMM)
        settings.defaultFlapHeightMM = to.flapHeightMM;
}

void GFdoc::restorePatternFromSnapshot(const CUndoSnapshot& step)
{
    if (pattern == nullptr || step.patternCopy == nullptr)
        return;
    CPattern& copy = *step.patternCopy;
    // The selection points to elements that are freed below, and clearing it still writes to them.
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
    // New elements are built from the saved ones, and the snapshot keeps its own, so the same step
    // can be restored again.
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
    // Members are linked once all groups exist, since a group may itself be a member of another.
    // The twin of a new group is its saved one, and the twin of a saved member is the newly made
    // element.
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

    // The saved elements carry their selected flag into the new ones; the selection list is
    // rebuilt from those flags.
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
    // Every object is replaced, so pointers to the model's earlier objects, faces, edges and
    // vertices are no longer valid after this call.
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
    // Materials added after the copy was taken (by a merge) wait until a redo needs them again.
    if (copy.snapshotMaterialCount >= 0) {
        const auto count = static_cast<std::size_t>(copy.snapshotMaterialCount);
        // Materials leave from the end and return in reverse, which restores their order. Going
        // from five to three stashes index 4, then 3; a redo to five takes 3 back first, then 4.
        while (model->materials.size() > count) {
            stashedMaterials_.push_back(model->materials.back());
            model->materials.pop_back();
        }
        while (model->materials.size() < count && !stashedMaterials_.empty()) {
            model->materials.push_back(stashedMaterials_.back());
            stashedMaterials_.pop_back();
        }
        coreUi().refresh(RefreshTarget::MaterialList);
    }
    model->rebuildVertexAdjacency();
    // The restored vertices may lie elsewhere than the ones they replace: box, centre and shading
    // follow them.
    model->computeBoundingBox();
    model->computeVertexShading();
    coreUi().refresh(RefreshTarget::ObjectList);
}

// Positions fit only a model with the same number of vertices; with another count nothing is
// changed and the answer is false. Planes, edges, box, mirror links and shading all derive from
// the positions and are brought up to date here.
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
