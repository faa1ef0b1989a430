// The clipping of pattern lines through the index of each part gives exactly the segments of a
// walk over every face and flap of the parts, on unfolded spheres whose parts lie over one
// another (flaps hidden under faces and under flaps drawn before them), and an index shared by
// the builds of several sheets gives each sheet the lines of a build of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/document/Document.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/Options.h"
#include "tests/support/PatternFixtures.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

bool isFlapKind(std::int32_t kind)
{
    return kind == kLineFlapMountain || kind == kLineFlapValley || kind == kLineFlapOnly;
}

// The flap outlines of the parts as the build makes them, each clipped by clipPatternLine, which
// tests every face and drawn flap of every part.
PatternLineList flapOutlinesByWalkingEveryFace(const std::vector<TKpart*>& parts)
{
    for (TKpart* part : parts)
        for (CPartEdge* record : part->edges)
            record->lineDone = false;
    PatternLineList out;
    for (TKpart* part : parts) {
        for (CPartEdge* record : part->edges) {
            if (!isFlapKind(record->lineKind) || record->thisSide == nullptr)
                continue;
            FlapOutline flap;
            getEdgeFlapOutline(flap, record->thisSide, part->origin());
            const qvx::Vec2 points[4] = {flap.p0, flap.p1, flap.p2, flap.p3};
            const bool sides[3] = {flap.openAtStart, flap.hasFarSide, flap.openAtEnd};
            for (int i = 0; i < 3; ++i) {
                if (!sides[i])
                    continue;
                PatternLine line;
                line.start = points[i];
                line.end = points[i + 1];
                line.part = part;
                line.isFlapOutline = 1;
                clipPatternLine(parts, line, out);
            }
            record->lineDone = true;
        }
    }
    return out;
}

void expectSameSegments(const PatternLineList& built, const PatternLineList& expected, std::size_t count)
{
    ASSERT_GE(built.size(), count);
    ASSERT_GE(expected.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        // Bit for bit: the same crossings, found in the same order.
        ASSERT_EQ(built[i]->start, expected[i]->start) << "segment " << i;
        ASSERT_EQ(built[i]->end, expected[i]->end) << "segment " << i;
        ASSERT_EQ(built[i]->part, expected[i]->part) << "segment " << i;
        ASSERT_EQ(built[i]->isFlapOutline, expected[i]->isFlapOutline) << "segment " << i;
        ASSERT_EQ(built[i]->lineKind, expected[i]->lineKind) << "segment " << i;
        ASSERT_EQ(built[i]->style, expected[i]->style) << "segment " << i;
    }
}

std::size_t flapLineCount(const PatternLineList& lines)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line->isFlapOutline != 0; }));
}

// An icosphere unfolded with the fast join method into the current document, its parts then
// pushed `spread` of their way towards the first one's corner, so that parts lie on parts.
struct PiledSphere {
    PiledSphere(int subdivisions, double spread)
    {
        resetOptionsToDefaults();
        iUnfoldMethod = 1;
        doc->modelScale = 60.0;
        doc->model = unfoldfix::buildModel(unfoldfix::icosphere(subdivisions)).release();
        doc->model->document = doc.get();
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        if (doc->pattern == nullptr)
            return;
        const std::vector<TKpart*>& parts = doc->pattern->parts;
        for (TKpart* part : parts)
            part->move((parts.front()->x - part->x) * spread, (parts.front()->y - part->y) * spread);
        doc->pattern->updateExtent(true);
    }
    patternfix::CurrentDocument doc;
};

} // namespace

TEST(PatternLineIndex, ClipsAsAWalkOverEveryFaceAndFlap)
{
    struct Case {
        int subdivisions;
        double spread; // 0: parts where the layout put them; 1: all on the first one
    };
    for (const Case& c : {Case{2, 0.0}, Case{2, 0.7}, Case{3, 0.9}, Case{3, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.subdivisions << " subdivisions, spread " << c.spread);
        PiledSphere sphere(c.subdivisions, c.spread);
        ASSERT_NE(sphere.doc->pattern, nullptr);
        const std::vector<TKpart*>& parts = sphere.doc->pattern->parts;
        const PatternLineList expected = flapOutlinesByWalkingEveryFace(parts);
        PatternLineList built;
        ASSERT_TRUE(buildPatternLines(parts, built, true));
        ASSERT_EQ(flapLineCount(built), expected.size());
        expectSameSegments(built, expected, expected.size());
        // Some outlines are hidden, some cut: the case tests the clipping.
        EXPECT_GT(expected.size(), 100u);
    }
}

TEST(PatternLineIndex, OneIndexServesTheSheetsOfAJob)
{
    PiledSphere sphere(3, 0.5);
    ASSERT_NE(sphere.doc->pattern, nullptr);
    const std::vector<TKpart*>& parts = sphere.doc->pattern->parts;
    ASSERT_GE(parts.size(), 4u);
    PatternLineIndex shared;
    // The whole pattern, then sheets of some of the parts (clipped against those parts only, as a
    // PDF page is) and parts drawn among all (as a per-sheet file is), each twice.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t first = 0; first < parts.size(); first += 3) {
            const std::vector<TKpart*> some(parts.begin() + static_cast<std::ptrdiff_t>(first),
                                            parts.begin() + static_cast<std::ptrdiff_t>(std::min(first + 5, parts.size())));
            PatternLineList own, withShared;
            ASSERT_TRUE(buildPatternLines(some, own, false));
            ASSERT_TRUE(buildPatternLines(some, withShared, false, {}, &shared));
            ASSERT_EQ(withShared.size(), own.size());
            expectSameSegments(withShared, own, own.size());

            PatternLineList drawnOwn, drawnShared;
            ASSERT_TRUE(buildPatternLinesOf(parts, some, drawnOwn, true));
            ASSERT_TRUE(buildPatternLinesOf(parts, some, drawnShared, true, {}, {}, &shared));
            ASSERT_EQ(drawnShared.size(), drawnOwn.size());
            expectSameSegments(drawnShared, drawnOwn, drawnOwn.size());
        }
        PatternLineList all, allShared;
        ASSERT_TRUE(buildPatternLines(parts, all, true));
        ASSERT_TRUE(buildPatternLines(parts, allShared, true, {}, &shared));
        ASSERT_EQ(allShared.size(), all.size());
        expectSameSegments(allShared, all, all.size());
    }
}
