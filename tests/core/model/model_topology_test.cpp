#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/records/RecordPool.h"
#include "core/settings/Options.h"
#include "platform/Strings.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

using fixtures::buildModel;

namespace {

constexpr double kPi = 3.14159265358979323846;

CHalfEdge* findCorner(CModel& model, qvx::Vec3 from, qvx::Vec3 to)
{
    for (CModelObject* o : model.objects)
        for (CFace* f : o->faces)
            for (CHalfEdge* c : f->corners)
                if (c->vertex->pos() == from && c->next->vertex->pos() == to)
                    return c;
    return nullptr;
}

// Checks the invariants of a linked model: rings, edge ends, mutual partners on the same edge.
void expectConsistent(const CModel& model)
{
    for (const CModelObject* o : model.objects) {
        for (const CFace* f : o->faces) {
            for (const CHalfEdge* c : f->corners) {
                ASSERT_EQ(c->face, f);
                ASSERT_EQ(c->next->prev(), c);
                ASSERT_NE(c->edge, nullptr);
                if (c->partner) {
                    EXPECT_EQ(c->partner->partner, c);
                    EXPECT_EQ(c->partner->edge, c->edge);
                    EXPECT_EQ(c->partner->vertex, c->next->vertex);
                }
            }
        }
        for (const CEdge* e : o->edges) {
            ASSERT_NE(e->halfEdgeA, nullptr);
            EXPECT_EQ(e->vertexA, e->halfEdgeA->vertex);
            EXPECT_EQ(e->vertexB, e->halfEdgeA->next->vertex);
            EXPECT_EQ(e->halfEdgeA->edge, e);
            if (e->mirror) {
                EXPECT_EQ(e->mirror->mirror, e);
            }
        }
    }
}

struct SolidCase {
    const char* name;
    fixtures::MeshData mesh;
    int edges;
    double foldAngle;
};

TEST(ModelTopology, ClosedSolidsFoldAnglesAndConvexity)
{
    const SolidCase cases[] = {
        {"cube", fixtures::cube(), 12, 90.0},
        {"tetrahedron", fixtures::tetrahedron(), 6, 70.5288},
        {"octahedron", fixtures::octahedron(), 12, 109.4712},
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = buildModel(c.mesh);
        expectConsistent(*model);
        EXPECT_EQ(fixtures::countEdges(*model), c.edges);
        EXPECT_EQ(fixtures::countBorderEdges(*model), 0);
        for (const CEdge* e : model->objects[0]->edges) {
            EXPECT_NEAR(e->foldAngle, c.foldAngle, 1e-4);
            EXPECT_TRUE(e->convex);
        }
        // Seen from inside (normals inward) the same folds are valleys.
        auto inside = buildModel(fixtures::reversed(c.mesh));
        for (const CEdge* e : inside->objects[0]->edges) {
            EXPECT_NEAR(e->foldAngle, c.foldAngle, 1e-4);
            EXPECT_FALSE(e->convex);
        }
    }
}

TEST(ModelTopology, OpenBoxHasFourBorderEdges)
{
    auto model = buildModel(fixtures::openBox());
    expectConsistent(*model);
    EXPECT_EQ(fixtures::countEdges(*model), 12);
    EXPECT_EQ(fixtures::countBorderEdges(*model), 4);
    for (const CEdge* e : model->objects[0]->edges)
        if (e->isBorder()) {
            EXPECT_EQ(e->foldAngle, 0.0);
        }
}

TEST(ModelTopology, SameWindingTrianglesStayUnpaired)
{
    fixtures::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    mesh.faces = {{0, 1, 2}, {0, 1, 3}}; // both run 0 -> 1
    auto model = buildModel(mesh);
    expectConsistent(*model);
    EXPECT_EQ(fixtures::countEdges(*model), 6);
    EXPECT_EQ(fixtures::countBorderEdges(*model), 6);
    const CVertex* v0 = model->objects[0]->vertices[0];
    const CVertex* v1 = model->objects[0]->vertices[1];
    int along = 0;
    for (const CEdge* e : model->objects[0]->edges)
        along += (e->vertexA == v0 && e->vertexB == v1) ? 1 : 0;
    EXPECT_EQ(along, 2);
}

TEST(ModelTopology, JoinIsolatedEdgesOfSplitCube)
{
    RecordingCoreUi ui;
    auto model = buildModel(fixtures::splitVertices(fixtures::cube()));
    EXPECT_EQ(fixtures::countEdges(*model), 24);
    EXPECT_EQ(fixtures::countBorderEdges(*model), 24);
    EXPECT_EQ(fixtures::countVertices(*model), 24);

    EXPECT_EQ(model->joinIsolatedEdges(true), 12);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 236);
    EXPECT_EQ(ui.messages[0].text, "12 edges were merged.");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(fixtures::countEdges(*model), 12);
    EXPECT_EQ(fixtures::countBorderEdges(*model), 0);
    EXPECT_EQ(fixtures::countVertices(*model), 8);
    expectConsistent(*model);
    for (const CEdge* e : model->objects[0]->edges) {
        EXPECT_NEAR(e->foldAngle, 90.0, 1e-9);
        EXPECT_TRUE(e->convex);
    }
    // Every vertex's adjacency is rebuilt: three corners meet at each cube corner.
    for (const CVertex* v : model->objects[0]->vertices)
        EXPECT_EQ(v->adjacent.size(), 3u);

