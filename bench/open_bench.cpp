// Opening a glTF binary file as the program opens a model: the import (with its mirror links),
// then the join of the isolated edges and the mirror links again, as the open routine does; and
// the mirror links alone over the engine sample as the open leaves it ("per_face"). Two
// kinds of file: the engine sample of Debian's assimp-testmodels (110,310 faces, many cells that
// crowd with edges; the case is left out when the package is not installed), and two mirrored
// clusters of 200, 400 and 560 vertices in which every vertex is joined to every other (about
// count^2 faces a cluster, the edges of each cluster crowd a few cells, and the mirror image of
// each vertex lies just beyond the linking distance). Each case reports the faces, the peak of
// the resident set above what the process held before ("peakMB", "bytes/face") and the peak of
// the whole process ("processMB"): run one case alone
// (--benchmark_filter=BM_OpenMirroredClusters/560) for the figure of a fresh process.

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ProcessMemory.h"
#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "tests/importers/GltfFiles.h"
#include "tests/support/ModelFixtures.h"

namespace fs = std::filesystem;

namespace {

const fs::path kEngineSample = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";

const fs::path& benchFolder()
{
    static benchsupport::TempFolder folder("plivota-open-bench");
    return folder.path;
}

// Two mirrored clusters of `count` vertices, every vertex joined to every other, as a GLB file
// (written once).
fs::path clustersFile(int count)
{
    const fs::path file = benchFolder() / ("clusters" + std::to_string(count) + ".glb");
    if (fs::exists(file))
        return file;
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    {
        const fixtures::MeshData mesh = fixtures::mirroredClusters(count, false, count);
        for (const qvx::Vec3& p : mesh.positions)
            positions.insert(positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        for (const std::vector<int>& f : mesh.faces)
            for (int v : f)
                indices.push_back(static_cast<std::uint32_t>(v));
    }
    GltfBuilder builder;
    builder.floats(positions, "VEC3");
    builder.indices(indices, positions.size() / 3 < 65536 ? 5123 : 5125);
    const std::string bytes = builder.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}],"
                                          " \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

using benchsupport::statusBytes;

// Imports the file into a new model of the document and joins its isolated edges, as the open
// routine does after the import of a format that does not join by itself; false when the import
// failed.
bool importAndJoin(GFdoc& doc, const fs::path& file)
{
    doc.model = new CModel(&doc);
    doc.documentPath = file.string();
    if (importModelFile(file, &doc, false) != kImportLoaded)
        return false;
    if (bAutoMergeOrphanEdgesWhenOpenModel)
        doc.model->joinIsolatedEdges(false);
    return true;
}

double facesOf(const CModel& model)
{
    double faces = 0.0;
    for (const CModelObject* o : model.objects)
        faces += static_cast<double>(o->faces.size());
    return faces;
}

// Opens `file` as the program does and reports its faces and peaks.
void runOpen(benchmark::State& state, const fs::path& file)
{
    resetOptionsToDefaults();
    double faces = 0.0, peak = 0.0, process = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        const double before = statusBytes("VmRSS");
        GFdoc doc;
        if (!importAndJoin(doc, file)) {
            state.SkipWithError("import failed");
            break;
        }
        doc.model->linkMirrorEdges();
        peak = statusBytes("VmHWM") - before;
        process = statusBytes("VmHWM");
        faces = facesOf(*doc.model);
        state.PauseTiming(); // freeing the model is not part of the open
        delete doc.model;
        doc.model = nullptr;
        state.ResumeTiming();
    }
    state.counters["faces"] = faces;
    state.counters["peakMB"] = peak / 1e6;
    state.counters["bytes/face"] = faces > 0.0 ? peak / faces : 0.0;
    state.counters["processMB"] = process / 1e6;
}

void BM_OpenEngineSample(benchmark::State& state)
{
    runOpen(state, kEngineSample);
}

void BM_OpenMirroredClusters(benchmark::State& state)
{
    const fs::path file = clustersFile(static_cast<int>(state.range(0)));
    runOpen(state, file);
}

// The mirror links alone, over the engine sample as the open leaves it.
void BM_LinkMirrorEdgesOfEngineSample(benchmark::State& state)
{
    resetOptionsToDefaults();
    GFdoc doc;
    if (!importAndJoin(doc, kEngineSample)) {
        state.SkipWithError("import failed");
        return;
    }
    const double faces = facesOf(*doc.model);
    for (auto _ : state)
        doc.model->linkMirrorEdges();
    state.counters["faces"] = faces;
    state.counters["per_face"] = benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    delete doc.model;
    doc.model = nullptr;
}

// The sample comes with a package that may not be installed: without it the cases are not listed.
[[maybe_unused]] const bool engineSampleListed = [] {
    std::error_code error;
    if (!fs::is_regular_file(kEngineSample, error))
        return false;
    benchmark::RegisterBenchmark("BM_OpenEngineSample", BM_OpenEngineSample)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_LinkMirrorEdgesOfEngineSample", BM_LinkMirrorEdgesOfEngineSample)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK(BM_OpenMirroredClusters)->Arg(200)->Arg(400)->Arg(560)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
