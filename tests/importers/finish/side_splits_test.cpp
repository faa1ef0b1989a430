#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/model/Model.h"
#include "importers/finish/SideSplits.h"
#include "tests/support/ModelFixtures.h"

// The sides split where faces meet at a T are linked again where they changed: the edges come
// out as a linking of the whole object makes them, pair for pair and in its order.

namespace {

using Edges = std::vector<std::array<const void*, 4>>;

Edges edgesOf(const CModelObject& object)
{
    Edges out;
    for (const CEdge* e : object.edges)
        out.push_back({e->halfEdgeA, e->halfEdgeB, e->vertexA, e->vertexB});
    return out;
}

// Splits the linked object's sides at its T-junctions and links them again as the import does;
// then links the whole object anew and holds the two to each other. False where no side was split.
bool relinkedAsWhole(CModelObject& object, const std::string& name)
{
    if (!splitSidesAtJunctions(object, 1e-6))
        return false;
    EXPECT_TRUE(relinkSplitSides(object)) << name;
    const Edges local = edgesOf(object);
    for (const CEdge* e : object.edges)
        EXPECT_TRUE(e->halfEdgeA->edge == e && (e->halfEdgeB == nullptr || (e->halfEdgeB->edge == e && e->halfEdgeA->partner == e->halfEdgeB)))
            << name;
    for (CEdge* e : object.edges)
        delete e;
    object.edges.clear();
    for (CFace* face : object.faces)
        for (CHalfEdge* c : face->corners) {
            c->edge = nullptr;
            c->partner = nullptr;
        }
    linkHalfEdgesByVertices(object);
    EXPECT_EQ(local, edgesOf(object)) << name;
    return true;
}

// A grid of n x n unit quads in a random order, some split in two across (a corner on their
// lower and upper sides that the quads beside lack), some with a corner on their right side only,
// some turned round, repeated, or with a fin standing on their lower side.
fixtures::MeshData junctionGrid(std::mt19937& random)
{
    const int n = 2 + static_cast<int>(random() % 4);
    fixtures::MeshData mesh;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.positions.push_back({static_cast<double>(i), static_cast<double>(j), 0});
    auto at = [&](int i, int j) { return j * (n + 1) + i; };
    auto added = [&](double x, double y, double z) {
        mesh.positions.push_back({x, y, z});
        return static_cast<int>(mesh.positions.size()) - 1;
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            switch (random() % 6) {
            case 0: {
                const int low = added(i + 0.5, j, 0), high = added(i + 0.5, j + 1, 0);
                mesh.faces.push_back({a, low, high, d});
                mesh.faces.push_back({low, b, c, high});
                if (random() % 3 == 0)
                    mesh.faces.push_back({a, low, added(i + 0.25, j, 1)});
                if (random() % 4 == 0)
                    mesh.faces.push_back(mesh.faces[mesh.faces.size() - 2]);
                continue;
            }
            case 1: mesh.faces.push_back({a, b, added(i + 1, j + 0.5, 0), c, d}); break;
            case 2: mesh.faces.push_back({a, d, c, b}); break;
            default: mesh.faces.push_back({a, b, c, d}); break;
            }
            if (random() % 10 == 0)
                mesh.faces.push_back(mesh.faces.back());
            if (random() % 12 == 0)
                mesh.faces.push_back({a, b, added(i + 0.5, j, 1)});
        }
    std::shuffle(mesh.faces.begin(), mesh.faces.end(), random);
    return mesh;
}

} // namespace

TEST(SideSplits, TheSidesSplitAreLinkedAsALinkingOfTheWholeObjectLinksThem)
{
    // A quad 40 wide above faces whose upper sides carry corners on its lower side.
    const std::vector<qvx::Vec3> quad{{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}};
    auto with = [&](std::vector<qvx::Vec3> more) {
        std::vector<qvx::Vec3> all = quad;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const struct {
        const char* name;
        fixtures::MeshData mesh;
    } cases[] = {
        {"one face below", {with({{0, -40, 0}, {40, -40, 0}, {20, 0, 0}}), {{0, 1, 2, 3}, {0, 4, 5, 1, 6}}}},
        {"two faces below", {with({{0, -40, 0}, {20, -40, 0}, {20, 0, 0}, {40, -40, 0}}), {{0, 1, 2, 3}, {0, 4, 5, 6}, {6, 5, 7, 1}}}},
        // A fin stands on the side from 0 to 20 of a face below that is there twice: the fin
        // pairs with one of them, the other meets the quad's side, which is split.
        {"a fin on a piece of the side",
         {with({{0, -40, 0}, {20, -40, 0}, {20, 0, 0}, {40, -40, 0}, {10, 0, 30}}),
          {{0, 1, 2, 3}, {0, 4, 5, 6}, {6, 5, 7, 1}, {0, 6, 8}, {0, 4, 5, 6}}}},
        {"the faces below repeated",
         {with({{0, -40, 0}, {20, -40, 0}, {20, 0, 0}, {40, -40, 0}}), {{0, 4, 5, 6}, {0, 1, 2, 3}, {6, 5, 7, 1}, {0, 4, 5, 6}}}},
        {"the quad last", {with({{0, -40, 0}, {20, -40, 0}, {20, 0, 0}, {40, -40, 0}}), {{0, 4, 5, 6}, {6, 5, 7, 1}, {0, 1, 2, 3}}}},
    };
    for (const auto& c : cases) {
        const auto model = fixtures::buildModel(c.mesh);
        EXPECT_TRUE(relinkedAsWhole(*model->objects.at(0), c.name)) << c.name;
    }
    std::mt19937 random(11);
    int split = 0;
    for (int k = 0; k < 300; ++k) {
        const auto model = fixtures::buildModel(junctionGrid(random));
        split += relinkedAsWhole(*model->objects.at(0), "grid " + std::to_string(k));
    }
    EXPECT_GT(split, 200);
}
