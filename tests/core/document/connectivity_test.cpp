/*
 * Checks how parts are split at a fold, joined at an edge and closed where edges nearly meet. Each
 * test lays out a flat mesh of unit squares as parts of a pattern, changes the pattern, and
 * compares page positions and links with those before. A CPartEdge with a joinedSide is a fold
 * between two faces; without one it is a piece of the outline. The two corners of a fold point to
 * each other through joined and share that one record, so a split adds a record and a join removes
 * one.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/Document.h"
#include "core/document/PartConnectivity.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

// Unit squares at the given grid cells of a flat (n + 1) x (n + 1) vertex grid in z = 0.
fixtures::MeshData squares(int n, const std::vector<std::pair<int, int>>& cells)
{
    fixtures::MeshData m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.positions.push_back({static_cast<double>(x), static_cast<double>(y), 0});
    // Vertices are numbered row by row: for n = 3 the point (1, 2) is 2 x 4 + 1 = 9. The corners
    // of each square go round in the same sense, so two neighbours run along their common edge in
    // opposite directions.
    auto at = [n](int x, int y) { return y * (n + 1) + x; };
    for (const auto& [x, y] : cells)
        m.faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
    return m;
}

// The bottom row of an n x n grid; the vertices of the rows above stay in the mesh unused.
fixtures::MeshData strip(int n)
{
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < n; ++i)
        cells.emplace_back(i, 0);
    return squares(n, cells);
}

// Eight squares around the centre of a 3 x 3 grid: a flat ring.
fixtures::MeshData ring()
{
    return squares(3, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}});
}

// A current document with a model and an empty pattern; the tests lay out the parts themselves.
// faces() builds a new vector on each call, and the tests rely on its order being that of the mesh
// squares.
struct Fixture {
    patternfix::CurrentDocument doc;
    CPattern* pattern = nullptr;

    explicit Fixture(const fixtures::MeshData& mesh)
    {
        doc->model = fixtures::buildModel(mesh).release();
        pattern = doc->pattern = new CPattern;
    }
    std::vector<CFace*> faces() { return patternfix::allFaces(*doc->model); }
};

// The fold record between two faces of a part.
CPartEdge* foldBetween(const TKpart& part, const CFace* a, const CFace* b)
{
    // Either face may be thisSide of the record, so both orders are tried; outline records are
    // skipped, as they have no second side.
    for (CPartEdge* r : part.edges)
        if (r->joinedSide != nullptr && ((r->thisSide->face == a && r->joinedSide->face == b) ||
                                         (r->thisSide->face == b && r->joinedSide->face == a)))
            return r;
    return nullptr;
}

// Keyed by corner, because corners outlive a split or a join even when their face changes parts.
// The part's origin is added, since pos2D is relative to it and a move may show up in either of
// the two.
std::map<const CHalfEdge*, qvx::Vec2> pagePositions(const CPattern& pattern)
{
    std::map<const CHalfEdge*, qvx::Vec2> out;
    for (const TKpart* part : pattern.parts)
        for (const CFace* f : part->faces)
            for (const CHalfEdge* c : f->corners)
                out[c] = part->origin() + c->pos2D;
    return out;
}

int foldCount(const TKpart& part)
{
    return static_cast<int>(std::count_if(part.edges.begin(), part.edges.end(),
                                          [](const CPartEdge* r) { return r->joinedSide != nullptr; }));
}

// The displacement of the new part's corners on the page after splitting the fold between
// faces `first` and `second` of a strip.
qvx::Vec2 splitAndMeasure(int faces, int first, bool mirrored, std::size_t& movedCount)
{
    Fixture fx(strip(faces));
    TKpart* part = patternfix::layOutPart(*fx.pattern, fx.faces());
    fx.pattern->mirrored = mirrored;
    // The expected shift of 9 mm is worked out from this width, so a different default paper
    // should fail here first.
    EXPECT_DOUBLE_EQ(fx.doc->settings.paper.getPrintableWidth(), 180.0);
    const auto before = pagePositions(*fx.pattern);
    CPartEdge* fold = foldBetween(*part, fx.faces()[first], fx.faces()[first + 1]);
    // A negative distance stands for the default, 0.025 of the printable width, here 4.5 mm. The
    // piece moves by twice the distance.
    splitPartAtEdge(fx.pattern, fold, -1.0);
    EXPECT_EQ(fx.pattern->parts.size(), 2u);
    const auto after = pagePositions(*fx.pattern);
    qvx::Vec2 shift;
    movedCount = 0;
    for (const auto& [corner, p] : before) {
        const qvx::Vec2 d = after.at(corner) - p;
        // Corners that stayed in place are skipped; each moved one is compared with the moved
        // corner before it.
        if (d.length() > 1e-9) {
            if (movedCount > 0) {
                EXPECT_NEAR(qvx::distance(d, shift), 0.0, 1e-9); // the piece moves as a whole
            }
            shift = d;
            ++movedCount;
        }
    }
    return shift;
}

} // namespace

TEST(PartConnectivity, SplitMovesTheSmallerPieceAlongTheFoldNormal)
{
    std::size_t moved = 0;
    const qvx::Vec2 shift = splitAndMeasure(3, 1, false, moved);
    // The fold between faces 1 and 2 leaves two squares on one side and one on the other; the
    // single square has four corners.
    EXPECT_EQ(moved, 4u); // the one-face piece
    EXPECT_NEAR(shift.length(), 9.0, 1e-9); // 2 x 0.025 x 180 mm
    EXPECT_NEAR(shift.y, 0.0, 1e-9);         // the fold runs along y

    const qvx::Vec2 mirroredShift = splitAndMeasure(3, 1, true, moved);
    EXPECT_NEAR(qvx::distance(mirroredShift, -shift), 0.0, 1e-9);

    // The larger piece never moves: splitting off the first face moves only that face.
    splitAndMeasure(3, 0, false, moved);
    EXPECT_EQ(moved, 4u);
}

TEST(PartConnectivity, SplitWithEqualAreasMovesTheNewPart)
{
    Fixture fx(strip(2));
    TKpart* part = patternfix::layOutPart(*fx.pattern, fx.faces());
    CPartEdge* fold = foldBetween(*part, fx.faces()[0], fx.faces()[1]);
    // With equal areas the face on thisSide stays in the old part, and the other one goes to the
    // new part and moves.
    CFace* keeperFace = fold->thisSide->face;
    const auto before = pagePositions(*fx.pattern);
    splitPartAtEdge(fx.pattern, fold, 2.0);
    ASSERT_EQ(fx.pattern->parts.size(), 2u);
    TKpart* created = fx.pattern->parts[1];
    EXPECT_EQ(keeperFace->part, part);
    EXPECT_EQ(created->name, part->name);
    // Two separate squares have four outline records each; while joined they had seven, six on the
    // outline and the fold.
    EXPECT_EQ(part->edges.size() + created->edges.size(), 8u);
    const auto after = pagePositions(*fx.pattern);
    for (const auto& [corner, p] : before) {
        const double moved = qvx::distance(after.at(corner), p);
        // Twice the distance of 2.0 passed to the split.
        EXPECT_NEAR(moved, corner->face->part == created ? 4.0 : 0.0, 1e-9);
    }
}

TEST(PartConnectivity, ZeroLengthFoldIsLeftAlone)
{
    Fixture fx(strip(2));
    TKpart* part = patternfix::layOutPart(*fx.pattern, fx.faces());
    CPartEdge* fold = foldBetween(*part, fx.faces()[0], fx.faces()[1]);
    // Puts the end of the fold onto its start. Such a fold has no direction and so no normal to
    // move a piece along, and the split must leave all links as they were.
    fold->thisSide->next->pos2D = fold->thisSide->pos2D;
    splitPartAtEdge(fx.pattern, fold, -1.0);
    EXPECT_EQ(fx.pattern->parts.size(), 1u);
    EXPECT_NE(fold->thisSide->joined, nullptr);
    EXPECT_NE(fold->joinedSide, nullptr);
}

TEST(PartConnectivity, RingSplitOnceIsASlitAndTwiceTwoParts)
{
    Fixture fx(ring());
    const std::vector<CFace*> faces = fx.faces();
    TKpart* part = patternfix::layOutPart(*fx.pattern, faces);
    EXPECT_EQ(foldCount(*part), 7); // a tree of folds; the ring closes on the page
    fx.pattern->joinNearEdges(0.01);
    // Eight faces hang together by seven folds; the eighth closes the ring where the first and
    // last laid squares touch on the page.
    ASSERT_EQ(foldCount(*part), 8);

    const auto before = pagePositions(*fx.pattern);
    splitPartAtEdge(fx.pattern, foldBetween(*part, faces[0], faces[1]), -1.0);
    // The other seven folds still connect all the faces, so the cut makes no second part and
    // nothing may move.
    EXPECT_EQ(fx.pattern->parts.size(), 1u);
    EXPECT_EQ(foldCount(*part), 7);
    const auto slit = pagePositions(*fx.pattern);
    for (const auto& [corner, p] : before)
        EXPECT_NEAR(qvx::distance(slit.at(corner), p), 0.0, 1e-9);

    splitPartAtEdge(fx.pattern, foldBetween(*part, faces[4], faces[5]), -1.0);
    // With the folds 0-1 and 4-5 both cut, faces 1 to 4 are one piece and faces 5, 6, 7 and 0 the
    // other.
    ASSERT_EQ(fx.pattern->parts.size(), 2u);
    EXPECT_EQ(fx.pattern->parts[0]->faces.size() + fx.pattern->parts[1]->faces.size(), 8u);
}

TEST(PartConnectivity, JoinNearEdgesIsStrictInTheTolerance)
{
    struct Case {
        double gap;
        bool joined;
    };
    for (const Case& c : {Case{0.009, true}, Case{0.01, false}}) {
        Fixture fx(strip(2));
        TKpart* part = patternfix::layOutPart(*fx.pattern, fx.faces());
        // Open the fold by hand: two outline records, the second face 'gap' further down.
        CPartEdge* fold = foldBetween(*part, fx.faces()[0], fx.faces()[1]);
        CHalfEdge* a = fold->thisSide;
        CHalfEdge* b = fold->joinedSide;
        // Both sides have to be unlinked, and b needs a record of its own, as it shared the one of
        // a until now. Without these steps the edge would still count as a fold and there would be
        // nothing to join.
        a->joined = b->joined = nullptr;
        auto* own = new CPartEdge;
        own->thisSide = b;
        own->modelEdge = b->edge;
        b->partEdge = own;
        fold->joinedSide = nullptr;
        part->edges.push_back(own);
        // The whole face moves, so both ends of the edge are the same gap apart.
        for (CHalfEdge* corner : b->face->corners)
            corner->pos2D += qvx::Vec2(0.0, c.gap);

        fx.pattern->joinNearEdges(0.01);

        EXPECT_EQ(a->joined == b, c.joined) << c.gap;
        EXPECT_EQ(part->edges.size(), c.joined ? 7u : 8u);
        if (c.joined) {
            EXPECT_EQ(b->partEdge, a->partEdge);
            EXPECT_EQ(a->partEdge->joinedSide, b);
            // The two sides run in opposite directions, so the start of a meets the end of b. The
            // join also closes the gap of 0.009 instead of only linking the sides.
            EXPECT_NEAR(qvx::distance(a->pos2D, b->next->pos2D), 0.0, 1e-12);
        }
    }
}

TEST(PartConnectivity, JoiningTheLastTwoPartsOfAGroupDissolvesIt)
{
    Fixture fx(strip(2));
    const std::vector<CFace*> faces = fx.faces();
    TKpart* pa = patternfix::layOutPart(*fx.pattern, {faces[0]});
    TKpart* pb = patternfix::layOutPart(*fx.pattern, {faces[1]});
    // Moves the second square well away from the first, so the join has to bring it back for the
    // corner and size checks to hold.
    pb->move(50.0, 30.0);
    fx.doc->addToSelection(pa, false);
    fx.doc->addToSelection(pb, false);
    fx.doc->groupSelection();
    ASSERT_EQ(fx.pattern->groups.size(), 1u);
    fx.doc->clearSelection(false);
    // Only the part about to disappear is selected, which shows whether its pointer is left in the
    // selection.
    fx.doc->addToSelection(pb, false);

    CPartEdge* cut = nullptr;
    // The squares share a single model edge, so exactly one record of pa has a partner.
    for (CPartEdge* r : pa->edges)
        if (r->thisSide->partner != nullptr)
            cut = r;
    ASSERT_NE(cut, nullptr);
    CHalfEdge* a = cut->thisSide;
    CHalfEdge* b = a->partner;
    // The part that owns the given record survives and takes over the faces of the other one.
    joinPartsAtEdge(fx.pattern, cut);

    ASSERT_EQ(fx.pattern->parts.size(), 1u);
    EXPECT_EQ(fx.pattern->parts[0], pa);
    EXPECT_TRUE(fx.pattern->groups.empty());
    EXPECT_EQ(pa->owner, nullptr);
    EXPECT_TRUE(fx.doc->selection.empty()); // the deleted part left the selection
    EXPECT_EQ(pa->faces.size(), 2u);
    EXPECT_EQ(faces[1]->part, pa);
    // Four records and four, less the one that the shared edge no longer needs.
    EXPECT_EQ(pa->edges.size(), 7u);
    EXPECT_EQ(a->joined, b);
    EXPECT_EQ(b->partEdge, cut);
    EXPECT_EQ(cut->joinedSide, b);
    EXPECT_NEAR(qvx::distance(a->pos2D, b->next->pos2D), 0.0, 1e-9);
    EXPECT_NEAR(pa->width, 2.0, 1e-9);
    EXPECT_NEAR(pa->height, 1.0, 1e-9);
}

TEST(PartConnectivity, ReattachingAFaceInsideOnePartClosesTheRingAgain)
{
    Fixture fx(ring());
    const std::vector<CFace*> faces = fx.faces();
    TKpart* part = patternfix::layOutPart(*fx.pattern, faces);
    fx.pattern->joinNearEdges(0.01);
    CPartEdge* fold = foldBetween(*part, faces[0], faces[1]);
    splitPartAtEdge(fx.pattern, fold, -1.0);
    ASSERT_EQ(foldCount(*part), 7);

    // Join the slit again from the other side: the face is re-attached where it was.
    CPartEdge* slitSide = faces[1] == fold->thisSide->face ? fold : fold->thisSide->partner->partEdge;
    ASSERT_EQ(slitSide->thisSide->face, faces[1]);
    joinPartsAtEdge(fx.pattern, slitSide);

    ASSERT_EQ(fx.pattern->parts.size(), 1u);
    EXPECT_EQ(part->faces.size(), 8u);
    // The face was cut loose from face 2 and joined at the slit; back in its old place its
    // side next to face 2 meets again and is joined as a near edge.
    EXPECT_EQ(foldCount(*part), 8);
    EXPECT_NE(foldBetween(*part, faces[1], faces[2]), nullptr);
    EXPECT_NE(foldBetween(*part, faces[0], faces[1]), nullptr);
    // Each record must be thisSide of exactly one corner. Eight squares have 32 corners, and eight
    // folds save one record each, so 24 are expected; a record left over or lost in the
    // re-attachment breaks the match.
    int records = 0;
    for (const CFace* f : part->faces)
        for (const CHalfEdge* c : f->corners) {
            ASSERT_NE(c->partEdge, nullptr);
            records += c->partEdge->thisSide == c ? 1 : 0;
        }
    EXPECT_EQ(records, static_cast<int>(part->edges.size()));
}

TEST(PartConnectivity, FloodFillOfALongChainNeedsNoDeepStack)
{
    // Enough faces that a fill calling itself once per face could run out of stack.
    constexpr int kFaces = 200000;
    std::vector<CFace*> faces;
    faces.reserve(kFaces);
    for (int i = 0; i < kFaces; ++i) {
        auto* f = new CFace(nullptr);
        f->corners.push_back(new CHalfEdge(nullptr, f, 3.0));
        faces.push_back(f);
    }
    // The links go one way, from each face to the next, so the fill can only run forward along the
    // chain.
    for (int i = 0; i + 1 < kFaces; ++i)
        faces[i]->corners[0]->joined = faces[i + 1]->corners[0];
    markConnectedFaces(faces[0], nullptr);
    EXPECT_TRUE(std::all_of(faces.begin(), faces.end(), [](const CFace* f) { return f->used; }));
    // The marks of the first fill have to go, or face 101 would still look reached in the second.
    for (CFace* f : faces)
        f->used = false;
    // Face 100 is reached through face 99 and marked, but the link at its own corner is not
    // followed.
    markConnectedFaces(faces[0], faces[100]->corners[0]); // the fill stops at the excluded corner
    EXPECT_TRUE(faces[100]->used);
    EXPECT_FALSE(faces[101]->used);
    // These faces belong to no model, so the test deletes them itself.
    for (CFace* f : faces)
        deleteFace(f);
}