    // Nothing left to join: the message appears only when asked for.
    EXPECT_EQ(model->joinIsolatedEdges(false), 0);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// The join's message counts in the singular for one edge, in every interface language.
TEST(ModelTopology, JoinMessageTakesTheSingularForOneEdge)
{
    const struct {
        int language;
        const char* one;
        const char* two;
    } languages[] = {
        {LangEnglish, "1 edge was merged.", "2 edges were merged."},
        {LangJapanese, "1 本の辺を結合しました。", "2 本の辺を結合しました。"},
        {LangChinese, "已合并 1 条边。", "已合并 2 条边。"},
        {LangSpanish, "Se unió 1 arista.", "Se unieron 2 aristas."},
        {LangGerman, "1 Kante wurde verbunden.", "2 Kanten wurden verbunden."},
        {LangFrench, "1 arête a été jointe.", "2 arêtes ont été jointes."},
        {LangPortuguese, "1 aresta foi unida.", "2 arestas foram unidas."},
    };
    // A square cut along its diagonal joins one edge; two such squares side by side, two.
    fixtures::MeshData twoSquares = fixtures::squareGrid(1, true);
    for (const std::vector<int>& face : fixtures::squareGrid(1, true).faces) {
        std::vector<int> shifted;
        for (int v : face) shifted.push_back(v + static_cast<int>(twoSquares.positions.size()));
        twoSquares.faces.push_back(shifted);
    }
    for (const qvx::Vec3& p : fixtures::squareGrid(1, true).positions)
        twoSquares.positions.push_back(p + qvx::Vec3{3, 0, 0});
    const std::filesystem::path catalogs = catalogFolder();
    for (const auto& l : languages) {
        ASSERT_EQ(setUiLanguage(l.language, catalogs), l.language);
        const struct {
            fixtures::MeshData mesh;
            int joined;
            const char* text;
        } meshes[] = {{fixtures::splitVertices(fixtures::squareGrid(1, true)), 1, l.one},
                      {fixtures::splitVertices(twoSquares), 2, l.two}};
        for (const auto& m : meshes) {
            RecordingCoreUi ui;
            auto model = buildModel(m.mesh);
            model->computeBoundingBox();
            EXPECT_EQ(model->joinIsolatedEdges(true), m.joined);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, m.text) << l.language;
        }
    }
    setUiLanguage(LangEnglish);
}

// What a join pass may change: every edge's mark, mirror and ends, every vertex's corner list.
struct LinkState {
    std::vector<const void*> items;
    std::vector<bool> marks;
    bool operator==(const LinkState&) const = default;
};

LinkState linkStateOf(const CModel& model)
{
    LinkState s;
    for (const CModelObject* o : model.objects) {
        for (const CEdge* e : o->edges) {
            s.items.insert(s.items.end(), {e, e->mirror, e->vertexA, e->vertexB, e->halfEdgeA, e->halfEdgeB});
            s.marks.push_back(e->flag);
        }
        for (const CVertex* v : o->vertices) {
            s.items.push_back(v);
            s.items.insert(s.items.end(), v->adjacent.begin(), v->adjacent.end());
        }
    }
    return s;
}

TEST(ModelTopology, JoinWithNothingToJoinLeavesTheModelAsItWas)
{
    RecordingCoreUi ui;
    fixtures::MeshData open = fixtures::cube();
    open.faces.pop_back(); // a hole: border edges without a partner anywhere
    for (const fixtures::MeshData& mesh : {fixtures::cube(), open}) {
        auto model = buildModel(mesh);
        model->computeBoundingBox();
        model->rebuildVertexAdjacency();
        model->linkMirrorEdges();
        const LinkState before = linkStateOf(*model);
        EXPECT_EQ(model->joinIsolatedEdges(false), 0);
        EXPECT_TRUE(linkStateOf(*model) == before);
        // The same as rebuilding and relinking everything, which the pass no longer does.
        model->rebuildVertexAdjacency();
        model->linkMirrorEdges();
        EXPECT_TRUE(linkStateOf(*model) == before);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(model->joinIsolatedEdges(true), 0); // asked for: the message still comes
        EXPECT_EQ(ui.messages.size(), 1u);
        ui.messages.clear();
    }

    // Edges marked by an earlier mirror linking are not taken for joined ones.
    auto split = buildModel(fixtures::splitVertices(fixtures::cube()));
    split->computeBoundingBox();
    split->linkMirrorEdges();
    EXPECT_EQ(split->joinIsolatedEdges(false), 12);
    EXPECT_EQ(fixtures::countEdges(*split), 12);
    EXPECT_EQ(fixtures::countBorderEdges(*split), 0);
    expectConsistent(*split);
}

TEST(ModelTopology, JoinSurvivesHugeAndNonFiniteCoordinates)
{
    RecordingCoreUi ui;
    fixtures::MeshData mesh = fixtures::splitVertices(fixtures::cube());
    mesh.positions[0] = {1e300, -1e300, 1e300};
    mesh.positions[1] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
    mesh.positions[2] = {std::numeric_limits<double>::infinity(), 0, 0};
    auto model = buildModel(mesh);
    model->joinIsolatedEdges(false);
    model->linkMirrorEdges();
    expectConsistent(*model);

    auto empty = std::make_unique<CModel>();
    empty->computeBoundingBox();
    EXPECT_EQ(empty->joinIsolatedEdges(false), 0);
    empty->linkMirrorEdges();
}

TEST(ModelTopology, MirrorLinks)
{
    auto model = buildModel(fixtures::cube());
    model->linkMirrorEdges();
    expectConsistent(*model);
    int linked = 0;
    for (const CEdge* e : model->objects[0]->edges) {
        const double midX = (e->vertexA->x + e->vertexB->x) / 2;
        if (midX == 0.0) {
            EXPECT_EQ(e->mirror, nullptr); // lies across the plane
            continue;
        }
        ASSERT_NE(e->mirror, nullptr);
        ++linked;
        const double mirrorMidX = (e->mirror->vertexA->x + e->mirror->vertexB->x) / 2;
        EXPECT_EQ(mirrorMidX, -midX);
        EXPECT_EQ((e->vertexA->y + e->vertexB->y), (e->mirror->vertexA->y + e->mirror->vertexB->y));
        EXPECT_EQ((e->vertexA->z + e->vertexB->z), (e->mirror->vertexA->z + e->mirror->vertexB->z));
    }
    EXPECT_EQ(linked, 8);

    auto positive = buildModel(fixtures::cube(1.0, {1.0, 0, 0}));
    positive->linkMirrorEdges();
    for (const CEdge* e : positive->objects[0]->edges)
        EXPECT_EQ(e->mirror, nullptr);
}

