// Writing and reading a work file of 100,000 faces with a 2048 x 2048 texture, in MB/s; reading,
// moving and refreshing a pattern of 1,000,000 nested groups listed in either order; and saving
// and opening the unfolded pattern of one face of 10,000 to 65,536 corners.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <vector>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/pictures/RGBImage.h"
#include "core/settings/Options.h"
#include "tests/support/ModelFixtures.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/ZdkWriter.h"

namespace {

constexpr int kFaces = 100000;
constexpr int kTextureSide = 2048;

// A strip of triangles and `textures` materials with a textured photo-like gradient.
std::unique_ptr<GFdoc> makeDocument(int textures)
{
    auto doc = std::make_unique<GFdoc>();
    doc->model = new CModel(doc.get());
    CModel& model = *doc->model;
    fixtures::addTriangleStrip(model, kFaces, textures);
    for (int t = 0; t < textures; ++t) {
        auto image = std::make_unique<CRGBImage>(kTextureSide, kTextureSide);
        for (int y = 0; y < kTextureSide; ++y)
            for (int x = 0; x < kTextureSide; ++x) {
                std::uint8_t* p = image->pixel(x, y);
                p[0] = std::uint8_t(x / 8 + t * 40);
                p[1] = std::uint8_t(y / 8);
                p[2] = std::uint8_t((x ^ y) & 0x3F);
            }
        auto* material = new CMaterial();
        model.materials.push_back(material);
        material->setTextureImage(std::move(image));
    }
    return doc;
}

std::filesystem::path benchFile()
{
    return std::filesystem::temp_directory_path() / ("plivota_bench_" + std::to_string(::getpid()) + ".zdk");
}

void BM_WriteWorkFile(benchmark::State& state)
{
    std::setlocale(LC_ALL, "C");
    auto doc = makeDocument(1);
    const auto path = benchFile();
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        if (ZdkWriter(*doc, path).write() != 0)
            state.SkipWithError("write failed");
        bytes += std::filesystem::file_size(path);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    std::filesystem::remove(path);
}

// Reads a file with `textures` textures on 1 thread (arg 1) or all hardware threads (arg 0).
void BM_ReadWorkFile(benchmark::State& state)
{
    std::setlocale(LC_ALL, "C");
    const int textures = int(state.range(1));
    auto doc = makeDocument(textures);
    const auto path = benchFile();
    if (ZdkWriter(*doc, path).write() != 0) {
        state.SkipWithError("write failed");
        return;
    }
    doc.reset();
    setTextureDecodeThreadLimit(int(state.range(0)));
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        auto read = std::make_unique<GFdoc>();
        if (loadWorkFileV4(path, read.get(), 0) != 0)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(std::int64_t(size) * state.iterations());
    state.counters["threads"] = textureDecodeThreadCount(size_t(textures), std::thread::hardware_concurrency());
    setTextureDecodeThreadLimit(0);
    std::filesystem::remove(path);
}

// A format 6 file whose pattern holds one text inside `depth` nested groups, listed
// innermost-first or outermost-first.
std::vector<std::uint8_t> deepGroupFile(int depth, bool innermostFirst)
{
    auto doc = std::make_unique<GFdoc>();
    doc->pattern = new CPattern;
    auto* text = new TKstring;
    text->width = text->height = 5.0;
    doc->pattern->texts.push_back(text);
    fixtures::addNestedGroups(*doc->pattern, depth, text, innermostFirst);
    std::vector<std::uint8_t> bytes;
    ZdkWriter::writeToMemory(*doc, bytes);
    return bytes;
}

// Argument: 0 innermost-first, 1 outermost-first. Each iteration reads the file, moves the
// outermost group and refreshes every box.
void BM_DeepGroups(benchmark::State& state)
{
    std::setlocale(LC_ALL, "C");
    constexpr int kDepth = 1000000;
    const bool innermostFirst = state.range(0) == 0;
    const auto bytes = deepGroupFile(kDepth, innermostFirst);
    for (auto _ : state) {
        auto read = std::make_unique<GFdoc>();
        CLoaderWorkInfoV4 loader(read.get(), {}, 0);
        if (loader.readFromMemory(bytes.data(), bytes.size()) != 0 || read->pattern->groups.size() != size_t(kDepth)) {
            state.SkipWithError("read failed");
            break;
        }
        CPattern& pattern = *read->pattern;
        TKgroup* outermost = innermostFirst ? pattern.groups.back() : pattern.groups.front();
        outermost->move(1.0, 1.0);
        pattern.updateExtent(true);
        benchmark::DoNotOptimize(outermost->x);
        state.PauseTiming(); // freeing the document is not part of the work
        read.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(bytes.size()) * state.iterations());
}

// A star of `corners` corners and its back in another material, unfolded with materials apart:
// two parts whose every edge is a cut with a flap. Each iteration saves the document to memory
// and opens it again.
void BM_SaveOpenManyCorners(benchmark::State& state)
{
    std::setlocale(LC_ALL, "C");
    resetOptionsToDefaults();
    bUnfoldSeparateMaterials = true;
    auto doc = std::make_unique<GFdoc>();
    GFdoc* previous = g_pGFdoc;
    g_pGFdoc = doc.get();
    doc->modelScale = 60.0;
    doc->model = unfoldfix::buildModel(fixtures::manyCornerFace(fixtures::ManyCornerShape::Star, int(state.range(0)), true))
                     .release();
    doc->model->document = doc.get();
    doc->model->objects.front()->faces.back()->materialIndex = 1;
    CUnfolder unfolder;
    doc->pattern = unfolder.unfold(doc->model);
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        ZdkWriter::writeToMemory(*doc, bytes);
        auto read = std::make_unique<GFdoc>();
        CLoaderWorkInfoV4 loader(read.get(), {}, 0);
        if (loader.readFromMemory(bytes.data(), bytes.size()) != 0 || !read->pattern || read->pattern->parts.size() != 2) {
            state.SkipWithError("save or open failed");
            break;
        }
        state.PauseTiming(); // freeing the document is not part of the work
        read.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes.size());
    g_pGFdoc = previous;
    resetOptionsToDefaults();
}

} // namespace

BENCHMARK(BM_SaveOpenManyCorners)->Arg(10000)->Arg(30000)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepGroups)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWorkFile)->UseRealTime()->Unit(benchmark::kMillisecond);
// Arguments: thread limit (1, or 0 for all hardware threads), number of 2048 x 2048 textures.
BENCHMARK(BM_ReadWorkFile)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 4})
    ->Args({0, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
