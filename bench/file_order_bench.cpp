// Importing the same geometry written in different orders: the time per vertex or face must not
// depend on where a file puts its statements, nor grow with the file.
//   BM_ObjCubes/<layout>/<vertices>      cubes, each an object of eight vertices and six quads:
//                                        layout 0 every vertex line first, 1 each object's vertex
//                                        lines before its faces (as exporters write object by object)
//   BM_ObjTriangleSoup/<layout>/<vertices> triangles of a grid, every corner its own vertex: layout
//                                        0 every vertex line first, 1 each face after its own three
//                                        vertex lines (as triangle-soup converters write)
//   BM_DxfQuadArray/<spacing>/<side>     a DXF of one block of one unit quad placed as a side x side
//                                        array, 1 apart (the quads weld into one sheet) or 2 apart
//                                        (each quad on its own)
//   BM_ObjQuadArray/<spacing>/<side>     the same quads as an OBJ (shared corners where they touch)
// The arrays are opened as the program opens a model (isolated edges joined, mirror edges linked).
// Compare the layouts of one count (within 1.5 times), the counts of one layout (the same time per
// vertex), and a DXF array with the OBJ of the same faces.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ImportRun.h"
#include "bench/TempFolder.h"
#include "core/model/Model.h"

namespace fs = std::filesystem;

namespace {

const fs::path& benchFolder()
{
    static benchsupport::TempFolder folder("plivota-file-order-bench");
    return folder.path;
}

void runImport(benchmark::State& state, const fs::path& file, std::int64_t count, const char* rate)
{
    runImportLoop(state, file);
    state.counters[rate] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// `cubes` unit cubes in a row of rows, each its own object.
fs::path writeObjCubes(std::int64_t cubes, bool interleaved)
{
    const fs::path file = benchFolder() / ("cubes-" + std::to_string(cubes) + (interleaved ? "-interleaved" : "-first") + ".obj");
    if (fs::exists(file))
        return file;
    static const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
    std::FILE* out = std::fopen(file.c_str(), "w");
    const auto vertices = [&](std::int64_t c) {
        const long long x = 2 * (c % 1000), y = 2 * (c / 1000);
        for (const auto& p : corners)
            std::fprintf(out, "v %lld %lld %d\n", x + p[0], y + p[1], p[2]);
    };
    if (!interleaved)
        for (std::int64_t c = 0; c < cubes; ++c)
            vertices(c);
    for (std::int64_t c = 0; c < cubes; ++c) {
        std::fprintf(out, "o Cube.%lld\n", static_cast<long long>(c));
        if (interleaved)
            vertices(c);
        const long long base = 8 * c;
        for (const auto& q : quads)
            std::fprintf(out, "f %lld %lld %lld %lld\n", base + q[0], base + q[1], base + q[2], base + q[3]);
    }
    std::fclose(out);
    return file;
}

// `triangles` triangles of a grid 1000 squares wide, each corner written as a vertex of its own.
fs::path writeObjTriangleSoup(std::int64_t triangles, bool interleaved)
{
    const fs::path file =
        benchFolder() / ("soup-" + std::to_string(triangles) + (interleaved ? "-interleaved" : "-first") + ".obj");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "w");
    const auto vertices = [&](std::int64_t t) {
        const long long square = t / 2, x = square % 1000, y = square / 1000;
        if (t % 2 == 0)
            std::fprintf(out, "v %lld %lld 0\nv %lld %lld 0\nv %lld %lld 0\n", x, y, x + 1, y, x + 1, y + 1);
        else
            std::fprintf(out, "v %lld %lld 0\nv %lld %lld 0\nv %lld %lld 0\n", x, y, x + 1, y + 1, x, y + 1);
    };
    if (!interleaved)
        for (std::int64_t t = 0; t < triangles; ++t)
            vertices(t);
    for (std::int64_t t = 0; t < triangles; ++t) {
        if (interleaved) {
            vertices(t);
            std::fprintf(out, "f -3 -2 -1\n");
        } else {
            const long long first = 3 * static_cast<long long>(t) + 1;
            std::fprintf(out, "f %lld %lld %lld\n", first, first + 1, first + 2);
        }
    }
    std::fclose(out);
    return file;
}

fs::path writeDxfQuadArray(int side, int spacing)
{
    const fs::path file = benchFolder() / ("array-" + std::to_string(side) + "-" + std::to_string(spacing) + ".dxf");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fprintf(out, "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nQ\n70\n0\n10\n0\n20\n0\n30\n0\n"
                      "0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n"
                      "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                      "0\nINSERT\n8\nL\n2\nQ\n70\n%d\n71\n%d\n44\n%d\n45\n%d\n0\nENDSEC\n0\nEOF\n",
                 side, side, spacing, spacing);
    std::fclose(out);
    return file;
}

fs::path writeObjQuadArray(int side, int spacing)
{
    const fs::path file = benchFolder() / ("array-" + std::to_string(side) + "-" + std::to_string(spacing) + ".obj");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fprintf(out, "o L\n");
    if (spacing == 1) {
        for (int j = 0; j <= side; ++j)
            for (int i = 0; i <= side; ++i)
                std::fprintf(out, "v %d %d 0\n", i, j);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const int a = j * (side + 1) + i + 1;
                std::fprintf(out, "f %d %d %d %d\n", a, a + 1, a + side + 2, a + side + 1);
            }
    } else {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const int x = spacing * i, y = spacing * j;
                std::fprintf(out, "v %d %d 0\nv %d %d 0\nv %d %d 0\nv %d %d 0\n", x, y, x + 1, y, x + 1, y + 1, x, y + 1);
            }
        for (int q = 0; q < side * side; ++q)
            std::fprintf(out, "f %d %d %d %d\n", 4 * q + 1, 4 * q + 2, 4 * q + 3, 4 * q + 4);
    }
    std::fclose(out);
    return file;
}

void BM_ObjCubes(benchmark::State& state)
{
    const std::int64_t vertices = state.range(1);
    runImport(state, writeObjCubes(vertices / 8, state.range(0) != 0), vertices, "vertices/s");
}

void BM_ObjTriangleSoup(benchmark::State& state)
{
    const std::int64_t vertices = state.range(1);
    runImport(state, writeObjTriangleSoup(vertices / 3, state.range(0) != 0), vertices, "vertices/s");
}

// Opens the file as the program does by default: the import, then joining the isolated edges
// that meet and linking the mirror edges.
void runOpen(benchmark::State& state, const fs::path& file, std::int64_t faces)
{
    runImportLoop(state, file, [](CModel& model) {
        model.joinIsolatedEdges(false);
        model.linkMirrorEdges();
    });
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DxfQuadArray(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(1));
    runOpen(state, writeDxfQuadArray(side, static_cast<int>(state.range(0))), std::int64_t{side} * side);
}

void BM_ObjQuadArray(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(1));
    runOpen(state, writeObjQuadArray(side, static_cast<int>(state.range(0))), std::int64_t{side} * side);
}

} // namespace

BENCHMARK(BM_ObjCubes)
    ->ArgsProduct({{0, 1}, {10'000, 100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ObjTriangleSoup)
    ->ArgsProduct({{0, 1}, {10'000, 100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_DxfQuadArray)->ArgsProduct({{1, 2}, {100, 300}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ObjQuadArray)->ArgsProduct({{1, 2}, {100, 300}})->Unit(benchmark::kMillisecond)->Iterations(1);
