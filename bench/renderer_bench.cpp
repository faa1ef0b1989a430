// Pattern renderer speed: chaining 10^5 and 10^6 segments into polylines, and rendering whole
// jobs of 5,000 x 5,000 tiles at 600 dpi for an unfolded 81,920-face icosphere and for 1,280
// one-face parts (a 1,280-face icosphere with every edge cut), textured and plain.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "bench/IcosphereDocument.h"
#include "core/document/Document.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/PatternLines.h"
#include "core/settings/Options.h"
#include "patternview/PatternPolylines.h"
#include "patternview/PatternRenderer.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// Closed unit squares on a grid, four segments each, in shuffled order, two parts.
PatternLineList squareOutlines(std::size_t segments)
{
    // Just two distinct addresses to tell the parts apart. There is no TKpart behind them, so code
    // given these lines may compare the part pointers but must not read through them.
    static char parts[2];
    PatternLineList lines;
    // Whole squares: 100,000 segments make 25,000, and a remainder below four is dropped.
    const std::size_t squares = segments / 4;
    // Roughly square grid: 25,000 squares give 158 + 1 = 159 columns. The added one also keeps the
    // divisor below from being zero.
    const std::size_t columns = static_cast<std::size_t>(std::sqrt(static_cast<double>(squares))) + 1;
    for (std::size_t i = 0; i < squares; ++i) {
        // A pitch of 2 leaves a gap of 1 between unit squares, so no two share a corner and each
        // outline can close in one way.
        const double x = static_cast<double>(i % columns) * 2.0;
        const double y = static_cast<double>(i / columns) * 2.0;
        const qvx::Vec2 c[4] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
        for (int k = 0; k < 4; ++k) {
            auto line = std::make_unique<PatternLine>();
            line->start = c[k];
            // The modulo joins corner 3 back to corner 0, closing the square.
            line->end = c[(k + 1) % 4];
            line->part = reinterpret_cast<TKpart*>(&parts[i % 2]);
            lines.push_back(std::move(line));
        }
    }
    // The fixed seed gives every iteration the same order, so their times can be compared. The
    // shuffle swaps owning pointers; the lines themselves stay in place.
    std::mt19937 random(7);
    std::shuffle(lines.begin(), lines.end(), random);
    return lines;
}

void BM_ChainPolylines(benchmark::State& state)
{
    const auto segments = static_cast<std::size_t>(state.range(0));
    std::size_t polylines = 0;
    for (auto _ : state) {
        // Building and shuffling the input is kept out of the time; each iteration gets fresh
        // lines and an empty result.
        state.PauseTiming();
        PatternLineList lines = squareOutlines(segments);
        std::vector<PatternPolyline> out;
        state.ResumeTiming();
        chainPolylines(lines, out);
        polylines = out.size();
    }
    // The library multiplies this by the iterations and divides by the time: 100,000 segments in
    // 10 iterations over 0.5 s show as 2,000,000 per second.
    state.counters["segments/s"] =
        benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["polylines"] = static_cast<double>(polylines);
}
BENCHMARK(BM_ChainPolylines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The unfolded icosphere; `cutEverything` makes every face its own part.
struct RenderDocument : IcosphereDocument {
    // Millimetres per model unit: the 81,920-face sphere is unfolded at 300, the coarser ones at
    // 120.
    RenderDocument(int subdivisions, bool cutEverything, bool textured)
        : IcosphereDocument(subdivisions, cutEverything, textured, subdivisions >= 6 ? 300.0 : 120.0)
    {
    }
};

// One export job: every 5,000 x 5,000 tile covering the pattern at 600 dpi, one renderer.
void BM_RenderTiles(benchmark::State& state)
{
    const int subdivisions = static_cast<int>(state.range(0));
    const bool cut = state.range(1) != 0;
    const bool textured = state.range(2) != 0;
    // Made anew for each argument set, before the loop, so unfolding is not timed.
    RenderDocument fixture(subdivisions, cut, textured);
    g_faceDrawMode = textured ? 0 : 1;
    const PatternExtent& extent = fixture.doc->pattern->extent;
    // Pixels per millimetre, about 23.62; a tile of 5,000 pixels therefore covers about 211.7 mm.
    const double scale = 600.0 / 25.4;
    constexpr int kTile = 5000;
    // Tiles start at the page origin, not at extent.x, so the far edge decides the count. An edge
    // at 500 mm gives 500 * 23.62 / 5000 = 2.36, rounded up to 3 tiles.
    const int across = static_cast<int>(std::ceil((extent.x + extent.width) * scale / kTile));
    const int down = static_cast<int>(std::ceil((extent.y + extent.height) * scale / kTile));
    QImage tile(kTile, kTile, QImage::Format_RGB32);
    for (auto _ : state) {
        // A new renderer per iteration keeps one job's caches from helping the next, while the
        // tiles within a job share them.
        CPatternRenderer renderer(fixture.doc);
        for (int row = 0; row < down; ++row)
            for (int column = 0; column < across; ++column)
                renderer.renderToImage(tile, scale, {column * kTile / scale, row * kTile / scale}, false, true);
        renderer.clearCaches();
    }
    state.counters["faces"] = 20.0 * std::pow(4.0, subdivisions);
    state.counters["parts"] = static_cast<double>(fixture.doc->pattern->parts.size());
    state.counters["tiles"] = across * down;
    // The draw mode is global, so it is put back to 0 for whatever runs next.
    g_faceDrawMode = 0;
}
BENCHMARK(BM_RenderTiles)
    ->Args({6, 0, 0})
    ->Args({6, 0, 1})
    ->Args({3, 1, 0})
    ->Args({3, 1, 1})
    ->ArgNames({"subdiv", "cutAll", "textured"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
