#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestDoubles.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

using unfoldfix::Mesh;

constexpr double kPi = 3.14159265358979323846;

// A document of model scale 30 on A4 with 15 mm margins, current for the test.
class UnfoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        doc = new GFdoc();
        doc->modelScale = 30.0;
        previous = g_pGFdoc;
        g_pGFdoc = doc;
    }
    void TearDown() override
    {
        g_pGFdoc = previous;
        delete doc;
        resetOptionsToDefaults();
    }

    // Gives the document a prepared model built from the mesh.
    CModel* setModel(const Mesh& mesh)
    {
        delete doc->pattern;
        doc->pattern = nullptr;
        delete doc->model;
        doc->model = unfoldfix::buildModel(mesh).release();
        doc->model->document = doc;
        return doc->model;
    }

    // Unfolds the document's model; the document owns the pattern afterwards.
    CPattern* unfold()
    {
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        return doc->pattern;
    }

    RecordingCoreUi ui;
    GFdoc* doc = nullptr;
    GFdoc* previous = nullptr;
};

struct Counts {
    int parts = 0;
    int faces = 0;
    int partEdges = 0;
    int kinds[7] = {};
    int flaps = 0;
    int outlineEdges = 0;
    std::set<int> flapEdgeIds;
};

Counts countPattern(const CPattern& pattern)
{
    Counts c;
    c.parts = static_cast<int>(pattern.parts.size());
    for (const TKpart* part : pattern.parts) {
        c.faces += static_cast<int>(part->faces.size());
        for (const CPartEdge* r : part->edges) {
            ++c.partEdges;
            if (r->lineKind >= 0 && r->lineKind < 7)
                ++c.kinds[r->lineKind];
            if (!r->joinedSide)
                ++c.outlineEdges;
            if (r->thisSide->hasFlap && !r->joinedSide) {
                ++c.flaps;
                c.flapEdgeIds.insert(r->thisSide->edge->edgeId);
            }
        }
    }
    return c;
}

std::set<int> idsFrom1To(int n)
{
    std::set<int> s;
    for (int i = 1; i <= n; ++i)
        s.insert(i);
    return s;
}

// Every model record is free of pattern links.
void expectNoPatternLinks(const CModel& model)
{
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            EXPECT_EQ(f->part, nullptr);
            for (const CHalfEdge* c : f->corners) {
                EXPECT_EQ(c->joined, nullptr);
                EXPECT_EQ(c->partEdge, nullptr);
            }
        }
}

TEST_F(UnfoldTest, CubeUnfoldsIntoOnePartWithFlapsOnSevenCuts)
{
    for (int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "standard" : "fast");
        iUnfoldMethod = method;
        setModel(unfoldfix::cube());
        CPattern* pattern = unfold();
        ASSERT_NE(pattern, nullptr);
        const Counts c = countPattern(*pattern);
        EXPECT_EQ(c.parts, 1);
        EXPECT_EQ(c.faces, 6);
        EXPECT_EQ(c.partEdges, 19);
        EXPECT_EQ(c.kinds[1], 5);
        EXPECT_EQ(c.kinds[4], 7);
        EXPECT_EQ(c.kinds[0], 7);
        EXPECT_EQ(c.flaps, 7);
        EXPECT_EQ(c.flapEdgeIds, idsFrom1To(7));
        EXPECT_NEAR(doc->settings.defaultFlapHeightMM, 1.5, 1e-12);
        EXPECT_NEAR(pattern->patternScale, 30.0, 1e-12);
        EXPECT_NEAR(pattern->parts[0]->x, 2.5, 1e-9);
        EXPECT_NEAR(pattern->parts[0]->y, 2.5, 1e-9);
        EXPECT_EQ(ui.count(126), 0);
    }
}

TEST_F(UnfoldTest, CubeWithEveryEdgeCutGivesSixParts)
{
    CModel* model = setModel(unfoldfix::cube());
    for (CEdge* e : model->objects[0]->edges)
        e->kind = 1;
    CPattern* pattern = unfold();
    ASSERT_NE(pattern, nullptr);
    const Counts c = countPattern(*pattern);
    EXPECT_EQ(c.parts, 6);
    EXPECT_EQ(c.flaps, 12);
    EXPECT_EQ(c.outlineEdges, 24);
    EXPECT_EQ(c.flapEdgeIds, idsFrom1To(12));
}

TEST_F(UnfoldTest, TetrahedronAndFlatQuad)
{
    setModel(unfoldfix::tetrahedron(1.0));
    CPattern* tetra = unfold();
    ASSERT_NE(tetra, nullptr);
    Counts c = countPattern(*tetra);
    EXPECT_EQ(c.parts, 1);
    EXPECT_EQ(c.partEdges, 9);
    EXPECT_EQ(c.kinds[1], 3);
    EXPECT_EQ(c.kinds[4], 3);
    EXPECT_EQ(c.kinds[0], 3);
    EXPECT_EQ(c.flaps, 3);

    Mesh quad;
    quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.faces = {{0, 1, 2}, {0, 2, 3}};
    setModel(quad);
    CPattern* flat = unfold();
    ASSERT_NE(flat, nullptr);
    c = countPattern(*flat);
    EXPECT_EQ(c.parts, 1);
    EXPECT_EQ(c.partEdges, 5);
    EXPECT_EQ(c.kinds[3], 1);
    EXPECT_EQ(c.kinds[0], 4);
    EXPECT_EQ(c.flaps, 0);
    for (const CPartEdge* r : flat->parts[0]->edges)
        EXPECT_EQ(r->lineKind == 3, r->joinedSide != nullptr);
}

