// What the first file with legacy names costs a process, apart from what every such file pays for
// its names' judgement: small files opened first in a process, and an ASCII file, a legacy one and
// the legacy one again opened in turn. Run each case alone:
//   bench/first_names_bench --benchmark_filter='BM_OpenFirstNames/6/'
// reports peak_kb, how far the resident set's high-water mark rose in the import; for the
// instructions of the import alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*importModelFile*'
//       bench/first_names_bench --benchmark_filter='BM_OpenFirstNames/6/'

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(what)
#endif

#include "bench/ImportRun.h"
#include "bench/ProcessMemory.h"
#include "bench/TempFolder.h"
#include "tests/importers/BinaryModelFiles.h"

namespace {

namespace fs = std::filesystem;
using benchsupport::writeText;

fs::path benchFolder()
{
    static benchsupport::TempFolder folder("plivota-first-names-bench");
    return folder.path;
}

// A small file of one of these kinds, each object a triangle: 0 a one-triangle OBJ whose material
// is named in ASCII, 1 the same named "Terraind\xE6k" (code page 1252), 2 an OBJ of 100 Korean
// names (code page 949), 3 an OBJ of ten GBK names, 4 a 3DS of ten Shift-JIS names, 5 an OBJ of
// ten Japanese names in UTF-8; 6, 7 and 8 a one-triangle OBJ of one object named in GBK ("零件"),
// Shift-JIS ("部品") and code page 949 ("부품"), 9 the same of one named "Wand_Süd" in code page 1252.
fs::path writeSmallNames(int kind)
{
    const char* const extension = kind == 4 ? ".3ds" : ".obj";
    const fs::path file = benchFolder() / ("small" + std::to_string(kind) + extension);
    if (fs::exists(file))
        return file;
    std::vector<std::string> names;
    switch (kind) {
    case 0: names = {"Terraindaek"}; break;
    case 1: names = {"Terraind\xE6k"}; break;
    case 2:
        for (int i = 0; i < 100; ++i) // "부품" (part) and a number
            names.push_back("\xBA\xCE\xC7\xB0_" + std::to_string(i));
        break;
    case 3:
        for (int i = 0; i < 10; ++i) // "零件" (part) and a number
            names.push_back("\xC1\xE3\xBC\xFE_" + std::to_string(i));
        break;
    case 4:
        for (int i = 0; i < 10; ++i) // "部品" (part) and a number
            names.push_back("\x95\x94\x95\x69_" + std::to_string(i));
        break;
    case 5:
        for (int i = 0; i < 10; ++i)
            names.push_back("\xE9\x83\xA8\xE5\x93\x81_" + std::to_string(i));
        break;
    case 6: names = {"\xC1\xE3\xBC\xFE"}; break;
    case 7: names = {"\x95\x94\x95\x69"}; break;
    case 8: names = {"\xBA\xCE\xC7\xB0"}; break;
    default: names = {"Wand_S\xFC" "d"}; break;
    }
    if (kind == 4) {
        // A 3DS file: the main chunk, the editor chunk, a named object with a mesh of one triangle each.
        const std::string mesh = tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}));
        std::string editor;
        for (const std::string& name : names)
            editor += tdsObject(name, mesh);
        writeText(file, tdsFile(editor));
        return file;
    }
    std::string text = "mtllib small" + std::to_string(kind) + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string library;
    for (const std::string& name : names) {
        text += kind <= 1 ? "usemtl " + name + "\nf 1 2 3\n" : "o " + name + "\nf 1 2 3\n";
        library += "newmtl " + name + "\nKd 0.5 0.5 0.5\n";
    }
    writeText(benchFolder() / ("small" + std::to_string(kind) + ".mtl"), library);
    writeText(file, text);
    return file;
}

// The high-water mark of the resident set set back to the resident set's size.
void resetPeakMemory()
{
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

void BM_OpenFirstNames(benchmark::State& state)
{
    const fs::path file = writeSmallNames(static_cast<int>(state.range(0)));
    resetPeakMemory();
    const double before = benchsupport::statusBytes("VmHWM");
    runImportLoop(state, file);
    state.counters["peak_kb"] = (benchsupport::statusBytes("VmHWM") - before) / 1024.0;
}

// What the first file with a legacy name pays once in a process, apart from what its names' judgement
// pays every time: one process opens the ASCII file (kind 0), then the file of kind `range(0)`,
// then that file again. The counters give how far the resident set grew in each of the three
// opens (rss1_kb, rss2_kb, rss3_kb). For the instructions of each open alone (where valgrind's
// header was found at build time):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*importModelFile*'
//       bench/first_names_bench --benchmark_filter='BM_OpenInTurn/6/'
// writes one profile after each open (the files ending in .1, .2 and .3).
void BM_OpenInTurn(benchmark::State& state)
{
    const fs::path files[] = {writeSmallNames(0), writeSmallNames(static_cast<int>(state.range(0))),
                              writeSmallNames(static_cast<int>(state.range(0)))};
    for (auto _ : state) {
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const double before = benchsupport::statusBytes("VmRSS");
            GFdoc doc;
            if (!importIntoNewModel(doc, files[i])) {
                state.SkipWithError("import failed");
                return;
            }
            CALLGRIND_DUMP_STATS_AT(files[i].filename().c_str());
            delete doc.model;
            doc.model = nullptr;
            state.counters["rss" + std::to_string(i + 1) + "_kb"] = (benchsupport::statusBytes("VmRSS") - before) / 1024.0;
        }
    }
}

} // namespace

BENCHMARK(BM_OpenFirstNames)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenInTurn)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
