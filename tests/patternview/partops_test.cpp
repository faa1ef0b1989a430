#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PartOperations.h"
#include "patternview/PatternViewState.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

using qvx::Vec2;

fixtures::MeshData scaled(fixtures::MeshData mesh, double factor)
{
    for (qvx::Vec3& p : mesh.positions)
        p = p * factor;
    return mesh;
}

// A document whose model is `mesh` (one object) and whose pattern has one part per face, laid
// out left to right 10 mm apart, with their line kinds classified.
struct PartsScene {
    explicit PartsScene(const fixtures::MeshData& mesh = scaled(fixtures::strip(3), 20.0), bool onePart = false)
    {
        resetOptionsToDefaults();
        setModifiedFlag(false);
        doc->model = fixtures::buildModel(mesh).release();
        doc->model->document = doc.get();
        doc->pattern = new CPattern;
        double x = 10;
        const std::vector<CFace*> faces = patternfix::allFaces(*doc->model);
        std::vector<std::vector<CFace*>> groups;
        if (onePart)
            groups.push_back(faces);
        else
            for (CFace* face : faces)
                groups.push_back({face});
        for (const std::vector<CFace*>& group : groups) {
            TKpart* part = patternfix::layOutPart(*doc->pattern, group);
            part->move(x - part->x, 10 - part->y);
            x += part->width + 10;
        }
        classifyFoldLines(doc->pattern);
        view.clientWidth = 800;
        view.clientHeight = 600;
    }
    ~PartsScene()
    {
        setModifiedFlag(false);
        resetOptionsToDefaults();
    }
    TKpart* part(int i) { return doc->pattern->parts[static_cast<std::size_t>(i)]; }
    TKstring* text(double x, double y, double w, double h)
    {
        auto* t = new TKstring;
        t->x = x;
        t->y = y;
        t->width = w;
        t->height = h;
        doc->pattern->texts.push_back(t);
        return t;
    }
    void select(std::initializer_list<TKelement*> elements)
    {
        doc->clearSelection(false);
        for (TKelement* e : elements)
            doc->addToSelection(e, false);
    }

    patternfix::CurrentDocument doc;
    PatternViewState view;
};

struct Box {
    double x, y, w, h;
};
Box boxOf(const TKelement* e)
{
    return {e->x, e->y, e->width, e->height};
}
void expectBox(const TKelement* e, const Box& b)
{
    EXPECT_NEAR(e->x, b.x, 1e-9);
    EXPECT_NEAR(e->y, b.y, 1e-9);
    EXPECT_NEAR(e->width, b.w, 1e-9);
    EXPECT_NEAR(e->height, b.h, 1e-9);
}

// The 2D direction of the side of `part` whose partner lies in `other`.
Vec2 sharedSide(const TKpart* part, const TKpart* other)
{
    for (const CFace* f : part->faces)
        for (const CHalfEdge* c : f->corners)
            if (c->partner != nullptr && c->partner->face->part == other) {
                Vec2 d = c->next->pos2D - c->pos2D;
                d.normalize();
                return d;
            }
    return {};
}

