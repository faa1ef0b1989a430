// Decoding PNG pictures of as many stored pixels as a picture read may have (16384 x 16384):
// every stored row is inflated and converted, so this is the longest a picture decode takes.
// Kinds: 0 a 1-bit grey picture (little to inflate), 1 RGB of 8 bits, 2 RGBA of 16 bits (8
// bytes a pixel to inflate); plain (0) or interlaced (1). Each is kept at 8192 x 8192.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/pictures/ImageCodec.h"
#include "tests/support/PngFixtures.h"

namespace {

const std::string& pictureAtTheBound(int kind, bool interlaced)
{
    static std::map<std::pair<int, bool>, std::string> cache;
    auto it = cache.find({kind, interlaced});
    if (it != cache.end())
        return it->second;
    constexpr std::uint32_t side = kMaxSourcePictureSide;
    std::string png;
    if (kind == 0) {
        png = bandedPng(side, side, interlaced);
    } else {
        const PngShape shape{side, side, kind == 1 ? 2 : 6, kind == 1 ? 8 : 16, interlaced};
        // Every row repeats every 256 pixels, so the file stays small (deflate finds the repeats).
        const unsigned scale = kind == 1 ? 1 : 257;
        png = makePng(
            shape, [scale](std::uint32_t x, std::uint32_t y, int k) { return ((x * 3 + y * 5 + unsigned(k) * 7) & 0xFF) * scale; },
            1);
    }
    return cache.emplace(std::make_pair(kind, interlaced), std::move(png)).first->second;
}

void BM_DecodePngAtTheSourceBound(benchmark::State& state)
{
    const std::string& png = pictureAtTheBound(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        const DecodedPicture decoded =
            decodePictureBytes({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, "png", PictureLimits{});
        if (decoded.status != ImageLoadStatus::Ok)
            state.SkipWithError(decoded.reason.c_str());
        benchmark::DoNotOptimize(decoded.image.get());
    }
    state.counters["file_MB"] = static_cast<double>(png.size()) / 1e6;
}
BENCHMARK(BM_DecodePngAtTheSourceBound)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