TEST(ModelTopology, MirrorLinksAcrossObjects)
{
    auto model = std::make_unique<CModel>();
    fixtures::addObject(*model, fixtures::cube(0.5, {2, 0, 0}));
    fixtures::addObject(*model, fixtures::cube(0.5, {-2, 0, 0}));
    model->computeBoundingBox();
    model->linkMirrorEdges();
    for (const CEdge* e : model->objects[0]->edges) {
        ASSERT_NE(e->mirror, nullptr);
        EXPECT_EQ(e->mirror->halfEdgeA->face->object, model->objects[1]);
    }
}

// How many edges have a mirror, and a digest of which edge links to which (each link as the
// numbers of its two edges in model order).
struct MirrorLinks {
    std::size_t count;
    std::uint64_t digest;
};

MirrorLinks mirrorLinksOf(const CModel& model)
{
    std::vector<const CEdge*> order;
    for (const CModelObject* o : model.objects)
        order.insert(order.end(), o->edges.begin(), o->edges.end());
    std::unordered_map<const CEdge*, std::uint64_t> number;
    for (std::size_t i = 0; i < order.size(); ++i)
        number[order[i]] = i;
    MirrorLinks links{0, 14695981039346656037ull};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint64_t other = order[i]->mirror ? number.at(order[i]->mirror) + 1 : 0;
        links.count += other != 0;
        links.digest = (links.digest ^ other) * 1099511628211ull;
    }
    return links;
}

// Edges crowded within the linking distance: a sphere of small edges beside a far cube that
// makes the model large, so that each edge finds a dozen or more mirror candidates and many
// find their first ones taken. Which edge links to which is pinned (what the linking gave when
// it searched every candidate in turn), over the sizes that link on one thread and on several.
TEST(ModelTopology, MirrorLinksOfCrowdedEdgesArePinned)
{
    struct Case {
        int subdivisions;
        double cubeDistance;
        std::size_t links;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {3, 40.0, 1860, 10086372372110200727ull},
        {5, 8.0, 30544, 18244531985733002861ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subdivisions);
        auto model = std::make_unique<CModel>();
        fixtures::addObject(*model, fixtures::icosphere(c.subdivisions));
        fixtures::addObject(*model, fixtures::cube(0.5, {0, c.cubeDistance, 0}));
        model->computeBoundingBox();
        model->linkMirrorEdges();
        expectConsistent(*model);
        const MirrorLinks links = mirrorLinksOf(*model);
        EXPECT_EQ(links.count, c.links);
        EXPECT_EQ(links.digest, c.digest);
    }
}

// `copies` of a triangle at x > 0 and as many of its mirror image, face after face, each copy
// with vertices of its own (or all copies on the same three vertices).
fixtures::MeshData mirroredTriangles(int copies, bool shared)
{
    const qvx::Vec3 corners[3] = {{1, 0, 0}, {2, 0, 0.5}, {1.5, 1, 0}};
    fixtures::MeshData mesh;
    for (int k = 0; k < copies; ++k) {
        for (int side : {1, -1}) {
            if (shared && k > 0) {
                mesh.faces.push_back(side > 0 ? std::vector<int>{0, 1, 2} : std::vector<int>{5, 4, 3});
                continue;
            }
            const int first = static_cast<int>(mesh.positions.size());
            for (const qvx::Vec3& c : corners)
                mesh.positions.push_back({side * c.x, c.y, c.z});
            // The mirror image turns the other way round.
            mesh.faces.push_back(side > 0 ? std::vector<int>{first, first + 1, first + 2} : std::vector<int>{first + 2, first + 1, first});
        }
    }
    return mesh;
}

// Every edge of copy k (faces 2k and 2k + 1) is linked to its mirror image in the same copy:
// the edges take their mirrors in order however many lie on one spot.
bool coincidentMirrorsLinkInOrder(CModel& model)
{
    model.linkMirrorEdges();
    const CModelObject& o = *model.objects[0];
    std::unordered_map<const CFace*, std::size_t> faceNumber;
    for (std::size_t f = 0; f < o.faces.size(); ++f)
        faceNumber[o.faces[f]] = f;
    for (const CEdge* e : o.edges) {
        if (e->mirror == nullptr || e->mirror->mirror != e)
            return false;
        const std::size_t f = faceNumber.at(e->halfEdgeA->face), g = faceNumber.at(e->mirror->halfEdgeA->face);
        if (f / 2 != g / 2 || f == g)
            return false;
        if (e->vertexA->x + e->vertexB->x != -(e->mirror->vertexA->x + e->mirror->vertexB->x) ||
            e->vertexA->y + e->vertexB->y != e->mirror->vertexA->y + e->mirror->vertexB->y)
            return false;
    }
    return o.edges.size() == o.faces.size() * 3;
}

// Mirror pairs on one spot: once the first candidates of an edge are taken, the search among the
// free ones must not walk over all the taken ones again.
TEST(ModelTopology, MirrorLinksOfCoincidentPairsTakeTheirMatesInOrder)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        auto few = buildModel(mirroredTriangles(50, shared));
        EXPECT_TRUE(coincidentMirrorsLinkInOrder(*few));
        expectConsistent(*few);
    }
    expectWithinCpuSeconds(20, [] {
        auto model = buildModel(mirroredTriangles(20000, true));
        return coincidentMirrorsLinkInOrder(*model);
    });
}