// A model the size of an engine opened at 1000 mm per unit: 743 units wide, so hundreds of
// metres on paper, with parts of thousands of pages next to small ones. Both methods finish, and
// every part that is larger than a page has pages of its own.
TEST_F(UnfoldTest, ModelHundredsOfMetresWideFinishesWithBothMethods)
{
    Mesh engine;
    auto append = [&](const Mesh& piece, qvx::Vec3 offset) {
        const int base = static_cast<int>(engine.positions.size());
        for (const auto& p : piece.positions)
            engine.positions.push_back(p + offset);
        for (const auto& f : piece.faces) {
            std::vector<int> shifted;
            for (int v : f)
                shifted.push_back(v + base);
            engine.faces.push_back(shifted);
        }
    };
    append(unfoldfix::cube(371.5), {0, 0, 0});        // the block: 743 units across
    append(unfoldfix::cube(60.0), {500, 0, 0});        // a cylinder head
    append(unfoldfix::cube(5.0), {600, 0, 0});         // bolts
    append(unfoldfix::cube(0.05), {650, 0, 0});
    append(unfoldfix::wavySheet(12, 4, 0.3), {700, 0, 0});
    const double pw = doc->settings.paper.getPrintableWidth();
    const double ph = doc->settings.paper.getPrintableHeight();
    for (int method : {0, 1}) {
        SCOPED_TRACE(method == 1 ? "fast" : "standard");
        iUnfoldMethod = method;
        setModel(engine);
        doc->modelScale = 1000.0;
        CPattern* pattern = unfold();
        ASSERT_NE(pattern, nullptr);
        ASSERT_FALSE(pattern->parts.empty());
        double widest = 0.0;
        for (std::size_t i = 0; i < pattern->parts.size(); ++i) {
            const TKpart* a = pattern->parts[i];
            widest = std::max(widest, a->width);
            for (std::size_t j = 0; j < i; ++j) {
                const TKpart* b = pattern->parts[j];
                ASSERT_FALSE(a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
                             b->y < a->y + a->height)
                    << i << " " << j;
            }
            // A part larger than a page starts at a page corner (its block) and no other part
            // shares the pages it spans.
            if (a->width > pw || a->height > ph) {
                const double column = std::floor(a->x / pw), row = std::floor(a->y / ph);
                for (const TKpart* b : pattern->parts) {
                    if (b == a)
                        continue;
                    const bool inColumns = b->x + b->width > column * pw && b->x < std::ceil((a->x + a->width) / pw) * pw;
                    const bool inRows = b->y + b->height > row * ph && b->y < std::ceil((a->y + a->height) / ph) * ph;
                    const bool beyondOwnPart = b->x >= a->x + a->width || b->y >= a->y + a->height;
                    EXPECT_TRUE(!(inColumns && inRows) || beyondOwnPart);
                }
            }
        }
        EXPECT_GT(widest, 700000.0) << "the block's faces are 743 m wide";
    }
    iUnfoldMethod = 0;
}

TEST_F(UnfoldTest, JoinKeys)
{
    // Two faces sharing one edge, with the fold angle, kind and materials set per case.
    struct Case {
        double foldAngle;
        unsigned kind;
        int materialA, materialB;
        bool separateMaterials;
        double length;
        double key;
    };
    const Case cases[] = {
        {175.0, 0, 0, 0, true, 2.0, 1.0},
        {175.0001, 0, 0, 0, true, 2.0, 0.0},
        {170.0, 0, 0, 0, true, 2.0, 1.0},
        {169.9, 0, 0, 0, true, 2.0, 1.5},
        {90.0, 2, 0, 0, true, 2.0, 0.0},
        {179.0, 1, 0, 0, true, 2.0, -1.0},
        {90.0, 0, 0, 1, true, 4.0, -1.0},
        {90.0, 0, -1, 0, true, 4.0, -1.0},
        {90.0, 0, -1, 0, false, 4.0, 1.25},
    };
    Mesh pair;
    pair.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    pair.faces = {{0, 1, 2}, {0, 2, 3}};
    CModel* model = setModel(pair);
    CEdge* shared = nullptr;
    for (CEdge* e : model->objects[0]->edges)
        if (!e->isBorder())
            shared = e;
    ASSERT_NE(shared, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.foldAngle);
        shared->foldAngle = k.foldAngle;
        shared->kind = k.kind;
        shared->length = k.length;
        shared->halfEdgeA->face->materialIndex = k.materialA;
        shared->halfEdgeB->face->materialIndex = k.materialB;
        bUnfoldSeparateMaterials = k.separateMaterials;
        std::vector<CEdge*> candidates;
        makeJoinKeys(model, candidates);
        EXPECT_EQ(candidates.size(), model->objects[0]->edges.size());
        EXPECT_DOUBLE_EQ(shared->joinKey, k.key);
        for (CEdge* e : model->objects[0]->edges) {
            if (e->isBorder()) {
                EXPECT_EQ(e->joinKey, -1.0);
            }
        }
    }
}

TEST_F(UnfoldTest, EdgeMarkedAsCutIsNeverJoinedEvenAsMirrorPartner)
{
    // The cube is symmetric across x = 0: cut one edge on the +x side; its mirror edge is joined
    // normally, and the cut edge stays cut although its mirror partner was joined.
    CModel* model = setModel(unfoldfix::cube());
    CEdge* cut = nullptr;
    for (CEdge* e : model->objects[0]->edges)
        if (e->mirror && e->vertexA->x > 0 && e->vertexB->x > 0) {
            cut = e;
            break;
        }
    ASSERT_NE(cut, nullptr);
    cut->kind = 1;
    CPattern* pattern = unfold();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(cut->halfEdgeA->joined, nullptr);
    EXPECT_EQ(cut->joinKey, -1.0);
}

TEST_F(UnfoldTest, AutomaticFlapHeight)
{
    // size 100 with edges of mean length 10: min(5, 2) = 2 model units; a single 100 x 40 face
    // (mean edge 70): min(5, 14) = 5. At model scale 1 that is the height in millimetres.
    doc->modelScale = 1.0;
    Mesh strip;
    for (int i = 0; i <= 10; ++i) {
        strip.positions.push_back({10.0 * i, 0, 0});
        strip.positions.push_back({10.0 * i, 10, 0});
    }
    for (int i = 0; i < 10; ++i)
        strip.faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    setModel(strip);
    ASSERT_NE(unfold(), nullptr);
    EXPECT_NEAR(doc->settings.defaultFlapHeightMM, 2.0, 1e-12);

    Mesh sheet;
    sheet.positions = {{0, 0, 0}, {100, 0, 0}, {100, 40, 0}, {0, 40, 0}};
    sheet.faces = {{0, 1, 2, 3}};
    setModel(sheet);
    ASSERT_NE(unfold(), nullptr);
    EXPECT_NEAR(doc->settings.defaultFlapHeightMM, 5.0, 1e-12);

    // A custom height is kept (in millimetres after the run).
    bCalcFlapSizeAuto = false;
    doc->modelScale = 30.0;
    doc->settings.defaultFlapHeightMM = 4.0;
    setModel(unfoldfix::cube());
    ASSERT_NE(unfold(), nullptr);
    EXPECT_NEAR(doc->settings.defaultFlapHeightMM, 4.0, 1e-12);
}

