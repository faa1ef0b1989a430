// Pattern exports: the OBJ model for texture editing of an unfolded 81,920-face icosphere (its
// texture-coordinate lookup through the grid), a 20,000 x 20,000 pixel PNG export in tiles, and
// the single-file vector exports of a pattern of many parts.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "bench/IcosphereDocument.h"
#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEMF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterOBJ.h"
#include "output/ExporterSVG.h"
#include "output/OutputProgress.h"
#include "output/PatternExport.h"
#include "output/RasterExport.h"
#include "output/SheetFiles.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// The picture export draws texts, which needs a (display-less) application.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "export_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* a = new QGuiApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    (void)app;
}

// The unfolded icosphere of 20 x 4^subdivisions faces as the current document.
struct UnfoldedSphere {
    explicit UnfoldedSphere(int subdivisions)
    {
        resetOptionsToDefaults();
        iUnfoldMethod = 1;
        previous = g_pGFdoc;
        doc = new GFdoc();
        g_pGFdoc = doc;
        doc->modelScale = 300.0;
        doc->model = unfoldfix::buildModel(unfoldfix::icosphere(subdivisions)).release();
        doc->model->document = doc;
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        doc->pattern->updateExtent(true);
    }
    ~UnfoldedSphere()
    {
        g_pGFdoc = previous;
        delete doc;
    }
    GFdoc* doc = nullptr;
    GFdoc* previous = nullptr;
};

std::filesystem::path benchFolder()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plivota_export_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void BM_ExportObj(benchmark::State& state)
{
    UnfoldedSphere sphere(static_cast<int>(state.range(0)));
    const std::string file = (benchFolder() / "sphere.obj").string();
    std::size_t coordinates = 0;
    for (auto _ : state) {
        ExporterOBJ exporter(file, sphere.doc);
        if (exporter.write() != 0)
            state.SkipWithError("cannot write");
        coordinates = exporter.texCoords().size();
    }
    state.counters["faces"] = 20.0 * std::pow(4.0, static_cast<double>(state.range(0)));
    state.counters["vt"] = static_cast<double>(coordinates);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove_all(benchFolder());
}
BENCHMARK(BM_ExportObj)->Arg(4)->Arg(6)->ArgNames({"subdiv"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportTiledPng(benchmark::State& state)
{
    ensureApplication();
    UnfoldedSphere sphere(4);
    const int side = static_cast<int>(state.range(0));
    const std::string file = (benchFolder() / "pattern.png").string();
    const PictureArea area = wholePatternArea(*sphere.doc);
    for (auto _ : state)
        if (!exportPatternImageTiled(*sphere.doc, file, side, side, area))
            state.SkipWithError("cannot save");
    const int tiles = (side + kExportTileSide - 1) / kExportTileSide;
    state.counters["tiles"] = tiles * tiles;
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(side) * side / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(benchFolder());
}
BENCHMARK(BM_ExportTiledPng)->Arg(20000)->ArgNames({"side"})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

// The single-file vector exports of an icosphere with every edge cut (one part per face, flaps on
// every edge): 20 x 4^subdivisions parts, written without and with a progress window (the
// display-less one, which takes every step: the cost of reporting each part).
enum class VectorFormat { Svg, Dxf, Eps, Emf };

void BM_ExportVector(benchmark::State& state)
{
    const auto format = static_cast<VectorFormat>(state.range(0));
    const int subdivisions = static_cast<int>(state.range(1));
    const bool withProgress = state.range(2) != 0;
    IcosphereDocument sphere(subdivisions, true, false, 300.0);
    static const char* const kExtensions[] = {".svg", ".dxf", ".eps", ".emf"};
    const std::string file = (benchFolder() / ("sphere" + std::string(kExtensions[state.range(0)]))).string();
    for (auto _ : state) {
        std::optional<OutputProgress> progress;
        if (withProgress)
            progress.emplace(kExportingProgressTitle, 0);
        OutputProgress* p = progress ? &*progress : nullptr;
        int result = 1;
        switch (format) {
        case VectorFormat::Svg: result = ExporterSVG(file, sphere.doc).write(p); break;
        case VectorFormat::Dxf: result = ExporterDXF(file, sphere.doc, 0).write(p); break;
        case VectorFormat::Eps: result = ExporterEPS(file, sphere.doc->pattern).write(p); break;
        case VectorFormat::Emf: result = ExporterEMF(file, sphere.doc).write(p); break;
        }
        if (result != 0)
            state.SkipWithError("cannot write");
    }
    state.counters["parts"] = static_cast<double>(sphere.doc->pattern->parts.size());
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::filesystem::remove_all(benchFolder());
}
BENCHMARK(BM_ExportVector)
    ->ArgsProduct({{0, 1, 2, 3}, {4}, {0, 1}})
    ->ArgNames({"format", "subdiv", "progress"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The per-sheet SVG and DXF files and the cutting-plotter DXF files of an icosphere with every
// edge cut (one part per face, flaps on every edge): 20 x 4^subdivisions parts over many pages.
// "sheets/s": sheet files written per second.
enum class SheetFormat { Svg, Dxf, Cutting };

void BM_ExportSheets(benchmark::State& state)
{
    const auto format = static_cast<SheetFormat>(state.range(0));
    const int subdivisions = static_cast<int>(state.range(1));
    IcosphereDocument sphere(subdivisions, true, false, 300.0);
    sphere.doc->updatePageCount(true);
    static const char* const kNames[] = {"sphere.svg", "sphere.dxf", "cut.dxf"};
    const std::string file = (benchFolder() / kNames[state.range(0)]).string();
    for (auto _ : state) {
        bool written = false;
        switch (format) {
        case SheetFormat::Svg: written = exportPatternSheets(*sphere.doc, file, PatternOutput::Svg); break;
        case SheetFormat::Dxf: written = exportPatternSheets(*sphere.doc, file, PatternOutput::Dxf); break;
        case SheetFormat::Cutting: written = exportDxfForCutting(*sphere.doc, file); break;
        }
        if (!written)
            state.SkipWithError("cannot write");
    }
    rebuildUsedPages(sphere.doc);
    state.counters["parts"] = static_cast<double>(sphere.doc->pattern->parts.size());
    state.counters["sheets"] = usedPageCount;
    state.counters["sheets/s"] =
        benchmark::Counter(static_cast<double>(usedPageCount), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(benchFolder());
}
BENCHMARK(BM_ExportSheets)
    ->ArgsProduct({{0, 1, 2}, {3}})
    ->ArgNames({"format", "subdiv"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
