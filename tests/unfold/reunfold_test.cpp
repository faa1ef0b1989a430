/*
 * Checks that a reloaded model can take over the pattern of an already unfolded one. The fixture
 * unfolds a cube in an old document, then builds a second document from a changed mesh and hands
 * both to the unfolder. Tests then compare the two through the unfolder's match, which leads from
 * a new face or corner to the old one it replaced, and through workMark, which is 1 on rebuilt
 * parts and 0 on new ones. The match can be queried only after a reload. A test that reloads twice
 * deletes the first new document in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/support/TestDoubles.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

using unfoldfix::Mesh;

// Where a corner lies on the sheet.
qvx::Vec2 pagePos(const CHalfEdge* c) { return c->pos2D + qvx::Vec2(c->face->part->x, c->face->part->y); }

Mesh shifted(Mesh m, const qvx::Vec3& by)
{
    for (auto& p : m.positions)
        p += by;
    return m;
}

// The cube with its first quad (+z) replaced by two triangles.
Mesh cubeWithSplitTop()
{
    // The quad is copied, not referenced, because the erase below shifts the face list under it.
    // Both triangles keep the quad's winding, so their normals still point outward, and they share
    // the diagonal quad[0]-quad[2]. Erasing the first face also moves the other five down one
    // index, so a match by face index would pair the wrong faces.
    Mesh m = unfoldfix::cube();
    const std::vector<int> quad = m.faces.front();
    m.faces.erase(m.faces.begin());
    m.faces.push_back({quad[0], quad[1], quad[2]});
    m.faces.push_back({quad[0], quad[2], quad[3]});
    return m;
}

// An unfolded cube in the current document (scale 30) and a reloaded model in a new document.
class ReunfoldTest : public ::testing::Test {
protected:
    // The global document is saved before it is replaced, so TearDown can put it back. The local
    // unfolder hides the member of the same name, which stays null until reload() runs. If the
    // unfold yields no pattern, the fatal assertion keeps the test body from running, but TearDown
    // still cleans up.
    void SetUp() override
    {
        resetOptionsToDefaults();
        oldDoc = new GFdoc();
        oldDoc->modelScale = 30.0;
        previous = g_pGFdoc;
        g_pGFdoc = oldDoc;
        oldDoc->model = unfoldfix::buildModel(unfoldfix::cube()).release();
        CUnfolder unfolder;
        oldDoc->pattern = unfolder.unfold(oldDoc->model);
        ASSERT_NE(oldDoc->pattern, nullptr);
    }
    // The unfolder goes first, since its match refers to faces of both documents. The global
    // pointer is restored before the old document is deleted, so it does not dangle. newDoc may be
    // null when a test never reloaded.
    void TearDown() override
    {
        unfolder.reset();
        delete newDoc;
        g_pGFdoc = previous;
        delete oldDoc;
        resetOptionsToDefaults();
    }

    // What the reload routine does before it calls the unfolder.
    bool reload(const Mesh& mesh)
    {
        // This overwrites newDoc without freeing it, so a caller reloading again must delete the
        // earlier document first. The global document stays the old one throughout.
        newDoc = new GFdoc();
        newDoc->modelScale = oldDoc->modelScale;
        newDoc->settings.defaultFlapHeightMM = oldDoc->settings.defaultFlapHeightMM;
        newDoc->settings.drawFlaps = oldDoc->settings.drawFlaps;
        newDoc->settings.paper = oldDoc->settings.paper;
        newDoc->model = unfoldfix::buildModel(mesh).release();
        unfolder = std::make_unique<CUnfolder>();
        return unfolder->reloadModelOntoPattern(newDoc, oldDoc);
    }
    // The old face or corner that a new one took the place of (null: none).
    const CFace* counterpart(const CFace* f) const { return unfolder->reunfoldMatch().face(f); }
    // Both overloads dereference the unfolder, so they need a reload() before them.
    const CHalfEdge* counterpart(const CHalfEdge* c) const { return unfolder->reunfoldMatch().corner(c); }

    // A snapshot for proving that a refused reload changed nothing. Pattern and parts are held by
    // address, so replacing one with an equal copy would show up as a difference.
    struct OldState {
        CPattern* pattern;
        std::size_t parts;
        std::vector<TKpart*> faceParts;
        std::vector<qvx::Vec2> positions;
        std::vector<bool> flaps;
        double flapHeight;
    };
    OldState oldState() const
    {
        // The braces follow the field order of OldState; the three empty lists are filled below in
        // face and corner order, which makes two snapshots comparable index by index.
        OldState s{oldDoc->pattern, oldDoc->pattern->parts.size(), {}, {}, {}, oldDoc->settings.defaultFlapHeightMM};
        for (CFace* f : oldDoc->model->objects[0]->faces) {
            s.faceParts.push_back(f->part);
            for (CHalfEdge* c : f->corners) {
                s.positions.push_back(pagePos(c));
                s.flaps.push_back(c->hasFlap);
            }
        }
        return s;
    }

    RecordingCoreUi ui;
    std::unique_ptr<CUnfolder> unfolder; // of the last reload
    GFdoc* oldDoc = nullptr;
    GFdoc* newDoc = nullptr;
    GFdoc* previous = nullptr;
};

// Coordinates are compared exactly, without a tolerance, because a refused reload must not
// recompute them at all. The size assertion returns early, so the loop cannot run past the end of
// b.
void expectSameOldState(const ReunfoldTest* /*unused*/, const std::vector<qvx::Vec2>& a, const std::vector<qvx::Vec2>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
    }
}