TEST(PartOperations, AlignModesZeroToFiveAsATable)
{
    struct Case {
        int mode;
        Box a, b, c;
    };
    // Boxes before: a (10, 10, 20, 10), b (50, 30, 10, 30), c = the part (x, 70, 20, 20);
    // common box 10..60 x 10..90.
    const std::vector<Case> cases = {
        {kAlignLeft, {10, 10, 20, 10}, {10, 30, 10, 30}, {10, 70, 20, 20}},
        {kAlignRight, {40, 10, 20, 10}, {50, 30, 10, 30}, {40, 70, 20, 20}},
        {kAlignTop, {10, 10, 20, 10}, {50, 10, 10, 30}, {30, 10, 20, 20}},
        {kAlignBottom, {10, 80, 20, 10}, {50, 60, 10, 30}, {30, 70, 20, 20}},
        {kAlignCentreX, {25, 10, 20, 10}, {30, 30, 10, 30}, {25, 70, 20, 20}},
        {kAlignCentreY, {10, 45, 20, 10}, {50, 35, 10, 30}, {30, 40, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PartsScene s(scaled(fixtures::strip(1), 20.0));
        TKpart* part = s.part(0);
        part->move(30 - part->x, 70 - part->y);
        TKstring* a = s.text(10, 10, 20, 10);
        TKstring* b = s.text(50, 30, 10, 30);
        s.select({b, part, a});
        const std::size_t steps = s.doc->undoList.size();
        alignSelected(s.view, c.mode);
        expectBox(a, c.a);
        expectBox(b, c.b);
        expectBox(part, c.c);
        EXPECT_EQ(s.doc->undoList.size(), steps + 1);
        EXPECT_TRUE(isModified());
    }
}

TEST(PartOperations, OneSelectedElementStaysForEveryMode)
{
    for (int mode = 0; mode <= 7; ++mode) {
        PartsScene s(scaled(fixtures::strip(1), 20.0));
        TKstring* t = s.text(33, 44, 10, 5);
        s.select({t});
        alignSelectedParts(mode);
        expectBox(t, {33, 44, 10, 5});
    }
}

TEST(PartOperations, AlignHorizontallyKeepsFiveMillimetresAndSortsByCentres)
{
    // Three squares of 30, 30 and 35 mm spanning 100 mm: 5 mm gaps, left to right by centre.
    PartsScene s(scaled(fixtures::strip(1), 30.0));
    auto* mesh = s.doc->model->objects[0];
    TKpart* a = s.part(0);
    TKpart* b = patternfix::squarePart(*s.doc->pattern, *mesh, 70, 20, 30);
    TKpart* c = patternfix::squarePart(*s.doc->pattern, *mesh, 40, 40, 35);
    a->move(0 - a->x, 0 - a->y);
    s.select({b, c, a});
    const std::size_t steps = s.doc->undoList.size();
    distributeSelected(s.view, true);
    EXPECT_DOUBLE_EQ(a->x, 0.0);
    EXPECT_DOUBLE_EQ(c->x, 35.0);
    EXPECT_DOUBLE_EQ(b->x, 75.0);
    // Then centred on one horizontal line (common box 0..75 high).
    EXPECT_DOUBLE_EQ(a->centre().y, 37.5);
    EXPECT_DOUBLE_EQ(b->centre().y, 37.5);
    EXPECT_DOUBLE_EQ(c->centre().y, 37.5);
    EXPECT_EQ(s.doc->undoList.size(), steps + 1);
    // Spread wider, the gaps share the free space: (230 - 95) / 2.
    b->move(200 - b->x, 0);
    distributeSelected(s.view, true);
    EXPECT_DOUBLE_EQ(a->x, 0.0);
    EXPECT_DOUBLE_EQ(c->x, 97.5);
    EXPECT_DOUBLE_EQ(b->x, 200.0);
    // Vertically: stacked by centre y with at least 5 mm, centred on one vertical line.
    distributeSelected(s.view, false);
    const double top = std::min({a->y, b->y, c->y});
    std::vector<TKpart*> byY = {a, b, c};
    std::sort(byY.begin(), byY.end(), [](TKpart* p, TKpart* q) { return p->y < q->y; });
    EXPECT_DOUBLE_EQ(byY[0]->y, top);
    EXPECT_NEAR(byY[1]->y, byY[0]->y + byY[0]->height + 5, 1e-9);
    EXPECT_NEAR(byY[2]->y, byY[1]->y + byY[1]->height + 5, 1e-9);
    EXPECT_DOUBLE_EQ(a->centre().x, b->centre().x);
    EXPECT_DOUBLE_EQ(a->centre().x, c->centre().x);
}

TEST(PartOperations, PickedIn3DKeepsTheOrderAndTurnsTheChain)
{
    for (const int mode : {kDistributeX, kDistributeY}) {
        SCOPED_TRACE(mode);
        PartsScene s(scaled(fixtures::strip(3), 20.0));
        TKpart* p0 = s.part(0);
        TKpart* p1 = s.part(1);
        TKpart* p2 = s.part(2);
        // Picking order p2, p1, p0: the chain runs from p2.
        s.select({p2, p1, p0});
        s.doc->selectionFrom3D = true;
        alignSelectedParts(mode);
        // The sides shared with the predecessor point down the page, those shared with the
        // successor up; a further quarter turn (clockwise on screen) for mode 7.
        const Vec2 down = mode == kDistributeX ? Vec2(0, 1) : Vec2(-1, 0);
        const Vec2 up = mode == kDistributeX ? Vec2(0, -1) : Vec2(1, 0);
        for (const auto& [part, other, expected] : std::vector<std::tuple<TKpart*, TKpart*, Vec2>>{
                 {p2, p1, up}, {p1, p2, down}, {p1, p0, up}, {p0, p1, down}}) {
            const Vec2 d = sharedSide(part, other);
            EXPECT_NEAR(d.x, expected.x, 1e-9);
            EXPECT_NEAR(d.y, expected.y, 1e-9);
        }
        // Selection order, not position order.
        if (mode == kDistributeX) {
            EXPECT_LT(p2->x, p1->x);
            EXPECT_LT(p1->x, p0->x);
            EXPECT_NEAR(p1->x, p2->x + p2->width + 10, 1e-9); // (80 - 60) / 2
        } else {
            EXPECT_LT(p2->y, p1->y);
            EXPECT_LT(p1->y, p0->y);
        }
    }
}

TEST(PartOperations, RotateNinetyTurnsPartsAndGroupsNeverTexts)
{
    PartsScene s(scaled(fixtures::squarePair(), 10.0), true); // one part of 20 x 10 mm
    TKpart* part = s.part(0);
    part->move(40 - part->x, 40 - part->y);
    TKstring* text = s.text(100, 100, 20, 10);
    s.select({text, part});
    const Vec2 centre = part->centre();
    const Box textBox = boxOf(text);
    const Vec2 before = part->faces[0]->corners[1]->pos2D - part->faces[0]->corners[0]->pos2D;
    s.view.interaction.markedEdge = part->edges[0];
    const std::size_t steps = s.doc->undoList.size();
    rotateSelected90(s.view, 0);
    EXPECT_NEAR(part->width, 10.0, 1e-9);
    EXPECT_NEAR(part->height, 20.0, 1e-9);
    EXPECT_NEAR(part->centre().x, centre.x, 1e-9);
    EXPECT_NEAR(part->centre().y, centre.y, 1e-9);
    // Left = counter-clockwise on screen (y down): (dx, dy) becomes (dy, -dx).
    const Vec2 after = part->faces[0]->corners[1]->pos2D - part->faces[0]->corners[0]->pos2D;
    EXPECT_NEAR(after.x, before.y, 1e-9);
    EXPECT_NEAR(after.y, -before.x, 1e-9);
    expectBox(text, textBox);
    EXPECT_EQ(s.doc->undoList.size(), steps + 1);
    EXPECT_EQ(s.view.interaction.markedEdge, nullptr);
    EXPECT_TRUE(isModified());
    // Right turns back; a group turns with its members about the group's centre.
    rotateSelected90(s.view, 1);
    const Vec2 back = part->faces[0]->corners[1]->pos2D - part->faces[0]->corners[0]->pos2D;
    EXPECT_NEAR(back.x, before.x, 1e-9);
    EXPECT_NEAR(back.y, before.y, 1e-9);
    s.doc->groupSelection();
    TKelement* group = s.doc->selection[0];
    const Vec2 groupCentre = group->centre();
    rotateSelected90(s.view, 1);
    EXPECT_NEAR(group->centre().x, groupCentre.x, 1e-9);
    EXPECT_NEAR(group->centre().y, groupCentre.y, 1e-9);
    EXPECT_NEAR(part->width, 10.0, 1e-9);
}

struct CornerState {
    Vec2 pos;
    bool hasFlap;
    double height;
    Vec2 tips[2];
};

std::vector<CornerState> cornersOf(const CPattern& pattern)
{
    std::vector<CornerState> out;
    for (const TKpart* p : pattern.parts)
        for (const CFace* f : p->faces)
            for (const CHalfEdge* c : f->corners) {
                const FlapCorners tips = currentFlapOutline(*c);
                out.push_back({c->pos2D, c->hasFlap, c->flapHeight, {tips[0], tips[1]}});
            }
    return out;
}

TEST(PartOperations, MirrorRecordsKindsFourThenZeroAndTwiceRestores)
{
    pvfix::UnfoldedDocument doc;
    PatternViewState view;
    CPattern& pattern = doc.pattern();
    auto* text = new TKstring;
    text->x = 5;
    text->width = 20;
    text->height = 5;
    pattern.texts.push_back(text);
    pattern.updateExtent(true);
    doc->pushUndo(kUndoPatternEdit);
    doc->selectOnly(pattern.parts[0]);
    std::vector<qvx::Vec3> vertices;
    for (const CVertex* v : doc->model->objects[0]->vertices)
        vertices.push_back(v->pos());
    std::vector<Box> boxes;
    for (const TKpart* p : pattern.parts)
        boxes.push_back(boxOf(p));
    const std::vector<CornerState> corners = cornersOf(pattern);

    mirrorModelAndPatternCommand(view);
    ASSERT_EQ(doc->undoList.size(), 3u);
    EXPECT_EQ(doc->undoList[1]->kind, kUndoMirror);
    EXPECT_EQ(doc->undoList[2]->kind, kUndoPatternEdit);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_TRUE(pattern.mirrored);
    EXPECT_DOUBLE_EQ(doc->model->objects[0]->vertices[0]->x, -vertices[0].x);
    EXPECT_DOUBLE_EQ(text->x, pattern.extent.x + pattern.extent.width - 5 - 20);

    mirrorModelAndPatternCommand(view);
    EXPECT_FALSE(pattern.mirrored);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_DOUBLE_EQ(doc->model->objects[0]->vertices[i]->x, vertices[i].x);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        expectBox(pattern.parts[i], boxes[i]);
    EXPECT_DOUBLE_EQ(text->x, 5.0);
    const std::vector<CornerState> again = cornersOf(pattern);
    ASSERT_EQ(again.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_NEAR(again[i].pos.x, corners[i].pos.x, 1e-9);
        EXPECT_NEAR(again[i].pos.y, corners[i].pos.y, 1e-9);
        EXPECT_EQ(again[i].hasFlap, corners[i].hasFlap);
        EXPECT_DOUBLE_EQ(again[i].height, corners[i].height);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(again[i].tips[k].x, corners[i].tips[k].x, 1e-9);
            EXPECT_NEAR(again[i].tips[k].y, corners[i].tips[k].y, 1e-9);
        }
    }
}

TEST(PartOperations, FlipTakesDirectlySelectedPartsAsOneStep)
{
    PartsScene s; // strip of three squares, one part each
    TKpart* p0 = s.part(0);
    TKpart* p1 = s.part(1);
    TKpart* p2 = s.part(2);
    s.doc->pushUndo(kUndoPatternEdit);
    // p2 sits in a selected group: it is not selected itself and is not flipped.
    s.select({p2});
    s.doc->groupSelection();
    s.doc->addToSelection(p0, false);
    s.doc->addToSelection(p1, false);
    auto partnerPart = [](const TKpart* part, const TKpart* other) {
        for (const CFace* f : part->faces)
            for (const CHalfEdge* c : f->corners)
                if (c->partner != nullptr && c->partner->face->part == other)
                    return true;
        return false;
    };
    ASSERT_TRUE(partnerPart(p0, p1));
    ASSERT_TRUE(partnerPart(p1, p2));
    const std::size_t steps = s.doc->undoList.size();
    flipSelectedPartsCommand(s.view);
    ASSERT_EQ(s.doc->undoList.size(), steps + 2);
    const CUndoSnapshot& flip = *s.doc->undoList[steps];
    EXPECT_EQ(flip.kind, kUndoPartFlip);
    EXPECT_EQ(flip.flippedFaces, (std::set<CFace*>{p0->faces[0], p1->faces[0]}));
    EXPECT_EQ(s.doc->undoList.back()->kind, kUndoPatternEdit);
    EXPECT_TRUE(partnerPart(p0, p1)); // flipped together: still joined
    EXPECT_FALSE(partnerPart(p1, p2)); // cut from the unselected neighbour
    EXPECT_FALSE(partnerPart(p2, p1));
    EXPECT_TRUE(isModified());
    // Nothing selected directly: nothing happens.
    s.select({});
    flipSelectedPartsCommand(s.view);
    EXPECT_EQ(s.doc->undoList.size(), steps + 2);
}

TEST(PartOperations, SortAndNumberByName)
{
    PartsScene s(scaled(fixtures::strip(5), 20.0));
    const std::vector<std::string> names = {"B", "A#", "a%d", "X#-#", "A#"};
    std::vector<TKpart*> parts = s.doc->pattern->parts;
    for (std::size_t i = 0; i < names.size(); ++i)
        parts[i]->name = names[i];
    sortAndNumberParts();
    std::vector<std::string> labels;
    for (const TKpart* p : s.doc->pattern->parts)
        labels.push_back(p->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"A1", "A2", "B", "X1-1", "a%d"}));
    // The sorted order is the drawing order; equal names keep their order.
    EXPECT_EQ(s.doc->pattern->parts[0], parts[1]);
    EXPECT_EQ(s.doc->pattern->parts[1], parts[4]);
    EXPECT_EQ(s.doc->pattern->parts[2], parts[0]);
}