TEST_F(UnfoldTest, PageFitAtThePrintableWidth)
{
    // Printable A4 area 180 x 267 mm, spacing 5 mm, model scale 1, no flaps drawn.
    doc->modelScale = 1.0;
    doc->settings.drawFlaps = false;
    CUnfolder unfolder;
    struct Case {
        double width, height;
        bool fits;
    };
    const Case cases[] = {{175.0, 10.0, true}, {175.001, 10.0, false}, {10.0, 262.0, true}, {10.0, 262.001, false}};
    for (const Case& k : cases) {
        qvx::Box2 box;
        box.extend({3.0, 4.0});
        box.extend({3.0 + k.width, 4.0 + k.height});
        EXPECT_EQ(unfolder.fitsOnPage(box, 180.0, 267.0), k.fits) << k.width << " x " << k.height;
    }
    // With flaps drawn, twice the flap height (mm) is added.
    doc->settings.drawFlaps = true;
    doc->settings.defaultFlapHeightMM = 2.0;
    qvx::Box2 box;
    box.extend({0.0, 0.0});
    box.extend({171.0, 1.0});
    EXPECT_TRUE(unfolder.fitsOnPage(box, 180.0, 267.0));
    box.extend({171.01, 1.0});
    EXPECT_FALSE(unfolder.fitsOnPage(box, 180.0, 267.0));
}

TEST_F(UnfoldTest, PageFitDuringTheRunCountsTheFlapMarginInMillimetres)
{
    // Two unit squares at a right angle lie 2 x 1 units when joined. The automatic flap height is
    // 0.05 units, so at scale S the joined part needs 2S + 5 + 0.1S mm across: it fits 180 mm up
    // to S = 83.3. (Adding the flap height in model units would let S = 85 pass.)
    Mesh l;
    l.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    l.faces = {{0, 1, 2, 3}, {0, 4, 5, 1}};
    bUnfoldSymmetrically = false;
    struct Case {
        double scale;
        int parts;
    };
    for (const Case& k : {Case{80.0, 1}, Case{85.0, 2}}) {
        doc->modelScale = k.scale;
        doc->settings.defaultFlapHeightMM = 3.0;
        setModel(l);
        CPattern* pattern = unfold();
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->parts.size(), static_cast<std::size_t>(k.parts)) << "scale " << k.scale;
    }
}

TEST_F(UnfoldTest, LayoutSpacingIsClampedToWhatAPageHolds)
{
    // At most half the shorter printable side; negative and non-finite values count as none.
    const struct {
        double setting, spacing;
    } cases[] = {{5.0, 5.0}, {90.0, 90.0}, {1e4, 90.0}, {1e300, 90.0}, {-3.0, 0.0},
                 {std::numeric_limits<double>::infinity(), 0.0}, {std::nan(""), 0.0}};
    for (const auto& c : cases) {
        dPartsLayoutSpaceMM = c.setting;
        EXPECT_EQ(partsLayoutSpacingMM(180.0, 267.0), c.spacing) << c.setting;
    }
    dPartsLayoutSpaceMM = 50.0;
    EXPECT_EQ(partsLayoutSpacingMM(180.0, 0.0), 0.0);

    // A spacing far beyond the page no longer makes every face its own part.
    Mesh l;
    l.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
    l.faces = {{0, 1, 2, 3}, {0, 4, 5, 1}};
    bUnfoldSymmetrically = false;
    doc->modelScale = 10.0;
    for (double setting : {5.0, 1e4}) {
        dPartsLayoutSpaceMM = setting;
        setModel(l);
        CPattern* pattern = unfold();
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->parts.size(), 1u) << setting;
    }
}

TEST_F(UnfoldTest, FaceFitMeasure)
{
    // Faces of 1 x 1 model units; printable 180 x 267 mm, spacing 5: W' = 175, H' = 262.
    Mesh squares;
    auto addSquare = [&](double size) {
        const int base = static_cast<int>(squares.positions.size());
        const double x = 3.0 * base;
        squares.positions.push_back({x, 0, 0});
        squares.positions.push_back({x + size, 0, 0});
        squares.positions.push_back({x + size, size, 0});
        squares.positions.push_back({x, size, 0});
        squares.faces.push_back({base, base + 1, base + 2, base + 3});
    };
    // Ten squares of sizes 1..10 at scale 25: size s spans 25 s mm; the ratio is 175 / (25 s).
    for (int s = 1; s <= 10; ++s)
        addSquare(s);
    CModel* model = setModel(squares);
    doc->modelScale = 25.0;
    FaceFitResult r = measureFaceFitOnPage(model);
    EXPECT_EQ(r.faceCount, 10);
    EXPECT_EQ(r.facesNotFitting, 3); // sizes 8, 9 and 10
    EXPECT_NEAR(r.suggestedScale, 175.0 / 250.0, 1e-12);

    // Forty squares: the suggestion is the third smallest ratio.
    squares = Mesh{};
    for (int i = 0; i < 40; ++i)
        addSquare(1.0 + 0.25 * i);
    model = setModel(squares);
    doc->modelScale = 25.0;
    r = measureFaceFitOnPage(model);
    EXPECT_EQ(r.faceCount, 40);
    EXPECT_NEAR(r.suggestedScale, 175.0 / (25.0 * (1.0 + 0.25 * 37)), 1e-12);

    // Everything fits: 1.
    doc->modelScale = 1.0;
    r = measureFaceFitOnPage(model);
    EXPECT_EQ(r.facesNotFitting, 0);
    EXPECT_EQ(r.suggestedScale, 1.0);

    // A spacing as wide as the printable area: nothing is measured.
    dPartsLayoutSpaceMM = 180.0;
    r = measureFaceFitOnPage(model);
    EXPECT_EQ(r.faceCount, 0);
    EXPECT_EQ(r.facesNotFitting, 0);
    EXPECT_EQ(r.suggestedScale, 1.0);
}

