// Writing a pattern of 1,000 parts as SVG, DXF and EPS: seconds per file and MB/s.
#include <benchmark/benchmark.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "bench/UnfoldedCubes.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterSVG.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// Both the cube count handed to unfoldCubes and the part count runExport demands, so the two stay
// equal when it changes.
constexpr int kParts = 1000;

// 1,000 separate cubes of 10 mm, unfolded into one part each and laid out on the sheets; edge
// IDs and fold angles shown, so that every kind of item is written.
struct BenchDocument {
    BenchDocument()
    {
        // The old current document is saved before the global is redirected, and doc is already
        // current when unfoldCubes runs.
        previous = g_pGFdoc;
        g_pGFdoc = &doc;
        unfoldCubes(doc, kParts, 10.0, 40, 30.0);
        doc.settings.showEdgeIds = true;
        doc.settings.showFoldAngles = true;
    }
    // The body runs before the member doc is destroyed, so the global no longer points at doc by
    // then.
    ~BenchDocument() { g_pGFdoc = previous; }
    GFdoc doc;
    GFdoc* previous = nullptr;
};

BenchDocument& benchDocument()
{
    // Built on the first call and shared by the three benchmarks. runExport calls this ahead of
    // its loop, so unfolding is not timed.
    static BenchDocument d;
    return d;
}

std::string benchFile(const char* extension)
{
    // The process ID keeps two runs at the same time from writing to one file.
    return (std::filesystem::temp_directory_path() / ("plivota_bench_" + std::to_string(::getpid()) + extension))
        .string();
}

// `write` takes the document and the path and returns 0 on success; any other value ends the run
// with an error.
template <typename Write>
void runExport(benchmark::State& state, const char* extension, Write write)
{
    GFdoc& doc = benchDocument().doc;
    // Checked before timing starts; the EPS export also relies on it, as it passes doc.pattern
    // straight on.
    if (doc.pattern == nullptr || doc.pattern->parts.size() != kParts) {
        state.SkipWithError("the bench pattern did not unfold into 1,000 parts");
        return;
    }
    const std::string path = benchFile(extension);
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        if (write(doc, path) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        // A sum over the iterations, since the library divides the total by the total time to get
        // the rate.
        bytes += std::filesystem::file_size(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Average size of one file: 3 iterations of 2,000,000 bytes give 6,000,000 / 1e6 / 3 = 2 MB.
    state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / static_cast<double>(state.iterations()));
    std::filesystem::remove(path);
}

void BM_ExportSVG(benchmark::State& state)
{
    runExport(state, ".svg", [](GFdoc& doc, const std::string& path) { return ExporterSVG(path, &doc).write(); });
}

void BM_ExportDXF(benchmark::State& state)
{
    runExport(state, ".dxf", [](GFdoc& doc, const std::string& path) { return ExporterDXF(path, &doc, 0).write(); });
}

void BM_ExportEPS(benchmark::State& state)
{
    runExport(state, ".eps", [](GFdoc& doc, const std::string& path) { return ExporterEPS(path, doc.pattern).write(); });
}

} // namespace

// Wall-clock time sets the rate and the iteration count, so waiting for the disk is counted too.
BENCHMARK(BM_ExportSVG)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportDXF)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportEPS)->Unit(benchmark::kSecond)->UseRealTime();
