/*
 * Checks the elements of a pattern and the operations that run over all of them: texts, groups,
 * parts, images, snapshots and the list of lines to draw. Most tests place square parts of known
 * size through `SquareParts`, so the expected boxes and crossings can be worked out by hand.
 * Coordinates are in page units with y growing downwards, and a part stores its corners relative
 * to its own box. The line tests go through `buildPatternLines`, which puts flap outlines before
 * edge lines and clips them against other parts. The last one pins its complete result with a
 * digest.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdint>
#include <cmath>

#include "core/model/Material.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/PatternLines.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

using patternfix::CurrentDocument;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A model with one empty object to hold the faces of square parts.
struct SquareParts {
    // Declared first, so the document outlives the plain pointers below, which only point into it.
    CurrentDocument doc;
    CModelObject* object = nullptr;
    CPattern* pattern = nullptr;
    SquareParts()
    {
        doc->model = new CModel(doc.get());
        object = new CModelObject(doc->model);
        doc->model->objects.push_back(object);
        pattern = doc->pattern = new CPattern;
    }
    // Adds a square part at the given page position. In the tests below, side 0 is the left one
    // and side 2 the right one.
    TKpart* square(double x, double y, double side) { return patternfix::squarePart(*pattern, *object, x, y, side); }
};

// The text is entered in the pattern's list, so operations on the whole pattern reach it.
TKstring* addText(CPattern& pattern, double x, double y, double w, double h)
{
    auto* text = new TKstring;
    text->x = x;
    text->y = y;
    text->width = w;
    text->height = h;
    pattern.texts.push_back(text);
    return text;
}

} // namespace

TEST(TextScaling, FontSizeAndSpacingFollowTheTable)
{
    struct Case {
        double factor;
        int size;
        int spacing;
    };
    // Sizes are cut off, not rounded, and never fall below 5: 10 x 0.75 = 7.5 gives 7, and 10 x
    // 0.4 = 4 gives 5. The spacing has no such floor, so 2 x 0.4 = 0.8 becomes 0.
    for (const Case& c : {Case{0.4, 5, 0}, Case{0.1, 5, 0}, Case{2.0, 20, 4}, Case{0.75, 7, 1}}) {
        CPattern pattern;
        TKstring* text = addText(pattern, 3, 4, 10, 6);
        ASSERT_EQ(text->fontSize, 10);
        ASSERT_EQ(text->lineSpacing, 2);
        pattern.scaleTexts(c.factor);
        EXPECT_EQ(text->fontSize, c.size) << c.factor;
        EXPECT_EQ(text->lineSpacing, c.spacing) << c.factor;
        EXPECT_DOUBLE_EQ(text->width, 10 * c.factor);
        EXPECT_DOUBLE_EQ(text->x, 3.0); // the position stays
    }
}

TEST(TextElement, DefaultsAndRotationOfItsBox)
{
    TKstring text;
    EXPECT_EQ(text.kind, kElementText);
    EXPECT_EQ(text.fontFace, "Segoe UI");
    text.x = 0;
    text.y = 0;
    text.width = 4;
    text.height = 2;
    text.rotate({2, 1}, kPi / 2); // about its own centre
    EXPECT_NEAR(text.x, 0, 1e-12);
    EXPECT_NEAR(text.y, 0, 1e-12);
    text.rotate({-8, 1}, kPi / 2); // 10 mm left of its centre: the centre goes 10 mm below the pivot
    EXPECT_NEAR(text.centre().x, -8, 1e-9);
    EXPECT_NEAR(text.centre().y, 11, 1e-9);
    // A text keeps its own width and height when turned; only its centre moves about the pivot.
    EXPECT_DOUBLE_EQ(text.width, 4);
}

TEST(Groups, OneMemberGroupInsideAGroupDissolvesIntoIt)
{
    CPattern pattern;
    TKstring* a = addText(pattern, 0, 0, 1, 1);
    TKstring* b = addText(pattern, 5, 5, 1, 1);
    auto* outer = new TKgroup;
    auto* inner = new TKgroup;
    auto* empty = new TKgroup;
    // A marker value: it shows later that the empty group's box was not recomputed.
    empty->x = 7;
    pattern.groups = {outer, inner, empty};
    outer->members = {inner, a};
    inner->owner = outer;
    a->owner = outer;
    inner->members = {b};
    b->owner = inner;

    // `inner` holds only `b`, so `b` moves up into `outer` and `inner` leaves the list. It is
    // appended behind the members already there, which gives the order `a`, `b`.
    pattern.dissolveSingleMemberGroups();
    ASSERT_EQ(pattern.groups.size(), 2u);
    EXPECT_EQ(pattern.groups[0], outer);
    EXPECT_EQ(pattern.groups[1], empty);
    EXPECT_EQ(b->owner, outer);
    ASSERT_EQ(outer->members.size(), 2u);
    EXPECT_EQ(outer->members[0], a);
    EXPECT_EQ(outer->members[1], b);
    EXPECT_DOUBLE_EQ(empty->x, 7); // a group without members keeps its box
}

TEST(Groups, DeepNestingIsWalkedWithoutRecursion)
{
    // 200,000 groups each holding the next; the innermost holds a text, the outermost a second.
    constexpr int kDepth = 200000;
    CPattern pattern;
    TKstring* inner = addText(pattern, 5, 5, 2, 2);
    TKstring* outerText = addText(pattern, 0, 0, 1, 1);
    // The outermost group is returned, while the innermost one is last in the pattern's list. A
    // method that called itself once per level could run out of stack at this depth.
    TKgroup* top = fixtures::addNestedGroups(pattern, kDepth, inner, false);
    top->members.push_back(outerText);
    outerText->owner = top;

    EXPECT_EQ(inner->topOwner(), top);
    // Group boxes are computed from the inside out: the innermost begins at its text, x = 5, and
    // the outermost spans from 0 to 5 + 2 = 7.
    pattern.updateExtent(true);
    EXPECT_DOUBLE_EQ(pattern.groups.back()->x, 5);
    EXPECT_DOUBLE_EQ(top->width, 7);

    // The inner text goes from (5, 5) to (6, 7). If each level moved it again, it would end up
    // 200,000 steps away.
    top->move(1, 2); // every element moves once
    EXPECT_DOUBLE_EQ(inner->x, 6);
    EXPECT_DOUBLE_EQ(inner->y, 7);
    EXPECT_DOUBLE_EQ(pattern.groups[kDepth / 2]->y, 7);
    EXPECT_DOUBLE_EQ(top->y, 2);

    // A half turn about (0, 0): every centre, however deep, turns about the pivot.
    top->rotate({0, 0}, kPi);
    EXPECT_NEAR(inner->centre().x, -7, 1e-9);
    EXPECT_NEAR(inner->centre().y, -8, 1e-9);
    EXPECT_NEAR(pattern.groups.back()->x, -8, 1e-9);
    EXPECT_NEAR(top->x, -8, 1e-9);
    EXPECT_NEAR(top->y, -9, 1e-9);

    // Every group but the outermost holds one member, and dissolving hands it outwards.
    top->members.pop_back();
    outerText->owner = nullptr;
    pattern.dissolveSingleMemberGroups();
    // Each group is left with a single member in turn, so the whole chain goes and the inner text
    // ends without an owner.
    EXPECT_TRUE(pattern.groups.empty());
    EXPECT_EQ(inner->owner, nullptr);
}

TEST(Groups, MoveAndRotateCarryTheMembers)
{
    CPattern pattern;
    TKstring* a = addText(pattern, 0, 0, 2, 2);
    TKstring* b = addText(pattern, 8, 0, 2, 2);
    auto* group = new TKgroup;
    pattern.groups.push_back(group);
    group->members = {a, b};
    a->owner = b->owner = group;
    // The members were linked by hand, so the box has to be computed before it can be read: from 0
    // to 8 + 2 = 10.
    group->updateBounds();
    EXPECT_DOUBLE_EQ(group->width, 10);
    group->move(1, 2);
    EXPECT_DOUBLE_EQ(a->x, 1);
    EXPECT_DOUBLE_EQ(b->y, 2);
    EXPECT_DOUBLE_EQ(group->x, 1);
    // Unlike a text, a group takes its box anew from its turned members, so 10 by 2 becomes 2 by
    // 10.
    group->rotate(group->centre(), kPi / 2); // the row becomes a column
    EXPECT_NEAR(group->width, 2, 1e-9);
    EXPECT_NEAR(group->height, 10, 1e-9);
    EXPECT_EQ(a->topOwner(), group);
}

TEST(Extent, EmptyPatternHasAnEmptyExtent)
{
    CPattern pattern;
    // With nothing to measure, the extent has to be zero and not the starting limits of a minimum
    // and maximum search.
    EXPECT_EQ(pattern.updateExtent(true), 0.0);
    EXPECT_EQ(pattern.extent.x, 0.0);
    EXPECT_EQ(pattern.extent.width, 0.0);
    addText(pattern, 2, 3, 4, 5);
    auto* image = new TKimage;
    image->x = -1;
    image->y = 10;
    image->width = 1;
    image->height = 1;
    pattern.imagesBehind.push_back(image);
    // The text covers 2 to 6 across and 3 to 8 down, the image -1 to 0 and 10 to 11. Together that
    // is 7 wide and 8 high, and 8 is returned.
    EXPECT_DOUBLE_EQ(pattern.updateExtent(false), 8.0);
    EXPECT_DOUBLE_EQ(pattern.extent.x, -1);
    EXPECT_DOUBLE_EQ(pattern.extent.width, 7);
}

TEST(OverlapFlags, SheetBordersNegativePositionsAndOverlaps)
{
    SquareParts sp; // A4 with 15 mm margins: printable 180 x 267
    ASSERT_DOUBLE_EQ(sp.doc->settings.paper.getPrintableWidth(), 180.0);
    TKpart* onBorder = sp.square(170, 10, 10);  // right side exactly on the sheet border
    TKpart* negative = sp.square(-0.5, 50, 10);
    TKpart* inside = sp.square(20, 100, 10);
    TKpart* big = sp.square(50, 150, 40);
    TKpart* small = sp.square(60, 160, 5);      // lies inside `big`
    TKpart* neighbour = sp.square(30, 100, 10); // shares a side with `inside`
    sp.pattern->flagOverlappingParts();
    // 170 + 10 = 180 only touches the border, and that already counts as overlapping.
    EXPECT_TRUE(onBorder->overlapping);
    EXPECT_TRUE(negative->overlapping);
    EXPECT_FALSE(inside->overlapping);
    EXPECT_TRUE(big->overlapping);
    // No side of the small square crosses one of the big square, so containment has to be found
    // separately, and from both directions.
    EXPECT_TRUE(small->overlapping);
    // Touching along x = 30 is not an overlap, so parts may lie side by side.
    EXPECT_FALSE(neighbour->overlapping);
    EXPECT_TRUE(small->overlaps(*big));
    EXPECT_TRUE(big->overlaps(*small));
}

TEST(OverlapFlags, FlapOverAnotherPartOverlaps)
{
    SquareParts sp;
    TKpart* p = sp.square(20, 20, 10);
    TKpart* q = sp.square(5, 20, 10); // right side 5 mm left of p
    EXPECT_FALSE(p->overlaps(*q));
    // Squares from 20 to 30 and from 5 to 15 leave a gap of 5. The flap height of 8 is larger than
    // that, and the drawn flap counts as part of its owner.
    patternfix::giveFlap(*p, 0, 8); // the left flap reaches into q
    EXPECT_TRUE(p->overlaps(*q));
}

TEST(PartBounds, CornersBecomeRelativeToTheBox)
{
    SquareParts sp;
    TKpart* p = sp.square(20, 30, 10);
    for (CHalfEdge* c : p->faces[0]->corners)
        c->pos2D += qvx::Vec2(5, 7);
    // The corners were shifted inside the box. The update moves the shift into the part's
    // position, 20 + 5 and 30 + 7, and the first corner is at 0 again.
    p->updateBounds();
    EXPECT_DOUBLE_EQ(p->x, 25);
    EXPECT_DOUBLE_EQ(p->y, 37);
    EXPECT_DOUBLE_EQ(p->width, 10);
    EXPECT_DOUBLE_EQ(p->faces[0]->corners[0]->pos2D.x, 0);
    // With a drawn flap the box takes it in; the corners stay where they are on the page.
    patternfix::giveFlap(*p, 0, 3);
    EXPECT_DOUBLE_EQ(p->x, 22);
    EXPECT_DOUBLE_EQ(p->width, 13);
    EXPECT_DOUBLE_EQ(p->x + p->faces[0]->corners[0]->pos2D.x, 25);
    // Rotating by a half turn about the square's centre keeps its page position.
    p->rotate({30, 42}, kPi);
    EXPECT_NEAR(p->x, 25, 1e-9);
    EXPECT_NEAR(p->width, 13, 1e-9);
}

TEST(PartCentre, CentralFaceOfACubeNet)
{
    CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::cube()).release();
    doc->pattern = new CPattern;
    // A cross: the centre face with four arms, and a sixth face on the arm below.
    auto faces = patternfix::allFaces(*doc->model);
    TKpart* part = patternfix::layOutPart(*doc->pattern, faces);
    CFace* central = part->findCentralFace();
    ASSERT_NE(central, nullptr);
    qvx::Vec2 mean;
    for (const CHalfEdge* c : central->corners)
        mean += c->pos2D;
    mean /= 4.0;
    const qvx::Vec2 centre(part->width / 2, part->height / 2);
    // Compares the chosen face with each face of the part, itself included. The check is `<=`, so
    // a tie between faces is accepted.
    for (CFace* f : part->faces) {
        qvx::Vec2 m;
        for (const CHalfEdge* c : f->corners)
            m += c->pos2D;
        m /= 4.0;
        EXPECT_LE(qvx::distance(mean, centre), qvx::distance(m, centre));
    }
    // A part without faces has no central one and has to answer null.
    TKpart empty(doc->pattern, nullptr);
    EXPECT_EQ(empty.findCentralFace(), nullptr);
}

TEST(PatternScale, ScalesPartsFlapsImagesAndTheDefaultFlapHeight)
{
    SquareParts sp;
    TKpart* p = sp.square(10, 20, 10);
    patternfix::giveFlap(*p, 0, 3);
    auto* image = new TKimage;
    image->x = 1;
    image->width = 2;
    sp.pattern->imagesInFront.push_back(image);
    TKstring* text = addText(*sp.pattern, 4, 4, 10, 2);
    const double flapHeight = sp.doc->settings.defaultFlapHeightMM;
    // The box with its flap starts at 10 - 3 = 7 and is 13 wide; doubled, that is 14 and 26. The
    // flap and the default flap height double as well, so later flaps match.
    sp.pattern->scale(2.0, true, false);
    EXPECT_DOUBLE_EQ(p->x, 14);
    EXPECT_DOUBLE_EQ(p->width, 26);
    EXPECT_DOUBLE_EQ(p->faces[0]->corners[0]->flapHeight, 6);
    EXPECT_DOUBLE_EQ(sp.pattern->patternScale, 2.0);
    EXPECT_DOUBLE_EQ(sp.doc->settings.defaultFlapHeightMM, 2 * flapHeight);
    EXPECT_DOUBLE_EQ(image->x, 1); // images only when asked
    // Scaling the pattern moves the text too, from 4 to 8, whereas `scaleTexts` alone leaves
    // positions where they are.
    EXPECT_DOUBLE_EQ(text->x, 8);
    EXPECT_EQ(text->fontSize, 20);
    // Sets an absolute scale: going from 2.0 to 1.0 halves the part again. With `false` the text
    // keeps its size of 20.
    sp.pattern->setScale(1.0, false);
    EXPECT_DOUBLE_EQ(p->width, 13);
    EXPECT_EQ(text->fontSize, 20);
}

TEST(Snapshot, CopyLinksTwinsGroupsAndSharesMaterials)
{
    SquareParts sp;
    TKpart* p = sp.square(0, 0, 10);
    TKstring* text = addText(*sp.pattern, 1, 1, 1, 1);
    auto* material = new CMaterial;
    material->setTextureImage(std::make_unique<CRGBImage>(2, 2));
    sp.pattern->imageMaterials.push_back(material);
    auto* image = new TKimage;
    image->material = material;
    sp.pattern->imagesBehind.push_back(image);
    auto* group = new TKgroup;
    sp.pattern->groups.push_back(group);
    group->members = {text, p};
    text->owner = p->owner = group;
    p->selected = 1;

    CPattern* copy = copyPattern(*sp.pattern);
    ASSERT_EQ(copy->parts.size(), 1u);
    // Original and copy point at each other, which lets either side find its counterpart.
    EXPECT_EQ(p->twin, copy->parts[0]);
    EXPECT_EQ(copy->parts[0]->twin, p);
    EXPECT_EQ(copy->parts[0]->selected, 1);
    // The copied part lists the very same faces: a snapshot does not duplicate the model.
    EXPECT_EQ(copy->parts[0]->faces, p->faces);
    ASSERT_EQ(copy->groups.size(), 1u);
    ASSERT_EQ(copy->groups[0]->members.size(), 2u);
    // Members and owners in the copy point to copied elements, in the same order as in the source,
    // and never back into the original pattern.
    EXPECT_EQ(copy->groups[0]->members[0], copy->texts[0]);
    EXPECT_EQ(copy->texts[0]->owner, copy->groups[0]);
    EXPECT_EQ(copy->imagesBehind[0]->material, material);
    // The copy uses the material through its image but does not list it as its own, so deleting
    // the copy leaves the picture with the source.
    EXPECT_TRUE(copy->imageMaterials.empty());
    delete copy;
    EXPECT_NE(material->textureImage, nullptr); // the source keeps its pictures
}

TEST(Snapshot, RestoreWritesPositionsFlapsColoursAndJoinsBack)
{
    CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::squarePair()).release();
    doc->pattern = new CPattern;
    TKpart* part = patternfix::layOutPart(*doc->pattern, patternfix::allFaces(*doc->model));
    CHalfEdge* corner = part->faces[0]->corners[0];
    CHalfEdge* foldSide = part->faces[0]->corners[1];
    // The test needs a side inside the part: in this fixture, side 1 of the first square is the
    // fold to the second.
    ASSERT_NE(foldSide->joined, nullptr);
    // Values the restore has to bring back; each is changed to something else further down.
    corner->hasFlap = true;
    corner->flapHeight = 4;
    corner->setLineColour({0.5f, 0, 0});
    corner->flapFlag = true;
    const qvx::Vec2 pos = corner->pos2D;

    CPattern* snapshot = copyPattern(*doc->pattern);
    // The snapshot's records carry the state of both sides; the live ones carry none.
    EXPECT_EQ(corner->partEdge->saved(), nullptr);
    const CPartEdge* copied = nullptr;
    const CPartEdge* copiedFold = nullptr;
    for (const CPartEdge* record : snapshot->parts[0]->edges) {
        ASSERT_NE(record->saved(), nullptr);
        if (record->thisSide == corner)
            copied = record;
        // A fold has a single record for both of its sides, and either of them may be the one
        // named `thisSide`.
        if (record->thisSide == foldSide || record->joinedSide == foldSide)
            copiedFold = record;
    }
    ASSERT_TRUE(copied && copiedFold);
    EXPECT_EQ(copied->saved()->savedPos, pos);
    EXPECT_TRUE(copied->saved()->savedFlap.hasFlap);
    EXPECT_DOUBLE_EQ(copied->saved()->savedFlap.flapHeight, 4);
    EXPECT_FLOAT_EQ(colourtable::colour(copied->saved()->savedLineColour).r, 0.5f);
    EXPECT_TRUE(copied->saved()->savedFlapFlag);
    const CHalfEdge* foldOther = copiedFold->joinedSide;
    ASSERT_NE(foldOther, nullptr);
    EXPECT_EQ(copiedFold->saved()->savedJoinedPos, foldOther->pos2D);
    EXPECT_DOUBLE_EQ(copiedFold->saved()->savedJoinedFlap.flapHeight, foldOther->flapHeight);
    // Change the live state: move, drop the flap, recolour and split the fold.
    corner->pos2D = {9, 9};
    corner->hasFlap = false;
    corner->flapHeight = 1;
    corner->setLineColour({0, 1, 0});
    corner->flapFlag = false;
    CHalfEdge* other = foldSide->joined;
    // Both halves have to be cleared, as a fold is linked from each side to the other.
    foldSide->joined = other->joined = nullptr;

    // Building a part from the snapshot's part with `true` writes the saved state back into the
    // shared corners, rejoins the fold and makes the new part the owner of the faces.
    auto* restored = new TKpart(doc->pattern, snapshot->parts[0], true);
    EXPECT_EQ(corner->pos2D, pos);
    EXPECT_TRUE(corner->hasFlap);
    EXPECT_DOUBLE_EQ(corner->flapHeight, 4);
    EXPECT_FLOAT_EQ(corner->lineColour().r, 0.5f);
    EXPECT_EQ(corner->flapTag, 0);
    EXPECT_TRUE(corner->flapFlag);
    EXPECT_EQ(foldSide->joined, other);
    EXPECT_EQ(other->joined, foldSide);
    EXPECT_EQ(part->faces[0]->part, restored);
    EXPECT_EQ(corner->partEdge->tag, 1);
    EXPECT_TRUE(std::find(restored->edges.begin(), restored->edges.end(), corner->partEdge) != restored->edges.end());
    for (const CPartEdge* record : restored->edges)
        EXPECT_EQ(record->saved(), nullptr);
    delete restored;
    // The faces still name the deleted part, so they are handed back to the original one before
    // the document is torn down.
    for (CFace* f : part->faces)
        f->part = part;
    delete snapshot;
}

TEST(PartEdgeOrFlap, TagComesFromTheHandle)
{
    CPartEdge edge;
    CFlapBlock flap;
    EXPECT_EQ(PartEdgeOrFlap(&edge).tag(), 1);
    EXPECT_EQ(PartEdgeOrFlap(&edge).partEdge(), &edge);
    EXPECT_EQ(PartEdgeOrFlap(&edge).flap(), nullptr);
    // The tag tells the two kinds apart: 1 for an edge, 0 for a flap and -1 for an empty handle.
    EXPECT_EQ(PartEdgeOrFlap(&flap).tag(), 0);
    EXPECT_EQ(PartEdgeOrFlap(&flap).flap(), &flap);
    EXPECT_EQ(PartEdgeOrFlap().tag(), -1);
    // A typed null pointer gives an empty handle as well, not an edge with a null address.
    EXPECT_TRUE(PartEdgeOrFlap(static_cast<CPartEdge*>(nullptr)).isNull());
}

// ---- pattern lines

namespace {

// Measures the visible length for one part, so a test does not depend on how many pieces clipping
// has made of an outline.
double totalLength(const PatternLineList& lines, const TKpart* part, bool flapOutlines)
{
    double sum = 0;
    for (const auto& line : lines)
        if (line->part == part && (line->isFlapOutline != 0) == flapOutlines)
            sum += qvx::distance(line->start, line->end);
    return sum;
}

// Adds up the flags themselves, so the sum is a count only while `isFlapOutline` is 0 or 1.
int countFlapLines(const PatternLineList& lines)
{
    int n = 0;
    for (const auto& line : lines)
        n += line->isFlapOutline;
    return n;
}

// Once an edge line has been seen, a later flap outline is an error. Tests that read `lines[0]` as
// a flap piece depend on this order.
void expectFlapsFirst(const PatternLineList& lines)
{
    bool edgeSeen = false;
    for (const auto& line : lines) {
        if (line->isFlapOutline == 0)
            edgeSeen = true;
        else
            EXPECT_FALSE(edgeSeen) << "flap outline after an edge line";
    }
}

} // namespace

TEST(PatternLines, FlapWhollyOverANeighbourGivesNoOutline)
{
    SquareParts sp;
    TKpart* p = sp.square(0, 0, 10);
    sp.square(-10, 0, 10);
    patternfix::giveFlap(*p, 0, 3);
    PatternLineList lines;
    buildPatternLines(sp.pattern->parts, lines, false);
    // The flap reaches from x = 0 to -3 and the neighbour covers -10 to 0 at the same height, so
    // nothing of the outline is left. The shared side is still listed once for each part.
    EXPECT_EQ(countFlapLines(lines), 0);
    EXPECT_EQ(lines.size(), 8u); // four sides of each part
}

TEST(PatternLines, FlapHalfOverANeighbourIsCutAtTheCrossing)
{
    SquareParts sp;
    TKpart* p = sp.square(0, 0, 10);
    sp.square(-10, 5, 10);
    patternfix::giveFlap(*p, 0, 3);
    PatternLineList lines;
    buildPatternLines(sp.pattern->parts, lines, false);
    // The outline runs (0, 0), (-3, 3), (-3, 7), (0, 10), and the neighbour covers it from y = 5
    // on. The first slant stays whole, the long side ends at (-3, 5) and the last slant
    // disappears.
    ASSERT_EQ(countFlapLines(lines), 2);
    EXPECT_EQ(lines[0]->start, qvx::Vec2(0, 0));
    EXPECT_NEAR(lines[0]->end.x, -3, 1e-9);
    EXPECT_NEAR(lines[0]->end.y, 3, 1e-9);
    EXPECT_NEAR(lines[1]->start.x, -3, 1e-9);
    EXPECT_NEAR(lines[1]->start.y, 3, 1e-9);
    EXPECT_NEAR(lines[1]->end.x, -3, 1e-9);
    EXPECT_NEAR(lines[1]->end.y, 5, 1e-9);
    EXPECT_EQ(lines[1]->style, 0);
    EXPECT_EQ(lines[1]->lineKind, 0);
    EXPECT_EQ(lines[1]->part, p);
    expectFlapsFirst(lines);
}

TEST(PatternLines, TheFirstOfTwoOverlappingFlapsKeepsItsOutline)
{
    SquareParts sp;
    TKpart* first = sp.square(0, 0, 10);
    TKpart* second = sp.square(-15, 0, 10);
    patternfix::giveFlap(*first, 0, 3);  // left side, reaches x = -3
    patternfix::giveFlap(*second, 2, 3); // right side at x = -5, reaches x = -2
    PatternLineList lines;
    buildPatternLines(sp.pattern->parts, lines, false);
    // Two slants of 3 x sqrt(2) and a long side of 10 - 2 x 3 = 4, about 12.49 in all. The first
    // flap has to keep this full length.
    const double full = 3 * std::sqrt(2.0) * 2 + 4;
    EXPECT_NEAR(totalLength(lines, first, true), full, 1e-9);
    EXPECT_LT(totalLength(lines, second, true), full - 1.0);
    // No visible piece of the second flap lies inside the first.
    for (const auto& line : lines) {
        if (line->part != second || !line->isFlapOutline)
            continue;
        // Pieces end where they cross the other outline, so the midpoint is enough to tell whether
        // a piece lies inside. The two triangles together make up the first flap.
        const qvx::Vec2 mid = (line->start + line->end) / 2.0;
        EXPECT_FALSE(qvx::isPointInTriangle(mid, {0, 0}, {-3, 3}, {-3, 7}) ||
                     qvx::isPointInTriangle(mid, {0, 0}, {-3, 7}, {0, 10}));
    }
    expectFlapsFirst(lines);
}

TEST(PatternLines, StylesNoneLinesHiddenEdgesAndUndrawnFlaps)
{
    SquareParts sp;
    TKpart* p = sp.square(0, 0, 10);
    patternfix::giveFlap(*p, 0, 3);
    // A forced flat edge is hidden, so it gives no line in any of the cases.
    p->edges[1]->forcedFlat = true;
    // This edge adds the three lines of a flap but no line of its own.
    p->edges[3]->lineKind = kLineFlapOnly;
    sp.doc->settings.mountainLineStyle = 1; // None
    struct Case {
        bool drawFlaps;
        bool includeNone;
        int flapLines;
        int edgeLines;
    };
    // Side 2 is always drawn and side 0, whose style is None, only with `includeNone`: that gives
    // 1 or 2 edge lines. Sides 0 and 3 bring 3 flap lines each, and none when flaps are off.
    for (const Case& c : {Case{true, false, 3 + 3, 1}, Case{true, true, 6, 2}, Case{false, true, 0, 2}}) {
        sp.doc->settings.drawFlaps = c.drawFlaps;
        PatternLineList lines;
        buildPatternLines(sp.pattern->parts, lines, c.includeNone);
        EXPECT_EQ(countFlapLines(lines), c.flapLines) << c.drawFlaps << c.includeNone;
        EXPECT_EQ(static_cast<int>(lines.size()) - countFlapLines(lines), c.edgeLines) << c.drawFlaps << c.includeNone;
        for (const auto& line : lines) {
            if (!line->isFlapOutline && line->lineKind == kLineFlapMountain) {
                // Including such a line does not change its style; the caller still sees that it
                // is None.
                EXPECT_EQ(line->style, 1);
            }
        }
    }
}

namespace {

// FNV-1a of every field of every line, the coordinates as exact hexadecimal floats.
std::string digestOf(const PatternLineList& lines)
{
    std::uint64_t h = 1469598103934665603ull;
    char text[256];
    for (const auto& l : lines) {
        // The numbers go in unrounded, so a change in the last bit, like a changed order of lines,
        // gives another digest. Four such numbers and six integers fit the buffer, which keeps `n`
        // within it.
        const int n = std::snprintf(text, sizeof text, "%a %a %a %a %d %d %d %d %d %d\n", l->start.x, l->start.y,
                                    l->end.x, l->end.y, l->style, l->isFlapOutline,
                                    l->r, l->g, l->b, l->lineKind);
        for (int i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(text[i]);
            h *= 1099511628211ull;
        }
    }
    // Sixteen hexadecimal digits and the terminating zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

} // namespace

// Many parts of different sizes crowded over one another, flaps on every side: each flap outline
// is clipped only against the parts whose boxes it meets, with the same segments in the same
// order as when every outline was tested against every part (digests pinned from that build).
TEST(PatternLines, CrowdedPartsClipTheSameAsAgainstEveryPart)
{
    SquareParts sp;
    std::uint32_t seed = 12345;
    auto next = [&](double range) {
        // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run. Dropping
        // the low 8 bits leaves 24, and dividing by 2^24 gives a value from 0 up to, but not
        // including, `range`.
        seed = seed * 1664525u + 1013904223u;
        return range * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < 300; ++i) {
        // One draw after another (the pinned figures come from the size first, then y, then x).
        const double size = 4.0 + next(12.0);
        // Separate statements fix the order of the draws. As arguments of one call they could be
        // evaluated in any order, which would change the layout and both digests.
        const double y = next(180.0) - 10.0;
        const double x = next(240.0) - 10.0;
        TKpart* part = sp.square(x, y, size);
        for (int side = 0; side < 4; ++side)
            patternfix::giveFlap(*part, side, 1.0 + next(4.0));
    }
    // One part far away (a grid of mostly empty cells) and one exactly on another's box edge.
    sp.square(5000.0, -3000.0, 10.0);
    // Added last: the order of the parts decides the order of the lines and so the digest.
    TKpart* last = sp.square(0.0, 0.0, 10.0);
    patternfix::giveFlap(*last, 2, 3.0);
    struct Case {
        bool flaps;
        std::size_t lines;
        const char* digest;
    };
    // 300 + 2 parts with four sides each give the 1208 lines of the case without flaps. Drawing
    // the flaps adds 2879 - 1208 = 1671 pieces.
    for (const Case& c : {Case{true, 2879, "31879e951d313feb"}, Case{false, 1208, "f78e1077293c1f12"}}) {
        sp.doc->settings.drawFlaps = c.flaps;
        PatternLineList lines;
        // `includeNone` is true here, so edges of that style are counted too, and the call has to
        // report success before its lines are compared.
        ASSERT_TRUE(buildPatternLines(sp.pattern->parts, lines, true));
        EXPECT_EQ(lines.size(), c.lines) << c.flaps;
        EXPECT_EQ(digestOf(lines), c.digest) << c.flaps;
    }
}