TEST_F(UnfoldTest, FaceFlatExtentOfATriangleAndAQuad)
{
    Mesh m;
    m.positions = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {10, 0, 0}, {12, 0, 0}, {12, 0, 1}, {10, 0, 1}};
    m.faces = {{0, 1, 2}, {3, 4, 5, 6}};
    CModel* model = setModel(m);
    const qvx::Vec2 tri = faceFlatExtent(model->objects[0]->faces[0]->corners);
    EXPECT_NEAR(tri.x, 3.0, 1e-12);
    EXPECT_NEAR(tri.y, 4.0, 1e-12);
    const qvx::Vec2 quad = faceFlatExtent(model->objects[0]->faces[1]->corners);
    EXPECT_NEAR(quad.x, 2.0, 1e-12);
    EXPECT_NEAR(quad.y, 1.0, 1e-12);
}

// A one-face part of a rectangle lying in the pattern with the given corner positions.
struct RectanglePart {
    std::unique_ptr<CModel> model;
    TKpart* part = nullptr;
};

RectanglePart rectanglePart(CUnfolder& unfolder, const std::vector<qvx::Vec2>& corners)
{
    Mesh m;
    m.positions = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2, 3}};
    RectanglePart r;
    r.model = unfoldfix::buildModel(m);
    CFace* face = r.model->objects[0]->faces[0];
    unfolder.flattenFace(face);
    for (std::size_t i = 0; i < 4; ++i)
        face->corners[i]->pos2D = corners[i];
    unfolder.createPartEdges();
    r.part = face->part;
    return r;
}

qvx::Vec2 direction(const CPartEdge* r) { return r->thisSide->next->pos2D - r->thisSide->pos2D; }

TEST_F(UnfoldTest, UprightTurnPointsTheFoundingEdgeDownTheSheet)
{
    bNotCrossPaperBorder = false;
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    // Long sides of length 4 at 30 and -150 degrees, short sides of length 1.
    const qvx::Vec2 along(4 * c30, 4 * s30), across(-s30, c30);
    struct Case {
        const char* name;
        std::vector<qvx::Vec2> corners;
        int foundingRecord; // the record whose side points along +y afterwards
    };
    const Case cases[] = {
        // Record 0 runs at 30 degrees: the turn is 60 degrees.
        {"side at 30 degrees first", {{0, 0}, along, along + across, across}, 0},
        // Record 0 runs at -150 degrees: the turn is 240 degrees.
        {"side at -150 degrees first", {along + across, across, {0, 0}, along}, 0},
        // Founding side along -y: half a turn.
        {"along -y", {{0, 0}, {0, -4}, {1, -4}, {1, 0}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CUnfolder unfolder;
        RectanglePart r = rectanglePart(unfolder, k.corners);
        ASSERT_EQ(r.part->edges.size(), 4u);
        const qvx::Vec2 before = direction(r.part->edges[static_cast<std::size_t>(k.foundingRecord)]);
        orientPartUpright(unfolder, r.part);
        const qvx::Vec2 after = direction(r.part->edges[static_cast<std::size_t>(k.foundingRecord)]);
        EXPECT_NEAR(after.x, 0.0, 1e-9);
        EXPECT_NEAR(after.y, before.length(), 1e-9);
        // Turned about the first corner of the first face.
        EXPECT_NEAR(r.part->faces[0]->corners[0]->pos2D.x, k.corners[0].x, 1e-12);
        EXPECT_NEAR(r.part->faces[0]->corners[0]->pos2D.y, k.corners[0].y, 1e-12);
    }
}

TEST_F(UnfoldTest, UprightTurnGroupsDirectionsWithoutWrapAround)
{
    bNotCrossPaperBorder = false;
    // A quad whose sides run at 0.3 and 179.8 degrees (nearly opposite, but the folded directions
    // differ by almost pi) and two short sides. The long side of 4 founds its own group; the
    // 179.8-degree side of 3.5 founds another instead of joining it.
    const double a = 0.3 * kPi / 180, b = 179.8 * kPi / 180;
    const qvx::Vec2 p0(0, 0), p1(4 * std::cos(a), 4 * std::sin(a));
    const qvx::Vec2 p2 = p1 + qvx::Vec2(0, 1);
    const qvx::Vec2 p3 = p2 + qvx::Vec2(3.5 * std::cos(b), 3.5 * std::sin(b));
    CUnfolder unfolder;
    RectanglePart r = rectanglePart(unfolder, {p0, p1, p2, p3});
    orientPartUpright(unfolder, r.part);
    // The heavier group is founded by the side of 4 (record 0): it now points along +y.
    const qvx::Vec2 d = direction(r.part->edges[0]);
    EXPECT_NEAR(d.x, 0.0, 1e-9);
    EXPECT_NEAR(d.y, 4.0, 1e-9);
}

TEST_F(UnfoldTest, UprightTurnKeepsAPartThatWouldNotFitUpright)
{
    // 250 x 10 mm fits across a landscape page (267 x 180) but not standing upright.
    doc->modelScale = 1.0;
    doc->settings.paper.landscape = 1;
    doc->settings.drawFlaps = false;
    bNotCrossPaperBorder = true;
    CUnfolder unfolder;
    const std::vector<qvx::Vec2> corners = {{0, 0}, {250, 0}, {250, 10}, {0, 10}};
    RectanglePart r = rectanglePart(unfolder, corners);
    orientPartUpright(unfolder, r.part);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.part->faces[0]->corners[i]->pos2D.x, corners[i].x);
        EXPECT_EQ(r.part->faces[0]->corners[i]->pos2D.y, corners[i].y);
    }
}

