// Opening a 100,000-face work file and a binary STL of about 1,000,000 triangles: the reader
// alone beside the shell's whole open routine (checks, normalisation, the document swap, the
// first undo step, the scale proposal).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/KovrelDoc.h"
#include "bench/BenchSupport.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "tests/support/ModelFixtures.h"
#include "workfile/OpenByVersion.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

// Created on the first call and kept until the program exits, so the files that workFile() and
// stlFile() put here outlast every benchmark.
const fs::path& folder()
{
    static benchsupport::TempFolder f("plivota-shell-bench");
    return f.path;
}

// The initialiser of the static runs once: the first caller writes the file and later callers get
// the path alone. The benchmarks call this ahead of their loops, which keeps the writing out of
// the timing.
const fs::path& workFile()
{
    static const fs::path file = [] {
        const fs::path path = folder() / "strip.zdk";
        GFdoc doc;
        doc.model = new CModel(&doc);
        fixtures::addTriangleStrip(*doc.model, 100000);
        doc.model->materials.push_back(new CMaterial());
        doc.modelScale = 1.0;
        if (ZdkWriter(doc, path).write() != 0) std::abort();
        return path;
    }();
    return file;
}

// Appends the four bytes in the machine's own order, which matches binary STL, a little-endian
// format, only on a little-endian machine.
void putFloat(std::string& out, float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

// A k x k grid of 2 k^2 triangles (k = 707: 999,698 triangles) as binary STL.
const fs::path& stlFile()
{
    static const fs::path file = [] {
        const int k = 707;
        const fs::path path = folder() / "grid.stl";
        std::string data(80, ' ');
        const std::uint32_t count = 2u * k * k;
        data.append(reinterpret_cast<const char*>(&count), 4);
        // 80 header bytes and the 4-byte count, then 50 bytes per triangle: 12 for the normal, 36
        // for three corners, 2 for the attribute count. For k = 707 that is 49,984,984 bytes.
        data.reserve(84 + 50ull * count);
        auto vertex = [&](int i, int j) {
            putFloat(data, float(i));
            putFloat(data, float(j));
            // The height depends on i and j alone, so triangles that meet at a grid point store
            // bit-identical corners there.
            putFloat(data, float(0.05 * std::sin(i * 0.1) * std::cos(j * 0.1)));
        };
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                // Both halves of the cell share the diagonal from (i, j) to (i + 1, j + 1) and run
                // counter-clockwise seen from +z, so the whole sheet faces one way.
                const int tri[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
                for (const auto& t : tri) {
                    for (int n = 0; n < 3; ++n) putFloat(data, 0.0f);
                    for (const auto& p : t) vertex(p[0], p[1]);
                    data.append(2, '\0');
                }
            }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        return path;
    }();
    return file;
}

void BM_WorkFileReader(benchmark::State& state)
{
    const fs::path& path = workFile();
    for (auto _ : state) {
        // A fresh document per iteration; its construction and its release at the end of the body
        // are both timed.
        auto doc = std::make_unique<GFdoc>();
        doc->model = new CModel(doc.get());
        if (openNativeByVersion(path, doc.get(), false, nullptr) != 0) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_WorkFileReader)->Unit(benchmark::kMillisecond);

void BM_WorkFileOpen(benchmark::State& state)
{
    const fs::path& path = workFile();
    CKovrelDoc doc(nullptr);
    for (auto _ : state)
        if (!doc.openDocumentPath(path.string())) state.SkipWithError("open failed");
}
BENCHMARK(BM_WorkFileOpen)->Unit(benchmark::kMillisecond);

void BM_StlLoader(benchmark::State& state)
{
    const fs::path& path = stlFile();
    for (auto _ : state) {
        auto doc = std::make_unique<GFdoc>();
        doc->model = new CModel(doc.get());
        if (runImportLoader(*findImportFormat(".stl"), path, doc.get()) != 0) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_StlLoader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StlOpen(benchmark::State& state)
{
    const fs::path& path = stlFile();
    // One shell document serves every iteration, so from the second one on each open also replaces
    // the model loaded before.
    CKovrelDoc doc(nullptr);
    for (auto _ : state)
        if (!doc.openDocumentPath(path.string())) state.SkipWithError("open failed");
}
BENCHMARK(BM_StlOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Widgets are never shown; the open routine only needs the application object.
    return benchsupport::runBenchmarksInApplication(argc, argv);
}
