// Building, linking and updating a procedural icosphere: partner linking, joining coincident
// border edges, edge fold data and mirror links. Each step should stay close to linear in the
// face count; the "per_face" counter gives the time per face.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/Model.h"

namespace {

struct Mesh {
    std::vector<qvx::Vec3> positions;
    std::vector<std::array<int, 3>> faces;
};

// Icosphere of 20 * 4^n faces with outward normals.
Mesh icosphere(int subdivisions)
{
    Mesh m;
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double raw[12][3] = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& p : raw) {
        qvx::Vec3 v(p[0], p[1], p[2]);
        v.normalize();
        m.positions.push_back(v);
    }
    m.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        std::unordered_map<std::uint64_t, int> mid;
        mid.reserve(m.faces.size() * 2);
        auto midpointOf = [&](int a, int b) {
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint32_t>(std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            qvx::Vec3 v = (m.positions[static_cast<std::size_t>(a)] + m.positions[static_cast<std::size_t>(b)]) / 2.0;
            v.normalize();
            m.positions.push_back(v);
            const int index = static_cast<int>(m.positions.size()) - 1;
            mid.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(m.faces.size() * 4);
        for (const auto& f : m.faces) {
            const int a = midpointOf(f[0], f[1]), b = midpointOf(f[1], f[2]), c = midpointOf(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        m.faces = std::move(next);
    }
    return m;
}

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
        it = cache.emplace(faces, icosphere(subdivisionsFor(faces))).first;
    return it->second;
}

// One object with faces, corners, rings and planes; `splitVertices` gives every face its own
// vertices (so that every edge is a border edge until the join).
std::unique_ptr<CModel> buildUnlinked(const Mesh& mesh, bool splitVertices)
{
    auto model = std::make_unique<CModel>();
    auto* object = new CModelObject(model.get());
    model->objects.push_back(object);
    object->faces.reserve(mesh.faces.size());
    if (!splitVertices) {
        object->vertices.reserve(mesh.positions.size());
        for (const qvx::Vec3& p : mesh.positions)
            object->vertices.push_back(new CVertex(p.x, p.y, p.z));
    }
    for (const auto& f : mesh.faces) {
        auto* face = new CFace(object);
        for (int i : f) {
            CVertex* v = nullptr;
            const qvx::Vec3& p = mesh.positions[static_cast<std::size_t>(i)];
            if (splitVertices) {
                v = new CVertex(p.x, p.y, p.z);
                object->vertices.push_back(v);
            } else {
                v = object->vertices[static_cast<std::size_t>(i)];
            }
            face->corners.push_back(new CHalfEdge(v, face, 3.0));
        }
        face->linkCorners();
        face->computePlane();
        object->faces.push_back(face);
    }
    model->computeBoundingBox();
    return model;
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

void BM_JoinIsolatedEdges(benchmark::State& state)
{
    const Mesh& mesh = cachedSphere(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = buildUnlinked(mesh, true);
        linkHalfEdgesByVertices(*model->objects[0]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->joinIsolatedEdges(false));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    setPerFace(state, static_cast<std::int64_t>(mesh.faces.size()));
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

BENCHMARK(BM_LinkHalfEdgesByVertices)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinIsolatedEdges)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAllEdges)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkMirrorEdges)->Arg(1280)->Arg(20480)->Arg(327680)->Unit(benchmark::kMillisecond);