// `copies` of one triangle on the same three vertices, then (with `reversedToo`) as many turned
// the other way on vertices of their own at the same places.
fixtures::MeshData repeatedTriangle(int copies, bool reversedToo)
{
    fixtures::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0.25, 1, 0.5}};
    for (int k = 0; k < copies; ++k)
        mesh.faces.push_back({0, 1, 2});
    for (int k = 0; reversedToo && k < copies; ++k) {
        const int first = static_cast<int>(mesh.positions.size());
        mesh.positions.insert(mesh.positions.end(), {{0, 0, 0}, {1, 0, 0}, {0.25, 1, 0.5}});
        mesh.faces.push_back({first + 2, first + 1, first});
    }
    return mesh;
}

// Copies of one face: alone they join nothing; with as many turned the other way, copy k of the
// one joins copy k of the other along all three edges.
bool repeatedTrianglesJoin(CModel& model, int copies, bool reversedToo)
{
    const int joined = model.joinIsolatedEdges(false);
    const CModelObject& o = *model.objects[0];
    if (!reversedToo)
        return joined == 0 && fixtures::countBorderEdges(model) == 3 * copies;
    if (joined != 3 * copies || fixtures::countBorderEdges(model) != 0 || o.edges.size() != 3u * copies || o.vertices.size() != 3)
        return false;
    std::unordered_map<const CFace*, int> faceNumber;
    for (std::size_t f = 0; f < o.faces.size(); ++f)
        faceNumber[o.faces[f]] = static_cast<int>(f);
    for (const CEdge* e : o.edges)
        if (faceNumber.at(e->halfEdgeA->face) + copies != faceNumber.at(e->halfEdgeB->face))
            return false;
    return true;
}

// Repeated faces crowd one cell of the join's search with copies of an edge that match nothing
// (or only their own counterpart): each search must cost about the same however many there are.
TEST(ModelTopology, JoinOfRepeatedTrianglesCostsTheSameForEveryCopy)
{
    RecordingCoreUi ui;
    for (bool reversedToo : {false, true}) {
        SCOPED_TRACE(reversedToo);
        auto few = buildModel(repeatedTriangle(40, reversedToo));
        EXPECT_TRUE(repeatedTrianglesJoin(*few, 40, reversedToo));
        expectConsistent(*few);
        expectWithinCpuSeconds(20, [reversedToo] {
            auto model = buildModel(repeatedTriangle(20000, reversedToo));
            return repeatedTrianglesJoin(*model, 20000, reversedToo);
        });
    }
}

// What joining a model built from the mesh gave: how many edges were joined, and a digest of
// which edges join, which vertices stay and the mirror links after (every vertex, corner and
// edge numbered in model order).
struct JoinResult {
    int joined;
    std::uint64_t digest;
};

JoinResult joinOf(const fixtures::MeshData& mesh)
{
    auto model = buildModel(mesh);
    std::unordered_map<const void*, std::uint64_t> number;
    for (const CVertex* v : model->objects[0]->vertices)
        number.emplace(v, number.size() + 1);
    for (const CFace* f : model->objects[0]->faces)
        for (const CHalfEdge* h : f->corners)
            number.emplace(h, number.size() + 1);
    JoinResult result{model->joinIsolatedEdges(false), 14695981039346656037ull};
    expectConsistent(*model);
    const std::vector<CEdge*>& edges = model->objects[0]->edges;
    for (const CEdge* e : edges)
        number.emplace(e, number.size() + 1);
    auto add = [&result, &number](const void* item) { result.digest = (result.digest ^ (item ? number.at(item) : 0)) * 1099511628211ull; };
    for (const CEdge* e : edges)
        for (const void* item : {static_cast<const void*>(e->halfEdgeA), static_cast<const void*>(e->halfEdgeB),
                                 static_cast<const void*>(e->vertexA), static_cast<const void*>(e->vertexB),
                                 static_cast<const void*>(e->mirror)})
            add(item);
    for (const CVertex* v : model->objects[0]->vertices)
        add(v);
    return result;
}

