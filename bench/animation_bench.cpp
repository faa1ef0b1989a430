// One tick of the folding animation: posing every face of the unfolded 81,920-face icosphere
// (the 3D view does this before every frame of the animation; 25 frames a second leave 40 ms,
// of which the posing should take under 10).
#include <benchmark/benchmark.h>

#include "bench/IcosphereDocument.h"
#include "view3d/UnfoldAnimation.h"

namespace {

void BM_AnimationTick(benchmark::State& state)
{
    static IcosphereDocument scene(6, false, false, 300.0);
    const CPattern& pattern = *scene.doc->pattern;
    const CModel& model = *scene.doc->model;
    const double ratio = static_cast<double>(state.range(0)) / 100.0;
    std::size_t faces = 0;
    for (const TKpart* part : pattern.parts)
        faces += part->faces.size();
    for (auto _ : state) {
        setUnfoldAnimationRatio(pattern, model, ratio);
        benchmark::DoNotOptimize(model.objects.front()->faces.front()->animMatrix().m[0]);
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["parts"] = static_cast<double>(pattern.parts.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(faces));
}
// Ratio 0.25 and 0 turn every fold; 0.75 moves only the root faces.
BENCHMARK(BM_AnimationTick)->Arg(75)->Arg(25)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
