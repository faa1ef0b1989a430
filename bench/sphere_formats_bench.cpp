// One model in six formats: the icosphere of 327,680 triangles (163,842 vertices) written as OBJ
// text, binary STL, GLB (one indexed mesh), COLLADA (one indexed triangle list), 3D Studio (the
// triangles in meshes of at most 65,535 vertices and faces, as the format allows) and LightWave
// LWO2 (one layer of triangles), each imported to the finished model (welding and linking
// included). What differs between the rows is the reader alone.
//
// The files are written into a private temporary folder, or into PLIVOTA_SPHERE_FOLDER when set
// (kept there and reused), so that bench/compare_import.sh can read the very same files with
// another program. The argument is the number of subdivisions (7: 327,680 faces).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "tests/importers/MeshFiles.h"
#include "tests/support/ModelFixtures.h"

namespace fs = std::filesystem;

namespace {

// The folder of the files: PLIVOTA_SPHERE_FOLDER when set (kept), else a private one removed at
// the end.
const fs::path& benchFolder()
{
    static const char* const given = std::getenv("PLIVOTA_SPHERE_FOLDER");
    static const std::unique_ptr<benchsupport::TempFolder> temp =
        given != nullptr && *given != '\0' ? nullptr : std::make_unique<benchsupport::TempFolder>("plivota-sphere-bench");
    static const fs::path folder = temp ? temp->path : fs::path(given);
    if (!temp)
        fs::create_directories(folder);
    return folder;
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

enum Format { Obj, Stl, Glb, Dae, Tds, Lwo };

// The sphere's file in the format, written when missing.
fs::path sphereFile(int subdivisions, Format format)
{
    static const char* const extensions[] = {".obj", ".stl", ".glb", ".dae", ".3ds", ".lwo"};
    const fs::path file = benchFolder() / ("sphere" + std::to_string(subdivisions) + extensions[format]);
    if (fs::exists(file))
        return file;
    const fixtures::MeshData& mesh = fixtures::lastIcosphere(subdivisions);
    const fs::path part = file.string() + ".part";
    switch (format) {
    case Obj: writeBytes(part, meshfiles::obj(mesh)); break;
    case Stl: writeBytes(part, meshfiles::binaryStl(mesh)); break;
    case Glb: writeBytes(part, meshfiles::glb(mesh)); break;
    case Dae: writeBytes(part, meshfiles::dae(mesh)); break;
    case Tds: writeBytes(part, meshfiles::tds(mesh)); break;
    case Lwo: writeBytes(part, meshfiles::lwo(mesh)); break;
    }
    fs::rename(part, file);
    return file;
}

void BM_ImportSphere(benchmark::State& state, Format format)
{
    const int subdivisions = static_cast<int>(state.range(0));
    resetOptionsToDefaults();
    const fs::path file = sphereFile(subdivisions, format);
    GFdoc* previous = g_pGFdoc;
    std::size_t faces = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<GFdoc>();
        g_pGFdoc = doc.get();
        if (importModelFile(file, doc.get(), false) != kImportLoaded) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming(); // freeing the document is not part of the import
        faces = 0;
        for (const CModelObject* object : doc->model->objects)
            faces += object->faces.size();
        doc.reset();
        state.ResumeTiming();
    }
    g_pGFdoc = previous;
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["ns/face"] = benchmark::Counter(static_cast<double>(faces) * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(7)->ArgName("subdiv")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

} // namespace

BENCHMARK_CAPTURE(BM_ImportSphere, obj, Obj)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ImportSphere, stl, Stl)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ImportSphere, glb, Glb)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ImportSphere, dae, Dae)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ImportSphere, 3ds, Tds)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ImportSphere, lwo, Lwo)->Apply(sizes);