struct FitScene {
    FitScene()
    {
        resetOptionsToDefaults();
        doc->model = new CModel(doc.get());
        object = new CModelObject(doc->model);
        doc->model->objects.push_back(object);
        doc->pattern = new CPattern;
        a = doc->settings.paper.getPrintableWidth();
        b = doc->settings.paper.getPrintableHeight();
    }
    ~FitScene() { resetOptionsToDefaults(); }
    TKpart* square(double x, double y, double side) { return patternfix::squarePart(*doc->pattern, *object, x, y, side); }
    patternfix::CurrentDocument doc;
    CModelObject* object = nullptr;
    double a = 0, b = 0;
};

TEST(PartOperations, FitMovesAStraddlingPartToTheFirstFreeRingPosition)
{
    FitScene s;
    ASSERT_GT(s.a, 100.0);
    TKpart* p = s.square(s.a - 10, 50, 20);
    fitPartsToPages(s.doc->pattern->parts);
    // Radius 5 holds nothing on one page; at radius 10 (t = -10) the candidates above, below and
    // to the left still end on the border (x + w = a), the one to the right starts page 2.
    EXPECT_DOUBLE_EQ(p->x, s.a);
    EXPECT_DOUBLE_EQ(p->y, 40.0);
    // With a wider step the rings are coarser: step max(dPartsLayoutSpaceMM, 5).
    dPartsLayoutSpaceMM = 12;
    p->x = s.a - 10;
    p->y = 50;
    fitPartsToPages(s.doc->pattern->parts);
    EXPECT_DOUBLE_EQ(p->x, s.a - 22);
    EXPECT_DOUBLE_EQ(p->y, 38.0);
}

