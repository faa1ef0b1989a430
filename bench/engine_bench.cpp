// The engine end to end on icospheres of 20,480, 81,920, 327,680 and 1,310,720 triangles (the
// argument is the number of subdivisions, 5 to 8): OBJ text and binary STL import to the finished
// half-edge model (welding and linking included), saving and loading the work file of the
// unfolded model, the fast and the standard unfold of the imported model, and the peak memory
// of import + fast unfold per face. Throughput in bytes and triangles per second; "ns/face"
// shows whether the cost per face stays flat as the model grows.
//
// The standard method on the two largest spheres and everything on 1,310,720 faces run only with
// PLIVOTA_BENCH_LONG=1.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ProcessMemory.h"
#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/Md5.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

const fs::path& benchFolder()
{
    static benchsupport::TempFolder folder("plivota-engine-bench");
    return folder.path;
}

bool longRuns()
{
    return std::getenv("PLIVOTA_BENCH_LONG") != nullptr;
}

double faceCountOf(int subdivisions)
{
    return 20.0 * static_cast<double>(1 << (2 * subdivisions));
}

fs::path sphereFile(int subdivisions, bool obj)
{
    fs::path file = benchFolder() / ("sphere" + std::to_string(subdivisions) + (obj ? ".obj" : ".stl"));
    if (fs::exists(file))
        return file;
    const fixtures::MeshData& mesh = fixtures::lastIcosphere(subdivisions);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (obj) {
        std::fprintf(out, "o Sphere\n");
        for (const qvx::Vec3& p : mesh.positions)
            std::fprintf(out, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
        for (const auto& f : mesh.faces)
            std::fprintf(out, "f %d %d %d\n", f[0] + 1, f[1] + 1, f[2] + 1);
    } else {
        char header[80] = {};
        std::fwrite(header, 1, 80, out);
        const auto count = static_cast<std::uint32_t>(mesh.faces.size());
        std::fwrite(&count, 4, 1, out); // the build machines are little-endian like the format
        for (const auto& f : mesh.faces) {
            float t[12] = {};
            for (int k = 0; k < 3; ++k) {
                const qvx::Vec3& p = mesh.positions[static_cast<std::size_t>(f[static_cast<std::size_t>(k)])];
                t[3 + 3 * k] = static_cast<float>(p.x);
                t[4 + 3 * k] = static_cast<float>(p.y);
                t[5 + 3 * k] = static_cast<float>(p.z);
            }
            std::fwrite(t, 4, 12, out);
            std::fwrite("\0\0", 1, 2, out);
        }
    }
    std::fclose(out);
    return file;
}

// A document with the imported file (null on failure); g_pGFdoc points at it.
std::unique_ptr<GFdoc> importDocument(const fs::path& file)
{
    auto doc = std::make_unique<GFdoc>();
    g_pGFdoc = doc.get();
    if (importModelFile(file, doc.get(), false) != 0)
        return nullptr;
    return doc;
}

bool unfoldDocument(GFdoc& doc, int method)
{
    iUnfoldMethod = method;
    doc.modelScale = 60.0;
    doc.model->computeBoundingBox();
    doc.model->linkMirrorEdges();
    CUnfolder unfolder;
    doc.pattern = unfolder.unfold(doc.model);
    return doc.pattern != nullptr;
}

void perFace(benchmark::State& state, double faces)
{
    state.counters["faces"] = faces;
    state.counters["tri/s"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/face"] =
        benchmark::Counter(faces * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool skipLong(benchmark::State& state, int subdivisions)
{
    if (subdivisions < 8 || longRuns())
        return false;
    state.SkipWithError("long case: set PLIVOTA_BENCH_LONG=1 to run it");
    for (auto _ : state) {
    }
    return true;
}

void BM_Import(benchmark::State& state, bool obj)
{
    const int subdivisions = static_cast<int>(state.range(0));
    if (skipLong(state, subdivisions))
        return;
    resetOptionsToDefaults();
    const fs::path file = sphereFile(subdivisions, obj);
    GFdoc* previous = g_pGFdoc;
    for (auto _ : state) {
        auto doc = importDocument(file);
        if (!doc)
            state.SkipWithError("import failed");
        state.PauseTiming(); // freeing the document is not part of the import
        doc.reset();
        state.ResumeTiming();
    }
    g_pGFdoc = previous;
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    perFace(state, faceCountOf(subdivisions));
}

// The work file of the imported and fast-unfolded sphere, written once.
fs::path workFile(int subdivisions)
{
    fs::path file = benchFolder() / ("sphere" + std::to_string(subdivisions) + ".zdk");
    if (fs::exists(file))
        return file;
    GFdoc* previous = g_pGFdoc;
    auto doc = importDocument(sphereFile(subdivisions, true));
    if (!doc || !unfoldDocument(*doc, 1) || ZdkWriter(*doc, file).write() != 0)
        std::abort();
    g_pGFdoc = previous;
    return file;
}

void BM_SaveWorkFile(benchmark::State& state)
{
    const int subdivisions = static_cast<int>(state.range(0));
    if (skipLong(state, subdivisions))
        return;
    resetOptionsToDefaults();
    GFdoc* previous = g_pGFdoc;
    auto doc = importDocument(sphereFile(subdivisions, true));
    if (!doc || !unfoldDocument(*doc, 1)) {
        state.SkipWithError("unfold failed");
        return;
    }
    const fs::path file = benchFolder() / "saved.zdk";
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        if (ZdkWriter(*doc, file).write() != 0)
            state.SkipWithError("write failed");
        bytes += fs::file_size(file);
    }
    doc.reset();
    g_pGFdoc = previous;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    perFace(state, faceCountOf(subdivisions));
}

void BM_LoadWorkFile(benchmark::State& state)
{
    const int subdivisions = static_cast<int>(state.range(0));
    if (skipLong(state, subdivisions))
        return;
    resetOptionsToDefaults();
    const fs::path file = workFile(subdivisions);
    GFdoc* previous = g_pGFdoc;
    for (auto _ : state) {
        auto doc = std::make_unique<GFdoc>();
        g_pGFdoc = doc.get();
        if (loadWorkFileV4(file, doc.get(), 0) != 0)
            state.SkipWithError("read failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_pGFdoc = previous;
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    perFace(state, faceCountOf(subdivisions));
}

// The digest of the document's work file: the label of an unfold case, so that two builds can be
// seen to give the same pattern and layout byte for byte.
std::string workFileDigest(GFdoc& doc)
{
    std::vector<std::uint8_t> bytes;
    if (!ZdkWriter::writeToMemory(doc, bytes))
        return "unsaved";
    return "md5 " + md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Argument 1: the fast method, 0 the standard one. The import is not timed; the label is the
// digest of the unfolded document's work file.
void BM_UnfoldImported(benchmark::State& state)
{
    const int subdivisions = static_cast<int>(state.range(0));
    const int method = static_cast<int>(state.range(1));
    if (skipLong(state, subdivisions))
        return;
    if (method == 0 && subdivisions >= 7 && !longRuns()) {
        state.SkipWithError("long case: set PLIVOTA_BENCH_LONG=1 to run it");
        for (auto _ : state) {
        }
        return;
    }
    resetOptionsToDefaults();
    const fs::path file = sphereFile(subdivisions, true);
    GFdoc* previous = g_pGFdoc;
    std::size_t parts = 0, oversize = 0;
    std::string digest;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = importDocument(file);
        state.ResumeTiming();
        if (!doc || !unfoldDocument(*doc, method))
            state.SkipWithError("unfold failed");
        state.PauseTiming();
        parts = doc && doc->pattern ? doc->pattern->parts.size() : 0;
        // Parts that fit on the printable page neither way round.
        oversize = 0;
        if (doc && doc->pattern) {
            const double w = doc->settings.paper.getPrintableWidth(), h = doc->settings.paper.getPrintableHeight();
            for (const TKpart* part : doc->pattern->parts)
                if ((part->width > w || part->height > h) && (part->width > h || part->height > w))
                    ++oversize;
        }
        if (doc && doc->pattern)
            digest = workFileDigest(*doc);
        doc.reset();
        state.ResumeTiming();
    }
    g_pGFdoc = previous;
    state.SetLabel(digest);
    state.counters["parts"] = static_cast<double>(parts);
    state.counters["oversize"] = static_cast<double>(oversize);
    perFace(state, faceCountOf(subdivisions));
}

using benchsupport::statusBytes;

// Peak resident memory of OBJ import + fast unfold above what the process held before.
void BM_PeakMemory(benchmark::State& state)
{
    const int subdivisions = static_cast<int>(state.range(0));
    if (skipLong(state, subdivisions))
        return;
    resetOptionsToDefaults();
    const fs::path file = sphereFile(subdivisions, true);
    GFdoc* previous = g_pGFdoc;
    double peak = 0.0, importPeak = 0.0, afterImport = 0.0, afterUnfold = 0.0, process = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        const double before = statusBytes("VmRSS");
        auto doc = importDocument(file);
        importPeak = statusBytes("VmHWM") - before;
        afterImport = statusBytes("VmRSS") - before;
        if (!doc || !unfoldDocument(*doc, 1))
            state.SkipWithError("unfold failed");
        peak = statusBytes("VmHWM") - before;
        afterUnfold = statusBytes("VmRSS") - before;
        process = statusBytes("VmHWM");
        doc.reset();
    }
    g_pGFdoc = previous;
    const double faces = faceCountOf(subdivisions);
    state.counters["faces"] = faces;
    state.counters["peakMB"] = peak / 1e6;
    state.counters["bytes/face"] = peak / faces;
    // The stages: the peak of the import alone, what the imported model holds, what the model
    // and its pattern hold after the unfold.
    state.counters["import/face"] = importPeak / faces;
    state.counters["model/face"] = afterImport / faces;
    state.counters["unfolded/face"] = afterUnfold / faces;
    // The peak of the whole process (its libraries and the benchmark's own mesh included): run
    // this case alone (--benchmark_filter=BM_PeakMemory/subdiv:7) for the figure of a fresh process.
    state.counters["processKB/face"] = process / 1024.0 / faces;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int s : {5, 6, 7, 8})
        b->Arg(s);
    b->ArgName("subdiv")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
}

void unfoldSizes(benchmark::internal::Benchmark* b)
{
    for (int s : {5, 6, 7, 8})
        for (int method : {1, 0})
            b->Args({s, method});
    b->ArgNames({"subdiv", "method"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(BM_Import, obj, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Import, stl, false)->Apply(sizes);
BENCHMARK(BM_SaveWorkFile)->Apply(sizes);
BENCHMARK(BM_LoadWorkFile)->Apply(sizes);
BENCHMARK(BM_UnfoldImported)->Apply(unfoldSizes);
BENCHMARK(BM_PeakMemory)->Apply(sizes);
