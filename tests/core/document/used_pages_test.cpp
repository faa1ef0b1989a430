/*
 * Checks which pages of the print grid a layout reaches and where the registration marks fall on
 * A4. A page test alters the document its fixture has built, calls rebuildUsedPages and then reads
 * the globals usedPages and usedPageCount, so each change needs a new call before the next check.
 * With printable pages of 180 x 267 mm, a point lies in column x / 180 and row y / 267, both
 * rounded down. The expected lists run row by row, left to right within a row. The options are
 * globals too and outlive a test, which is why they are reset around it.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/document/UsedPages.h"
#include "core/settings/Options.h"
#include "tests/support/PatternFixtures.h"

using patternfix::CurrentDocument;

namespace {

using Pages = std::vector<std::pair<int, int>>;

// Keeps the order of the global list, so comparing the result checks the order of the pages as
// well as which ones are there.
Pages usedList()
{
    Pages pages;
    for (const PageCell& p : usedPages)
        pages.emplace_back(p.column, p.row);
    return pages;
}

// A4 portrait with 15 mm margins: printable pages of 180 x 267 mm.
class UsedPagesTest : public ::testing::Test {
protected:
    // Sets up a grid of 2 x 2 pages, 360 x 534 mm in all, with an empty pattern. The reset has to
    // come before the blank-page switch, or it could overwrite it.
    void SetUp() override
    {
        resetOptionsToDefaults();
        bNoPrintBrankPage = true;
        doc->settings.paper = CPaper();
        doc->settings.paper.paperType = 0;
        // The side margin counts twice across the sheet and the top margin twice down it: 210 - 2
        // * 15 = 180 and 297 - 2 * 15 = 267.
        doc->settings.paper.marginSide = 15;
        doc->settings.paper.marginTop = 15;
        doc->pagesAcross = 2;
        doc->pagesDown = 2;
        // The object is constructed with its model, so the model must exist first. object() relies
        // on there being at least this one entry.
        doc->model = new CModel(doc.get());
        doc->model->objects.push_back(new CModelObject(doc->model));
        doc->pattern = new CPattern;
    }
    void TearDown() override { resetOptionsToDefaults(); }

    CModelObject& object() { return *doc->model->objects.front(); }

    // One part shaped like an L from three squares of side 80: (90, 190), (90, 270), (170, 270).
    // Its box covers the corner of page (1, 0) at (180, 267), but none of its faces reaches it.
    TKpart* lShapedPart()
    {
        // The vertices are numbered row by row: 0 to 2 at y = 190, 3 to 5 at y = 270, 6 to 8 at y
        // = 350. No face uses vertex 2 at (250, 190), which is the corner of the box the L leaves
        // empty.
        fixtures::MeshData mesh;
        for (double y : {190.0, 270.0, 350.0})
            for (double x : {90.0, 170.0, 250.0})
                mesh.positions.push_back({x, y, 0.0});
        mesh.faces = {{0, 3, 4, 1}, {3, 6, 7, 4}, {4, 7, 8, 5}};
        CModelObject* lObject = fixtures::addObject(*doc->model, mesh);
        TKpart* part = patternfix::layOutPart(*doc->pattern, lObject->faces);
        // The flat position of each corner is taken straight from its vertex, and the part sits at
        // the origin, so mesh coordinates can be read as millimetres on the pages.
        for (CFace* face : part->faces)
            for (CHalfEdge* c : face->corners)
                c->pos2D = {c->vertex->x, c->vertex->y};
        part->x = part->y = 0.0;
        // Must follow the loop and the move to the origin, since the bounds depend on the
        // positions written there.
        part->updateBounds();
        return part;
    }

    CurrentDocument doc;
};

} // namespace

TEST_F(UsedPagesTest, EveryPageOfTheGridWhileBlankPagesArePrinted)
{
    // With blank pages printed, the empty pattern does not matter: all 3 * 2 = 6 cells are listed.
    bNoPrintBrankPage = false;
    doc->pagesAcross = 3;
    doc->pagesDown = 2;
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(usedPageCount, 6);
}

TEST_F(UsedPagesTest, NothingWithoutPatternOrPrintableArea)
{
    patternfix::squarePart(*doc->pattern, object(), 10, 10, 20);
    rebuildUsedPages();
    EXPECT_EQ(usedPageCount, 1);

    // 210 - 2 * 105 = 0, so no page has any width, and the list must come out empty although the
    // part is still there.
    doc->settings.paper.marginSide = 105; // printable width 0
    rebuildUsedPages();
    EXPECT_EQ(usedPageCount, 0);
    EXPECT_TRUE(usedPages.empty());

    doc->settings.paper.marginSide = 15;
    // The margin is valid again at this point, so the zero can only come from the missing pattern.
    delete doc->pattern;
    doc->pattern = nullptr;
    rebuildUsedPages();
    EXPECT_EQ(usedPageCount, 0);

    // A null document is accepted and also gives an empty list.
    rebuildUsedPages(nullptr);
    EXPECT_EQ(usedPageCount, 0);
}

TEST_F(UsedPagesTest, PartsMarkThePagesTheyReach)
{
    // Each case is one square with its corner at (x, y). The grid ends at 360 x 534, so the square
    // from 350 to 400 is cut off at column 1, while the one starting at x = 400 reaches nothing.
    // The last case ends at 160 + 20 = 180, and touching the border is enough to mark column 1.
    struct Case {
        const char* what;
        double x, y, side;
        Pages pages;
    };
    const Case cases[] = {
        {"inside page (0, 0)", 10, 10, 20, {{0, 0}}},
        {"straddles the column border", 170, 10, 20, {{0, 0}, {1, 0}}},
        {"straddles the row border", 10, 260, 20, {{0, 0}, {0, 1}}},
        {"partly at negative coordinates", -30, -30, 50, {{0, 0}}},
        {"beyond the last page", 350, 500, 50, {{1, 1}}},
        {"wholly outside the grid", 400, 10, 20, {}},
        {"ends exactly on the border", 160, 10, 20, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a pattern of its own, otherwise the squares of earlier cases would still
        // mark their pages.
        delete doc->pattern;
        doc->pattern = new CPattern;
        patternfix::squarePart(*doc->pattern, object(), c.x, c.y, c.side);
        rebuildUsedPages();
        EXPECT_EQ(usedList(), c.pages);
        EXPECT_EQ(usedPageCount, static_cast<int>(c.pages.size()));
    }
}

TEST_F(UsedPagesTest, AnLShapedPartDoesNotMarkThePageItsBoxCovers)
{
    TKpart* part = lShapedPart();
    ASSERT_EQ(part->faces.size(), 3u);
    // The box spans 90 to 250 by 190 to 350 and so overlaps page (1, 0). The squares do not: the
    // upper one ends at x = 170, short of 180, and the right one starts at y = 270, below 267.
    EXPECT_FALSE(part->touchesRect({180, 0}, {360, 267}));
    EXPECT_TRUE(part->touchesRect({0, 0}, {180, 267}));
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {0, 1}, {1, 1}}));
}

TEST_F(UsedPagesTest, AFlapReachingTheNextPageMarksItOnlyWhileFlapsAreShown)
{
    // The square itself ends at 170 + 8 = 178, inside column 0, so only the flap of height 5 can
    // bring in column 1.
    TKpart* part = patternfix::squarePart(*doc->pattern, object(), 170, 10, 8);
    patternfix::giveFlap(*part, 2, 5); // the right side; its flap reaches x = 183
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {1, 0}}));

    doc->settings.drawFlaps = false;
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}}));
}

TEST_F(UsedPagesTest, TextAndImageBoxesAreClosed)
{
    auto* text = new TKstring;
    text->x = 100;
    text->y = 100;
    text->width = 80; // ends on the border of page (1, 0)
    text->height = 10;
    doc->pattern->texts.push_back(text);
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {1, 0}}));

    auto* image = new TKimage;
    image->x = 10;
    // From 300 to 310 the image lies wholly in row 1. It is found among the images behind the
    // parts and adds to the page the text has marked.
    image->y = 300;
    image->width = image->height = 10;
    doc->pattern->imagesBehind.push_back(image);
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {1, 0}, {0, 1}}));
}

TEST_F(UsedPagesTest, GetUsedPageOutsideTheListGivesTheFirst)
{
    bNoPrintBrankPage = false;
    rebuildUsedPages();
    ASSERT_EQ(usedPageCount, 4);
    // Page numbers start at 1, so 0 and count + 1 are the nearest numbers outside the list on
    // either side.
    EXPECT_EQ(getUsedPage(0), (PageCell{0, 0}));
    EXPECT_EQ(getUsedPage(usedPageCount + 1), (PageCell{0, 0}));
    EXPECT_EQ(getUsedPage(2), (PageCell{1, 0}));
    EXPECT_EQ(getUsedPage(4), (PageCell{1, 1}));
}

// A damaged work file can hold a part far out, so that the grid grows to its limit of a million
// pages each way; the list comes from what the elements reach, never from a walk over the grid.
TEST_F(UsedPagesTest, AHugeGridListsOnlyThePagesReachedAndDoesNotHang)
{
    doc->pagesAcross = 1000000;
    doc->pagesDown = 1000000;
    patternfix::squarePart(*doc->pattern, object(), 10, 10, 20);
    // Places the square 10 mm inside the last page of the grid, column and row 999999.
    patternfix::squarePart(*doc->pattern, object(), 180.0 * 999999 + 10, 267.0 * 999999 + 10, 20);
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {999999, 999999}}));

    // Blank pages cannot all be printed from such a grid: the reached pages are.
    bNoPrintBrankPage = false;
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {999999, 999999}}));

    // A part spread over more pages than any pattern reaches counts where its corners lie; a
    // text box of that size where its corners lie.
    bNoPrintBrankPage = true;
    delete doc->pattern;
    doc->pattern = new CPattern;
    // The far corner lies at 100000100: divided by 180 that is column 555556, divided by 267 it is
    // row 374532. The four corners give the pages combining columns 0 and 555556 with rows 0 and
    // 374532.
    patternfix::squarePart(*doc->pattern, object(), 100, 100, 1.0e8);
    auto* text = new TKstring;
    text->x = 1000;
    text->y = 50;
    // The box starts in column 1000 / 180 = 5 and ends far past the grid, so its far corners are
    // held at column and row 999999. Together with the part that makes eight pages.
    text->width = text->height = 1.0e9;
    doc->pattern->texts.push_back(text);
    rebuildUsedPages();
    EXPECT_EQ(usedList(), (Pages{{0, 0}, {5, 0}, {555556, 0}, {999999, 0}, {0, 374532}, {555556, 374532}, {5, 999999},
                                 {999999, 999999}}));
}

TEST(PointInPartOutline, InsideOutsideAndOnTheBox)
{
    CurrentDocument doc;
    doc->model = new CModel(doc.get());
    doc->model->objects.push_back(new CModelObject(doc->model));
    CPattern pattern;
    TKpart* part = patternfix::squarePart(pattern, *doc->model->objects.front(), 10, 10, 20);
    EXPECT_TRUE(pointInPartOutline({20, 20}, *part));
    EXPECT_FALSE(pointInPartOutline({10, 20}, *part)); // on the box: not strictly inside
    EXPECT_FALSE(pointInPartOutline({40, 20}, *part));
}

namespace {

// One paper setup with its expected marks. Each mark is three points, the end of one arm, the
// corner and the end of the other arm; an empty mark is counted but its points are not compared.
struct MarkCase {
    int type;
    bool landscape;
    bool square;
    std::vector<std::vector<qvx::Vec2>> marks;
};

} // namespace

TEST(RegistrationMarksTest, MarksOfEachTypeOnA4)
{
    resetOptionsToDefaults();
    // The expected coordinates are worked out from these two defaults. On a portrait sheet the
    // right corner is at 210 - 15.88 = 194.12 and its arm ends at 194.12 - 20 = 174.12.
    ASSERT_DOUBLE_EQ(CutTomboLeftMM, 15.88);
    ASSERT_DOUBLE_EQ(CutTomboSizeMM, 20.0);
    const MarkCase cases[] = {
        {0, false, true,
         {{{174.12, 15.88}, {194.12, 15.88}, {194.12, 35.88}}, {{15.88, 261.12}, {15.88, 281.12}, {35.88, 281.12}}}},
        {1, false, false,
         {{{35.88, 15.88}, {15.88, 15.88}, {15.88, 35.88}},
          {{174.12, 15.88}, {194.12, 15.88}, {194.12, 35.88}},
          {{15.88, 261.12}, {15.88, 281.12}, {35.88, 281.12}}}},
        {2, true, false,
         {{{35.88, 15.88}, {15.88, 15.88}, {15.88, 35.88}},
          {{261.12, 15.88}, {281.12, 15.88}, {281.12, 35.88}},
          {{15.88, 174.12}, {15.88, 194.12}, {35.88, 194.12}},
          {{281.12, 174.12}, {281.12, 194.12}, {261.12, 194.12}}}},
        {7, false, false, {{{35.88, 15.88}, {15.88, 15.88}, {15.88, 35.88}}, {}, {}}}, // as type 1
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.type);
        // build is given only the paper size and takes the type from this global, so it has to be
        // set first.
        cutTomboType = c.type;
        CPaper paper;
        paper.paperType = 0;
        paper.landscape = c.landscape ? 1 : 0;
        RegistrationMarks marks;
        marks.build(paper.getPaperWidth(), paper.getPaperHeight());
        EXPECT_EQ(marks.hasSquare, c.square);
        // The place and size of the square are filled in for every type here, even where hasSquare
        // is false.
        EXPECT_DOUBLE_EQ(marks.squareX, 15.88);
        EXPECT_DOUBLE_EQ(marks.squareY, 15.88);
        EXPECT_DOUBLE_EQ(marks.squareSize, 5.0);
        ASSERT_EQ(marks.cornerMarks.size(), c.type == 7 ? 3u : c.marks.size());
        for (std::size_t m = 0; m < c.marks.size(); ++m) {
            for (std::size_t i = 0; i < c.marks[m].size(); ++i) {
                EXPECT_NEAR(marks.cornerMarks[m].points[i].x, c.marks[m][i].x, 1e-9) << m << " " << i;
                EXPECT_NEAR(marks.cornerMarks[m].points[i].y, c.marks[m][i].y, 1e-9) << m << " " << i;
            }
        }
    }
    resetOptionsToDefaults();
}
