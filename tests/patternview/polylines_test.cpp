/*
 * Checks how loose pattern line segments are chained into polylines. Segments from a table go
 * through makeLines and chainPolylines, and describe flattens the result to one string, so a
 * single comparison covers the joins, the point order and the order of the polylines. The last
 * test feeds in lines built from an unfolded document and checks counts, kinds and the closed
 * outline instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/pattern/PatternLines.h"
#include "patternview/PatternPolylines.h"
#include "tests/patternview/PatternViewFixtures.h"

namespace {

using qvx::Vec2;

struct Seg {
    Vec2 a, b;
    int part = 0;           // index into the fake parts
    std::uint8_t red = 0;
    int kind = 0;
    bool flap = false;
};

TKpart* fakePart(int i)
{
    // Only compared, never dereferenced.
    static char storage[4];
    // The index must be 0 to 3, as storage has four bytes. Equal indices give the same address, so
    // segments with the same part number compare as belonging to one part.
    return reinterpret_cast<TKpart*>(&storage[i]);
}

PatternLineList makeLines(const std::vector<Seg>& segs)
{
    PatternLineList list;
    for (const Seg& s : segs) {
        auto line = std::make_unique<PatternLine>();
        line->start = s.a;
        line->end = s.b;
        line->part = fakePart(s.part);
        line->r = s.red;
        line->lineKind = s.kind;
        line->isFlapOutline = s.flap ? 1 : 0;
        list.push_back(std::move(line));
    }
    return list;
}

std::string describe(const std::vector<PatternPolyline>& polylines)
{
    std::string out;
    for (const PatternPolyline& p : polylines) {
        out += "[";
        for (std::size_t i = 0; i < p.points.size(); ++i) {
            char buf[64];
            // Nine significant digits keep 1.0000004 and 1.000002 apart from 1, which the
            // tolerance cases depend on.
            std::snprintf(buf, sizeof buf, "%s%.9g,%.9g", i ? " " : "", p.points[i].x, p.points[i].y);
            out += buf;
        }
        out += "]";
    }
    return out;
}

TEST(ChainPolylines, JoinRulesAsATable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Seg> segs;
        const char* expected;
    };
    // Seg values after the two points are part, red, kind and flap. In the cell boundary case the
    // ends are 2e-7 apart, and the joined point keeps the first segment's 1.0000004. The closed
    // square starts at 1,0 because the first segment 0,0 1,0 grows at its front: 0,1, then 1,1,
    // then 1,0 are put before it until the ring is shut.
    const std::vector<Case> cases = {
        {"ends 2e-6 apart stay apart", {{{0, 0}, {1, 0}}, {{1 + 2e-6, 0}, {2, 0}}}, "[0,0 1,0][1.000002,0 2,0]"},
        {"within 1e-6 across a cell boundary",
         {{{0, 0}, {1.0000004, 0}}, {{1.0000006, 0}, {2, 0}}},
         "[0,0 1.0000004,0 2,0]"},
        {"different parts never join", {{{0, 0}, {1, 0}, 0}, {{1, 0}, {2, 0}, 1}}, "[0,0 1,0][1,0 2,0]"},
        {"different colours never join", {{{0, 0}, {1, 0}, 0, 10}, {{1, 0}, {2, 0}, 0, 20}}, "[0,0 1,0][1,0 2,0]"},
        {"three-way point: earliest candidate continues",
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}},
         "[0,0 1,0 2,0][1,0 1,1]"},
        {"grows at the front, reversed segment",
         {{{1, 0}, {2, 0}}, {{1, 0}, {0, 0}}, {{2, 0}, {2, 1}}},
         "[0,0 1,0 2,0 2,1]"},
        {"closed square", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}}, {{0, 1}, {0, 0}}},
         "[1,0 1,1 0,1 0,0 1,0]"},
        {"fold lines stay single and come first",
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}, 0, 0, 1}, {{2, 0}, {3, 0}, 0, 0, 5}, {{1, 0}, {1, 1}}},
         "[1,0 2,0][2,0 3,0][0,0 1,0 1,1]"},
        {"a flap side of kind 4 is chained",
         {{{0, 0}, {1, 0}, 0, 0, 4, true}, {{1, 0}, {2, 0}, 0, 0, 4, false}, {{1, 0}, {1, 1}, 0, 0, 3}},
         "[1,0 2,0][0,0 1,0 1,1]"},
        {"not-a-number end stays alone", {{{0, 0}, {nan, 0}}, {{0, 0}, {1, 0}}}, "[0,0 nan,0][0,0 1,0]"},
        {"too large for the grid stays alone", {{{1e14, 0}, {0, 0}}, {{0, 0}, {1, 0}}}, "[1e+14,0 0,0][0,0 1,0]"},
    };
    for (const Case& c : cases) {
        PatternLineList lines = makeLines(c.segs);
        std::vector<PatternPolyline> out;
        chainPolylines(lines, out);
        // The input list is emptied even when no segment could be joined.
        EXPECT_TRUE(lines.empty()) << c.name;
        EXPECT_EQ(describe(out), c.expected) << c.name;
    }
}

TEST(ChainPolylines, ChainTakesTheAttributesOfItsFirstSegment)
{
    // Part and red agree, so the two segments join; flap, kind and style differ, so the checks
    // show which segment supplied them.
    std::vector<Seg> segs = {{{0, 0}, {1, 0}, 0, 7, 0, true}, {{1, 0}, {2, 0}, 0, 7, 3, false}};
    PatternLineList lines = makeLines(segs);
    lines[0]->style = 0;
    lines[1]->style = 2;
    std::vector<PatternPolyline> out;
    chainPolylines(lines, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].isFlapOutline, 1);
    EXPECT_EQ(out[0].lineKind, 0);
    EXPECT_EQ(out[0].style, 0);
    EXPECT_EQ(out[0].r, 7);
    EXPECT_EQ(out[0].part, fakePart(0));
}

TEST(ChainPolylines, UnfoldedCubeGivesTwelveFoldsAndOneClosedOutline)
{
    pvfix::UnfoldedDocument doc;
    ASSERT_EQ(doc.pattern().parts.size(), 1u);
    PatternLineList lines;
    buildPatternLines(doc.pattern().parts, lines, false);
    // The 40 lines are 12 folds and 28 outline segments, of which 21 are flap sides and 7 plain
    // edges.
    ASSERT_EQ(lines.size(), 40u);
    int flapSides = 0;
    for (const auto& l : lines)
        flapSides += l->isFlapOutline;
    EXPECT_EQ(flapSides, 21);

    std::vector<PatternPolyline> out;
    chainPolylines(lines, out);
    ASSERT_EQ(out.size(), 13u);
    int kinds[7] = {};
    // The loop relies on single folds being put before chained lines, which leaves the outline at
    // index 12.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i].points.size(), 2u);
        EXPECT_EQ(out[i].isFlapOutline, 0);
        ++kinds[out[i].lineKind];
    }
    EXPECT_EQ(kinds[1], 5);
    EXPECT_EQ(kinds[4], 7);
    const PatternPolyline& outline = out[12];
    // 28 segments in a ring need 29 points, since the start point is repeated at the end.
    ASSERT_EQ(outline.points.size(), 29u);
    EXPECT_LT(qvx::distance(outline.points.front(), outline.points.back()), 1e-6);
    // The first chained segment is the first flap side.
    EXPECT_EQ(outline.isFlapOutline, 1);
    EXPECT_EQ(outline.lineKind, 0);
}

} // namespace