// Edge IDs of the cut edges with a flap: 1..n, each once.
void expectEdgeIdsNumberedOnce(const CPattern& pattern)
{
    // A set, because both sides of a cut edge may be visited and the edge must count once. Sides
    // without a partner are left out.
    std::set<CEdge*> flapEdges;
    for (const TKpart* part : pattern.parts)
        for (const CPartEdge* r : part->edges)
            if (!r->joinedSide && r->thisSide->partner && r->thisSide->hasFlap)
                flapEdges.insert(r->thisSide->edge);
    std::set<int> ids;
    for (const CEdge* e : flapEdges)
        ids.insert(e->edgeId);
    // Equal sizes rule out duplicates; together with a smallest ID of 1 and a largest equal to the
    // count, this leaves exactly 1..n. IDs 1, 2, 2 fail here (2 against 3), and 1, 2, 4 fail at
    // the largest (4 against 3).
    ASSERT_EQ(ids.size(), flapEdges.size());
    if (!ids.empty()) {
        EXPECT_EQ(*ids.begin(), 1);
        EXPECT_EQ(*ids.rbegin(), static_cast<int>(ids.size()));
    }
}

TEST_F(ReunfoldTest, UnchangedModelKeepsEveryPartAndPosition)
{
    const OldState before = oldState();
    ASSERT_TRUE(reload(unfoldfix::cube()));
    CPattern* pattern = newDoc->pattern;
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->parts.size(), before.parts);
    EXPECT_EQ(pattern->patternScale, oldDoc->pattern->patternScale);
    for (const TKpart* part : pattern->parts)
        EXPECT_EQ(part->workMark, 1u); // every part is rebuilt, none is new

    // Counting lines per kind compares the two patterns without relying on the order of parts or
    // edges.
    std::map<int, int> kindsOld, kindsNew;
    for (const TKpart* part : oldDoc->pattern->parts)
        for (const CPartEdge* r : part->edges)
            ++kindsOld[r->lineKind];
    for (const TKpart* part : pattern->parts)
        for (const CPartEdge* r : part->edges)
            ++kindsNew[r->lineKind];
    EXPECT_EQ(kindsNew, kindsOld);

    for (CFace* n : newDoc->model->objects[0]->faces) {
        ASSERT_NE(counterpart(n), nullptr);
        for (CHalfEdge* c : n->corners) {
            ASSERT_NE(counterpart(c), nullptr);
            EXPECT_NEAR(pagePos(c).x, pagePos(counterpart(c)).x, 1e-9);
            EXPECT_NEAR(pagePos(c).y, pagePos(counterpart(c)).y, 1e-9);
            EXPECT_EQ(c->hasFlap, counterpart(c)->hasFlap);
            EXPECT_EQ(c->joined != nullptr, counterpart(c)->joined != nullptr);
        }
    }
    // Kind 1 marks an edge between a kept and a new face; with every face matched, there is none.
    for (CEdge* e : newDoc->model->objects[0]->edges)
        EXPECT_EQ(e->kind, 0u);
    EXPECT_EQ(oldDoc->settings.defaultFlapHeightMM, before.flapHeight);
    expectEdgeIdsNumberedOnce(*pattern);
}