TEST_F(UnfoldTest, PlacementInsideOrOnTopOfTheFixedPartOverlaps)
{
    // Faces: A (a separate triangle), B and C (triangles sharing the edge 4-5). B is put into A's
    // part; C is placed across B's shared edge. Where A lies decides the outcome.
    Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {0, 0, 5}, {1, 0, 5}, {0.5, 1, 5}, {0.5, -1, 5}};
    m.faces = {{0, 1, 2}, {4, 5, 6}, {5, 4, 7}};
    CModel* model = setModel(m);
    auto& faces = model->objects[0]->faces;
    CFace *a = faces[0], *b = faces[1], *c = faces[2];
    CUnfolder unfolder;
    for (CFace* f : faces)
        unfolder.flattenFace(f);
    // Merge B's part into A's part by hand (positions chosen below).
    TKpart* fixed = a->part;
    TKpart* bPart = b->part;
    fixed->faces.push_back(b);
    b->part = fixed;
    bPart->faces.clear();
    eraseElement(unfolder.pattern->parts, bPart);
    delete bPart;
    CHalfEdge* h = b->corners[0]; // the edge 4 -> 5, shared with C
    ASSERT_EQ(h->partner->face, c);
    b->corners[0]->pos2D = {40, 40};
    b->corners[1]->pos2D = {41, 40};
    b->corners[2]->pos2D = {40.5, 39};

    // A far away: no overlap; this gives C's landing place.
    a->corners[0]->pos2D = {100, 100};
    a->corners[1]->pos2D = {101, 100};
    a->corners[2]->pos2D = {100, 101};
    qvx::Box2 box;
    EXPECT_FALSE(unfolder.placePartOnEdge(h, box));
    const std::vector<qvx::Vec2> landing = unfolder.trialPositions();
    ASSERT_EQ(landing.size(), c->corners.size());

    // A exactly where C lands: no outline crosses, yet C lies on top of A.
    for (std::size_t i = 0; i < 3; ++i)
        a->corners[i]->pos2D = landing[i];
    box = qvx::Box2{};
    EXPECT_TRUE(unfolder.placePartOnEdge(h, box));

    // A large triangle holding C's landing place wholly inside.
    a->corners[0]->pos2D = {20, 60};
    a->corners[1]->pos2D = {60, 60};
    a->corners[2]->pos2D = {40, 20};
    box = qvx::Box2{};
    EXPECT_TRUE(unfolder.placePartOnEdge(h, box));
}

TEST_F(UnfoldTest, DegenerateFanGivesFinitePositions)
{
    // A quad whose corners 0 and 1 coincide: the fan has a zero distance between its reference
    // corners.
    Mesh m;
    m.positions = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2, 3}};
    CModel* model = setModel(m);
    CUnfolder unfolder;
    CFace* f = model->objects[0]->faces[0];
    unfolder.flattenFace(f);
    for (CHalfEdge* c : f->corners) {
        EXPECT_TRUE(std::isfinite(c->pos2D.x));
        EXPECT_TRUE(std::isfinite(c->pos2D.y));
    }
    const qvx::Vec2 extent = faceFlatExtent(f->corners);
    EXPECT_TRUE(std::isfinite(extent.x) && std::isfinite(extent.y));
}

TEST_F(UnfoldTest, CancelDuringJoiningReturnsNoPatternAndClearsTheModel)
{
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        iUnfoldMethod = method;
        RecordingCoreUi cancelling;
        cancelling.cancelProgressAfterPumps = 5;
        CModel* model = setModel(unfoldfix::icosphere(1));
        doc->settings.defaultFlapHeightMM = 3.0;
        EXPECT_EQ(unfold(), nullptr);
        EXPECT_EQ(cancelling.count(126), 1);
        EXPECT_EQ(cancelling.messages.size(), 1u);
        ASSERT_EQ(cancelling.progressLogs.size(), 1u);
        EXPECT_EQ(cancelling.progressLogs[0].title, "Unfolding...");
        EXPECT_TRUE(cancelling.progressLogs[0].destroyed);
        EXPECT_EQ(doc->settings.defaultFlapHeightMM, 3.0);
        expectNoPatternLinks(*model);

        // The model unfolds normally afterwards.
        cancelling.cancelProgressAfterPumps = -1;
        ASSERT_NE(unfold(), nullptr);
        EXPECT_EQ(countPattern(*doc->pattern).faces, 80);
    }
}

// A progress window that takes an update only at every `every`-th ask of updateDue, as a window
// on the screen takes one only every so often.
class SparseProgressUi final : public CoreUi {
public:
    struct Sink final : ProgressSink {
        SparseProgressUi& ui;
        explicit Sink(SparseProgressUi& owner) : ui(owner) {}
        bool beginModal() override { return true; }
        void setRangeUpper(int) override {}
        int setPosition(int) override { ++ui.positions; return 0; }
        void setMessageText(const std::string&) override { ++ui.messages; }
        void pumpMessages() override { ++ui.pumps; }
        bool cancelled() const override { return false; }
        void reset() override {}
        bool updateDue() override { return ui.every > 0 && ui.asks++ % ui.every == 0; }
    };
    explicit SparseProgressUi(int everyAsk) : every(everyAsk) { previous_ = setCoreUi(this); }
    ~SparseProgressUi() override { setCoreUi(previous_); }
    MsgResult message(int, const std::string&, MsgButtons, MsgIcon) override { return MsgResult::Ok; }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string&) override { return std::make_unique<Sink>(*this); }

    int every = 1;
    int asks = 0, positions = 0, messages = 0, pumps = 0;

private:
    CoreUi* previous_ = nullptr;
};

// The corners' pattern positions, part by part: equal lists mean the same pattern.
std::vector<double> patternCorners(const CPattern& pattern)
{
    std::vector<double> out;
    for (const TKpart* part : pattern.parts)
        for (const CFace* face : part->faces)
            for (const CHalfEdge* c : face->corners)
                out.insert(out.end(), {c->pos2D.x, c->pos2D.y});
    return out;
}

