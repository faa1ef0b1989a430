// Page layout of many parts: the rectangle packer and the tight packing on a bitmap grid, each on
// pages and in one strip, for seeded random parts between 5 and 120 mm on A4 pages (180 x 267 mm
// printable) with the default spacing of 5 mm, and the faces of a large model at a large scale
// filling the strip. Reports parts per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "unfold/RectPacker.h"
#include "unfold/TightPacker.h"

namespace {

constexpr double kPw = 180.0;
constexpr double kPh = 267.0;
constexpr double kSpacing = 5.0;
constexpr unsigned kSeed = 20261213;

std::vector<LayoutItem> randomItems(int count)
{
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> size(5.0, 120.0);
    std::uniform_int_distribution<int> material(-1, 3);
    std::vector<LayoutItem> items(static_cast<std::size_t>(count));
    for (LayoutItem& item : items)
        item = {size(rng), size(rng), material(rng), 0.0, 0.0};
    return items;
}

// Rectangles, triangles and L shapes, as unfolded parts give them.
std::vector<TightPart> randomParts(int count)
{
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> size(5.0, 120.0);
    std::uniform_int_distribution<int> material(-1, 3);
    std::vector<TightPart> parts(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        TightPart& part = parts[i];
        const double w = size(rng);
        const double h = size(rng);
        part.width = w;
        part.height = h;
        part.materialIndex = material(rng);
        switch (i % 3) {
        case 0: part.polygons = {{{0, 0}, {w, 0}, {w, h}, {0, h}}}; break;
        case 1: part.polygons = {{{0, 0}, {w, h}, {0, h}}}; break;
        default:
            part.polygons = {{{0, 0}, {w / 3, 0}, {w / 3, h * 2 / 3}, {w, h * 2 / 3}, {w, h}, {0, h}}};
            break;
        }
    }
    return parts;
}

void setRate(benchmark::State& state)
{
    state.counters["parts/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Packs a fresh copy of the input in every iteration.
void packEachIteration(benchmark::State& state, const std::vector<LayoutItem>& input, const PackSettings& settings)
{
    for (auto _ : state) {
        std::vector<LayoutItem> items = input;
        PackExtent extent;
        benchmark::DoNotOptimize(RectPacker::pack(items, settings, &extent, {}));
        benchmark::DoNotOptimize(extent);
    }
}

void packEachIteration(benchmark::State& state, const std::vector<TightPart>& input, const TightSettings& settings)
{
    for (auto _ : state) {
        std::vector<TightPart> parts = input;
        TightExtent extent;
        benchmark::DoNotOptimize(TightPacker::pack(parts, settings, &extent, {}));
        benchmark::DoNotOptimize(extent);
    }
}

void BM_RectPacker(benchmark::State& state, bool onPages)
{
    const std::vector<LayoutItem> input = randomItems(static_cast<int>(state.range(0)));
    const PackSettings settings{kPw, kPh, kSpacing, onPages};
    packEachIteration(state, input, settings);
    setRate(state);
}

void BM_TightPacker(benchmark::State& state, bool onPages)
{
    // Tight packing of 100,000 parts into one strip takes many minutes; it runs on request only.
    if (!onPages && state.range(0) >= 100000 && std::getenv("PLIVOTA_BENCH_LONG") == nullptr) {
        state.SkipWithError("long case: set PLIVOTA_BENCH_LONG=1 to run it");
        for (auto _ : state) {
        }
        return;
    }
    const std::vector<TightPart> input = randomParts(static_cast<int>(state.range(0)));
    const TightSettings settings{kSpacing, kPw, kPh, onPages};
    packEachIteration(state, input, settings);
    setRate(state);
}

// Tight packing on pages where every fifth part is taller than a page and goes into the strip:
// slivers 8 to 40 mm wide and 280 to 600 mm tall, half of them in one of eight shapes, as the
// shafts, rods and rings of a machine model give them. Shows how the strip search grows with the
// number of parts it holds.
void BM_TightPackerOverPage(benchmark::State& state)
{
    std::vector<TightPart> input = randomParts(static_cast<int>(state.range(0)));
    std::mt19937 rng(kSeed + 1);
    std::uniform_real_distribution<double> width(8.0, 40.0);
    std::uniform_real_distribution<double> height(280.0, 600.0);
    // One draw after another: the height, then the width (the order of the recorded runs).
    auto sliver = [&] {
        const double h = height(rng);
        const double w = width(rng);
        return std::make_pair(w, h);
    };
    std::vector<std::pair<double, double>> shapes;
    for (int i = 0; i < 8; ++i)
        shapes.push_back(sliver());
    int overPage = 0;
    for (std::size_t i = 0; i < input.size(); i += 5, ++overPage) {
        TightPart& part = input[i];
        const auto [w, h] = i % 10 ? sliver() : shapes[(i / 10) % shapes.size()];
        part.width = w;
        part.height = h;
        part.polygons = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    }
    const TightSettings settings{kSpacing, kPw, kPh, true};
    packEachIteration(state, input, settings);
    state.counters["strip parts"] = overPage;
    setRate(state);
}

// Tight packing of the faces of a large model at a large scale: one part of 16 m (which makes
// a cell about 16 mm wide) and triangles of 180 to 420 mm, each of its own size, most of them
// larger than a page, so that they fill the strip row block after row block. Each part's search
// passes over the rows already packed: this shows how that grows with the number of parts.
void BM_TightPackerStripOfFacets(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::mt19937 rng(kSeed + 2);
    std::uniform_real_distribution<double> size(180.0, 420.0);
    std::uniform_real_distribution<double> corner(0.0, 1.0);
    std::vector<TightPart> input(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < input.size(); ++i) {
        TightPart& part = input[i];
        const double w = i == 0 ? 16000.0 : size(rng);
        const double h = i == 0 ? 900.0 : size(rng);
        const double apex = corner(rng);
        part.width = w;
        part.height = h;
        part.materialIndex = static_cast<int>(i % 4);
        part.polygons = {{{0, 0}, {w, h * apex}, {w * apex, h}}};
    }
    const TightSettings settings{kSpacing, kPw, kPh, true};
    packEachIteration(state, input, settings);
    setRate(state);
}

void BM_RectPackerHugeParts(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> share(0.5, 1.0);
    std::vector<LayoutItem> input = randomItems(200);
    double pages = 0.0;
    for (int i = 0; i < 16; ++i) {
        const double w = side * kPw * share(rng);
        const double h = side * kPh * share(rng);
        input.push_back({w, h, 0, 0.0, 0.0});
        pages += std::ceil((w + kSpacing) / kPw) * std::ceil((h + kSpacing) / kPh);
    }
    const PackSettings settings{kPw, kPh, kSpacing, true};
    packEachIteration(state, input, settings);
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(pages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Parts of up to 10 x 10 to 3000 x 3000 pages (an engine model of 743 m on A4 is about 4000 pages
// across).
BENCHMARK(BM_RectPackerHugeParts)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// 100 to 10,000 parts as often as Google Benchmark likes; 100,000 parts once.
BENCHMARK_CAPTURE(BM_RectPacker, page, true)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectPacker, page, true)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectPacker, strip, false)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RectPacker, strip, false)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TightPacker, page, true)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TightPacker, page, true)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TightPacker, strip, false)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TightPacker, strip, false)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TightPackerStripOfFacets)->Arg(5000)->Arg(10000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TightPackerOverPage)->Arg(1000)->Arg(3000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