TEST_F(ReunfoldTest, ShiftedModelIsRefusedAndTheDocumentStaysAsItWas)
{
    // The shift of 1e-3 is far beyond the acceptance distance, so no face finds its counterpart.
    const OldState before = oldState();
    EXPECT_FALSE(reload(shifted(unfoldfix::cube(), {1e-3, 0, 0})));
    const OldState after = oldState();
    EXPECT_EQ(after.pattern, before.pattern);
    EXPECT_EQ(after.parts, before.parts);
    EXPECT_EQ(after.faceParts, before.faceParts);
    EXPECT_EQ(after.flaps, before.flaps);
    EXPECT_EQ(after.flapHeight, before.flapHeight);
    expectSameOldState(this, after.positions, before.positions);
    EXPECT_EQ(ui.messages.size(), 0u); // the caller reports string 339
    // A shift within the acceptance distance (1e-7 of the size) still matches.
    delete newDoc;
    newDoc = nullptr;
    EXPECT_TRUE(reload(shifted(unfoldfix::cube(), {1e-9, 0, 0})));
}

TEST_F(ReunfoldTest, ReplacedFaceBecomesANewPartBelowTheOldLayout)
{
    const OldState before = oldState();
    ASSERT_TRUE(reload(cubeWithSplitTop()));
    CModel* model = newDoc->model;
    CPattern* pattern = newDoc->pattern;

    // The four sides of the replaced quad are cut lines now; its diagonal is not.
    int cutEdges = 0;
    // An edge is cut when exactly one of its faces is new. For the diagonal both are new, and
    // between two kept sides neither is, so both cases give false. A missing second half-edge
    // counts as not new.
    for (CEdge* e : model->objects[0]->edges) {
        const bool aNew = !counterpart(e->halfEdgeA->face);
        const bool bNew = e->halfEdgeB && !counterpart(e->halfEdgeB->face);
        EXPECT_EQ(e->kind == 1, aNew != bNew);
        cutEdges += e->kind == 1 ? 1 : 0;
    }
    EXPECT_EQ(cutEdges, 4);

    // The five kept faces lie where they lay.
    double yMax = 0.0;
    // yMax gathers the largest y of the kept corners; y grows downwards on the sheet, so the new
    // part has to start at or beyond it.
    int kept = 0;
    for (CFace* n : model->objects[0]->faces) {
        if (!counterpart(n))
            continue;
        ++kept;
        EXPECT_EQ(n->part->workMark, 1u);
        for (CHalfEdge* c : n->corners) {
            EXPECT_NEAR(pagePos(c).x, pagePos(counterpart(c)).x, 1e-9);
            EXPECT_NEAR(pagePos(c).y, pagePos(counterpart(c)).y, 1e-9);
            yMax = std::max(yMax, pagePos(c).y);
        }
    }
    EXPECT_EQ(kept, 5);

    // One new part of the two triangles, below everything kept.
    std::vector<TKpart*> fresh;
    for (TKpart* part : pattern->parts)
        if (part->workMark == 0)
            fresh.push_back(part);
    // Fatal, because fresh[0] is read right after.
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0]->faces.size(), 2u);
    EXPECT_GE(fresh[0]->y, yMax);
    EXPECT_EQ(counterpart(fresh[0]->faces[0]), nullptr);
    // The kept faces are rebuilt in the pieces that the missing face leaves.
    std::size_t rebuiltFaces = 0;
    for (const TKpart* part : pattern->parts)
        if (part->workMark == 1)
            rebuiltFaces += part->faces.size();
    EXPECT_EQ(rebuiltFaces, 5u);
    // Only a lower bound: the new part adds one, and losing the top may split a kept part into
    // several pieces.
    EXPECT_GE(pattern->parts.size(), before.parts + 1);
    EXPECT_EQ(oldDoc->settings.defaultFlapHeightMM, before.flapHeight);
    expectEdgeIdsNumberedOnce(*pattern);
}