TEST_F(UnfoldTest, StepsTheWindowWouldNotShowAreSkippedAndTheResultStaysTheSame)
{
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        iUnfoldMethod = method;
        std::vector<double> reference;
        for (int every : {1, 7, 0}) {
            SCOPED_TRACE(every);
            SparseProgressUi sparse(every);
            setModel(unfoldfix::icosphere(2));
            ASSERT_NE(unfold(), nullptr);
            const std::vector<double> corners = patternCorners(*doc->pattern);
            if (every == 1) {
                reference = corners;
                EXPECT_GT(sparse.asks, 100);
            } else {
                EXPECT_EQ(corners, reference);
            }
            // Every step asks; only the due ones reach the window, each with its pump and text.
            const int due = every > 0 ? (sparse.asks + every - 1) / every : 0;
            EXPECT_EQ(sparse.positions, due);
            EXPECT_EQ(sparse.pumps, due);
            EXPECT_GE(sparse.messages, due);
        }
    }
}

TEST_F(UnfoldTest, CancelDuringLayoutShowsTheMessageOnce)
{
    // 501 separate triangles give 501 parts; the layout reports to the run's window.
    Mesh many;
    for (int i = 0; i < 501; ++i) {
        const double x = 2.0 * i;
        many.positions.push_back({x, 0, 0});
        many.positions.push_back({x + 1, 0, 0});
        many.positions.push_back({x, 1, 0});
        many.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    CModel* model = setModel(many);
    doc->settings.defaultFlapHeightMM = 3.0;
    RecordingCoreUi cancelling;
    cancelling.cancelProgressFromMessage = "Laying out...";
    cancelling.cancelProgressAfterPumps = 1;
    EXPECT_EQ(unfold(), nullptr);
    EXPECT_EQ(cancelling.count(126), 1);
    EXPECT_EQ(cancelling.messages.size(), 1u);
    ASSERT_EQ(cancelling.progressLogs.size(), 1u);
    EXPECT_TRUE(cancelling.progressLogs[0].cancelSeen);
    EXPECT_EQ(doc->settings.defaultFlapHeightMM, 3.0);
    expectNoPatternLinks(*model);
}

// Faces grouped by part and every corner position, in model order.
struct Snapshot {
    std::vector<int> partOfFace;
    std::vector<qvx::Vec2> positions;
    std::vector<qvx::Vec2> boxes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const CModel& model, const CPattern& pattern)
{
    Snapshot s;
    std::map<const TKpart*, int> index;
    for (std::size_t i = 0; i < pattern.parts.size(); ++i) {
        index[pattern.parts[i]] = static_cast<int>(i);
        s.boxes.push_back({pattern.parts[i]->x, pattern.parts[i]->y});
    }
    for (const CModelObject* o : model.objects)
        for (const CFace* f : o->faces) {
            s.partOfFace.push_back(f->part ? index[f->part] : -1);
            for (const CHalfEdge* c : f->corners)
                s.positions.push_back(c->pos2D);
        }
    return s;
}

TEST_F(UnfoldTest, RunsRepeat)
{
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        iUnfoldMethod = method;
        setModel(unfoldfix::icosphere(2));
        ASSERT_NE(unfold(), nullptr);
        const Snapshot first = snapshot(*doc->model, *doc->pattern);
        setModel(unfoldfix::icosphere(2));
        ASSERT_NE(unfold(), nullptr);
        EXPECT_TRUE(first == snapshot(*doc->model, *doc->pattern));
        EXPECT_GT(doc->pattern->parts.size(), 0u);
    }
}

// The standard method below 4000 faces takes, at every step, the candidate of the smallest key x
// face count (equal values: the one latest in the initial order). A plain loop that sorts the
// whole list before each step, and places, tests and merges with the public steps (which look at
// every face), must give the same parts.
void referenceGreedy(CUnfolder& unfolder, std::vector<CEdge*> list, bool resort)
{
    const double w = g_pGFdoc->settings.paper.getPrintableWidth();
    const double h = g_pGFdoc->settings.paper.getPrintableHeight();
    std::map<const CEdge*, std::size_t> initialIndex;
    for (std::size_t i = 0; i < list.size(); ++i)
        initialIndex[list[i]] = i;
    auto before = [&](const CEdge* a, const CEdge* b) {
        if (compareJoinCandidates(a, b))
            return true;
        return !compareJoinCandidates(b, a) && initialIndex[a] < initialIndex[b];
    };
    while (!list.empty()) {
        if (resort)
            std::sort(list.begin(), list.end(), before);
        CEdge* e = list.back();
        list.pop_back();
        if (e->flag || e->joinKey < 0 || e->halfEdgeA->face->part == e->halfEdgeB->face->part)
            continue;
        qvx::Box2 box;
        if (unfolder.placePartOnEdge(e->halfEdgeA, box) || !unfolder.fitsOnPage(box, w, h)) {
            e->flag = true;
            e->joinKey = -1;
            continue;
        }
        unfolder.mergeParts(e->halfEdgeA);
        e->flag = true;
    }
}

// The joining pass on a fresh model of one-face parts, or the reference loop above; the parts
// it leaves, and the face count of the largest into `largest`.
class JoinPassTest : public UnfoldTest {
protected:
    Snapshot joinAll(const Mesh& mesh, bool resort, bool reference, std::size_t* largest = nullptr)
    {
        setModel(mesh);
        CUnfolder unfolder;
        for (CModelObject* o : doc->model->objects) {
            for (CFace* f : o->faces)
                unfolder.flattenFace(f);
            for (CEdge* e : o->edges)
                e->flag = false;
        }
        std::vector<CEdge*> list;
        makeJoinKeys(doc->model, list);
        std::stable_sort(list.begin(), list.end(), [](const CEdge* a, const CEdge* b) { return a->joinKey > b->joinKey; });
        if (reference)
            referenceGreedy(unfolder, list, resort);
        else
            unfolder.joinPartsGreedy(list, resort);
        std::erase(unfolder.pattern->parts, nullptr);
        if (largest)
            for (const TKpart* part : unfolder.pattern->parts)
                *largest = std::max(*largest, part->faces.size());
        const Snapshot result = snapshot(*doc->model, *unfolder.pattern);
        for (CModelObject* o : doc->model->objects)
            for (CFace* f : o->faces)
                f->part = nullptr;
        return result;
    }
};