// Split faces crowded with copies: exact ones, ones turned the other way and ones moved by less
// than the joining distance (so that joins move the ends of edges still waiting), on a grid
// across x = 0. Which edges join, which vertices stay and the mirror links after are pinned (what
// the join gave when it walked every edge of a cell in turn), small and large enough to link
// mirrors on several threads.
TEST(ModelTopology, JoinOfCrowdedCopiesIsPinned)
{
    RecordingCoreUi ui;
    struct Case {
        int grid;
        int joined;
        std::uint64_t digest;
    };
    const Case cases[] = {{6, 132, 5888194214179621950ull}, {60, 13430, 5286620765379245555ull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        const fixtures::MeshData grid = fixtures::squareGrid(c.grid, true);
        fixtures::MeshData mesh;
        fixtures::Sequence sequence(12345);
        auto random = [&sequence] { return sequence.next(); };
        const double jitter = 1e-6 * c.grid * 0.4; // below the joining distance of 1e-6 of the size
        auto addFace = [&](const std::vector<int>& face, bool reverse, bool jittered) {
            std::vector<int> corners;
            for (int v : face) {
                qvx::Vec3 p = grid.positions[static_cast<std::size_t>(v)];
                p.x -= c.grid / 2.0;
                if (jittered)
                    p += qvx::Vec3{random() - 0.5, random() - 0.5, random() - 0.5} * jitter;
                corners.push_back(static_cast<int>(mesh.positions.size()));
                mesh.positions.push_back(p);
            }
            if (reverse)
                std::reverse(corners.begin(), corners.end());
            mesh.faces.push_back(corners);
        };
        for (const std::vector<int>& face : grid.faces) {
            addFace(face, false, false);
            const double r = random();
            if (r < 0.3)
                addFace(face, false, false);
            else if (r < 0.5)
                addFace(face, true, false);
            else if (r < 0.7)
                addFace(face, random() < 0.5, true);
        }
        fixtures::shuffleFaces(mesh, sequence);
        const JoinResult result = joinOf(mesh);
        EXPECT_EQ(result.joined, c.joined);
        EXPECT_EQ(result.digest, c.digest);
    }
}

// A fan of `count` triangles round the origin, each on vertices of its own, so small that every
// corner lies within the joining distance (1e-6 of the size) of every other, beside a large
// triangle that gives the model its size: each edge of the fan matches every edge turned the
// other way, and each join moves the ends of edges still waiting.
fixtures::MeshData fanWithinJoiningDistance(int count)
{
    fixtures::MeshData mesh;
    mesh.positions = {{3, 0, 0}, {5, 0, 0}, {4, 2, 0}};
    mesh.faces = {{0, 1, 2}};
    auto rim = [count](int k) {
        const double angle = 2.0 * kPi * k / count;
        return qvx::Vec3{std::cos(angle), std::sin(angle), 0.1} * 1e-6;
    };
    for (int k = 0; k < count; ++k) {
        const int first = static_cast<int>(mesh.positions.size());
        mesh.positions.insert(mesh.positions.end(), {{0, 0, 0}, rim(k), rim(k + 1)});
        mesh.faces.push_back({first, first + 1, first + 2});
    }
    return mesh;
}

// Many distinct edges in the cells round one point (fans, stars): which edges join, which
// vertices stay and the mirror links after are pinned (what the join gave when it walked every
// edge of a cell in turn).
TEST(ModelTopology, JoinOfEdgesThroughOnePointIsPinned)
{
    struct Case {
        const char* name;
        fixtures::MeshData mesh;
        int joined;
        std::uint64_t digest;
    };
    int turnedFew = 0, turnedMany = 0;
    const Case cases[] = {
        {"star of 300", fixtures::trianglesThroughOnePoint(300, turnedFew), 456, 17749223576758040204ull},
        {"star of 3000", fixtures::trianglesThroughOnePoint(3000, turnedMany), 4566, 5777843555402546809ull},
        {"small fan of 200", fanWithinJoiningDistance(200), 300, 16421515504860071802ull},
        {"small fan of 2000", fanWithinJoiningDistance(2000), 3000, 709869120893070502ull},
    };
    EXPECT_EQ(cases[0].joined, 3 * turnedFew);
    EXPECT_EQ(cases[1].joined, 3 * turnedMany);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JoinResult result = joinOf(c.mesh);
        EXPECT_EQ(result.joined, c.joined);
        EXPECT_EQ(result.digest, c.digest);
    }
}

// A star of distinct edges through one point fills one cell of the join's search: each search
// must cost about the same however many edges share the cell.
TEST(ModelTopology, JoinOfEdgesThroughOnePointCostsTheSameForEveryEdge)
{
    expectWithinCpuSeconds(20, [] {
        int turned = 0;
        auto model = buildModel(fixtures::trianglesThroughOnePoint(30000, turned));
        return model->joinIsolatedEdges(false) == 3 * turned;
    });
}

// Mirror candidates crowded in a few cells, most of them too far to link: which edge links to
// which is pinned (what the linking gave when it searched every candidate in turn), over the
// sizes that link on one thread and on several.
TEST(ModelTopology, MirrorLinksOfMirroredClustersArePinned)
{
    struct Case {
        int count;
        std::size_t links;
        std::uint64_t digest;
    };
    const Case cases[] = {{200, 98, 11852102936370401768ull}, {3000, 1498, 617586640201501760ull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto model = buildModel(fixtures::mirroredClusters(c.count, true));
        model->linkMirrorEdges();
        expectConsistent(*model);
        const MirrorLinks links = mirrorLinksOf(*model);
        EXPECT_EQ(links.count, c.links);
        EXPECT_EQ(links.digest, c.digest);
    }
}

// Mirror candidates that all miss fill the cells next to each edge's own: each search must cost
// about the same however many edges share those cells.
TEST(ModelTopology, MirrorLinksOfMissingMirrorsCostTheSameForEveryEdge)
{
    auto few = buildModel(fixtures::mirroredClusters(300, false));
    few->linkMirrorEdges();
    EXPECT_EQ(mirrorLinksOf(*few).count, 0u);
    expectWithinCpuSeconds(20, [] {
        auto model = buildModel(fixtures::mirroredClusters(30000, false));
        model->linkMirrorEdges();
        return mirrorLinksOf(*model).count == 0;
    });
}

// Two clusters in which every vertex is joined to every other: the edges of each crowd a few
// cells, and every mirror candidate misses. The mirror linking's working memory stays a fraction
// of what the model itself takes (about a kilobyte a face): a tree of every end of the mirrored
// edges beside the crowded cells' trees took some 740 bytes a face.
TEST(ModelTopology, MirrorLinksOfCrowdedClustersTakeLittleMemory)
{
    if (!recordpool::pooling())
        GTEST_SKIP() << "the heap keeps freed memory a while in sanitizer builds";
    auto model = buildModel(fixtures::mirroredClusters(160, false, 160));
    const auto faces = static_cast<std::uint64_t>(model->objects[0]->faces.size());
    malloc_trim(0);
    const std::uint64_t before = statusBytes("VmRSS");
    ASSERT_TRUE(resetPeakResidentSet());
    model->linkMirrorEdges();
    const std::uint64_t peak = statusBytes("VmHWM");
    const std::uint64_t grew = peak - std::min(peak, before);
    std::printf("%llu faces: peak growth of the mirror links %.0f bytes a face\n", static_cast<unsigned long long>(faces),
                static_cast<double>(grew) / static_cast<double>(faces));
    EXPECT_EQ(mirrorLinksOf(*model).count, 0u);
    EXPECT_LT(grew, 600 * faces);
}

TEST(ModelTopology, FlapBaseAngles)
{
    auto cube = buildModel(fixtures::cube());
    auto tetra = buildModel(fixtures::tetrahedron());
    struct Case {
        CModel* model;
        double maxDegrees;
        double expected;
    } cases[] = {{cube.get(), 45, kPi / 4}, {cube.get(), 90, kPi / 2}, {tetra.get(), 90, kPi / 3}};
    for (const Case& c : cases) {
        initFlapAngles(*c.model, c.maxDegrees);
        for (const CFace* f : c.model->objects[0]->faces) {
            for (const CHalfEdge* h : f->corners) {
                EXPECT_NEAR(h->flapAngleEnd, c.expected, 1e-12);
                EXPECT_NEAR(h->flapAngleStart, c.expected, 1e-12);
            }
        }
    }
}

TEST(ModelTopology, FlapBaseAngleAcrossFlatNeighbours)
{
    // A flat fan around the origin: a 30-degree triangle next to the edge, then a flat neighbour,
    // then a fold. Corner c runs origin <- ... so that its partner's fan at the origin is summed.
    fixtures::MeshData mesh;
    const double a30 = kPi / 6;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {std::cos(a30), std::sin(a30), 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, -1}};
    mesh.faces = {{0, 1, 2}, {0, 2, 3}, {0, 4, 5, 1}};
    auto model = buildModel(mesh);
    CHalfEdge* c = findCorner(*model, {1, 0, 0}, {0, 0, 0}); // in the folded quad
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->partner, nullptr);
    // At the end vertex (origin): the partner's triangle has 30 degrees there, its neighbour
    // (flat) 60 more, then the border stops the walk: 90 degrees, capped by the option.
    EXPECT_NEAR(getFlapBaseAngle(*c, true, 90), kPi / 2, 1e-12);
    EXPECT_NEAR(getFlapBaseAngle(*c, true, 45), kPi / 4, 1e-12);
    // Fold the neighbour by 90 degrees: only the 30-degree corner counts.
    model->objects[0]->vertices[3]->setPos({0, 0, 1});
    for (CFace* f : model->objects[0]->faces)
        f->computePlane();
    updateAllEdges(*model);
    EXPECT_NEAR(getFlapBaseAngle(*c, true, 45), kPi / 6, 1e-12);
    // No partner: the maximum.
    CHalfEdge* border = findCorner(*model, {0, 0, 0}, {0, 0, -1});
    ASSERT_NE(border, nullptr);
    EXPECT_NEAR(getFlapBaseAngle(*border, true, 45), kPi / 4, 1e-12);
}

