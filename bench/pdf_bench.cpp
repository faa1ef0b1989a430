// Print to PDF of a 20-page pattern at the highest and the lowest raster resolution, and printing
// 10 of its pages to a 600 dpi PDF printer (QPrinter) at the same two resolutions. Print to PDF
// of 1,044 parts spread over 70 sheets against the same parts piled on one sheet: a page costs
// what its own parts cost, so the 70 sheets should take well under 10 times the one.
// Print to PDF, SVG, DXF and EPS of icospheres of 5,120 to 327,680 faces at 150 mm on A4 with
// the growth exponent of each against the smallest, and the peak memory of a Print to PDF of
// more than 1,000 sheets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "bench/IcosphereDocument.h"
#include "bench/UnfoldedCubes.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/UsedPages.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "output/ExporterDXF.h"
#include "output/ExporterEPS.h"
#include "output/ExporterPDF.h"
#include "output/ExporterSVG.h"
#include "output/ui/PatternPrinting.h"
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

namespace {

enum class GrowthFormat { Pdf, Svg, Dxf, Eps };

// The sphere of the current arguments, kept while the next benchmark asks for the same size.
IcosphereDocument& sphereOf(int subdivisions)
{
    static std::unique_ptr<IcosphereDocument> sphere;
    static int made = -1;
    if (made != subdivisions) {
        sphere.reset();
        // Radius 1 at 75 mm per unit: 150 mm across, faces drawn plain, the fast join method.
        sphere = std::make_unique<IcosphereDocument>(subdivisions, false, false, 75.0);
        made = subdivisions;
    }
    return *sphere;
}

// Print to PDF (the default raster resolution) and the single-file SVG, DXF and EPS of the
// sphere of 20 x 4^subdivisions faces. "exponent": log(t / t5k) / log(faces / 5,120), the
// growth of the real time against the 5,120-face sphere of the same format (run first);
// "exp_cpu" the same of the process's processor time, steadier on a loaded machine.
void BM_OutputGrowth(benchmark::State& state)
{
    const auto format = static_cast<GrowthFormat>(state.range(0));
    const int subdivisions = static_cast<int>(state.range(1));
    IcosphereDocument& sphere = sphereOf(subdivisions);
    if (sphere.doc->pattern == nullptr) {
        state.SkipWithError("unfolding failed");
        return;
    }
    static const char* const kExtensions[] = {".pdf", ".svg", ".dxf", ".eps"};
    const auto path = std::filesystem::temp_directory_path() /
                      ("plivota_bench_growth_" + std::to_string(::getpid()) + kExtensions[state.range(0)]);
    const std::string file = path.string();
    for (auto _ : state) {
        int result = 1;
        switch (format) {
        case GrowthFormat::Pdf: result = ExporterPDF(file, sphere.doc).write(); break;
        case GrowthFormat::Svg: result = ExporterSVG(file, sphere.doc).write(); break;
        case GrowthFormat::Dxf: result = ExporterDXF(file, sphere.doc, 0).write(); break;
        case GrowthFormat::Eps: result = ExporterEPS(file, sphere.doc->pattern).write(); break;
        }
        if (result != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    const double faces = 20.0 * std::pow(4.0, subdivisions);
    state.counters["faces"] = faces;
    state.counters["parts"] = static_cast<double>(sphere.doc->pattern->parts.size());
    rebuildUsedPages(sphere.doc);
    state.counters["sheets"] = usedPageCount;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

// The time of each run goes through a reporter (the state does not know its own time); the
// exponent is computed there.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            if (run.run_name.function_name != "BM_OutputGrowth" || run.error_occurred || run.iterations == 0)
                continue;
            const auto faces = run.counters.find("faces");
            if (faces == run.counters.end())
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double seconds = run.GetAdjustedRealTime() * unit, cpu = run.GetAdjustedCPUTime() * unit;
            const std::string format = run.run_name.args.substr(0, run.run_name.args.find('/'));
            Base& base = smallest_[format];
            const double n = faces->second.value;
            if (base.faces == 0.0 || n <= base.faces) {
                base = {n, seconds, cpu};
            } else {
                run.counters["exponent"] = std::log(seconds / base.seconds) / std::log(n / base.faces);
                run.counters["exp_cpu"] = std::log(cpu / base.cpu) / std::log(n / base.faces);
            }
        }
        benchmark::ConsoleReporter::ReportRuns(shown);
    }

private:
    struct Base {
        double faces = 0.0, seconds = 0.0, cpu = 0.0;
    };
    std::map<std::string, Base> smallest_; // format -> its smallest run
};

} // namespace

// Format 0 PDF, 1 SVG, 2 DXF, 3 EPS; subdivisions 4..7: 5,120, 20,480, 81,920, 327,680 faces.
BENCHMARK(BM_OutputGrowth)
    ->ArgsProduct({{0, 1, 2, 3}, {4, 5, 6, 7}})
    ->ArgNames({"format", "subdiv"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

namespace {

// The process's peak resident size, kB, since the last reset; 0 when it cannot be read.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Starts the peak resident size afresh from the current one; false when the system cannot.
bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Print to PDF of many sheets: the icosphere of 1,280 faces at 1 m (about 210 sheets) and 2 m
// across (about 1,280 sheets), laid out with the fast join method over A4 sheets at the
// default raster resolution. "peak_MB": the largest resident size of the process during the
// export (reset just before it), "before_MB" the resident size when it began; the peak should
// not grow with the sheets.
void BM_PrintToPdfManySheetsMemory(benchmark::State& state)
{
    IcosphereDocument sphere(3, false, false, static_cast<double>(state.range(0)) / 2.0);
    if (sphere.doc->pattern == nullptr) {
        state.SkipWithError("unfolding failed");
        return;
    }
    rebuildUsedPages(sphere.doc);
    const int sheets = usedPageCount;
    const auto path =
        std::filesystem::temp_directory_path() / ("plivota_bench_sheets_" + std::to_string(::getpid()) + ".pdf");
    long before = 0, peak = 0;
    for (auto _ : state) {
        if (!resetPeakResident()) {
            state.SkipWithError("the peak resident size cannot be reset");
            break;
        }
        before = peakResidentKiB();
        if (ExporterPDF(path.string(), sphere.doc).write() != 0) {
            state.SkipWithError("write failed");
            break;
        }
        peak = peakResidentKiB();
    }
    state.counters["sheets"] = sheets;
    state.counters["before_MB"] = static_cast<double>(before) / 1024.0;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["file_MB"] =
        std::filesystem::exists(path) ? static_cast<double>(std::filesystem::file_size(path)) / 1e6 : 0.0;
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_PrintToPdfManySheetsMemory)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgNames({"diameter_mm"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    // The printer needs the application object.
    GrowthReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    return benchsupport::runBenchmarksInApplication(argc, argv, &reporter);
}