TEST_F(JoinPassTest, IncrementalCandidateOrderMatchesSortingEveryStep)
{
    bUnfoldSymmetrically = false;
    doc->modelScale = 10.0;
    // The same without re-sorting (the order of 4000 faces and more) on a larger model.
    struct Case {
        Mesh mesh;
        bool resort;
    };
    // Fans of many faces round one vertex, flat and corrugated (some joins there must be refused),
    // where the joining pass compares faces at the centre by their angles there.
    const Case cases[] = {{unfoldfix::icosphere(2), true},   {unfoldfix::wavySheet(12, 9, 0.6), true},
                          {unfoldfix::icosphere(3), false},  {unfoldfix::fan(240), true},
                          {unfoldfix::fan(240), false},      {unfoldfix::fan(240, 400.0), true},
                          {unfoldfix::fan(240, 400.0), false}, {unfoldfix::fan(240, 700.0), true},
                          {unfoldfix::fan(240, 700.0), false}};
    for (const Case& k : cases) {
        const Mesh& mesh = k.mesh;
        const Snapshot results[2] = {joinAll(mesh, k.resort, false), joinAll(mesh, k.resort, true)};
        EXPECT_TRUE(results[0] == results[1]);
        EXPECT_LT(*std::max_element(results[0].partOfFace.begin(), results[0].partOfFace.end()) + 1,
                  static_cast<int>(results[0].partOfFace.size()));
    }
}

// Parts that grow to thousands of faces: a large part that a smaller one joins stays where it
// is, in a frame of its own, and the smaller one is placed into that frame. The joins are those
// of the public steps (which always move the part across the edge), and the positions the same
// but for rounding.
TEST_F(JoinPassTest, LargePartsKeptInTheirOwnFrameJoinAsTheReferenceDoes)
{
    bUnfoldSymmetrically = false;
    doc->modelScale = 40.0;
    const Mesh mesh = unfoldfix::icosphere(4);
    std::size_t largest = 0;
    const Snapshot results[2] = {joinAll(mesh, false, false, &largest), joinAll(mesh, false, true)};
    EXPECT_GT(largest, 2048u) << "the parts must grow past the size at which they stay put";
    EXPECT_EQ(results[0].partOfFace, results[1].partOfFace);
    ASSERT_EQ(results[0].positions.size(), results[1].positions.size());
    double extent = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < results[1].positions.size(); ++i) {
        extent = std::max({extent, std::fabs(results[1].positions[i].x), std::fabs(results[1].positions[i].y)});
        worst = std::max(worst, qvx::distance(results[0].positions[i], results[1].positions[i]));
    }
    EXPECT_LT(worst, 1e-9 * extent);
}

// A fan of `count` (even) long thin triangles round the vertex at the origin whose corner angles
// there add up to `angleSumDeg`: the rim vertices lie at distance `radius` round the Z axis,
// alternately raised and lowered by the height that gives that sum (a saddle above 360 degrees).
Mesh saddleFan(int count, double angleSumDeg, double radius)
{
    const double step = 2.0 * kPi / count;
    const double corner = angleSumDeg * kPi / 180.0 / count;
    const double h = std::sqrt((std::cos(step) - std::cos(corner)) / (1.0 + std::cos(corner)));
    Mesh m;
    m.positions.push_back({0, 0, 0});
    for (int i = 0; i < count; ++i)
        m.positions.push_back(qvx::Vec3{std::cos(i * step), std::sin(i * step), i % 2 ? -h : h} * radius);
    for (int i = 0; i < count; ++i)
        m.faces.push_back({0, 1 + i, 1 + (i + 1) % count});
    return m;
}

// The largest area (square millimetres on paper) that two faces of one part share, over every pair
// of faces of every part.
double largestSelfOverlap(const CPattern& pattern)
{
    double largest = 0.0;
    for (const TKpart* part : pattern.parts)
        for (std::size_t i = 0; i < part->faces.size(); ++i)
            for (std::size_t j = i + 1; j < part->faces.size(); ++j) {
                const auto& a = part->faces[i]->corners;
                const auto& b = part->faces[j]->corners;
                double shared = 0.0;
                for (std::size_t p = 1; p + 1 < a.size(); ++p)
                    for (std::size_t q = 1; q + 1 < b.size(); ++q)
                        shared += qvx::triangleOverlapArea(a[0]->pos2D, a[p]->pos2D, a[p + 1]->pos2D, b[0]->pos2D,
                                                           b[q]->pos2D, b[q + 1]->pos2D);
                largest = std::max(largest, shared);
            }
    return largest;
}

TEST_F(UnfoldTest, NoPartOverlapsItselfAtASaddleVertex)
{
    // The corner angles at the centre add up to 368 degrees, so the faces cannot all lie flat in
    // one part: joined all round, the last face would cover an 8-degree wedge of the first. In a
    // model measured in metres (5 mm faces at 1000 mm per unit) the outlines of that wedge meet
    // only near shared corners, and neither face's inner point lies in the other.
    struct Case {
        int count;
        double radius, scale;
    } cases[] = {{16, 0.005, 1000.0}, {32, 0.005, 1000.0}, {32, 1.0, 30.0}};
    for (const Case& k : cases) {
        const Mesh saddle = saddleFan(k.count, 368.0, k.radius);
        {
            CModel* model = setModel(saddle);
            double sum = 0.0;
            for (const CFace* f : model->objects[0]->faces)
                sum += qvx::angle(f->corners[1]->vertex->pos(), f->corners[2]->vertex->pos());
            ASSERT_NEAR(sum * 180.0 / kPi, 368.0, 1e-9);
        }
        for (int method : {0, 1}) {
            SCOPED_TRACE(testing::Message() << k.count << " faces of " << k.radius * k.scale << " mm, method " << method);
            iUnfoldMethod = method;
            doc->modelScale = k.scale;
            setModel(saddle);
            ASSERT_NE(unfold(), nullptr);
            const Counts c = countPattern(*doc->pattern);
            EXPECT_EQ(c.faces, k.count);
            EXPECT_GE(c.parts, 2);
            EXPECT_LE(largestSelfOverlap(*doc->pattern), 1e-6);
        }
    }
}