TEST(PartOperations, FitSeparatesOverlapsMovingTheSmallerPart)
{
    FitScene s;
    TKpart* small = s.square(20, 20, 10);
    TKpart* big = s.square(10, 10, 40);
    fitPartsToPages(s.doc->pattern->parts);
    expectBox(big, {10, 10, 40, 40});
    EXPECT_FALSE(small->overlaps(*big));
    EXPECT_FALSE(big->overlaps(*small));
    EXPECT_GE(small->x, 0.0);
    EXPECT_GE(small->y, 0.0);
    // Ring positions keep whole steps from the start.
    EXPECT_DOUBLE_EQ(std::fmod(small->x - 20, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(std::fmod(small->y - 20, 5.0), 0.0);
}

TEST(PartOperations, FitGivesUpOnOversizedParts)
{
    FitScene s;
    // Wider than a page: no ring position and no row; it stays, and the fit still ends.
    TKpart* wide = s.square(-5, 400, s.a + 10);
    TKpart* anchor = s.square(0, 0, 10);
    fitPartsToPages(s.doc->pattern->parts);
    expectBox(wide, {-5, 400, s.a + 10, s.a + 10});
    expectBox(anchor, {0, 0, 10, 10});
    // No page: nothing moves.
    s.doc->settings.paper.paperType = kPaperTypeCustom;
    s.doc->settings.paper.customWidth = 0.0;
    anchor->x = -100;
    fitPartsToPages(s.doc->pattern->parts);
    EXPECT_DOUBLE_EQ(anchor->x, -100.0);
}

TEST(PartOperations, FitFallsBackToRowsBelowTheOtherParts)
{
    FitScene s;
    // Far outside every ring: the first free place of the first row, left to right. The landed
    // overlap test lets parts that only touch lie side by side, so x = 10 beside the anchor.
    TKpart* lost = s.square(-5000, -5000, 20);
    TKpart* anchor = s.square(0, 0, 10);
    fitPartsToPages(s.doc->pattern->parts);
    EXPECT_DOUBLE_EQ(lost->x, 10.0);
    EXPECT_DOUBLE_EQ(lost->y, 0.0);
    expectBox(anchor, {0, 0, 10, 10});
}

} // namespace
