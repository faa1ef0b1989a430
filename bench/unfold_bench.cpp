// Unfolding speed: procedural icospheres of 320 to 327,680 faces and waved sheets of exactly
// 3,999 and 4,000 faces (the standard method re-orders its candidates before every step below
// 4,000 faces), with both join methods and with page borders avoided or not. Each run prints the
// faces per second and the number of parts. Triangle fans of 4,000 to 30,000 faces round one
// vertex (a flat disc and a corrugated fan that cannot lie flat in one part) show that the time
// per face stays level when every face meets every other one at the centre. One flat face of
// 10,000 to 65,536 corners (a star, a comb, a zigzag band; alone or with its back) shows that the
// time per corner stays level too. A rough closed torus of 135,000, 270,000 and 540,000
// triangles, dense like a scan, shows that both methods grow about linearly in the faces when
// the fast method's parts have outlines of over a hundred thousand edges.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// Model ids: 2..7 icospheres with that many subdivisions (320 .. 327,680 faces); 100 a sheet of
// 3,999 faces, 101 one of 4,000; 200 + k a flat fan and 300 + k a fan whose corner angles add up
// to 400 degrees, of 4,000, 10,000 and 30,000 faces for k = 0, 1, 2 (all at least the 4,000 faces
// from which the standard method keeps its first order, so that the sizes compare).
unfoldfix::Mesh meshFor(int id)
{
    if (id >= 200) {
        const int sizes[] = {4000, 10000, 30000};
        return unfoldfix::fan(sizes[id % 100], id >= 300 ? 400.0 : 360.0);
    }
    if (id == 100)
        return unfoldfix::wavySheet(93, 43, 0.6);
    if (id == 101)
        return unfoldfix::wavySheet(80, 50, 0.6);
    return unfoldfix::icosphere(id);
}

// Unfolds a model of the mesh once per iteration, with the current options, in a document of the
// given model scale (the model is built, given to `adjust` when there is one, and freed outside
// the timing). Returns the number of parts of the last run.
std::size_t timeUnfolds(benchmark::State& state, const unfoldfix::Mesh& mesh, double modelScale,
                        void (*adjust)(CModel&) = nullptr, std::size_t* largestPart = nullptr)
{
    GFdoc* previous = g_pGFdoc;
    auto doc = std::make_unique<GFdoc>();
    g_pGFdoc = doc.get();
    doc->modelScale = modelScale;

    std::size_t parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = unfoldfix::buildModel(mesh);
        if (adjust)
            adjust(*model);
        const double flapHeight = doc->settings.defaultFlapHeightMM;
        state.ResumeTiming();

        CUnfolder unfolder;
        std::unique_ptr<CPattern> pattern(unfolder.unfold(model.get()));

        state.PauseTiming();
        parts = pattern ? pattern->parts.size() : 0;
        if (largestPart != nullptr && pattern)
            for (const TKpart* part : pattern->parts)
                *largestPart = std::max(*largestPart, part->faces.size());
        pattern.reset();
        model.reset();
        doc->settings.defaultFlapHeightMM = flapHeight;
        state.ResumeTiming();
    }
    g_pGFdoc = previous;
    return parts;
}