TEST_F(UnfoldTest, FanPartsHaveNoOverlappingFaces)
{
    // A thousand thin triangles round one vertex, which every face of a part touches: a flat disc
    // lies in one part; fans whose corner angles add up to 400 or 700 degrees need at least two,
    // and no two faces of a part may share area.
    struct Case {
        double angleSum;
        int minParts, maxParts;
    } cases[] = {{360.0, 1, 1}, {400.0, 2, 4}, {700.0, 2, 8}};
    const int count = 1000;
    for (const Case& k : cases) {
        for (int method : {0, 1}) {
            SCOPED_TRACE(testing::Message() << k.angleSum << " degrees, method " << method);
            iUnfoldMethod = method;
            setModel(unfoldfix::fan(count, k.angleSum));
            ASSERT_NE(unfold(), nullptr);
            const Counts c = countPattern(*doc->pattern);
            EXPECT_EQ(c.faces, count);
            EXPECT_GE(c.parts, k.minParts);
            EXPECT_LE(c.parts, k.maxParts);
            EXPECT_LE(largestSelfOverlap(*doc->pattern), 1e-6);
        }
    }
}

TEST_F(UnfoldTest, FlapAnglesOfAllCornersMatchTheWalkOfEachCorner)
{
    // initFlapAngles walks round each vertex once for all its corners; every corner must get
    // exactly the angle of its own walk: open and closed fans (a chain and a ring of corners round
    // the centre, flat or with sharp folds), a closed sphere and an open sheet, with the largest
    // angle small, usual and beyond a full turn.
    Mesh closedFan = unfoldfix::fan(200);
    closedFan.positions.pop_back();
    closedFan.faces.back()[2] = 1;
    // Faces of many corners have the corners before their corners looked up instead of walked.
    const Mesh meshes[] = {unfoldfix::fan(200),
                           unfoldfix::fan(200, 400.0),
                           closedFan,
                           unfoldfix::icosphere(2),
                           unfoldfix::wavySheet(6, 5, 0.6),
                           fixtures::manyCornerFace(fixtures::ManyCornerShape::Star, 200, true),
                           fixtures::manyCornerFace(fixtures::ManyCornerShape::Comb, 200, false)};
    for (const Mesh& mesh : meshes)
        for (double maxDegrees : {1.0, 45.0, 400.0}) {
            SCOPED_TRACE(testing::Message() << mesh.faces.size() << " faces, at most " << maxDegrees << " degrees");
            CModel* model = setModel(mesh);
            initFlapAngles(*model, maxDegrees);
            for (const CModelObject* o : model->objects)
                for (const CFace* f : o->faces)
                    for (const CHalfEdge* c : f->corners) {
                        const double end = getFlapBaseAngle(*c, true, maxDegrees);
                        const double start = getFlapBaseAngle(*c, false, maxDegrees);
                        // Bit for bit: the same angles added in the same order.
                        EXPECT_EQ(std::memcmp(&c->flapAngleEnd, &end, sizeof end), 0) << c->flapAngleEnd << " " << end;
                        EXPECT_EQ(std::memcmp(&c->flapAngleStart, &start, sizeof start), 0) << c->flapAngleStart << " " << start;
                    }
        }
}

TEST_F(UnfoldTest, FaceOfManyCornersWithItsBackUnfoldsInTimeLinearInItsCorners)
{
    // A flat face of 32,768 corners and its back in another material: materials are unfolded
    // apart, so every one of its edges is a cut, whose flap goes on the smaller face (the two
    // are the same size) and may merge with its neighbours. Each face is measured once, and the
    // corner before a corner is not found by walking round the face.
    bUnfoldSeparateMaterials = true;
    for (const auto shape : {fixtures::ManyCornerShape::Star, fixtures::ManyCornerShape::Comb, fixtures::ManyCornerShape::Zigzag})
        for (int method : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << ", method " << method);
            iUnfoldMethod = method;
            CModel* model = setModel(fixtures::manyCornerFace(shape, 32768, true));
            model->objects.front()->faces.back()->materialIndex = 1;
            expectWithinCpuSeconds(20, [this] {
                if (unfold() == nullptr || doc->pattern->parts.size() != 2)
                    return false;
                // Every cut has its flap on exactly one side.
                const CFace* front = doc->model->objects.front()->faces.front();
                for (const CHalfEdge* c : front->corners)
                    if (c->partner == nullptr || c->joined != nullptr || c->hasFlap == c->partner->hasFlap)
                        return false;
                return true;
            });
        }
}

TEST_F(UnfoldTest, FastUnfoldOfDenseClosedMeshWalksEachOutlineOnce)
{
    // A rough closed torus of 270,000 triangles: the fast method grows a part of over a hundred
    // thousand faces whose outline passes nearly every face (the roughness keeps the near edges
    // apart). The flap sides are decided by one walk round each
    // outline, not by walks that give up on a long outline and start again from every edge they
    // did not reach.
    iUnfoldMethod = 1;
    doc->modelScale = 15.0;
    setModel(unfoldfix::bumpyTorus(750, 180, 0.03));
    expectWithinCpuSeconds(200, [this] {
        if (unfold() == nullptr)
            return false;
        std::size_t faces = 0, largest = 0;
        for (const TKpart* part : doc->pattern->parts) {
            faces += part->faces.size();
            largest = std::max(largest, part->faces.size());
            // Every cut of the part has its flap on exactly one side.
            for (const CPartEdge* r : part->edges) {
                const CHalfEdge* c = r->thisSide;
                if (c->joined == nullptr && c->partner != nullptr && c->hasFlap == c->partner->hasFlap)
                    return false;
            }
        }
        return faces == 270000 && largest > 100000;
    });
}

} // namespace

