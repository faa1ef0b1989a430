// Unfolding speed: procedural icospheres of 320 to 327,680 faces and waved sheets of exactly
// 3,999 and 4,000 faces (the standard method re-orders its candidates before every step below
// 4,000 faces), with both join methods and with page borders avoided or not. Each run prints the
// faces per second and the number of parts. Triangle fans of 4,000 to 30,000 faces round one
// vertex (a flat disc and a corrugated fan that cannot lie flat in one part) show that the time
// per face stays level when every face meets every other one at the centre.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "core/Document.h"
#include "core/Model.h"
#include "core/Options.h"
#include "core/Pattern.h"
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

void BM_Unfold(benchmark::State& state)
{
    const int modelId = static_cast<int>(state.range(0));
    resetOptionsToDefaults();
    iUnfoldMethod = static_cast<int>(state.range(1));
    bNotCrossPaperBorder = state.range(2) != 0;

    GFdoc* previous = g_pGFdoc;
    auto doc = std::make_unique<GFdoc>();
    g_pGFdoc = doc.get();
    const unfoldfix::Mesh mesh = meshFor(modelId);
    const double faces = static_cast<double>(mesh.faces.size());
    // Icospheres and fans have radius 1: 60 mm per unit keeps the small spheres on one page.
    doc->modelScale = modelId >= 100 && modelId < 200 ? 10.0 : 60.0;

    std::size_t parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = unfoldfix::buildModel(mesh);
        const double flapHeight = doc->settings.defaultFlapHeightMM;
        state.ResumeTiming();

        CUnfolder unfolder;
        std::unique_ptr<CPattern> pattern(unfolder.unfold(model.get()));

        state.PauseTiming();
        parts = pattern ? pattern->parts.size() : 0;
        pattern.reset();
        model.reset();
        doc->settings.defaultFlapHeightMM = flapHeight;
        state.ResumeTiming();
    }
    state.counters["faces"] = faces;
    state.counters["faces/s"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["parts"] = static_cast<double>(parts);
    g_pGFdoc = previous;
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

} // namespace
