/*
 * Checks how outline sides get their flaps, how neighbouring flaps merge and which line kind each
 * edge ends up with. The fixtures build a small mesh, lay some of its faces out as one part and
 * leave the other faces outside the pattern, so that cuts have a partner on the far side.
 * `initFlapSides` chooses the side that carries each flap, and `classifyFoldLines` then turns
 * those choices and the document settings into line kinds. Alternation and auto-merge are global
 * options, so tests that set them hold an `OptionGuard`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/pattern/Flaps.h"
#include "core/settings/Options.h"
#include "tests/support/PatternFixtures.h"

using patternfix::CurrentDocument;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Restores an option global at the end of a test.
template <typename T>
struct OptionGuard {
    T& ref;
    T saved;
    // The value is saved at construction, so the guard has to be declared before the test changes
    // the option. The destructor also runs when a failed ASSERT leaves the test early.
    explicit OptionGuard(T& r) : ref(r), saved(r) {}
    ~OptionGuard() { ref = saved; }
};

// Kinds that do not occur have no entry, but reading them with `[]` gives 0, which the tests rely
// on when they expect none.
std::map<int, int> countKinds(const TKpart& part)
{
    std::map<int, int> counts;
    for (const CPartEdge* e : part.edges)
        ++counts[e->lineKind];
    return counts;
}

// Sorted, so the expected list does not depend on the order of objects and edges in the model.
std::vector<int> edgeIds(const CModel& model)
{
    std::vector<int> ids;
    for (const CModelObject* o : model.objects)
        for (const CEdge* e : o->edges)
            ids.push_back(e->edgeId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A cube unfolded into a single part holding all six faces, so each cut has both of its sides on
// the outline of that part.
struct CubeNet {
    CurrentDocument doc;
    TKpart* part = nullptr;
    CubeNet()
    {
        doc->model = fixtures::buildModel(fixtures::cube()).release();
        doc->pattern = new CPattern;
        part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
    }
};

} // namespace

TEST(FoldLines, CubeNetGivesFiveMountainsAndSevenNumberedCuts)
{
    OptionGuard alt(bFlapAlternate);
    bFlapAlternate = false;
    CubeNet net;
    ASSERT_EQ(net.part->faces.size(), 6u);
    // Six squares have 24 sides. Five folds use up two each, which leaves 24 - 10 = 14 on the
    // outline and 5 + 14 = 19 records.
    ASSERT_EQ(net.part->edges.size(), 19u); // 5 folds + 14 outline sides
    // The sides are chosen before the lines are classified: of the 14 outline sides, 7 carry a
    // flap and become flap mountains, and their 7 partners become plain cuts.
    initFlapSides(net.doc->pattern);
    classifyFoldLines(net.doc->pattern);

    auto kinds = countKinds(*net.part);
    EXPECT_EQ(kinds[kLineMountain], 5);
    EXPECT_EQ(kinds[kLineFlapMountain], 7);
    EXPECT_EQ(kinds[kLineCut], 7);
    // One entry for each of the cube's 12 edges: the five folds have -1 and the seven cuts are
    // numbered from 1.
    std::vector<int> expected{-1, -1, -1, -1, -1, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(edgeIds(*net.doc->model), expected);

    // Every cut carries exactly one flap.
    for (const CPartEdge* e : net.part->edges) {
        // A record without a joined side lies on the outline. Each cut is met twice here, once
        // from each of its sides.
        if (e->joinedSide == nullptr) {
            EXPECT_NE(e->thisSide->hasFlap, e->thisSide->partner->hasFlap);
        }
    }

    // With flaps not drawn, all 14 outline sides turn into cuts, while the folds and the edge
    // numbers stay as they were.
    net.doc->settings.drawFlaps = false;
    classifyFoldLines(net.doc->pattern);
    kinds = countKinds(*net.part);
    EXPECT_EQ(kinds[kLineCut], 14);
    EXPECT_EQ(kinds[kLineMountain], 5);
    EXPECT_EQ(kinds[kLineFlapMountain], 0);
    EXPECT_EQ(edgeIds(*net.doc->model), expected);
}

TEST(FoldLines, FlatFoldsOpenEdgesAndHiddenEdges)
{
    CurrentDocument doc;
    // Two coplanar squares: the fold between them is flat (180 degrees).
    doc->model = fixtures::buildModel(fixtures::squarePair()).release();
    doc->pattern = new CPattern;
    TKpart* part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
    CPartEdge* fold = nullptr;
    // Two squares in one part share just one fold, so the loop finds a single record with a joined
    // side.
    for (CPartEdge* e : part->edges)
        if (e->joinedSide != nullptr)
            fold = e;
    ASSERT_NE(fold, nullptr);

    struct Case {
        bool omitFlat;
        int flatAngle;
        bool forcedFlat;
        int kind;
    };
    // The fold angle has to exceed the limit: 180 is above 175 and counts as flat, but is not
    // above 180 and stays a mountain. With the option off the angle does not matter, and only
    // `forcedFlat` makes the fold flat.
    for (const Case& c : {Case{true, 175, false, kLineFlat}, Case{true, 180, false, kLineMountain},
                          Case{false, 175, false, kLineMountain}, Case{false, 175, true, kLineFlat}}) {
        doc->settings.omitFlatEdges = c.omitFlat;
        doc->settings.flatEdgeAngle = c.flatAngle;
        fold->forcedFlat = c.forcedFlat;
        classifyFoldLines(doc->pattern);
        EXPECT_EQ(fold->lineKind, c.kind) << c.omitFlat << " " << c.flatAngle << " " << c.forcedFlat;
    }

    // Open edges follow the user's style whether or not flaps are drawn.
    CPartEdge* open = part->edges.front();
    // Without a partner this is an open edge of the mesh, not a cut, so its own style decides the
    // line kind.
    ASSERT_EQ(open->thisSide->partner, nullptr);
    for (bool draw : {true, false}) {
        doc->settings.drawFlaps = draw;
        for (int style = 0; style <= 3; ++style) {
            open->openEdgeStyle = style;
            classifyFoldLines(doc->pattern);
            const int expected[] = {kLineCut, kLineFlapMountain, kLineFlapValley, kLineFlapOnly};
            EXPECT_EQ(open->lineKind, expected[style]);
        }
    }
}

namespace {

// Three unit squares in a row (the part) above three squares of height `lowerHeight` (outside
// the pattern). The bottom sides of the part are cuts lying on one straight line.
struct Strip {
    CurrentDocument doc;
    TKpart* part = nullptr;
    // The side of each upper square that runs along y = 0, from left to right.
    CHalfEdge* bottom[3] = {};

    // Below 1.0 the outside faces become smaller than the squares of the part, which matters where
    // the smaller face would take the flap.
    explicit Strip(double lowerHeight = 1.0)
    {
        fixtures::MeshData m;
        for (int i = 0; i < 4; ++i)
            m.positions.push_back({double(i), 0, 0}); // 0..3
        for (int i = 0; i < 4; ++i)
            m.positions.push_back({double(i), 1, 0}); // 4..7
        for (int i = 0; i < 4; ++i)
            m.positions.push_back({double(i), -lowerHeight, 0}); // 8..11
        // Starting at the lower left corner makes `corners[0]` the bottom side, running from
        // vertex i to i + 1.
        for (int i = 0; i < 3; ++i)
            m.faces.push_back({i, i + 1, i + 5, i + 4});
        // Walks the shared side from i + 1 to i, against the direction of the upper square, so the
        // two sides become partners of one edge.
        for (int i = 0; i < 3; ++i)
            m.faces.push_back({i + 8, i + 9, i + 1, i});
        doc->model = fixtures::buildModel(m).release();
        doc->pattern = new CPattern;
        auto faces = patternfix::allFaces(*doc->model);
        // Only the upper row goes into the part. The sides along y = 0 therefore have a partner
        // but no joined side.
        part = patternfix::layOutPart(*doc->pattern, {faces[0], faces[1], faces[2]});
        for (int i = 0; i < 3; ++i) {
            bottom[i] = faces[static_cast<std::size_t>(i)]->corners[0];
            // Equal angles along the row let the sides merge unless a test changes one of them.
            bottom[i]->edge->foldAngle = 120.0;
        }
    }
};

} // namespace

TEST(FlapMerge, FoldAnglesMustAgreeWithinOneHundredthOfADegree)
{
    OptionGuard merge(g_autoMergeFlaps);
    g_autoMergeFlaps = true;
    struct Case {
        double second;
        bool merges;
    };
    // A difference of 0.005 still merges and one of 0.02 does not, whichever side is larger.
    for (const Case& c : {Case{120.000, true}, Case{120.005, true}, Case{120.02, false}, Case{119.98, false}}) {
        Strip strip;
        strip.bottom[1]->edge->foldAngle = c.second;
        EXPECT_EQ(canMergeFlapWithNextEdge(strip.bottom[0]), c.merges) << c.second;
        // Asks about the same joint from its other end; the two answers have to agree.
        EXPECT_EQ(canMergeFlapWithPrevEdge(strip.bottom[1]), c.merges) << c.second;
    }
}

TEST(FlapMerge, MergedRunTakesSmallestHeightAndSquareJoints)
{
    OptionGuard merge(g_autoMergeFlaps);
    g_autoMergeFlaps = true;
    Strip strip;
    const double heights[3] = {5, 3, 4};
    for (int i = 0; i < 3; ++i) {
        strip.bottom[i]->hasFlap = true;
        strip.bottom[i]->flapHeight = heights[i];
    }
    // Refreshing the middle side alone has to reach the whole run: 5, 3 and 4 all become 3, the
    // smallest.
    refreshEdgeFlapMerge(strip.bottom[1]);
    for (CHalfEdge* h : strip.bottom)
        EXPECT_DOUBLE_EQ(h->flapHeight, 3.0);
    // The four angles at the two inner joints become right angles, so adjoining flaps meet without
    // a gap. The outer ends of the run keep their 45 degrees.
    EXPECT_DOUBLE_EQ(strip.bottom[0]->flapAngleEnd, kPi / 2);
    EXPECT_DOUBLE_EQ(strip.bottom[1]->flapAngleStart, kPi / 2);
    EXPECT_DOUBLE_EQ(strip.bottom[1]->flapAngleEnd, kPi / 2);
    EXPECT_DOUBLE_EQ(strip.bottom[2]->flapAngleStart, kPi / 2);
    EXPECT_DOUBLE_EQ(strip.bottom[0]->flapAngleStart, kPi / 4);
    EXPECT_DOUBLE_EQ(strip.bottom[2]->flapAngleEnd, kPi / 4);
    EXPECT_TRUE(strip.bottom[0]->mergedAtEnd && strip.bottom[1]->mergedAtStart);
    // The merged side is drawn square: the flap outline has no side at the merged start.
    FlapOutline outline;
    getEdgeFlapOutline(outline, strip.bottom[1], {});
    EXPECT_FALSE(outline.openAtStart);
    EXPECT_FALSE(outline.openAtEnd);

    // With auto-merge off the refresh undoes the merges on both sides of the edge.
    g_autoMergeFlaps = false;
    refreshEdgeFlapMerge(strip.bottom[1]);
    EXPECT_FALSE(strip.bottom[1]->mergedAtStart || strip.bottom[1]->mergedAtEnd);
    // The flags on the neighbours that face this side have to be cleared too, or a joint would
    // count as merged from one end only.
    EXPECT_FALSE(strip.bottom[0]->mergedAtEnd || strip.bottom[2]->mergedAtStart);
    // Here `true` asks for the angle at the end of the side and `false` for the one at its start.
    const double defaultAngle = getFlapBaseAngle(*strip.bottom[1], true, iMaxFlapBaseAngle);
    EXPECT_DOUBLE_EQ(strip.bottom[1]->flapAngleEnd, defaultAngle);
    EXPECT_DOUBLE_EQ(strip.bottom[2]->flapAngleStart, getFlapBaseAngle(*strip.bottom[2], false, iMaxFlapBaseAngle));
}

TEST(FlapMerge, BentPartDoesNotMerge)
{
    OptionGuard merge(g_autoMergeFlaps);
    g_autoMergeFlaps = true;
    Strip strip;
    // Collinear in 3D, but the flat part is bent at the second square.
    strip.bottom[2]->pos2D = strip.bottom[2]->pos2D + qvx::Vec2(0, 0.5);
    EXPECT_FALSE(canMergeFlapWithNextEdge(strip.bottom[1]));
}

namespace {

// A unit square F with four neighbours: S below (area 1), E right (0.5), N above (1), W left (2).
// Only F is in the pattern. Returns F's corners: 0 bottom (S), 1 right (E), 2 top (N), 3 left (W).
struct Plus {
    CurrentDocument doc;
    CFace* centre = nullptr;
    Plus()
    {
        fixtures::MeshData m;
        m.positions = {{0, 0, 0},  {1, 0, 0},  {1, 1, 0},  {0, 1, 0},  {1.5, 0, 0}, {1.5, 1, 0},
                       {1, 2, 0},  {0, 2, 0},  {-2, 0, 0}, {-2, 1, 0}, {0, -1, 0},  {1, -1, 0}};
        // Each neighbour runs along its shared side in the opposite direction to F. F has to stay
        // first, because `centre` is taken as face 0.
        m.faces = {{0, 1, 2, 3}, {1, 4, 5, 2}, {3, 2, 6, 7}, {8, 0, 3, 9}, {10, 11, 1, 0}};
        doc->model = fixtures::buildModel(m).release();
        doc->pattern = new CPattern;
        centre = doc->model->objects[0]->faces[0];
        patternfix::layOutPart(*doc->pattern, {centre});
    }
    bool flapOnCentre(int side) const { return centre->corners[static_cast<std::size_t>(side)]->hasFlap; }
    // Reads the flag across the cut, on a face that is not in the pattern.
    bool flapOnNeighbour(int side) const { return centre->corners[static_cast<std::size_t>(side)]->partner->hasFlap; }
};

} // namespace

TEST(FlapSides, SmallerFaceGetsTheFlapAfterTheLoopStart)
{
    OptionGuard alt(bFlapAlternate);
    bFlapAlternate = false;
    Plus plus;
    // F has area 1. E with 0.5 takes the flap, W with 2 leaves it to F, and N with 1 is a tie that
    // stays with F. Side 0 keeps its own flap as the start of the loop.
    initFlapSides(plus.doc->pattern);
    EXPECT_TRUE(plus.flapOnCentre(0));   // the loop's first edge: own side
    EXPECT_FALSE(plus.flapOnCentre(1));  // E is smaller
    EXPECT_TRUE(plus.flapOnNeighbour(1));
    EXPECT_TRUE(plus.flapOnCentre(2));   // equal areas: the side reached first
    EXPECT_TRUE(plus.flapOnCentre(3));   // W is larger
    for (int side = 0; side < 4; ++side)
        EXPECT_NE(plus.flapOnCentre(side), plus.flapOnNeighbour(side));
    for (const CHalfEdge* c : plus.centre->corners)
        EXPECT_DOUBLE_EQ(c->flapHeight, plus.doc->settings.defaultFlapHeightMM);
    const TKpart* part = plus.doc->pattern->parts.front();
    EXPECT_EQ(part->x, 0.0);
    EXPECT_EQ(part->y, 0.0);
}

TEST(FlapSides, AlternateOptionAlternatesAlongTheOutline)
{
    OptionGuard alt(bFlapAlternate);
    bFlapAlternate = true;
    Plus plus;
    initFlapSides(plus.doc->pattern);
    // The flaps go own, other, own, other around the square, and the areas no longer count: N and
    // S match F in area, yet the pattern is strict.
    EXPECT_TRUE(plus.flapOnCentre(0));
    EXPECT_FALSE(plus.flapOnCentre(1));
    EXPECT_TRUE(plus.flapOnCentre(2));
    EXPECT_FALSE(plus.flapOnCentre(3));
    for (int side = 0; side < 4; ++side)
        EXPECT_NE(plus.flapOnCentre(side), plus.flapOnNeighbour(side));
}

TEST(FlapSides, StraightRunKeepsOneSide)
{
    OptionGuard alt(bFlapAlternate);
    OptionGuard merge(g_autoMergeFlaps);
    bFlapAlternate = true;
    g_autoMergeFlaps = true;
    Strip strip(0.5); // the faces below are smaller, yet the run keeps the side of its start
    for (CHalfEdge* h : strip.bottom)
        h->edge->foldAngle = 180.0;
    // Alternation is on and the faces below have area 0.5 against 1, so either rule alone would
    // move a flap across. The merged run overrides both.
    initFlapSides(strip.doc->pattern);
    for (const CHalfEdge* h : strip.bottom) {
        EXPECT_TRUE(h->hasFlap);
        EXPECT_FALSE(h->partner->hasFlap);
    }
    EXPECT_TRUE(strip.bottom[0]->mergedAtEnd);
    EXPECT_TRUE(strip.bottom[2]->mergedAtStart);
    // The run begins here, at the corner of the part, so there is nothing before it to merge with.
    EXPECT_FALSE(strip.bottom[0]->mergedAtStart);
}

TEST(FlapSides, WithoutAutoMergeNothingMerges)
{
    OptionGuard alt(bFlapAlternate);
    OptionGuard merge(g_autoMergeFlaps);
    bFlapAlternate = false;
    g_autoMergeFlaps = false;
    Strip strip(0.5);
    for (CHalfEdge* h : strip.bottom)
        h->edge->foldAngle = 180.0;
    // The same strip without merging: side 0 keeps its flap as the loop's start although the face
    // below is smaller, and from side 1 on the areas decide.
    initFlapSides(strip.doc->pattern);
    EXPECT_TRUE(strip.bottom[0]->hasFlap);  // the loop's first edge
    EXPECT_FALSE(strip.bottom[1]->hasFlap); // the smaller face below takes it
    EXPECT_TRUE(strip.bottom[1]->partner->hasFlap);
    for (const CHalfEdge* h : strip.bottom)
        EXPECT_FALSE(h->mergedAtStart || h->mergedAtEnd);
}

TEST(FlapWalks, DamagedJoinLinksCannotHangTheWalks)
{
    OptionGuard merge(g_autoMergeFlaps);
    g_autoMergeFlaps = true;
    Strip strip;
    CHalfEdge* h = strip.bottom[0];
    // A joined link that leads back to itself: the walk would circle for ever.
    CHalfEdge* after = h->next;
    CHalfEdge* savedJoined = after->joined;
    // A walk that steps to the next side and crosses joined links would now go from `h` to `after`
    // and back to `h`. It has to notice this and give up with null.
    after->joined = h;
    h->hasFlap = true;
    EXPECT_EQ(nextOutlineEdge(h), nullptr);
    EXPECT_FALSE(canMergeFlapWithNextEdge(h));
    refreshEdgeFlapMerge(h); // returns
    // The link is put back before the strip and its document are torn down.
    after->joined = savedJoined;
}