TEST(ModelTopology, DegenerateCornerAngleFallsBackToMaximum)
{
    fixtures::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, -1, 0}};
    mesh.faces = {{1, 0, 3}, {0, 1, 2}}; // the second triangle has no area
    auto model = buildModel(mesh);
    CHalfEdge* c = findCorner(*model, {1, 0, 0}, {0, 0, 0});
    ASSERT_NE(c, nullptr);
    CHalfEdge* degenerate = c->partner;
    ASSERT_NE(degenerate, nullptr);
    EXPECT_TRUE(std::isnan(degenerate->next->cornerAngle(true))); // zero-length side
    EXPECT_NEAR(getFlapBaseAngle(*c, false, 45), kPi / 4, 1e-12);
}

TEST(ModelTopology, DisplayPositionsForGapIndices)
{
    auto model = buildModel(fixtures::cube());
    model->updateDisplayPositions(0, nullptr);
    for (const CFace* f : model->objects[0]->faces)
        for (const CHalfEdge* c : f->corners)
            EXPECT_EQ(model->displayPosition(c), c->vertex->pos());

    // Gap 4 x 2.5% of the mean edge length (2): 0.2 along the corner's diagonal into the face.
    auto expectedGap = [](const CHalfEdge* c) {
        qvx::Vec3 dir = (c->prev()->vertex->pos() - c->vertex->pos()) + (c->next->vertex->pos() - c->vertex->pos());
        dir.normalize();
        return c->vertex->pos() + dir * 0.2;
    };
    std::vector<std::vector<CFace*>> parts = {model->objects[0]->faces};
    for (int k : {4, 7}) {
        model->updateDisplayPositions(k, nullptr);
        for (const CFace* f : model->objects[0]->faces) {
            for (const CHalfEdge* c : f->corners) {
                const qvx::Vec3 want = expectedGap(c);
                EXPECT_NEAR(model->displayPosition(c).x, want.x, 1e-12);
                EXPECT_NEAR(model->displayPosition(c).y, want.y, 1e-12);
                EXPECT_NEAR(model->displayPosition(c).z, want.z, 1e-12);
            }
        }
    }
    // With a pattern, index 7 also shrinks each part towards its centre by 0.76.
    model->updateDisplayPositions(7, &parts);
    for (const CFace* f : model->objects[0]->faces) {
        for (const CHalfEdge* c : f->corners) {
            const qvx::Vec3 want = expectedGap(c) * 0.76;
            EXPECT_NEAR(model->displayPosition(c).x, want.x, 1e-12);
            EXPECT_NEAR(model->displayPosition(c).y, want.y, 1e-12);
            EXPECT_NEAR(model->displayPosition(c).z, want.z, 1e-12);
        }
    }
}