void BM_Unfold(benchmark::State& state)
{
    const int modelId = static_cast<int>(state.range(0));
    resetOptionsToDefaults();
    iUnfoldMethod = static_cast<int>(state.range(1));
    bNotCrossPaperBorder = state.range(2) != 0;

    const unfoldfix::Mesh mesh = meshFor(modelId);
    const double faces = static_cast<double>(mesh.faces.size());
    // Icospheres and fans have radius 1: 60 mm per unit keeps the small spheres on one page.
    const std::size_t parts = timeUnfolds(state, mesh, modelId >= 100 && modelId < 200 ? 10.0 : 60.0);
    state.counters["faces"] = faces;
    state.counters["faces/s"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["parts"] = static_cast<double>(parts);
}

// The standard method moves whole parts onto each other, which grows faster than linearly on the
// largest sphere (tens of minutes): that case runs only with PLIVOTA_BENCH_LONG=1.
void unfoldArguments(benchmark::internal::Benchmark* b)
{
    const bool longRuns = std::getenv("PLIVOTA_BENCH_LONG") != nullptr;
    for (int method : {0, 1})
        for (int avoid : {1, 0}) {
            for (int id : {2, 3, 100, 101, 4, 5, 6, 7})
                if (method == 1 || id != 7 || longRuns)
                    b->Args({id, method, avoid});
        }
    b->ArgNames({"model", "method", "avoidBorders"});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(1);
    b->UseRealTime();
}

BENCHMARK(BM_Unfold)->Apply(unfoldArguments);

void fanArguments(benchmark::internal::Benchmark* b)
{
    for (int method : {0, 1})
        for (int shape : {200, 300})
            for (int k : {0, 1, 2})
                b->Args({shape + k, method, 1});
    b->ArgNames({"model", "method", "avoidBorders"});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(1);
    b->UseRealTime();
}

BENCHMARK(BM_Unfold)->Name("BM_UnfoldFan")->Apply(fanArguments);

// The back of a two-sided face in a material of its own.
void backInOwnMaterial(CModel& model)
{
    model.objects.front()->faces.back()->materialIndex = 1;
}

// One flat face of many corners (shape 0 a star, 1 a comb, 2 a zigzag band) at 10,000, 30,000
// and 65,536 corners: alone (back 0), or with its back sharing every edge but in another
// material, so that every edge is a cut with a flap as materials are unfolded apart (back 2).
// (A back in the same material, back 1, is joined to the face along one edge after trials along
// every other edge, each of which measures the whole face.)
void BM_UnfoldManyCorners(benchmark::State& state)
{
    const auto shape = static_cast<fixtures::ManyCornerShape>(state.range(0));
    const int back = static_cast<int>(state.range(3));
    resetOptionsToDefaults();
    iUnfoldMethod = static_cast<int>(state.range(2));
    bUnfoldSeparateMaterials = back == 2;

    const unfoldfix::Mesh mesh = fixtures::manyCornerFace(shape, static_cast<int>(state.range(1)), back != 0);
    const double corners = static_cast<double>(mesh.positions.size());
    const std::size_t parts = timeUnfolds(state, mesh, 60.0, back == 2 ? backInOwnMaterial : nullptr);
    state.counters["corners"] = corners;
    state.counters["corners/s"] = benchmark::Counter(corners, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["parts"] = static_cast<double>(parts);
}

void manyCornerArguments(benchmark::internal::Benchmark* b)
{
    for (int back : {0, 2})
        for (int method : {0, 1})
            for (int shape : {0, 1, 2})
                for (int corners : {10000, 30000, 65536})
                    b->Args({shape, corners, method, back});
    b->ArgNames({"shape", "corners", "method", "back"});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(1);
    b->UseRealTime();
}

BENCHMARK(BM_UnfoldManyCorners)->Apply(manyCornerArguments);

// A rough closed torus of 2 x around x 180 triangles (135,000, 270,000 and 540,000), at 15 mm
// per unit, with both methods: the fast method's largest part (printed) has over a hundred
// thousand faces and an outline that passes nearly all of them.
void BM_UnfoldDenseClosed(benchmark::State& state)
{
    resetOptionsToDefaults();
    iUnfoldMethod = static_cast<int>(state.range(1));
    const unfoldfix::Mesh mesh = unfoldfix::bumpyTorus(static_cast<int>(state.range(0)), 180, 0.03);
    const double faces = static_cast<double>(mesh.faces.size());
    std::size_t largest = 0;
    const std::size_t parts = timeUnfolds(state, mesh, 15.0, nullptr, &largest);
    state.counters["faces"] = faces;
    state.counters["faces/s"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["parts"] = static_cast<double>(parts);
    state.counters["largest"] = static_cast<double>(largest);
}

void denseArguments(benchmark::internal::Benchmark* b)
{
    for (int method : {1, 0})
        for (int around : {375, 750, 1500})
            b->Args({around, method});
    b->ArgNames({"around", "method"});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(1);
    b->UseRealTime();
}

BENCHMARK(BM_UnfoldDenseClosed)->Apply(denseArguments);

} // namespace