TEST_F(ReunfoldTest, MirroredPatternMirrorsTheNewParts)
{
    // The new part's corners on the sheet, without and with a mirrored old pattern.
    auto newCorners = [this]() {
        // The corners are returned by value and newDoc is read at each call, so the first result
        // outlives the deletion of its document and the same lambda serves the second reload.
        std::vector<qvx::Vec2> corners;
        for (TKpart* part : newDoc->pattern->parts)
            if (part->workMark == 0)
                for (CFace* f : part->faces)
                    for (CHalfEdge* c : f->corners)
                        corners.push_back(pagePos(c));
        return corners;
    };
    ASSERT_TRUE(reload(cubeWithSplitTop()));
    const std::vector<qvx::Vec2> plain = newCorners();
    EXPECT_FALSE(newDoc->pattern->mirrored);
    delete newDoc;
    newDoc = nullptr;

    // Only the flag changes; the old layout itself is left as it is.
    oldDoc->pattern->mirrored = true;
    ASSERT_TRUE(reload(cubeWithSplitTop()));
    EXPECT_TRUE(newDoc->pattern->mirrored);
    const std::vector<qvx::Vec2> mirrored = newCorners();
    ASSERT_EQ(mirrored.size(), plain.size());
    ASSERT_FALSE(plain.empty());
    // Mirrored inside the part: x + x' is the same for every corner, y is kept.
    const double axis = mirrored[0].x + plain[0].x;
    // A reflection gives x' = axis - x. In a part spanning 0 to 40, corners at 10 and 30 land on
    // 30 and 10, and both sums are 40; an unmirrored copy would give 20 and 60.
    bool moved = false;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(mirrored[i].x + plain[i].x, axis, 1e-9);
        EXPECT_NEAR(mirrored[i].y, plain[i].y, 1e-9);
        moved = moved || std::fabs(mirrored[i].x - plain[i].x) > 1e-6;
    }
    EXPECT_TRUE(moved);
}

TEST_F(ReunfoldTest, TextsAndGroupsAreCarriedOver)
{
    CPattern* old = oldDoc->pattern;
    auto* text = new TKstring();
    text->lines = {"note"};
    text->x = 50.0;
    text->y = 60.0;
    text->width = 20.0;
    text->height = 5.0;
    old->texts.push_back(text);
    auto* group = new TKgroup();
    // The group mixes a part and a text, and the owner links back to it are set by hand, so both
    // directions of the relation can be checked after the reload.
    group->members = {old->parts[0], text};
    old->parts[0]->owner = group;
    text->owner = group;
    old->groups.push_back(group);
    auto* material = new CMaterial();
    material->name = "picture";
    old->imageMaterials.push_back(material);
    auto* image = new TKimage();
    image->material = material;
    image->x = 5.0;
    image->width = 7.0;
    old->imagesBehind.push_back(image);

    ASSERT_TRUE(reload(unfoldfix::cube()));
    CPattern* pattern = newDoc->pattern;
    ASSERT_EQ(pattern->texts.size(), 1u);
    TKstring* copy = pattern->texts[0];
    EXPECT_EQ(copy->lines, text->lines);
    EXPECT_EQ(copy->x, 50.0);
    EXPECT_EQ(copy->y, 60.0);
    // The twin of a copy leads back to the object it was made from.
    EXPECT_EQ(copy->twin, text);
    ASSERT_EQ(pattern->groups.size(), 1u);
    TKgroup* carried = pattern->groups[0];
    ASSERT_EQ(carried->members.size(), 2u);
    // Members must be the new pattern's own objects, not the old ones. Comparing with parts[0]
    // also relies on the first part staying first for an unchanged model.
    EXPECT_EQ(carried->members[0], pattern->parts[0]);
    EXPECT_EQ(carried->members[1], copy);
    EXPECT_EQ(copy->owner, carried);
    EXPECT_EQ(pattern->parts[0]->owner, carried);

    // The image gets a copy of its material, owned by the new pattern.
    ASSERT_EQ(pattern->imagesBehind.size(), 1u);
    EXPECT_TRUE(pattern->imagesInFront.empty());
    TKimage* imageCopy = pattern->imagesBehind[0];
    EXPECT_EQ(imageCopy->x, 5.0);
    EXPECT_EQ(imageCopy->width, 7.0);
    EXPECT_EQ(imageCopy->twin, image);
    ASSERT_EQ(pattern->imageMaterials.size(), 1u);
    EXPECT_EQ(imageCopy->material, pattern->imageMaterials[0]);
    EXPECT_NE(imageCopy->material, material);
    EXPECT_EQ(imageCopy->material->name, "picture");
}

TEST_F(ReunfoldTest, TurnedFaceDoesNotMatch)
{
    // Every face reversed: the normals face the other way, nothing matches.
    Mesh m = unfoldfix::cube();
    // Only the corner order changes, for example 0, 1, 2, 3 to 3, 2, 1, 0, while all positions
    // stay equal. Matching by position alone would therefore accept this mesh. The reload fails
    // because no face matches; a single unmatched face, as in the split top, is still accepted.
    for (auto& f : m.faces)
        std::reverse(f.begin(), f.end());
    EXPECT_FALSE(reload(m));
}

} // namespace
