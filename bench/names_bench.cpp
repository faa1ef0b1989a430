// Opening models whose names are not ASCII: an OBJ of a group and a material use per face with a
// library of eight materials, and a DXF of faces on eight layers, each with its names in ASCII,
// in UTF-8 and in code page 1252 (the DXF's header naming it), and a DXF polyface mesh on one
// layer so named, in a file whose header names no code page, and a Metasequoia file of 2,000
// objects with Japanese names (or ASCII ones) that names no code page. The names' encoding should
// cost a legacy file little beside its UTF-8 twin. To count instructions of the import alone:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*importModelFile*'
//       bench/names_bench --benchmark_filter='BM_ImportObjNames/1/'

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ImportRun.h"
#include "bench/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using benchsupport::writeText;

fs::path benchFolder()
{
    static benchsupport::TempFolder folder("plivota-names-bench");
    return folder.path;
}

enum class Names { Ascii, Utf8, Cp1252 };

// "Wurfel", "Holz" and "Grun" with their umlauts in the encoding asked for.
std::string wordsIn(Names names, const char* ascii, const char* utf8, const char* cp1252)
{
    return names == Names::Ascii ? ascii : names == Names::Utf8 ? utf8 : cp1252;
}

fs::path writeObjNames(Names names, int faces)
{
    const std::string stem = "names" + std::to_string(static_cast<int>(names)) + "-" + std::to_string(faces);
    const fs::path file = benchFolder() / (stem + ".obj");
    if (fs::exists(file))
        return file;
    const std::string object = wordsIn(names, "Wuerfel_", "W\xC3\xBCrfel_", "W\xFCrfel_");
    const std::string material = wordsIn(names, "Holz_Gruen_", "Holz_Gr\xC3\xBCn_", "Holz_Gr\xFCn_");
    std::string library;
    for (int m = 0; m < 8; ++m)
        library += "newmtl " + material + std::to_string(m) + "\nKd 0.5 0.5 0.5\n";
    writeText(benchFolder() / (stem + ".mtl"), library);
    std::string text = "mtllib " + stem + ".mtl\n";
    for (int i = 0; i < faces; ++i) {
        const int x = i % 300, y = i / 300;
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nv " + std::to_string(x + 1) + " " +
                std::to_string(y) + " 0\nv " + std::to_string(x) + " " + std::to_string(y + 1) + " 0\n";
    }
    for (int i = 0; i < faces; ++i)
        text += "g " + object + std::to_string(i) + "\nusemtl " + material + std::to_string(i % 8) + "\nf " +
                std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
    writeText(file, text);
    return file;
}

fs::path writeDxfNames(Names names, int faces)
{
    const fs::path file = benchFolder() / ("names" + std::to_string(static_cast<int>(names)) + "-" +
                                           std::to_string(faces) + ".dxf");
    if (fs::exists(file))
        return file;
    const std::string layer = wordsIn(names, "Wand_Sued_", "Wand_S\xC3\xBC" "d_", "Wand_S\xFC" "d_");
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$DWGCODEPAGE\n  3\nANSI_1252\n"
                       "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < faces; ++i) {
        const std::string x = std::to_string(i % 300), y = std::to_string(i / 300);
        const std::string x1 = std::to_string(i % 300 + 1), y1 = std::to_string(i / 300 + 1);
        text += "  0\n3DFACE\n  8\n" + layer + std::to_string(i / 1000 % 8) + "\n 10\n" + x + "\n 20\n" + y +
                "\n 30\n0\n 11\n" + x1 + "\n 21\n" + y + "\n 31\n0\n 12\n" + x + "\n 22\n" + y1 + "\n 32\n0\n 13\n" +
                x + "\n 23\n" + y1 + "\n 33\n0\n";
    }
    text += "  0\nENDSEC\n  0\nEOF\n";
    writeText(file, text);
    return file;
}

// A DXF of one polyface mesh of `columns` x `rows` quads (POLYLINE, its VERTEX entities, SEQEND)
// on one layer, in a file whose header names no code page: the names' encoding is found from
// the layer names the entities repeat.
fs::path writeDxfPolyface(Names names, int columns, int rows)
{
    const fs::path file = benchFolder() / ("polyface" + std::to_string(static_cast<int>(names)) + "-" +
                                           std::to_string(columns * rows) + ".dxf");
    if (fs::exists(file))
        return file;
    const std::string layer = wordsIn(names, "Waende_aussen", "W\xC3\xA4nde_au\xC3\x9F" "en", "W\xE4nde_au\xDF" "en");
    const int vertices = (columns + 1) * (rows + 1);
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
                       "  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n  8\n" + layer + "\n 66\n1\n 70\n64\n 71\n" +
                       std::to_string(vertices) + "\n 72\n" + std::to_string(columns * rows) + "\n";
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            text += "  0\nVERTEX\n  8\n" + layer + "\n 10\n" + std::to_string(x) + "\n 20\n" + std::to_string(y) +
                    "\n 30\n0\n 70\n192\n";
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int corner = y * (columns + 1) + x + 1;
            text += "  0\nVERTEX\n  8\n" + layer + "\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n 71\n" +
                    std::to_string(corner) + "\n 72\n" + std::to_string(corner + 1) + "\n 73\n" +
                    std::to_string(corner + columns + 2) + "\n 74\n" + std::to_string(corner + columns + 1) + "\n";
        }
    text += "  0\nSEQEND\n  8\n" + layer + "\n  0\nENDSEC\n  0\nEOF\n";
    writeText(file, text);
    return file;
}

// A Metasequoia file of `objects` objects of one triangle each, named in ASCII ("Part_7") or in
// Japanese in UTF-8 ("部品_7"), whose header names no code page.
fs::path writeMqoNames(Names names, int objects)
{
    const fs::path file = benchFolder() / ("names" + std::to_string(static_cast<int>(names)) + "-" +
                                           std::to_string(objects) + ".mqo");
    if (fs::exists(file))
        return file;
    const std::string part = names == Names::Ascii ? "Part_" : "\xE9\x83\xA8\xE5\x93\x81_";
    std::string text = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
    for (int i = 0; i < objects; ++i)
        text += "Object \"" + part + std::to_string(i) + "\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n"
                "\t\t0 1 0\r\n\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2)\r\n\t}\r\n}\r\n";
    writeText(file, text + "Eof\r\n");
    return file;
}

constexpr int kFaces = 69'300;

void BM_ImportObjNames(benchmark::State& state)
{
    runImportLoop(state, writeObjNames(static_cast<Names>(state.range(0)), kFaces));
}

void BM_ImportDxfNames(benchmark::State& state)
{
    runImportLoop(state, writeDxfNames(static_cast<Names>(state.range(0)), kFaces));
}

// 20,184 quads (174 x 116).
void BM_ImportDxfPolyfaceNames(benchmark::State& state)
{
    runImportLoop(state, writeDxfPolyface(static_cast<Names>(state.range(0)), 174, 116));
}

void BM_ImportMqoNames(benchmark::State& state)
{
    runImportLoop(state, writeMqoNames(static_cast<Names>(state.range(0)), 2'000));
}

} // namespace

BENCHMARK(BM_ImportMqoNames)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjNames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportDxfNames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportDxfPolyfaceNames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