TEST(ModelTopology, DisplayPositionsFollowTheVerticesWithoutAGap)
{
    // Parts shown apart keep the places of the last update; index 0 (and the places set by hand
    // given back) draws every corner at its vertex as it is now.
    auto model = buildModel(fixtures::cube());
    CHalfEdge* c = model->objects[0]->faces[0]->corners[0];
    const qvx::Vec3 start = c->vertex->pos();
    model->updateDisplayPositions(4, nullptr);
    const qvx::Vec3 apart = model->displayPosition(c);
    EXPECT_NE(apart, start);
    c->vertex->setPos(start + qvx::Vec3(0, 0, 3));
    EXPECT_EQ(model->displayPosition(c), apart);
    model->updateDisplayPositions(0, nullptr);
    EXPECT_EQ(model->movedCornerCount(), 0u);
    EXPECT_EQ(model->shrunkFaceCount(), 0u);
    EXPECT_EQ(model->displayPosition(c), start + qvx::Vec3(0, 0, 3));
    c->vertex->setPos(start);
    EXPECT_EQ(model->displayPosition(c), start);

    model->setSeparatedPositions({{c, qvx::Vec3(7, 8, 9)}});
    EXPECT_EQ(model->displayPosition(c), qvx::Vec3(7, 8, 9));
    EXPECT_EQ(model->displayPosition(c->next), c->next->vertex->pos());
    model->setSeparatedPositions({});
    EXPECT_EQ(model->displayPosition(c), start);
}

TEST(ModelTopology, DisplayPositionsKeepOnlyTheCornersThatMove)
{
    // A 4 x 4 grid of squares, every inner edge a fold: the 9 inner vertices (36 corners) stay,
    // the 28 corners along the border move; index 7 with the whole grid as one part also shrinks
    // the 16 faces, which moves every corner but those at the grid's centre (2, 2).
    const fixtures::MeshData grid = fixtures::squareGrid(4);
    auto model = buildModel(grid);
    for (CEdge* e : model->objects[0]->edges)
        if (!e->isBorder()) {
            e->halfEdgeA->joined = e->halfEdgeB;
            e->halfEdgeB->joined = e->halfEdgeA;
        }
    const std::vector<std::vector<CFace*>> parts = {model->objects[0]->faces};
    struct Case {
        int index;
        bool withParts;
        std::size_t moved;
        std::size_t shrunk;
    };
    for (const Case& k : {Case{0, true, 0, 0}, Case{3, false, 28, 0}, Case{3, true, 28, 0}, Case{7, false, 28, 0},
                          Case{7, true, 28, 16}, Case{0, false, 0, 0}}) {
        model->updateDisplayPositions(k.index, k.withParts ? &parts : nullptr);
        EXPECT_EQ(model->movedCornerCount(), k.moved) << k.index << " " << k.withParts;
        EXPECT_EQ(model->shrunkFaceCount(), k.shrunk) << k.index << " " << k.withParts;
        for (const CFace* f : model->objects[0]->faces)
            for (const CHalfEdge* c : f->corners) {
                const qvx::Vec3 p = c->vertex->pos();
                const bool inner = p.x > 0 && p.x < 4 && p.y > 0 && p.y < 4;
                const bool stays = k.index == 0 || (inner && (k.shrunk == 0 || p == qvx::Vec3(2, 2, 0)));
                EXPECT_EQ(model->displayPosition(c) == p, stays) << k.index << " " << p.x << " " << p.y;
            }
    }
}

TEST(ModelTopology, RecordTableFindsEveryKey)
{
    // Keys are only compared, so the addresses of a plain array stand in for corners; neighbouring
    // addresses are the pattern records from one pool have.
    std::vector<std::uint64_t> memory(30001);
    auto key = [&](std::size_t i) { return reinterpret_cast<const CHalfEdge*>(&memory[i]); };
    CornerPositionTable table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(key(0)), nullptr);
    for (std::size_t count : {std::size_t{1}, std::size_t{11}, std::size_t{30000}}) {
        table.reset(count);
        for (std::size_t i = 0; i < count; ++i)
            table.set(key(i), qvx::Vec3(double(i), 0.5, -1.0));
        table.set(key(0), qvx::Vec3(-2, 0, 0)); // a key set again keeps one entry
        ASSERT_EQ(table.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const qvx::Vec3* p = table.find(key(i));
            ASSERT_NE(p, nullptr) << i;
            EXPECT_EQ(*p, i == 0 ? qvx::Vec3(-2, 0, 0) : qvx::Vec3(double(i), 0.5, -1.0));
        }
        EXPECT_EQ(table.find(key(count)), nullptr);
        EXPECT_EQ(table.find(nullptr), nullptr);
    }
    table.reset(30000); // the same room again starts empty
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(key(5)), nullptr);
    table.release();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(key(5)), nullptr);
}

TEST(ModelTopology, DisplayPositionsKeepJoinedVerticesInside)
{
    // Two coplanar squares joined along x = 1: the shared vertices move only along the fan.
    auto model = buildModel(fixtures::squarePair());
    for (CEdge* e : model->objects[0]->edges)
        if (!e->isBorder()) {
            e->halfEdgeA->joined = e->halfEdgeB;
            e->halfEdgeB->joined = e->halfEdgeA;
        }
    model->updateDisplayPositions(4, nullptr);
    const double gap = 4 * (7.0 / 7.0) * 0.025;
    CHalfEdge* c = findCorner(*model, {1, 0, 0}, {2, 0, 0});
    ASSERT_NE(c, nullptr);
    // Fan at (1,0,0): vectors to (0,0,0), (1,1,0) and (2,0,0) sum to (0,1,0).
    EXPECT_NEAR(model->displayPosition(c).x, 1.0, 1e-12);
    EXPECT_NEAR(model->displayPosition(c).y, gap, 1e-12);
}

TEST(ModelTopology, EdgeLoopFollowsStraightRow)
{
    const fixtures::MeshData grid = fixtures::squareGrid(4);
    auto model = buildModel(grid);
    CHalfEdge* start = findCorner(*model, {1, 2, 0}, {2, 2, 0});
    ASSERT_NE(start, nullptr);
    for (CEdge* e : model->objects[0]->edges)
        e->flag = false;
    start->edge->kind = 1;
    start->edge->flag = true;
    walkEdgeLoop(start, 1);
    for (const CEdge* e : model->objects[0]->edges) {
        const bool onRow = e->vertexA->y == 2 && e->vertexB->y == 2;
        const double minX = std::min(e->vertexA->x, e->vertexB->x);
        EXPECT_EQ(e->kind, (onRow && minX >= 1) ? 1u : 0u) << minX << "," << e->vertexA->y;
    }
    // The other half-edge walks the rest of the row; a subdivision walk copies subdivMark.
    walkEdgeLoop(start->partner, 1);
    for (const CEdge* e : model->objects[0]->edges)
        if (e->vertexA->y == 2 && e->vertexB->y == 2) {
            EXPECT_EQ(e->kind, 1u);
        }
}

