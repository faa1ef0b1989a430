// Print to PDF of a 20-page pattern at the highest and the lowest raster resolution, and printing
// 10 of its pages to a 600 dpi PDF printer (QPrinter) at the same two resolutions. Print to PDF
// of 1,044 parts spread over 70 sheets against the same parts piled on one sheet: a page costs
// what its own parts cost, so the 70 sheets should take well under 10 times the one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "bench/UnfoldedCubes.h"
#include "core/Document.h"
#include "core/Model.h"
#include "core/Options.h"
#include "core/Pattern.h"
#include "core/ShellState.h"
#include "output/ExporterPDF.h"
#include "output/ui/PatternPrinting.h"
#include "core/UsedPages.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// 200 cubes of 40 mm unfolded and laid out, printed on a grid of 5 x 4 A4 sheets.
struct BenchDocument {
    BenchDocument()
    {
        previous = g_pGFdoc;
        g_pGFdoc = &doc;
        unfoldCubes(doc, 200, 20.0, 20, 50.0);
        bNoPrintBrankPage = false;
        doc.pagesAcross = 5;
        doc.pagesDown = 4;
    }
    ~BenchDocument() { g_pGFdoc = previous; }
    GFdoc doc;
    GFdoc* previous = nullptr;
};

void BM_PrintToPdf(benchmark::State& state)
{
    static BenchDocument bench;
    if (bench.doc.pattern == nullptr) {
        state.SkipWithError("unfolding failed");
        return;
    }
    iResolutionID = static_cast<int>(state.range(0));
    const auto path = std::filesystem::temp_directory_path() / ("plivota_bench_" + std::to_string(::getpid()) + ".pdf");
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        if (ExporterPDF(path.string(), &bench.doc).write() != 0) {
            state.SkipWithError("write failed");
            break;
        }
        bytes += std::filesystem::file_size(path);
    }
    state.counters["pages"] = usedPageCount;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_PrintToPdf)->Arg(0)->Arg(3)->Unit(benchmark::kSecond)->UseRealTime();

namespace {

void BM_PrintToPrinter600Dpi(benchmark::State& state)
{
    static BenchDocument bench;
    if (bench.doc.pattern == nullptr) {
        state.SkipWithError("unfolding failed");
        return;
    }
    iResolutionID = static_cast<int>(state.range(0));
    bench.doc.pagesDown = 2; // 5 x 2 sheets
    const auto path =
        std::filesystem::temp_directory_path() / ("plivota_bench_print_" + std::to_string(::getpid()) + ".pdf");
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path.string()));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
        if (preparePrinting(bench.doc, false) != 10 || !printPatternPages(printer, bench.doc, false)) {
            state.SkipWithError("printing failed");
            break;
        }
        state.PauseTiming();
        bytes += std::filesystem::file_size(path);
        state.ResumeTiming();
    }
    bench.doc.pagesDown = 4;
    state.counters["pages"] = usedPageCount;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_PrintToPrinter600Dpi)->Arg(0)->Arg(3)->Unit(benchmark::kSecond)->UseRealTime();

namespace {

// 1,044 cubes of 10 mm unfolded into as many parts, then placed either on a grid over 10 x 7 A4
// sheets (about 15 parts a sheet) or all on the first sheet.
struct ManyPartsDocument {
    ManyPartsDocument()
    {
        previous = g_pGFdoc;
        g_pGFdoc = &doc;
        unfoldCubes(doc, 1044, 10.0, 36, 30.0);
        bNoPrintBrankPage = true;
    }
    ~ManyPartsDocument() { g_pGFdoc = previous; }
    // Spread: slot i of a 40 x 28 grid of 45 x 66 mm cells; piled: a 36 x 29 grid of 4.5 x 8 mm.
    void place(bool spread)
    {
        const double pitchX = spread ? 45.0 : 4.5, pitchY = spread ? 66.0 : 8.0;
        const int columns = spread ? 40 : 36;
        for (std::size_t i = 0; i < doc.pattern->parts.size(); ++i) {
            TKpart* part = doc.pattern->parts[i];
            const double x = double(int(i) % columns) * pitchX + 1.0, y = double(int(i) / columns) * pitchY + 1.0;
            part->move(x - part->x, y - part->y);
        }
        doc.pagesAcross = spread ? 10 : 1;
        doc.pagesDown = spread ? 7 : 1;
    }
    GFdoc doc;
    GFdoc* previous = nullptr;
};

void BM_PrintToPdfManyParts(benchmark::State& state)
{
    static ManyPartsDocument bench;
    if (bench.doc.pattern == nullptr || bench.doc.pattern->parts.size() != 1044) {
        state.SkipWithError("unfolding did not give 1,044 parts");
        return;
    }
    iResolutionID = 3; // the quickest raster: the page's parts, not its pixels, are measured
    bench.place(state.range(0) != 0);
    const auto path = std::filesystem::temp_directory_path() / ("plivota_bench_many_" + std::to_string(::getpid()) + ".pdf");
    for (auto _ : state) {
        if (ExporterPDF(path.string(), &bench.doc).write() != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.counters["pages"] = usedPageCount;
    state.counters["s_per_page"] =
        benchmark::Counter(double(usedPageCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove(path);
    iResolutionID = 0;
}

} // namespace

// Arg 0: every part on one sheet; arg 1: the parts spread over 70 sheets.
BENCHMARK(BM_PrintToPdfManyParts)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    // The printer needs the application object.
    return benchsupport::runBenchmarksInApplication(argc, argv);
}
