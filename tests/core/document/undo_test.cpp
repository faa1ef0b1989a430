/*
 * Tests the undo and redo lists of a document, the flip and mirror operations they replay, and the
 * modified mark that follows them. A step is pushed after an edit and holds the state reached, so
 * the newest step is the present state and undo needs an older one beneath it to go back to.
 * Documents with a pattern work through undoList and redoList, those without one through
 * undo3DList and redo3DList. Most tests push a starting state, edit, push again and then compare
 * the model or pattern after undo and redo with what was captured before.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/Document.h"
#include "core/document/FlipMirror.h"
#include "core/document/PartConnectivity.h"
#include "core/document/Undo.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelTransform.h"
#include "core/pattern/PartRebuild.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/pictures/RGBImage.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

// What a flip or mirror must give back: per corner its vertex, its side's far vertex, partner,
// fold, edge ends and kind, and its place on the page.
struct CornerState {
    // Vertices and half-edges are compared by address, so two states match only if the very same
    // objects are linked again, not equal copies of them.
    const CVertex* vertex;
    const CVertex* nextVertex;
    const CHalfEdge* partner;
    const CHalfEdge* joined;
    // A set, so that an edge whose two ends have changed places still compares equal.
    std::set<const CVertex*> edgeEnds;
    unsigned kind;
    qvx::Vec2 page;
    // The links and the kind must match exactly. Only the page position has a tolerance, since it
    // comes out of floating-point layout arithmetic.
    bool operator==(const CornerState& o) const
    {
        return vertex == o.vertex && nextVertex == o.nextVertex && partner == o.partner && joined == o.joined &&
               edgeEnds == o.edgeEnds && kind == o.kind && qvx::distance(page, o.page) < 1e-9;
    }
};

// Walks objects, faces and corners in stored order, so a comparison of two results also fails if
// corners come back in a different order within their face.
std::vector<CornerState> stateOf(const CModel& model)
{
    std::vector<CornerState> out;
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces)
            for (const CHalfEdge* c : f->corners) {
                // A corner's 2D position is relative to its part, so the part's origin is added to
                // get the place on the page. A face without a part has no origin to read.
                const qvx::Vec2 origin = f->part != nullptr ? f->part->origin() : qvx::Vec2();
                out.push_back({c->vertex, c->next->vertex, c->partner, c->joined,
                               {c->edge->vertexA, c->edge->vertexB}, c->edge->kind, origin + c->pos2D});
            }
    return out;
}

// Lists positions object by object in vertex order. Its result is compared directly with that of
// collectVertexPositions, so the two must keep the same order.
std::vector<qvx::Vec3> vertexPositions(const CModel& model)
{
    std::vector<qvx::Vec3> out;
    for (const CModelObject* o : model.objects)
        for (const CVertex* v : o->vertices)
            out.push_back(v->pos());
    return out;
}

// A current document with a model built from the mesh and, on request, an empty pattern. Whether
// there is a pattern decides which history undo and redo use. The document takes over the model
// from the unique_ptr, and pattern() may be called only when the document has a pattern.
struct Doc {
    patternfix::CurrentDocument doc;

    Doc(const fixtures::MeshData& mesh, bool withPattern)
    {
        doc->model = fixtures::buildModel(mesh).release();
        if (withPattern)
            doc->pattern = new CPattern;
    }
    CPattern& pattern() { return *doc->pattern; }
};

// Adds a text whose x serves the tests as a cheap marker: its value tells which step has been
// restored.
TKstring* addText(CPattern& pattern, double x)
{
    auto* text = new TKstring;
    text->x = x;
    pattern.texts.push_back(text);
    return text;
}

} // namespace

TEST(Undo, ListsKeepFiftySteps)
{
    Doc d(fixtures::strip(1), true);
    addText(d.pattern(), 0);
    // The loop pushes 51 steps, with x from 0 to 50. The list keeps 50, so the step with x = 0
    // drops out and those with x = 1 to 50 stay.
    for (int i = 0; i <= 50; ++i) {
        d.pattern().texts[0]->x = i;
        ASSERT_NE(d.doc->pushUndo(kUndoPatternEdit), nullptr);
    }
    EXPECT_EQ(d.doc->undoList.size(), 50u);
    int undos = 0;
    // More attempts than there are steps, so the loop also runs undo at the end of the history.
    // Only a call that shortens the list counts as an undo.
    for (int i = 0; i < 60; ++i) {
        const std::size_t before = d.doc->undoList.size();
        d.doc->undo();
        undos += d.doc->undoList.size() < before ? 1 : 0;
    }
    // The last of the 50 steps is the state to stand on and cannot be undone, which leaves 49.
    EXPECT_EQ(undos, 49);
    EXPECT_EQ(d.pattern().texts[0]->x, 1.0); // the state of the first edit is gone
    EXPECT_EQ(d.doc->redoList.size(), 49u);
    d.doc->redo();
    EXPECT_EQ(d.pattern().texts[0]->x, 2.0);
}

TEST(Undo, NewEditAfterUndoEmptiesRedo)
{
    Doc d(fixtures::strip(1), true);
    addText(d.pattern(), 0);
    d.doc->pushUndo(kUndoPatternEdit);
    d.pattern().texts[0]->x = 10;
    d.doc->pushUndo(kUndoPatternEdit);
    // The newest step moves to the redo list and the pattern is restored from the one beneath it,
    // where x is 0.
    d.doc->undo();
    EXPECT_EQ(d.pattern().texts[0]->x, 0.0);
    ASSERT_EQ(d.doc->redoList.size(), 1u);
    d.pattern().texts[0]->x = 20;
    d.doc->pushUndo(kUndoPatternEdit);
    EXPECT_TRUE(d.doc->redoList.empty());
    // One step was left after the undo and the new edit adds the second.
    EXPECT_EQ(d.doc->undoList.size(), 2u);
    d.doc->redo(); // nothing to redo
    EXPECT_EQ(d.pattern().texts[0]->x, 20.0);
}

TEST(Undo, PushWithoutAPatternRecordsNothing)
{
    Doc d(fixtures::strip(1), false);
    // A redo step put in by hand, to show that a push that records nothing does not empty the redo
    // list either.
    d.doc->redoList.push_back(new CUndoSnapshot);
    EXPECT_EQ(d.doc->pushUndo(kUndoPatternEdit), nullptr);
    EXPECT_TRUE(d.doc->undoList.empty());
    EXPECT_EQ(d.doc->redoList.size(), 1u);
}

TEST(Undo, SelectionIsRebuiltFromTheStoredFlagsGroupsFirst)
{
    Doc d(fixtures::strip(2), true);
    TKpart* part = patternfix::layOutPart(d.pattern(), patternfix::allFaces(*d.doc->model));
    addText(d.pattern(), 10);
    addText(d.pattern(), 20);
    d.doc->addToSelection(d.pattern().texts[0], false);
    d.doc->addToSelection(d.pattern().texts[1], false);
    d.doc->groupSelection();
    TKgroup* group = d.pattern().groups[0];
    d.doc->clearSelection(false);
    // The part is selected before the group, yet the group comes first after the undo: the step
    // stores a flag per element and not the order of selection.
    d.doc->addToSelection(part, false);
    d.doc->addToSelection(group, false);
    d.doc->pushUndo(kUndoPatternEdit);
    d.doc->clearSelection(false);
    d.doc->pushUndo(kUndoPatternEdit);

    d.doc->undo();

    ASSERT_EQ(d.doc->selection.size(), 2u);
    // Undo rebuilds the pattern's elements, so the part and group are fetched again. The pointers
    // taken before the undo must not be used from here on.
    TKgroup* restoredGroup = d.pattern().groups.at(0);
    TKpart* restoredPart = d.pattern().parts.at(0);
    EXPECT_EQ(d.doc->selection[0], restoredGroup);
    EXPECT_EQ(d.doc->selection[1], restoredPart);
    ASSERT_EQ(restoredGroup->members.size(), 2u);
    EXPECT_EQ(restoredGroup->members[0], d.pattern().texts[0]);
    EXPECT_EQ(d.pattern().texts[1]->owner, restoredGroup);
    // The faces belong to the model, which stays, so their part pointers have to be turned to the
    // rebuilt part.
    for (const CFace* f : patternfix::allFaces(*d.doc->model))
        EXPECT_EQ(f->part, restoredPart);
}

TEST(Undo, ShapeStepRestoresPositionsAndOrientationThenThePattern)
{
    Doc d(fixtures::strip(2), true);
    TKpart* part = patternfix::layOutPart(d.pattern(), patternfix::allFaces(*d.doc->model));
    d.doc->pushUndo(kUndoPatternEdit);
    std::vector<qvx::Vec3> before;
    // Positions and orientation must be captured before the scaling, because the shape step is
    // pushed only after the model has changed.
    collectVertexPositions(before);
    const qvx::Mat3 orientationBefore = d.doc->model->orientation;
    scaleAboutCentre(*d.doc->model, 2, 2, 2);
    // The part is laid out again from the scaled model before the push, so that the step stores a
    // pattern that matches the new shape.
    rebuildPartFromModel(*part, nullptr, 0.0);
    CUndoSnapshot* step = d.doc->pushUndo(kUndoShape);
    ASSERT_NE(step, nullptr);
    // The step needs both ends of the change: undo puts back the before values and redo the after
    // values.
    step->positionsBefore = before;
    step->orientationBefore = orientationBefore;
    collectVertexPositions(step->positionsAfter);
    step->orientationAfter = d.doc->model->orientation;
    const std::vector<qvx::Vec3> after = step->positionsAfter;

    EXPECT_EQ(d.doc->undo(), UndoResult::PositionsRestored);
    EXPECT_EQ(vertexPositions(*d.doc->model), before);
    EXPECT_EQ(d.doc->model->orientation, orientationBefore);
    // The strip's part is 2 wide at first and 4 after scaling by 2, so the width shows that the
    // pattern went back together with the vertices.
    EXPECT_NEAR(d.pattern().parts.at(0)->width, 2.0, 1e-9);

    EXPECT_EQ(d.doc->redo(), UndoResult::PositionsRestored);
    EXPECT_EQ(vertexPositions(*d.doc->model), after);
    // The scale factor is carried in the orientation matrix, so redo has to bring that back along
    // with the positions.
    EXPECT_DOUBLE_EQ(d.doc->model->orientation(0, 0), 2.0);
    EXPECT_NEAR(d.pattern().parts.at(0)->width, 4.0, 1e-9);
}

TEST(Undo, ShapeStepWithAStaleVertexCountRestoresOnlyThePattern)
{
    Doc d(fixtures::strip(1), true);
    d.doc->pushUndo(kUndoPatternEdit);
    CUndoSnapshot* step = d.doc->pushUndo(kUndoShape);
    // Three stored positions cannot be matched to four vertices, so the undo leaves the model
    // alone and reports Nothing instead of PositionsRestored.
    step->positionsBefore.assign(3, qvx::Vec3(9, 9, 9)); // the model has 4 vertices
    const auto positions = vertexPositions(*d.doc->model);
    EXPECT_EQ(d.doc->undo(), UndoResult::Nothing);
    EXPECT_EQ(vertexPositions(*d.doc->model), positions);
}

TEST(FlipMirror, MirrorIsItsOwnInverse)
{
    Doc d(fixtures::openBox(1.0), true);
    patternfix::layOutPart(d.pattern(), patternfix::allFaces(*d.doc->model));
    const auto state = stateOf(*d.doc->model);
    const auto positions = vertexPositions(*d.doc->model);

    mirrorModelAndPattern();
    EXPECT_TRUE(d.pattern().mirrored);
    const auto mirrored = vertexPositions(*d.doc->model);
    // The mirror only changes the sign of x, so exact comparison holds here, and also after the
    // second mirror.
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(mirrored[i].x, -positions[i].x);
    // Faces still face outward after mirroring, and folds still meet on the page.
    for (const CFace* f : patternfix::allFaces(*d.doc->model)) {
        // The box lies around the origin, so a face's centroid doubles as its outward direction.
        // Negating x alone would reverse the winding and turn the normals inward.
        EXPECT_GT(qvx::dot(f->normal, f->centroidPoint()), 0.0);
        for (const CHalfEdge* c : f->corners)
            if (c->joined != nullptr) {
                // Joined sides run in opposite directions, so the start of one meets the end of
                // the other, which is the next corner. Both lie in the same part, so no origin is
                // needed.
                EXPECT_NEAR(qvx::distance(c->pos2D, c->joined->next->pos2D), 0.0, 1e-9);
            }
    }

    mirrorModelAndPattern();
    EXPECT_FALSE(d.pattern().mirrored);
    EXPECT_EQ(vertexPositions(*d.doc->model), positions);
    EXPECT_TRUE(stateOf(*d.doc->model) == state);
}

TEST(FlipMirror, FlippingAPartTwiceGivesBackModelAndPattern)
{
    Doc d(fixtures::strip(3), true);
    const std::vector<CFace*> faces = patternfix::allFaces(*d.doc->model);
    patternfix::layOutPart(d.pattern(), faces);
    // Cut the strip after its first face so that the flipped part has a neighbour outside it.
    TKpart* part = d.pattern().parts[0];
    // Looks for the joined edge that has the first face on either side. The loop stops right after
    // the split, because the split may change the edge list it is walking.
    for (CPartEdge* r : part->edges)
        if (r->joinedSide != nullptr && (r->thisSide->face == faces[0] || r->joinedSide->face == faces[0])) {
            splitPartAtEdge(&d.pattern(), r, -1.0);
            break;
        }
    ASSERT_EQ(d.pattern().parts.size(), 2u);
    const std::set<CFace*> flipped{faces[1], faces[2]};
    const auto state = stateOf(*d.doc->model);
    const std::size_t edges = d.doc->model->objects[0]->edges.size();

    flipPartFaces(flipped);
    // The side between the first and second face was one edge shared by two half-edges. Once one
    // face is turned over, each needs its own edge, hence one more.
    EXPECT_EQ(d.doc->model->objects[0]->edges.size(), edges + 1); // separated from the first face
    for (const CFace* f : flipped) {
        EXPECT_NEAR(f->normal.z, -1.0, 1e-12);
        for (const CHalfEdge* c : f->corners) {
            // A flipped corner may keep a partner only inside the flipped set; across the border
            // the link is cut.
            EXPECT_TRUE(c->partner == nullptr || flipped.count(c->partner->face) != 0);
            // The edge must point back to the corner through one of its two slots, or walking from
            // edge to face would go wrong.
            EXPECT_TRUE(c->edge->halfEdgeA == c || c->edge->halfEdgeB == c);
        }
    }
    // Shows that the first flip changed something, so that the equality below means a real return.
    EXPECT_FALSE(stateOf(*d.doc->model) == state);

    flipPartFaces(flipped);
    // Turning the faces back lets the two border sides share one edge again.
    EXPECT_EQ(d.doc->model->objects[0]->edges.size(), edges);
    EXPECT_TRUE(stateOf(*d.doc->model) == state);
}

TEST(Undo, FlipAndMirrorMarkersAreReapplied)
{
    Doc d(fixtures::strip(2), true);
    patternfix::layOutPart(d.pattern(), patternfix::allFaces(*d.doc->model));
    d.doc->pushUndo(kUndoPatternEdit);
    const auto original = stateOf(*d.doc->model);

    // A part flip: the marker, then the state it leads to.
    const std::vector<CFace*> all = patternfix::allFaces(*d.doc->model);
    const std::set<CFace*> faces(all.begin(), all.end());
    flipPartFaces(faces);
    // The marker holds no more than which faces were turned over. Undo and redo flip the same
    // faces again, which works in both directions because a flip is its own inverse.
    d.doc->pushUndo(kUndoPartFlip)->flippedFaces = faces;
    d.doc->pushUndo(kUndoPatternEdit);
    const auto flipped = stateOf(*d.doc->model);
    // The mirror command, recorded the same way.
    mirrorModelAndPattern();
    d.doc->pushUndo(kUndoMirror);
    d.doc->pushUndo(kUndoPatternEdit);
    // One starting state, then a marker and a state for the flip, and the same pair for the
    // mirror.
    ASSERT_EQ(d.doc->undoList.size(), 5u);

    // One undo takes off the state and its marker together, so the list goes from 5 to 3 and the
    // redo list gains 2.
    EXPECT_EQ(d.doc->undo(), UndoResult::Mirrored);
    EXPECT_FALSE(d.pattern().mirrored);
    EXPECT_EQ(d.doc->undoList.size(), 3u);
    EXPECT_EQ(d.doc->redoList.size(), 2u);
    // The marker is on top of the redo list, so redo meets it before the state that follows it.
    EXPECT_EQ(d.doc->redoList.back()->kind, kUndoMirror);
    EXPECT_TRUE(stateOf(*d.doc->model) == flipped);

    // A part flip is reported as Nothing although the model has changed; only the mirror has a
    // result of its own.
    EXPECT_EQ(d.doc->undo(), UndoResult::Nothing);
    EXPECT_EQ(d.doc->undoList.size(), 1u);
    EXPECT_TRUE(stateOf(*d.doc->model) == original);

    EXPECT_EQ(d.doc->redo(), UndoResult::Nothing);
    EXPECT_EQ(d.doc->undoList.size(), 3u);
    EXPECT_TRUE(stateOf(*d.doc->model) == flipped);

    EXPECT_EQ(d.doc->redo(), UndoResult::Mirrored);
    EXPECT_TRUE(d.pattern().mirrored);
    EXPECT_EQ(d.doc->undoList.size(), 5u);
    EXPECT_TRUE(d.doc->redoList.empty());
}

TEST(Undo, ModelStepsWithoutAPatternKeepMaterialsAndRestoreFlags)
{
    Doc d(fixtures::cube(1.0), false);
    CModel& model = *d.doc->model;
    auto* material = new CMaterial;
    model.materials.push_back(material);
    // A quarter turn about z, chosen to differ from the identity that is set before the second
    // step.
    const qvx::Mat3 turned{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
    model.orientation = turned;
    // The starting state, taken before the faces are inverted. Without it the undo below would
    // have nothing to return to.
    d.doc->push3DUndo();
    // Kept by value, since the inversion and the undo change or replace the face it is read from.
    const qvx::Vec3 normal = model.objects[0]->faces[0]->normal;
    model.invertFaces(false);
    model.orientation = qvx::Mat3::identity();
    d.doc->push3DUndo();
    ASSERT_TRUE(model.invertedFaces);

    d.doc->undo();
    EXPECT_FALSE(model.invertedFaces); // the flag follows the restored faces
    EXPECT_EQ(model.objects[0]->faces[0]->normal, normal);
    // Restored faces must refer to the object now in the model. Objects, faces and vertices are
    // therefore read afresh through the model after an undo.
    EXPECT_EQ(model.objects[0]->faces[0]->object, model.objects[0]);
    // Same address as before: a model step leaves the materials in place, so pointers to them stay
    // valid.
    EXPECT_EQ(model.materials.at(0), material);
    // The axes come back with the shape they belong to (Set Scale measures along them).
    EXPECT_EQ(model.orientation, turned);
    // The vertex adjacency has to be there again as well, not only positions and faces.
    EXPECT_FALSE(model.objects[0]->vertices[0]->adjacent.empty());
    EXPECT_EQ(d.doc->redo3DList.size(), 1u);

    d.doc->redo();
    EXPECT_TRUE(model.invertedFaces);
    EXPECT_EQ(model.objects[0]->faces[0]->normal, -normal);
    EXPECT_EQ(model.orientation, qvx::Mat3::identity());
}

TEST(Undo, ModelStepBringsBackTheBoxOfTheRestoredVertices)
{
    Doc d(fixtures::cube(1.0), false);
    CModel& model = *d.doc->model;
    model.computeBoundingBox();
    d.doc->push3DUndo();
    for (CVertex* v : model.objects[0]->vertices)
        v->x += 5.0;
    model.computeBoundingBox();
    d.doc->push3DUndo();
    ASSERT_EQ(model.centre.x, 5.0);

    d.doc->undo();
    // Nothing here recomputes the box after the undo, so the undo itself must do it. The cube
    // reaches from -1 to 1, and the shift by 5 had moved its centre to 5.
    EXPECT_EQ(model.centre.x, 0.0);
    EXPECT_EQ(model.boxMax.x, 1.0);
    d.doc->redo();
    EXPECT_EQ(model.centre.x, 5.0);
}

TEST(Undo, ClearingOneListLeavesItsRedoList)
{
    Doc d(fixtures::strip(1), true);
    d.doc->pushUndo(kUndoPatternEdit);
    d.doc->pushUndo(kUndoPatternEdit);
    d.doc->undo();
    // Empties the undo list only; the step moved to the redo list by the undo above stays.
    d.doc->clearUndo();
    EXPECT_TRUE(d.doc->undoList.empty());
    EXPECT_EQ(d.doc->redoList.size(), 1u);
}

// The first model step of an opened document is copied only when an edit announces itself;
// undo and redo then behave as with a copy taken at once, shown flags included.
TEST(Undo, DeferredFirstModelStepIsCopiedAtTheFirstEdit)
{
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred);
        Doc d(fixtures::cube(1.0), false);
        CModel& model = *d.doc->model;
        model.computeBoundingBox();
        if (deferred)
            d.doc->push3DUndoDeferred();
        else
            d.doc->push3DUndo();
        // The Object List hides an object without a step: the first step still shows it.
        model.objects[0]->visible = false;
        // A deferred step is counted at once although the list is still empty, so callers see the
        // same count either way.
        EXPECT_EQ(d.doc->undo3DStepCount(), 1);
        EXPECT_EQ(d.doc->undo3DList.size(), deferred ? 0u : 1u);
        EXPECT_EQ(d.doc->undo(), UndoResult::Nothing); // one step: nothing to undo
        EXPECT_EQ(d.doc->undo3DStepCount(), 1);

        // Must come before the vertices move: the deferred copy is taken now, and after the change
        // it would hold the edited shape.
        d.doc->prepare3DEdit();
        EXPECT_EQ(d.doc->undo3DList.size(), 1u);
        for (CVertex* v : model.objects[0]->vertices)
            v->x += 5.0;
        model.computeBoundingBox();
        d.doc->push3DUndo();
        d.doc->prepare3DEdit(); // nothing more to take
        EXPECT_EQ(d.doc->undo3DStepCount(), 2);

        d.doc->undo();
        EXPECT_EQ(model.centre.x, 0.0);
        // The first step keeps the flag as it was when the step was announced, before the object
        // was hidden. The second step was pushed with the object hidden, so redo hides it again.
        EXPECT_TRUE(model.objects[0]->visible);
        d.doc->redo();
        EXPECT_EQ(model.centre.x, 5.0);
        EXPECT_FALSE(model.objects[0]->visible);
    }

    // Cleared before it was taken: nothing is left of it.
    Doc d(fixtures::cube(1.0), false);
    d.doc->push3DUndoDeferred();
    d.doc->clear3DUndo();
    // The clearing also drops the pending copy, so announcing an edit afterwards must not bring a
    // step back.
    d.doc->prepare3DEdit();
    EXPECT_EQ(d.doc->undo3DStepCount(), 0);
    EXPECT_TRUE(d.doc->undo3DList.empty());
}

// The modified mark follows the history: the state at the last save or open is the clean point,
// every step taken leaves it, undo and redo return to it.
TEST(ModifiedMark, FollowsTheCleanPointOfThePatternHistory)
{
    Doc d(fixtures::strip(1), true);
    GFdoc& doc = *d.doc;
    addText(d.pattern(), 0);
    doc.pushUndo(kUndoPatternEdit);
    // The mark is tied to the present step, so leaving that step sets it and coming back clears
    // it.
    doc.markClean();
    EXPECT_FALSE(doc.isModified());

    d.pattern().texts[0]->x = 1;
    doc.pushUndo(kUndoPatternEdit);
    EXPECT_TRUE(doc.isModified());
    doc.undo();
    EXPECT_FALSE(doc.isModified()) << "undone back to the saved state";
    doc.redo();
    EXPECT_TRUE(doc.isModified());

    doc.markClean(); // saved after the edit
    // The clean point is now the second step, so going back to the first one counts as a change.
    doc.undo();
    EXPECT_TRUE(doc.isModified());
    doc.redo();
    EXPECT_FALSE(doc.isModified());
    doc.undo();
    // A new edit drops the saved step from the redo list: the saved state cannot come back.
    d.pattern().texts[0]->x = 5;
    // The saved step was waiting in the redo list and this push empties it. The undo and redo
    // below move between two states that were never the last saved one, so both are modified.
    doc.pushUndo(kUndoPatternEdit);
    doc.undo();
    EXPECT_TRUE(doc.isModified());
    doc.redo();
    EXPECT_TRUE(doc.isModified());
}

TEST(ModifiedMark, ModelStepsClearingsAndStepsUndoCannotReach)
{
    Doc d(fixtures::cube(1.0), false);
    GFdoc& doc = *d.doc;
    doc.push3DUndoDeferred(); // as an open leaves it
    doc.markClean();
    // Taking the pending copy adds a step to the list, but the document is still in the state that
    // was marked clean.
    doc.prepare3DEdit(); // the deferred copy is the same state
    EXPECT_FALSE(doc.isModified());
    doc.model->invertFaces(false);
    doc.push3DUndo();
    EXPECT_TRUE(doc.isModified());
    doc.undo();
    EXPECT_FALSE(doc.isModified());
    // The model is in its saved state at this point, yet with the history gone that can no longer
    // be shown, so the document counts as modified.
    doc.clear3DUndo(); // a change that drops the history
    EXPECT_TRUE(doc.isModified());

    // With a pattern, Undo goes through the pattern list: a model step there is for good.
    doc.pattern = new CPattern;
    doc.pushUndo(kUndoPatternEdit);
    doc.markClean();
    // The pattern list holds a single step, so the undo below has nothing to take back and cannot
    // reach this model step.
    doc.push3DUndo();
    EXPECT_TRUE(doc.isModified());
    doc.undo();
    EXPECT_TRUE(doc.isModified());
}

// What a save writes beyond the undo steps marks the document while it differs from the saved
// values, and no longer once it is back at them.
TEST(ModifiedMark, SavedValuesOutsideTheHistory)
{
    Doc d(fixtures::cube(1.0), false);
    GFdoc& doc = *d.doc;
    auto* material = new CMaterial;
    doc.model->materials.push_back(material);
    // Set before markClean, so that 10.0 is the saved value the scale entry below returns to.
    doc.modelScale = 10.0;
    doc.markClean();
    CModel& model = *doc.model;
    // The saved values are read here so that the second function of an entry can restore them
    // exactly.
    const std::string objectName = model.objects[0]->name;
    const double gap = doc.settings.valleyDash[1];
    const int landscape = doc.settings.paper.landscape;
    const bool edgeIds = doc.settings.showEdgeIds;
    struct Change {
        const char* what;
        // The first function moves one value away from its saved state and the second puts it
        // back.
        std::function<void()> change, back;
    };
    // Some entries restore a fixed value, such as an empty author or lock state 0. They rely on a
    // new document starting with that value; otherwise the mark would stay set after the second
    // function.
    const Change changes[] = {
        {"paper", [&] { doc.settings.paper.landscape = 1 - landscape; }, [&] { doc.settings.paper.landscape = landscape; }},
        {"edge ids", [&] { doc.settings.showEdgeIds = !edgeIds; }, [&] { doc.settings.showEdgeIds = edgeIds; }},
        {"dashes", [&] { doc.settings.valleyDash[1] = gap + 1; }, [&] { doc.settings.valleyDash[1] = gap; }},
        {"author", [&] { doc.author = "me"; }, [&] { doc.author.clear(); }},
        {"lock", [&] { doc.lockState = 1; }, [&] { doc.lockState = 0; }},
        {"model scale", [&] { doc.modelScale = 20.0; }, [&] { doc.modelScale = 10.0; }},
        {"object shown", [&] { model.objects[0]->visible = false; }, [&] { model.objects[0]->visible = true; }},
        {"object name", [&] { model.objects[0]->name = objectName + "x"; }, [&] { model.objects[0]->name = objectName; }},
        {"material name", [&] { material->name = "paper"; }, [&] { material->name.clear(); }},
        {"texture flip", [&] { model.uFlipped = true; }, [&] { model.uFlipped = false; }},
        {"texture", [&] { material->setTextureImage(std::make_shared<CRGBImage>(4, 4)); },
         [&] { material->freeTexture(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Stops the test if an earlier entry left the document modified, since the checks that
        // follow would then say nothing about this entry.
        ASSERT_FALSE(doc.isModified());
        c.change();
        EXPECT_TRUE(doc.isModified());
        c.back();
        EXPECT_FALSE(doc.isModified());
    }
}