TEST(ModelTopology, EdgeLoopAroundClosedRingStopsAtStart)
{
    // A square tube of two rings of quads; the middle ring of edges is a closed loop.
    fixtures::MeshData tube;
    const double xs[4] = {-1, 1, 1, -1}, ys[4] = {-1, -1, 1, 1};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            tube.positions.push_back({xs[k], ys[k], double(r)});
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k)
            tube.faces.push_back({r * 4 + k, r * 4 + (k + 1) % 4, (r + 1) * 4 + (k + 1) % 4, (r + 1) * 4 + k});
    auto model = buildModel(tube);
    CHalfEdge* start = findCorner(*model, {-1, -1, 1}, {1, -1, 1});
    ASSERT_NE(start, nullptr);
    for (CEdge* e : model->objects[0]->edges)
        e->flag = false;
    start->edge->subdivMark = true;
    start->edge->flag = true;
    walkEdgeLoop(start, 3);
    for (const CEdge* e : model->objects[0]->edges) {
        const bool onRing = e->vertexA->z == 1 && e->vertexB->z == 1;
        EXPECT_EQ(e->subdivMark, onRing);
        EXPECT_EQ(e->flag, onRing);
    }
}

TEST(ModelTopology, FaceUpCoordinates)
{
    fixtures::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}};
    mesh.faces = {{0, 1, 2}, {0, 4, 5}, {3, 2, 1}, {6, 1, 0}};
    auto model = buildModel(mesh);
    std::vector<CFace*>& faces = model->objects[0]->faces;
    ASSERT_EQ(faces.size(), 4u);
    faces[2]->normal = {0, 0, 0};
    const struct {
        const char* name;
        qvx::Vec2 expected;
    } cases[] = {
        {"upright face: up is -e + sqrt(2) w", {-1.0, std::sqrt(2.0)}},
        {"level face looking up: -z", {-1.0, 0.0}},
        {"zero normal", {0.0, 0.0}},
        {"corners 0-2 along one line", {0.0, 0.0}},
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const qvx::Vec2 up = faces[i]->upCoordinates();
        EXPECT_NEAR(up.x, cases[i].expected.x, 1e-12);
        EXPECT_NEAR(up.y, cases[i].expected.y, 1e-12);
    }
}

TEST(ModelTopology, AdjacencyListsHoldCornersStartingThere)
{
    auto model = buildModel(fixtures::octahedron());
    model->rebuildVertexAdjacency();
    for (const CVertex* v : model->objects[0]->vertices) {
        EXPECT_EQ(v->adjacent.size(), 4u);
        for (const CHalfEdge* c : v->adjacent)
            EXPECT_EQ(c->vertex, v);
    }
}

TEST(ModelTopology, AdjacencyListsFollowFaceOrderAndKeepVertexNumbers)
{
    auto model = buildModel(fixtures::icosphere(1));
    CModelObject& object = *model->objects[0];
    for (std::size_t i = 0; i < object.vertices.size(); ++i)
        object.vertices[i]->number = static_cast<int>(1000 - 3 * i);
    object.vertices[1]->adjacent.assign(3, nullptr); // stale lists are replaced
    model->rebuildVertexAdjacency();
    for (std::size_t i = 0; i < object.vertices.size(); ++i) {
        const CVertex* v = object.vertices[i];
        EXPECT_EQ(v->number, static_cast<int>(1000 - 3 * i));
        std::vector<CHalfEdge*> expected;
        for (CFace* f : object.faces)
            for (CHalfEdge* c : f->corners)
                if (c->vertex == v)
                    expected.push_back(c);
        EXPECT_EQ(v->adjacent, expected);
    }
}

} // namespace

namespace {

TEST(ModelTopology, OptionAndDocumentDrivenPasses)
{
    auto cube = buildModel(fixtures::cube());
    const int savedAngle = iMaxFlapBaseAngle, savedGap = iPartsSeparateIndex;
    iMaxFlapBaseAngle = 90;
    initFlapAngles(*cube);
    EXPECT_NEAR(cube->objects[0]->faces[0]->corners[0]->flapAngleEnd, kPi / 2, 1e-12);
    EXPECT_NEAR(getFlapBaseAngle(*cube->objects[0]->faces[0]->corners[0], false), kPi / 2, 1e-12);

    // Gap index 7 with the document's pattern: the parts also shrink towards their centres.
    GFdoc doc;
    fixtures::MeshData mesh = fixtures::cube();
    doc.model = new CModel(&doc);
    fixtures::addObject(*doc.model, mesh);
    doc.pattern = new CPattern;
    auto* part = new TKpart(doc.pattern, doc.model->objects[0]);
    part->faces = doc.model->objects[0]->faces;
    doc.pattern->parts.push_back(part);
    iPartsSeparateIndex = 7;
    doc.model->updateDisplayPositions();
    std::vector<std::vector<CFace*>> parts = {cube->objects[0]->faces};
    cube->updateDisplayPositions(7, &parts);
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_EQ(doc.model->displayPosition(doc.model->objects[0]->faces[f]->corners[c]),
                      cube->displayPosition(cube->objects[0]->faces[f]->corners[c]));
    iMaxFlapBaseAngle = savedAngle;
    iPartsSeparateIndex = savedGap;
}

} // namespace
