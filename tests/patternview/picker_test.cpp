/*
 * Checks how a pixel in the pattern view is turned into the vertex, edge, flap, face, element or
 * handle under it, and how a rubber band is turned into a list. Scenes place squares at known
 * millimetre positions and use the view's own mapping to get pixels, so limits can be tested to
 * the pixel; two tests use an unfolded document instead. A band takes one corner from
 * view.interaction.buttonDownPoint and the other as an argument, so that point must be set before
 * the query. Colour filters, tool, viewer flag and flap sub-mode are global and are swapped around
 * the queries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternPicker.h"
#include "patternview/PatternViewState.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

using patternfix::giveFlap;
using patternfix::squarePart;

// One A4 page in an 800 x 601 client at zoom 1: page (x, y) mm is pixel (x + 310, y + 167).
struct PickerScene {
    PickerScene()
    {
        resetOptionsToDefaults();
        doc->model = new CModel(doc.get());
        object = new CModelObject(doc->model);
        doc->model->objects.push_back(object);
        doc->pattern = new CPattern;
        // With this client size and pan, whole millimetres fall on whole pixels at zoom 1, so a
        // pixel offset is the same number of millimetres.
        view.clientWidth = 800;
        view.clientHeight = 601;
        view.panY = 0.5;
    }
    ~PickerScene() { resetOptionsToDefaults(); }

    // Uses the view's zoom and pan of the moment, so a point must be computed again after either
    // changes.
    QPoint at(double x, double y) const { return view.pageToScreen({x, y}); }
    CPattern& pattern() { return *doc->pattern; }
    // The sides run from the top-left corner: edges[0] is the left side going down, then bottom,
    // right and top. A corner is identified by the edge that starts there, so the top-right one is
    // edges[3].
    TKpart* square(double x, double y, double side) { return squarePart(pattern(), *object, x, y, side); }
    // The list keeps the raw pointer. A test that takes the element out of the list again has to
    // delete it itself.
    template <typename T>
    T* add(std::vector<T*>& list, double x, double y, double w, double h)
    {
        auto* e = new T;
        e->x = x;
        e->y = y;
        e->width = w;
        e->height = h;
        list.push_back(e);
        return e;
    }
    // A model edge of the given fold angle behind a square's part edge.
    void backWithModelEdge(CPartEdge* edge, double foldAngle)
    {
        // The model edge gets one half-edge and null for the other. It must be reachable from the
        // half-edge as well as from the part edge, so both links are set.
        auto* e = new CEdge(edge->thisSide, nullptr, edge->thisSide->vertex, edge->thisSide->next->vertex);
        e->foldAngle = foldAngle;
        object->edges.push_back(e);
        edge->thisSide->edge = e;
        edge->modelEdge = e;
    }

    patternfix::CurrentDocument doc;
    CModelObject* object = nullptr;
    PatternViewState view;
    // Refers to the picker inside view, so a change to the view's zoom or button-down point counts
    // in the next query.
    const CPatternPicker& picker = view.picker;
};

struct FilterScope {
    // The filters are copied into source, so a temporary may be passed. The address of that member
    // is registered globally, so the scope has to stay alive and in place during the queries. Its
    // destructor puts the previous source back.
    explicit FilterScope(const EdgeColorFilters& f) : source(f) { previous = setEdgeColorFilterSource(&source); }
    ~FilterScope() { setEdgeColorFilterSource(previous); }
    struct Source : EdgeColorFilterSource {
        explicit Source(const EdgeColorFilters& f) : filters(f) {}
        EdgeColorFilters edgeColorFilters() const override { return filters; }
        EdgeColorFilters filters;
    } source;
    const EdgeColorFilterSource* previous = nullptr;
};

struct ToolScope {
    // The old values are saved in the initializer list, before the body overwrites them.
    ToolScope(int tool, bool viewer) : savedTool(g_editMode), savedViewer(viewerMode)
    {
        g_editMode = tool;
        viewerMode = viewer;
    }
    ~ToolScope()
    {
        g_editMode = savedTool;
        viewerMode = savedViewer;
    }
    int savedTool;
    bool savedViewer;
};

TEST(PatternPicker, MappingOfTheScene)
{
    PickerScene s;
    // The limits tested below rest on this mapping: 20 + 310 = 330 and 20 + 167 = 187, and the way
    // back gives exactly 20 again.
    EXPECT_EQ(s.at(20, 20), QPoint(330, 187));
    EXPECT_DOUBLE_EQ(s.view.screenToPage({330, 187}).x, 20.0);
    EXPECT_DOUBLE_EQ(s.view.screenToPage({330, 187}).y, 20.0);
}

TEST(PatternPicker, NearestVertexToleranceTiesAndMillimetreMargin)
{
    PickerScene s;
    TKpart* a = s.square(20, 20, 30);
    TKpart* b = s.square(60, 20, 30);
    const QPoint c = s.at(20, 20);
    // Exactly 15 px is too far; sqrt(221) = 14.87 px is close enough.
    EXPECT_EQ(s.picker.nearestVertex(c + QPoint(-15, 0)), nullptr);
    // 9 and 12 pixels make a distance of sqrt(81 + 144) = 15, so the limit is a straight-line
    // distance and 15 itself is outside.
    EXPECT_EQ(s.picker.nearestVertex(c + QPoint(-9, -12)), nullptr);
    EXPECT_EQ(s.picker.nearestVertex(c + QPoint(-10, -11)), a->edges[0]);
    // Halfway between a's top-right corner (50, 20) and b's top-left corner (60, 20): a wins.
    EXPECT_EQ(s.picker.nearestVertex(s.at(55, 20)), a->edges[3]);
    // One millimetre further right it is 6 pixels to a's corner and 4 to b's, so the nearer corner
    // decides and the order of the parts no longer matters.
    EXPECT_EQ(s.picker.nearestVertex(s.at(56, 20)), b->edges[0]);
    // At zoom 0.5 a corner 10 px away but 20 mm outside the box is skipped; 14 mm outside counts.
    s.view.zoom = 0.5;
    // Both points are within 15 pixels of the corner, 10 and 7 at this zoom. Only a margin in
    // millimetres around the part's box can tell them apart.
    EXPECT_EQ(s.picker.nearestVertex(s.at(0, 20)), nullptr);
    EXPECT_EQ(s.picker.nearestVertex(s.at(6, 20)), a->edges[0]);
}

TEST(PatternPicker, NearestEdgeToleranceAndTinySegments)
{
    PickerScene s;
    TKpart* a = s.square(20, 20, 30);
    // The limit for edges is tighter than for corners: 4 pixels away still hits, 5 does not.
    EXPECT_EQ(s.picker.nearestEdge(s.at(20, 35) + QPoint(-4, 0)), a->edges[0]);
    EXPECT_EQ(s.picker.nearestEdge(s.at(20, 35) + QPoint(-5, 0)), nullptr);
    EXPECT_EQ(s.picker.nearestEdge(s.at(35, 50) + QPoint(0, 4)), a->edges[1]);
    // Sides of 0.5 px on screen are never hit, even right on them.
    PickerScene tiny;
    tiny.square(20, 23, 5);
    // 5 mm at zoom 0.1 are 0.5 pixels, so the start and end of a side round to the same pixel.
    tiny.view.zoom = 0.1; // every corner on pixel (393, 289)
    ASSERT_EQ(tiny.at(20, 23), tiny.at(25, 28));
    EXPECT_EQ(tiny.picker.nearestEdge(tiny.at(20, 25)), nullptr);
    // A corner query measures the distance to a point and does not need a side with a length, so
    // it still answers here.
    EXPECT_EQ(tiny.picker.nearestVertex(tiny.at(20, 23)), tiny.pattern().parts[0]->edges[0]);
}

TEST(PatternPicker, NearestFlapMeasuresTheThreeOuterSides)
{
    PickerScene s;
    TKpart* a = s.square(20, 20, 30);
    giveFlap(*a, 0, 8); // left side, flap reaching to x = 12
    CFlapBlock* flap = &a->edges[0]->thisSide->flapBlock();
    // The point is at x = 9, outside the flap but 3 pixels from its far side, so being inside the
    // flap is not required.
    EXPECT_EQ(s.picker.nearestFlap(s.at(12, 35) + QPoint(-3, 0)), flap);
    // The side itself is the edge, not the flap: 8 px from the far side.
    EXPECT_EQ(s.picker.nearestFlap(s.at(20, 35)), nullptr);
    EXPECT_EQ(s.picker.nearestEdge(s.at(20, 35)), a->edges[0]);
    EXPECT_EQ(s.picker.nearestJoinableEdge(s.at(20, 35)), nullptr); // no partner in the model
}

TEST(PatternPicker, NearestJoinableEdgeOnTheUnfoldedCube)
{
    pvfix::UnfoldedDocument doc;
    PatternViewState view;
    view.clientWidth = 800;
    view.clientHeight = 600;
    view.fitToPaper();
    int outline = 0;
    for (TKpart* part : doc.pattern().parts) {
        for (CPartEdge* edge : part->edges) {
            const CHalfEdge* h = edge->thisSide;
            // pos2D is relative to the part, so the origin is added to get the middle of the edge
            // on the page.
            const qvx::Vec2 mid = part->origin() + (h->pos2D + h->next->pos2D) / 2.0;
            const QPoint p = view.pageToScreen(mid);
            CHalfEdge* found = view.picker.nearestJoinableEdge(p);
            if (edge->joinedSide == nullptr) {
                ++outline;
                // Another outline edge may lie equally close, so the test does not ask for this
                // very edge. It checks that the edge found is unjoined in the pattern and has a
                // partner in the model.
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->partEdge->joinedSide, nullptr);
                EXPECT_NE(found->partner, nullptr);
            } else if (found != nullptr) {
                // A fold is never joinable; another outline edge may lie close to its middle.
                EXPECT_NE(found, edge->thisSide);
                EXPECT_NE(found, edge->joinedSide);
            }
        }
    }
    // Guards against a pass without a check, which would happen if the document had no outline
    // edges.
    EXPECT_GT(outline, 0);
}

// One table for the hover rule and the rubber band of the edge-colour tool.
TEST(PatternPicker, ColorableEdgeFiltersAsOneTable)
{
    struct Case {
        const char* name;
        int kind;
        bool hidden;
        double foldAngle; // < 0: no model edge
        bool omitFlat;
        EdgeColorFilters filters;
        bool expected;
    };
    // The switches are, in order, Cut Line, Mountain, Valley and Hidden Line, followed by the
    // mode.
    const EdgeColorFilters all{true, true, true, false, 0};
    const EdgeColorFilters none{false, false, false, false, 0};
    const EdgeColorFilters hiddenOnly{false, false, false, true, 0};
    // Three rules are mixed here. A hidden edge depends on Hidden Line, whatever its kind:
    // hiddenOnly lets a mountain through with Mountain off. Omitting flat folds removes flat,
    // mountain and flap-only lines at 179 degrees but not at 175, while cuts and flap folds stay.
    // The last case combines them: Hidden Line would admit the edge, and the omission still keeps
    // it out.
    const std::vector<Case> cases = {
        {"cut with Cut Line", kLineCut, false, -1, true, all, true},
        {"cut without Cut Line", kLineCut, false, -1, true, {false, true, true, false, 0}, false},
        {"mountain with Mountain", kLineMountain, false, 90, true, all, true},
        {"mountain without", kLineMountain, false, 90, true, {true, false, true, false, 0}, false},
        {"flap mountain needs Mountain", kLineFlapMountain, false, 90, true, {true, false, true, false, 0}, false},
        {"valley without Valley", kLineValley, false, 90, true, {true, true, false, false, 0}, false},
        {"flap valley with Valley", kLineFlapValley, false, 90, true, {false, false, true, false, 0}, true},
        {"flat always", kLineFlat, false, 90, true, none, true},
        {"flap without fold always", kLineFlapOnly, false, 90, true, none, true},
        {"hidden without Hidden Line", kLineMountain, true, 90, true, all, false},
        {"hidden with Hidden Line, any kind", kLineMountain, true, 90, true, hiddenOnly, true},
        {"omitted flat fold", kLineFlat, false, 179, true, all, false},
        {"omitted flat mountain", kLineMountain, false, 179, true, all, false},
        {"omitted flat flap-only", kLineFlapOnly, false, 179, true, all, false},
        {"omitted flat cut", kLineCut, false, 179, true, all, true},
        {"omitted flat flap mountain", kLineFlapMountain, false, 179, true, all, true},
        {"omitted flat flap valley", kLineFlapValley, false, 179, true, all, true},
        {"flat fold kept when not omitted", kLineFlat, false, 179, false, all, true},
        {"175 degrees is not above the limit", kLineFlat, false, 175, true, all, true},
        {"omitted hidden edge stays out", kLineFlat, true, 179, true, hiddenOnly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so line kind, hidden flag and model edge do not carry over to
        // the next.
        PickerScene s;
        TKpart* a = s.square(20, 20, 30);
        CPartEdge* bottom = a->edges[1];
        bottom->thisSide->flapHeight = 12; // the flap's sides stay out of reach of the edge's middle
        a->updateBounds();
        bottom->lineKind = c.kind;
        bottom->forcedFlat = c.hidden;
        // A negative angle leaves the part edge without a model edge, as in the two plain cut
        // cases.
        if (c.foldAngle >= 0)
            s.backWithModelEdge(bottom, c.foldAngle);
        s.doc->settings.omitFlatEdges = c.omitFlat;
        FilterScope filters(c.filters);
        const QPoint mid = s.at(35, 50);
        const PartEdgeOrFlap hover = s.picker.nearestColorableEdge(mid);
        EXPECT_EQ(hover == PartEdgeOrFlap(bottom), c.expected);
        EXPECT_EQ(hover.isNull(), !c.expected);
        // The same edge is queried again with a 6 by 4 pixel band around its middle, so hover and
        // rubber band have to agree in each case.
        std::vector<PartEdgeOrFlap> band;
        s.view.interaction.buttonDownPoint = mid + QPoint(-3, -2);
        s.picker.edgesInRect(mid + QPoint(3, 2), band);
        EXPECT_EQ(band.size(), c.expected ? 1u : 0u);
        if (c.expected && !band.empty()) {
            EXPECT_EQ(band[0], PartEdgeOrFlap(bottom));
        }
    }
}

TEST(PatternPicker, ColorableFlapsComeFirstUnlessHidingOrWithoutCutLine)
{
    PickerScene s;
    TKpart* a = s.square(20, 20, 30);
    giveFlap(*a, 0, 8);
    CFlapBlock* flap = &a->edges[0]->thisSide->flapBlock();
    const QPoint nearFarSide = s.at(12, 35);
    {
        FilterScope f({true, true, true, false, kEdgeColorPaint});
        EXPECT_EQ(s.picker.nearestColorableEdge(nearFarSide), PartEdgeOrFlap(flap));
        std::vector<PartEdgeOrFlap> band;
        // The band reaches 2 pixels either side of x = 12, so it touches the flap's far side but
        // not the part's edge at x = 20.
        s.view.interaction.buttonDownPoint = nearFarSide + QPoint(-2, -2);
        s.picker.edgesInRect(nearFarSide + QPoint(2, 2), band);
        ASSERT_EQ(band.size(), 1u);
        EXPECT_EQ(band[0].flap(), flap);
    }
    // Two separate reasons to leave flaps out: the hide mode even with Cut Line on, and Cut Line
    // off even in paint mode.
    for (const EdgeColorFilters& f : {EdgeColorFilters{true, true, true, false, kEdgeColorHide},
                                      EdgeColorFilters{false, true, true, false, kEdgeColorPaint}}) {
        FilterScope scope(f);
        // Not the flap; and the nearest edge is 8 px away, so nothing at all.
        EXPECT_TRUE(s.picker.nearestColorableEdge(nearFarSide).isNull());
    }
}

TEST(PatternPicker, ElementAtOrderBoxesAndGroups)
{
    PickerScene s;
    CPattern& p = s.pattern();
    // The image behind, the part and the text overlap at (35, 35), which lets one point test the
    // stacking order and the filters.
    TKimage* behind = s.add(p.imagesBehind, 30, 30, 10, 10);
    TKpart* part = s.square(20, 20, 30);
    TKstring* text = s.add(p.texts, 30, 30, 10, 10);
    TKimage* front = s.add(p.imagesInFront, 60, 20, 10, 10);
    const QPoint inText = s.at(35, 35);
    EXPECT_EQ(s.picker.elementAt(inText, kPickAny), text);
    EXPECT_EQ(s.picker.elementAt(inText, kPickTexts), text);
    EXPECT_EQ(s.picker.elementAt(inText, kPickImages), behind);
    EXPECT_EQ(s.picker.elementAt(inText, 1), nullptr);
    // The text's border is outside the text: the part below is found, and for images the image.
    EXPECT_EQ(s.picker.elementAt(s.at(30, 35), kPickAny), part);
    EXPECT_EQ(s.picker.elementAt(s.at(30, 35), kPickTexts), nullptr);
    // The image behind has the same box as the text, so this point is on its border too, and a
    // border does not count as a hit.
    EXPECT_EQ(s.picker.elementAt(s.at(30, 35), kPickImages), nullptr);
    // On the face's inner diagonal (a fan triangle's side) the part counts.
    EXPECT_EQ(s.picker.elementAt(s.at(45, 45), kPickAny), part);
    EXPECT_EQ(s.picker.elementAt(s.at(65, 25), kPickAny), front);
    EXPECT_EQ(s.picker.elementAt(s.at(60, 25), kPickAny), nullptr);
    // The part lies over the image behind it.
    p.texts.clear();
    // Taken out of the pattern's list first, so the pattern no longer refers to the text when it
    // is deleted.
    delete text;
    EXPECT_EQ(s.picker.elementAt(inText, kPickAny), part);
    // Grouped: filter 0 gives the outermost group, filter 3 the image itself.
    TKgroup* outer = fixtures::addNestedGroups(p, 2, part, false);
    auto* imageGroup = new TKgroup;
    p.groups.push_back(imageGroup);
    // Membership needs both directions, the group's member list and the element's owner pointer.
    imageGroup->members.push_back(front);
    front->owner = imageGroup;
    EXPECT_EQ(s.picker.elementAt(inText, kPickAny), outer);
    EXPECT_EQ(s.picker.elementAt(s.at(65, 25), kPickAny), imageGroup);
    EXPECT_EQ(s.picker.elementAt(s.at(65, 25), kPickImages), front);
}

TEST(PatternPicker, FaceAtTakesTheFirstPartElementAtTheTopmost)
{
    PickerScene s;
    TKpart* first = s.square(20, 20, 30);
    TKpart* second = s.square(30, 30, 30);
    const QPoint p = s.at(40, 40);
    // Both squares cover (40, 40). The face query takes the first part in the list, while the
    // element query takes the one drawn on top, the second.
    EXPECT_EQ(s.picker.partAt(p), first);
    EXPECT_EQ(s.picker.faceAt(p), first->faces[0]);
    EXPECT_EQ(s.picker.elementAt(p, kPickAny), second);
    // On the outer side the box test of faceAt counts, the strict one of elementAt does not.
    EXPECT_EQ(s.picker.partAt(s.at(20, 25)), first);
    // x = 20 is exactly on the left side: inside for the box test, outside for the strict one.
    EXPECT_EQ(s.picker.elementAt(s.at(20, 25), kPickAny), nullptr);
    EXPECT_EQ(s.picker.partAt(s.at(100, 100)), nullptr);
}

TEST(PatternPicker, RubberBandDirectionDecidesForParts)
{
    PickerScene s;
    TKpart* diamond = s.square(40, 40, 20);
    // atan(1) is 45 degrees. The square of side 20 then fills a box about 28.3 wide, whose corners
    // are empty triangles.
    diamond->rotate(diamond->centre(), std::atan(1.0)); // corners on the box's side midpoints
    const double l = diamond->x, t = diamond->y, r = l + diamond->width, b = t + diamond->height;
    TKstring* text = s.add(s.pattern().texts, 100, 40, 10, 10);
    // Stores the press point in the view and passes the release point, so the order of the two
    // arguments sets the direction of the band.
    auto band = [&](QPoint down, QPoint to) {
        std::vector<TKelement*> out;
        s.view.interaction.buttonDownPoint = down;
        s.picker.elementsInRect(to, out);
        return out;
    };
    using V = std::vector<TKelement*>;
    // Left to right: the whole box must lie inside (its border may touch the band).
    EXPECT_EQ(band(s.at(l, t), s.at(r, b) + QPoint(1, 1)), V{diamond});
    // The band starts 2 mm inside the box's left border. The diamond is touched but not enclosed,
    // which is not enough from left to right.
    EXPECT_EQ(band(s.at(l + 2, t - 5), s.at(r + 5, b + 5)), V{});
    // Right to left: any touch of a face, but not the empty corner of the box.
    EXPECT_EQ(band(s.at(l + 4, t + 4), s.at(l, t)), V{});
    // The band reaches 1 mm below the diamond's top corner. The previous band covered 4 by 4 mm of
    // the box's corner, well short of the slanted side that cuts it about 14 mm from the corner.
    EXPECT_EQ(band(s.at((l + r) / 2 + 1, t + 1), s.at((l + r) / 2 - 1, t - 3)), V{diamond});
    // Texts by any overlap in both directions.
    EXPECT_EQ(band(s.at(95, 45), s.at(101, 46)), V{text});
    // The text starts at x = 100, so 1 mm of overlap is enough, whichever way the band is drawn.
    EXPECT_EQ(band(s.at(101, 46), s.at(95, 45)), V{text});
    // A group is appended once, in place of its members.
    TKpart* other = s.square(70, 40, 10);
    auto* group = new TKgroup;
    s.pattern().groups.push_back(group);
    for (TKelement* e : {static_cast<TKelement*>(diamond), static_cast<TKelement*>(other)}) {
        // With both parts owned by the group, the large band must return the group a single time
        // and neither part. The text comes before it.
        group->members.push_back(e);
        e->owner = group;
    }
    EXPECT_EQ(band(s.at(120, 100), s.at(30, 30)), (V{text, group}));
}

TEST(PatternPicker, RubberBandReachesShownFlapsOnly)
{
    PickerScene s;
    TKpart* a = s.square(20, 20, 30);
    giveFlap(*a, 0, 8); // box now starts at x = 12
    // A 2 pixel band drawn right to left around x = 16, between the flap's far side at 12 and the
    // part's edge at 20, so only the flap can be touched.
    const QPoint down = s.at(16, 35) + QPoint(1, 1), to = s.at(16, 35) + QPoint(-1, -1);
    std::vector<TKelement*> out;
    s.view.interaction.buttonDownPoint = down;
    s.picker.elementsInRect(to, out);
    EXPECT_EQ(out, std::vector<TKelement*>{a});
    s.doc->settings.drawFlaps = false;
    // Emptied so that the result of the first query cannot be taken for that of the second.
    out.clear();
    s.picker.elementsInRect(to, out);
    EXPECT_TRUE(out.empty());
}

TEST(PatternPicker, FlapToolBandFollowsTheSubMode)
{
    pvfix::UnfoldedDocument doc;
    PatternViewState view;
    view.clientWidth = 800;
    view.clientHeight = 600;
    view.fitToPaper();
    TKpart* part = doc.pattern().parts[0];
    // A band around the middle of every fold and every outline edge, in Position sub-mode.
    for (CPartEdge* edge : part->edges) {
        const CHalfEdge* h = edge->thisSide;
        const QPoint mid = view.pageToScreen(part->origin() + (h->pos2D + h->next->pos2D) / 2.0);
        std::vector<CPartEdge*> out;
        view.interaction.buttonDownPoint = mid + QPoint(-1, -1);
        view.picker.flapEdgesInRect(mid + QPoint(1, 1), out);
        // Neighbouring edges may be caught by the band as well, so the test looks for this edge in
        // the list and not for a list of one.
        const bool listed = std::find(out.begin(), out.end(), edge) != out.end();
        EXPECT_EQ(listed, edge->joinedSide == nullptr);
    }
    struct Shape : FlapSubModeSource {
        int flapSubMode() const override { return kFlapSubModeShape; }
    } shape;
    // The address of a local object is registered here, so the previous source must be put back
    // before shape goes out of scope.
    const FlapSubModeSource* previous = setFlapSubModeSource(&shape);
    // In Shape sub-mode a band around a drawn flap's far side takes its edge.
    int flaps = 0;
    for (CPartEdge* edge : part->edges) {
        if (!edge->thisSide->hasFlap)
            continue;
        ++flaps;
        FlapOutline f;
        getEdgeFlapOutline(f, edge->thisSide, part->origin());
        // p1 and p2 are the ends of the flap's far side; the band is centred between them, away
        // from the edge the flap belongs to.
        const QPoint farMid = view.pageToScreen((f.p1 + f.p2) / 2.0);
        std::vector<CPartEdge*> out;
        view.interaction.buttonDownPoint = farMid + QPoint(-1, -1);
        view.picker.flapEdgesInRect(farMid + QPoint(1, 1), out);
        EXPECT_NE(std::find(out.begin(), out.end(), edge), out.end());
    }
    EXPECT_GT(flaps, 0);
    setFlapSubModeSource(previous);
}

TEST(PatternPicker, ImageHandlesInOrderNotNearest)
{
    PickerScene s;
    TKimage* image = s.add(s.pattern().imagesInFront, 100, 40, 100, 60);
    struct Case {
        double x, y;
        int code;
    };
    // The codes run from bottom to top, 1 to 3 on the left side and 6 to 8 on the right, with 4 at
    // the bottom middle and 5 at the top middle. The centre has no handle, and (100, 50) is 10
    // pixels from the nearest one, which is too far.
    for (const Case& c : std::vector<Case>{{100, 40, 3}, {100, 70, 2}, {100, 100, 1}, {150, 40, 5}, {150, 100, 4},
                                           {200, 40, 8}, {200, 70, 7}, {200, 100, 6}, {150, 70, 0}, {100, 50, 0}}) {
        EXPECT_EQ(s.picker.imageHandleAt(*image, s.at(c.x, c.y)), c.code) << c.x << "," << c.y;
    }
    EXPECT_EQ(s.picker.imageHandleAt(*image, s.at(100, 40) + QPoint(6, 8)), 0); // 10 px
    // A tiny image: all handles within reach, the top-left corner comes first even when the
    // point sits on the bottom-right one.
    TKimage* tiny = s.add(s.pattern().imagesInFront, 20, 20, 4, 4);
    // The top-left handle is about 5.7 pixels away and within the limit, so it wins although
    // another is at distance 0.
    EXPECT_EQ(s.picker.imageHandleAt(*tiny, s.at(24, 24)), 3);
}

TEST(PatternPicker, RotationHandleOnlyInSelectAndMoveOutsideViewerMode)
{
    PickerScene s;
    TKpart* a = s.square(20, 20, 31);
    TKstring* text = s.add(s.pattern().texts, 100, 40, 10, 10);
    // The text is selected ahead of the part, so the search has to pass over it to reach the
    // part's handle.
    s.doc->addToSelection(text, false);
    s.doc->addToSelection(a, false);
    const QPoint lt = s.at(20, 20), rb = s.at(51, 51);
    // The handle sits 10 pixels above the middle of the top side. The corners are at x = 330 and
    // 361, and integer division puts it at 345.
    const QPoint handle((lt.x() + rb.x()) / 2, lt.y() - 10);
    {
        ToolScope tool(1, false);
        EXPECT_EQ(s.picker.rotationHandleAt(handle), a);
        EXPECT_EQ(s.picker.rotationHandleAt(handle + QPoint(6, 8)), nullptr);
        EXPECT_EQ(s.picker.rotationHandleAt(s.at(105, 30)), nullptr); // texts have none
    }
    // Tool 1 fails here because of viewer mode, and the other tools fail even without it.
    for (const auto& [tool, viewer] : std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, false}, {6, false}}) {
        ToolScope scope(tool, viewer);
        EXPECT_EQ(s.picker.rotationHandleAt(handle), nullptr) << tool << viewer;
    }
}

TEST(PatternPicker, GuideLinesAndViewerCorner)
{
    PickerScene s;
    s.square(20, 20, 30);
    // The guide position is global, so it is saved here and put back after the guide line checks.
    const qvx::Vec2 saved = g_guideLinePos;
    g_guideLinePos = {90, 130};
    const QPoint g = s.at(90, 130);
    EXPECT_EQ(s.picker.guideLineAt(g), 3);
    EXPECT_EQ(s.picker.guideLineAt(g + QPoint(2, -2)), 3);
    // 1 means the point is near the guide's x, 2 near its y, and 3 is both added together. Two
    // pixels off still counts, three do not.
    EXPECT_EQ(s.picker.guideLineAt(g + QPoint(2, 50)), 1);
    EXPECT_EQ(s.picker.guideLineAt(g + QPoint(-50, -2)), 2);
    EXPECT_EQ(s.picker.guideLineAt(g + QPoint(3, 3)), 0);
    g_guideLinePos = saved;
    struct Case {
        int x, y;
        bool inside;
    };
    // In this 800 pixel wide client the corner covers x from 679 to 799 and y from 1 to 25, both
    // ends included.
    for (const Case& c : std::vector<Case>{{678, 5, false}, {679, 5, true}, {799, 25, true}, {800, 5, false},
                                           {700, 0, false}, {700, 1, true}, {700, 26, false}}) {
        EXPECT_EQ(s.picker.isInViewerModeCorner({c.x, c.y}), c.inside) << c.x << "," << c.y;
    }
}

TEST(PatternPicker, WithoutPatternEveryQueryIsEmpty)
{
    PickerScene s;
    delete s.doc->pattern;
    // Cleared after the delete so that the queries find no pattern instead of a dangling pointer.
    s.doc->pattern = nullptr;
    const QPoint p = s.at(20, 20);
    TKimage image;
    std::vector<TKelement*> elements;
    std::vector<PartEdgeOrFlap> lines;
    std::vector<CPartEdge*> edges;
    EXPECT_EQ(s.picker.nearestVertex(p), nullptr);
    EXPECT_EQ(s.picker.nearestEdge(p), nullptr);
    EXPECT_EQ(s.picker.nearestFlap(p), nullptr);
    EXPECT_EQ(s.picker.nearestJoinableEdge(p), nullptr);
    EXPECT_TRUE(s.picker.nearestColorableEdge(p).isNull());
    EXPECT_EQ(s.picker.faceAt(p), nullptr);
    EXPECT_EQ(s.picker.elementAt(p, kPickAny), nullptr);
    s.picker.elementsInRect({0, 0}, elements);
    s.picker.edgesInRect({0, 0}, lines);
    s.picker.flapEdgesInRect({0, 0}, edges);
    // The three band queries are checked together: without a pattern they must leave the vectors
    // empty.
    EXPECT_TRUE(elements.empty() && lines.empty() && edges.empty());
    EXPECT_EQ(s.picker.imageHandleAt(image, s.at(0, 0)), 0);
    // The point is exactly on the crossing of the guide lines, which gave 3 in the test above, but
    // without a pattern the answer is 0.
    EXPECT_EQ(s.picker.guideLineAt(s.view.pageToScreen(g_guideLinePos)), 0);
}

} // namespace
