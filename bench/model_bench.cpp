// Building, linking and updating a procedural icosphere: partner linking, joining coincident
// border edges, edge fold data and mirror links. Each step should stay close to linear in the
// face count; the "per_face" counter gives the time per face. Also the mirror links of pairs of
// faces repeated on one spot and the join over one face repeated, at 10k, 30k and 100k copies,
// and the join of a star of edges through one point and the mirror links of mirrored clusters
// whose edges crowd a few cells, at 10k, 30k and 90k triangles or vertices.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "core/model/Model.h"
#include "tests/support/ModelFixtures.h"

namespace {

using Mesh = fixtures::MeshData;

int subdivisionsFor(std::int64_t faces)
{
    int n = 0;
    for (std::int64_t f = 20; f < faces; f *= 4)
        ++n;
    return n;
}

const Mesh& cachedSphere(std::int64_t faces)
{
    static std::unordered_map<std::int64_t, Mesh> cache;
    auto it = cache.find(faces);
    if (it == cache.end())
        it = cache.emplace(faces, fixtures::icosphere(subdivisionsFor(faces))).first;
    return it->second;
}

// One object with faces, corners, rings and planes; `splitVertices` gives every face its own
// vertices (so that every edge is a border edge until the join).
std::unique_ptr<CModel> buildUnlinked(const Mesh& mesh, bool splitVertices)
{
    return fixtures::buildModel(splitVertices ? fixtures::splitVertices(mesh) : mesh, false);
}

void setPerFace(benchmark::State& state, std::int64_t faces)
{
    state.SetItemsProcessed(state.iterations() * faces);
    state.counters["per_face"] =
        benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LinkHalfEdgesByVertices(benchmark::State& state)
{
    const Mesh& mesh = cachedSphere(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = buildUnlinked(mesh, false);
        state.ResumeTiming();
        linkHalfEdgesByVertices(*model->objects[0]);
        benchmark::DoNotOptimize(model->objects[0]->edges.data());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    setPerFace(state, static_cast<std::int64_t>(mesh.faces.size()));
}

// Times the join over fresh models that `make` builds (outside the timing) from a mesh of
// `faces` faces.
template <typename Make>
void timeJoin(benchmark::State& state, std::size_t faces, Make make)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = make();
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->joinIsolatedEdges(false));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    setPerFace(state, static_cast<std::int64_t>(faces));
}

void BM_JoinIsolatedEdges(benchmark::State& state)
{
    const Mesh& mesh = cachedSphere(state.range(0));
    timeJoin(state, mesh.faces.size(), [&mesh] {
        auto model = buildUnlinked(mesh, true);
        linkHalfEdgesByVertices(*model->objects[0]);
        return model;
    });
}

void BM_UpdateAllEdges(benchmark::State& state)
{
    const Mesh& mesh = cachedSphere(state.range(0));
    auto model = buildUnlinked(mesh, false);
    linkHalfEdgesByVertices(*model->objects[0]);
    for (auto _ : state) {
        updateAllEdges(*model);
        benchmark::ClobberMemory();
    }
    setPerFace(state, static_cast<std::int64_t>(mesh.faces.size()));
}

void BM_LinkMirrorEdges(benchmark::State& state)
{
    const Mesh& mesh = cachedSphere(state.range(0));
    auto model = buildUnlinked(mesh, false);
    linkHalfEdgesByVertices(*model->objects[0]);
    for (auto _ : state) {
        model->linkMirrorEdges();
        benchmark::ClobberMemory();
    }
    setPerFace(state, static_cast<std::int64_t>(mesh.faces.size()));
}

} // namespace

// `copies` of one triangle at x > 0 and as many of its mirror image, all on one spot (each on the
// same three vertices as its kind): every edge has thousands of mirror candidates at one place.
Mesh coincidentMirrorPairs(std::int64_t copies)
{
    Mesh mesh;
    mesh.positions = {{1, 0, 0}, {2, 0, 0.5}, {1.5, 1, 0}, {-1, 0, 0}, {-2, 0, 0.5}, {-1.5, 1, 0}};
    for (std::int64_t k = 0; k < copies; ++k) {
        mesh.faces.push_back({0, 1, 2});
        mesh.faces.push_back({5, 4, 3});
    }
    return mesh;
}

// The mirror links of coincident pairs: linear in the number of pairs.
void BM_LinkMirrorEdgesOfCoincidentPairs(benchmark::State& state)
{
    const Mesh mesh = coincidentMirrorPairs(state.range(0));
    auto model = fixtures::buildModel(mesh);
    for (auto _ : state) {
        model->linkMirrorEdges();
        benchmark::DoNotOptimize(model->objects[0]->edges.front()->mirror);
    }
    setPerFace(state, static_cast<std::int64_t>(mesh.faces.size()));
}

// One triangle repeated `copies` times on the same three vertices (repeated faces of a file).
Mesh repeatedTriangle(std::int64_t copies)
{
    Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0.25, 1, 0.5}};
    mesh.faces.assign(static_cast<std::size_t>(copies), {0, 1, 2});
    return mesh;
}

// The join over repeated faces, whose copies of one edge fill one cell: linear in the copies
// (nothing is joined, so the model is the same for every run).
void BM_JoinRepeatedTriangles(benchmark::State& state)
{
    const Mesh mesh = repeatedTriangle(state.range(0));
    auto model = fixtures::buildModel(mesh);
    for (auto _ : state)
        benchmark::DoNotOptimize(model->joinIsolatedEdges(false));
    setPerFace(state, static_cast<std::int64_t>(mesh.faces.size()));
}

// The join over triangles whose edges all pass through one point, each on vertices of its own
// (half of them with a copy turned the other way): the distinct edges through the point share a
// cell, and the join stays linear in the triangles.
void BM_JoinTrianglesThroughOnePoint(benchmark::State& state)
{
    int turned = 0;
    const Mesh mesh = fixtures::trianglesThroughOnePoint(static_cast<int>(state.range(0)), turned);
    timeJoin(state, mesh.faces.size(), [&mesh] { return fixtures::buildModel(mesh); });
}

// The mirror links of two clusters of vertices, each a fan round its first vertex, the second
// the mirror image of the first with every vertex moved just beyond the linking distance: the
// candidates of each edge crowd a few cells and all miss, and the linking stays linear.
void BM_LinkMirrorEdgesOfMirroredClusters(benchmark::State& state)
{
    auto model = fixtures::buildModel(fixtures::mirroredClusters(static_cast<int>(state.range(0)), false));
    for (auto _ : state) {
        model->linkMirrorEdges();
        benchmark::DoNotOptimize(model->objects[0]->edges.front()->mirror);
    }
    setPerFace(state, static_cast<std::int64_t>(model->objects[0]->faces.size()));
}

BENCHMARK(BM_LinkHalfEdgesByVertices)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinIsolatedEdges)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAllEdges)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkMirrorEdges)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkMirrorEdgesOfCoincidentPairs)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinRepeatedTriangles)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinTrianglesThroughOnePoint)->Arg(10000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkMirrorEdgesOfMirroredClusters)->Arg(10000)->Arg(30000)->Arg(90000)->Unit(benchmark::kMillisecond);
