// Cutting faces into triangles: concave outlines and faces that cross themselves of growing size
// (the cost should grow about as n log n whatever their shape), faces that do not lie flat of up
// to 200 corners (cut in well under 0.1 s, at most about three times their least-area cut alone),
// a file of 10,000 such faces of 40 to 48 corners (against their least-area cuts alone), a file of
// 10,000 faces a planar decimation left, and ordinary files of quads, pentagons and a few concave
// faces through the OBJ, Metasequoia and LightWave readers (which must not pay for the cutting of
// large outlines), and a sphere of hexagons; Debian's COLLADA sample (one bent face among many); a
// file of stars crossing themselves, opened and unfolded.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ImportRun.h"
#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "importers/ImportFormats.h"
#include "importers/faces/BendCut.h"
#include "importers/faces/FaceCut.h"
#include "tests/importers/BentFaceTable.h"
#include "tests/importers/MeshFiles.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path& benchFolder()
{
    static benchsupport::TempFolder folder("plivota-face-cut-bench");
    return folder.path;
}

// One outline of `corners` corners, cut again and again: a gear (teeth of four corners at radii
// 50 and 60) or a comb (long thin teeth on a thin back: once the teeth are cut, the back's ears
// are long thin triangles that pass close to whole rows of corners).
void BM_Triangulate(benchmark::State& state, meshfiles::PolygonShape shape)
{
    std::vector<ObjCorner> corners;
    std::vector<ObjPosition> positions;
    for (const qvx::Vec3& p : meshfiles::polygonOutline(shape, static_cast<std::size_t>(state.range(0)))) {
        positions.push_back({p.x, p.y, p.z});
        corners.push_back({static_cast<int>(positions.size()), 0});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(triangulatePolygon(corners, positions).size());
    state.counters["corners/s"] =
        benchmark::Counter(static_cast<double>(corners.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// A face that crosses itself, cut into what it goes round again and again: the star {n/3} of n
// corners in one stroke (each side crosses four others, so that the corners added grow as n).
void BM_TriangulateCrossing(benchmark::State& state)
{
    std::vector<ObjCorner> corners;
    std::vector<ObjPosition> positions;
    for (const qvx::Vec3& p : meshfiles::starOutline(static_cast<int>(state.range(0)), 3)) {
        positions.push_back({p.x, p.y, p.z});
        corners.push_back({static_cast<int>(positions.size()), 0});
    }
    std::vector<AddedCorner> added;
    for (auto _ : state) {
        added.clear();
        benchmark::DoNotOptimize(triangulatePolygon(corners, positions, nullptr, &added).size());
    }
    state.counters["corners/s"] =
        benchmark::Counter(static_cast<double>(corners.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// An ordinary OBJ: a grid of k x k cells, each a quad, a convex pentagon (a quad with its top
// side bent out) or, one in 16, a concave hexagon (an L of three quarters of the cell).
// Appends the vertices of the outline p (in the plane z = 0, with `decimals` decimals) and its face
// to the OBJ text; `next` is the number of its first vertex, moved on past them.
void appendObjFace(std::string& text, const std::vector<std::array<double, 2>>& p, int decimals, int& next)
{
    char line[128];
    for (const auto& c : p) {
        std::snprintf(line, sizeof line, "v %.*f %.*f 0\n", decimals, c[0], decimals, c[1]);
        text += line;
    }
    text += "f";
    for (std::size_t c = 0; c < p.size(); ++c)
        text += " " + std::to_string(next + static_cast<int>(c));
    text += "\n";
    next += static_cast<int>(p.size());
}

fs::path writeObj(int k)
{
    const fs::path file = benchFolder() / ("ordinary-" + std::to_string(k) + ".obj");
    if (fs::exists(file))
        return file;
    std::string text;
    int next = 1;
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const double x = i, y = j;
            const int kind = (i + 3 * j) % 16 == 0 ? 2 : (i + j) % 2;
            std::vector<std::array<double, 2>> p;
            if (kind == 0)
                p = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            else if (kind == 1)
                p = {{x, y}, {x + 1, y}, {x + 1, y + 0.9}, {x + 0.5, y + 1}, {x, y + 0.9}};
            else
                p = {{x, y}, {x + 1, y}, {x + 1, y + 0.5}, {x + 0.5, y + 0.5}, {x + 0.5, y + 1}, {x, y + 1}};
            appendObjFace(text, p, 3, next);
        }
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

fs::path writeMesh(const std::string& name, const std::string& bytes)
{
    const fs::path file = benchFolder() / name;
    if (!fs::exists(file))
        std::ofstream(file, std::ios::binary) << bytes;
    return file;
}


void BM_ImportOrdinaryObj(benchmark::State& state)
{
    runImportLoop(state, writeObj(static_cast<int>(state.range(0))));
}

// A sphere of triangles (20 x 4^n) with one pentagon among them.
void BM_ImportOrdinaryMqo(benchmark::State& state)
{
    const fixtures::MeshData sphere = fixtures::icosphere(static_cast<int>(state.range(0)));
    runImportLoop(state, writeMesh("sphere-" + std::to_string(state.range(0)) + ".mqo", meshfiles::mqo(sphere, {}, 7)));
}

// A grid of n x n quads.
void BM_ImportOrdinaryLwo(benchmark::State& state)
{
    const fixtures::MeshData grid = fixtures::squareGrid(static_cast<int>(state.range(0)));
    runImportLoop(state, writeMesh("grid-" + std::to_string(state.range(0)) + ".lwo", meshfiles::lwo(grid)));
}

// runImportLoop, counting the faces made.
void runImportCountingFaces(benchmark::State& state, const fs::path& file)
{
    std::size_t faces = 0;
    runImportLoop(state, file, [&faces](CModel& model) {
        faces = 0;
        for (const CModelObject* object : model.objects)
            faces += object->faces.size();
    });
    state.counters["faces"] = static_cast<double>(faces);
}

// A sphere of radius 100 of hexagons and 12 pentagons (10 x 4^n + 2 faces), as a modeller's dual
// of an icosphere leaves it: one face round each vertex of the icosphere of 20 x 4^n triangles,
// its corners the middles of the triangles round that vertex pushed out onto the sphere. Every
// face is convex and lies within a tenth of the flatness the readers allow: each is kept whole.
fixtures::MeshData hexagonSphere(int subdivisions)
{
    const fixtures::MeshData ico = fixtures::icosphere(subdivisions);
    fixtures::MeshData out;
    for (const auto& t : ico.faces) {
        const qvx::Vec3 &a = ico.positions[static_cast<std::size_t>(t[0])], &b = ico.positions[static_cast<std::size_t>(t[1])],
                        &c = ico.positions[static_cast<std::size_t>(t[2])];
        const qvx::Vec3 m{a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
        const double scale = 100 / std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        out.positions.push_back({m.x * scale, m.y * scale, m.z * scale});
    }
    // The triangle that holds each side (from a corner to the next), and one triangle at each vertex.
    std::map<std::pair<int, int>, int> holding;
    std::vector<std::pair<int, int>> first(ico.positions.size(), {-1, -1}); // triangle, corner after the vertex
    for (std::size_t t = 0; t < ico.faces.size(); ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            const int v = ico.faces[t][k], next = ico.faces[t][(k + 1) % 3];
            holding[{v, next}] = static_cast<int>(t);
            first[static_cast<std::size_t>(v)] = {static_cast<int>(t), next};
        }
    // Round each vertex: from the triangle holding the side v -> w to the one holding v -> (its
    // corner after w), the way the triangles turn.
    for (std::size_t v = 0; v < ico.positions.size(); ++v) {
        std::vector<int> face;
        auto [t, w] = first[v];
        do {
            face.push_back(t);
            const auto& corners = ico.faces[static_cast<std::size_t>(t)];
            const std::size_t k = static_cast<std::size_t>(std::find(corners.begin(), corners.end(), w) - corners.begin());
            w = corners[(k + 1) % 3];
            t = holding.at({static_cast<int>(v), w});
        } while (t != first[v].first);
        out.faces.push_back(std::move(face));
    }
    return out;
}

// The mesh as Metasequoia (faces of any number of corners).
std::string mqoOf(const fixtures::MeshData& mesh)
{
    std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"sphere\" {\r\n\tvertex " +
                      std::to_string(mesh.positions.size()) + " {\r\n";
    char line[128];
    for (const qvx::Vec3& p : mesh.positions) {
        std::snprintf(line, sizeof line, "\t\t%.6f %.6f %.6f\r\n", p.x, p.y, p.z);
        out += line;
    }
    out += "\t}\r\n\tface " + std::to_string(mesh.faces.size()) + " {\r\n";
    for (const auto& face : mesh.faces) {
        out += "\t\t" + std::to_string(face.size()) + " V(";
        for (std::size_t k = 0; k < face.size(); ++k)
            out += std::to_string(face[k]) + (k + 1 < face.size() ? " " : ")\r\n");
    }
    return out + "\t}\r\n}\r\nEof\r\n";
}

// The sphere of hexagons of 40,962 faces, as OBJ (each face tested for convexity and kept whole)
// and as Metasequoia (each face cut).
void BM_ImportHexagonSphereObj(benchmark::State& state)
{
    runImportCountingFaces(state, writeMesh("hexagons-6.obj", meshfiles::obj(hexagonSphere(6))));
}

void BM_ImportHexagonSphereMqo(benchmark::State& state)
{
    runImportCountingFaces(state, writeMesh("hexagons-6.mqo", mqoOf(hexagonSphere(6))));
}

// A face of `corners` corners that does not lie flat, cut again and again: a disk of radius 10
// rising and falling by 0.5 three times round (a nearly flat face), or a band of a cylinder's side
// (half as many segments over 270 degrees, radius 30, height 20); and the disk by its least-area
// cut alone, the measure of the others (each should cost at most about three of it).
void BM_TriangulateBent(benchmark::State& state, bool band, bool leastAreaOnly = false)
{
    std::vector<ObjCorner> corners;
    std::vector<ObjPosition> positions;
    const int n = static_cast<int>(state.range(0));
    const double pi = std::acos(-1.0);
    for (int k = 0; k < n; ++k) {
        if (band) {
            const int segment = k < n / 2 ? k : n - 1 - k;
            const double a = 1.5 * pi * segment / (n / 2 - 1);
            positions.push_back({30 * std::cos(a), 30 * std::sin(a), k < n / 2 ? 0.0 : 20.0});
        } else {
            const double a = 2 * pi * k / n;
            positions.push_back({10 * std::cos(a), 10 * std::sin(a), 0.5 * std::sin(3 * a)});
        }
        corners.push_back({static_cast<int>(positions.size()), 0});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(leastAreaOnly ? faces::cutWeighed(corners, positions, faces::SurfaceWeighing::LeastArea).size()
                                               : triangulatePolygon(corners, positions).size());
}

// An OBJ of `count` faces side by side that do not lie flat, of 40 to 48 corners in turn: disks of
// radius 10 rising and falling three times round by 0.5, each turned on by a little and tipped a
// little more at one side, so that no two are alike (written once).
std::vector<std::vector<ObjPosition>> bentDisks(int count)
{
    const double pi = std::acos(-1.0);
    std::vector<std::vector<ObjPosition>> out(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f) {
        const int n = 40 + f % 9;
        const double turn = 0.37 * f, tip = 0.01 * (f % 13);
        const double x0 = 25.0 * (f % 100), y0 = 25.0 * (f / 100);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * pi * k / n;
            const double x = 10 * std::cos(a), y = 10 * std::sin(a);
            out[static_cast<std::size_t>(f)].push_back({x0 + x, y0 + y, 0.5 * std::sin(3 * a + turn) + tip * x});
        }
    }
    return out;
}

fs::path writeBentDisks(int count)
{
    const fs::path file = benchFolder() / ("bent-disks-" + std::to_string(count) + ".obj");
    if (fs::exists(file))
        return file;
    std::string text;
    char line[128];
    std::size_t next = 1;
    for (const std::vector<ObjPosition>& face : bentDisks(count)) {
        for (const ObjPosition& p : face) {
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
            text += line;
        }
        text += "f";
        for (std::size_t k = 0; k < face.size(); ++k)
            text += " " + std::to_string(next + k);
        text += "\n";
        next += face.size();
    }
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

void BM_ImportBentDisks(benchmark::State& state)
{
    runImportCountingFaces(state, writeBentDisks(static_cast<int>(state.range(0))));
}

// The same faces cut by their least-area cut alone (as read from the file), the measure of the
// import: opening them should cost at most about twice that.
void BM_LeastAreaCutBentDisks(benchmark::State& state)
{
    std::vector<std::vector<ObjCorner>> corners;
    std::vector<std::vector<ObjPosition>> positions;
    for (const std::vector<ObjPosition>& face : bentDisks(static_cast<int>(state.range(0)))) {
        positions.emplace_back();
        corners.emplace_back();
        for (const ObjPosition& p : face) {
            char x[3][32];
            std::snprintf(x[0], sizeof x[0], "%.6f", p.x);
            std::snprintf(x[1], sizeof x[1], "%.6f", p.y);
            std::snprintf(x[2], sizeof x[2], "%.6f", p.z);
            positions.back().push_back({std::strtod(x[0], nullptr), std::strtod(x[1], nullptr), std::strtod(x[2], nullptr)});
            corners.back().push_back({static_cast<int>(positions.back().size()), 0});
        }
    }
    for (auto _ : state)
        for (std::size_t f = 0; f < corners.size(); ++f)
            benchmark::DoNotOptimize(faces::cutWeighed(corners[f], positions[f], faces::SurfaceWeighing::LeastArea).size());
}

// Debian's COLLADA sample (one polygon that does not lie flat among 6,720 faces with normals): the
// cut of that one reads only the normals it needs (the case is left out when assimp-testmodels is
// not installed).
void BM_ImportColladaSample(benchmark::State& state)
{
    const fs::path sample = "/usr/share/assimp/models/Collada/COLLADA.dae";
    if (!fs::exists(sample)) {
        state.SkipWithError("no assimp-testmodels");
        return;
    }
    runImportCountingFaces(state, sample);
}

// An OBJ of copies of a sphere and a head-like shape after a planar decimation at 15 degrees, with
// their texture coordinates, side by side until they hold 10,000 faces of many corners (most not
// flat).
fs::path writeDecimated()
{
    const fs::path file = benchFolder() / "decimated.obj";
    if (fs::exists(file))
        return file;
    const std::vector<bentfaces::Mesh> meshes = bentfaces::decimatedMeshes(15);
    std::string text;
    std::size_t faces = 0, positions = 0, uvs = 0;
    char line[128];
    for (int copy = 0; faces < 10'000; ++copy)
        for (const bentfaces::Mesh& mesh : meshes) {
            for (const qvx::Vec3& p : mesh.positions) {
                std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p.x + 30.0 * copy, p.y, p.z);
                text += line;
            }
            for (std::size_t f = 0; f < mesh.faces.size() && faces < 10'000; ++f, ++faces) {
                for (const qvx::Vec2& t : mesh.uvs[f]) {
                    std::snprintf(line, sizeof line, "vt %.9g %.9g\n", t.x, t.y);
                    text += line;
                }
                text += "f";
                for (std::size_t k = 0; k < mesh.faces[f].size(); ++k)
                    text += " " + std::to_string(positions + static_cast<std::size_t>(mesh.faces[f][k]) + 1) + "/" +
                            std::to_string(++uvs);
                text += "\n";
            }
            positions += mesh.positions.size();
        }
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

void BM_ImportDecimated(benchmark::State& state)
{
    runImportCountingFaces(state, writeDecimated());
}

// An OBJ of 2,000 stars side by side, one face each: {7/2} and {7/3} in turn, each drawn in one
// stroke that crosses itself.
fs::path writeStars()
{
    const fs::path file = benchFolder() / "stars.obj";
    if (fs::exists(file))
        return file;
    std::string text;
    int next = 1;
    for (int k = 0; k < 2000; ++k) {
        std::vector<std::array<double, 2>> outline;
        for (const qvx::Vec3& p : meshfiles::starOutline(7, k % 2 == 0 ? 2 : 3))
            outline.push_back({p.x + 3.0 * (k % 50), p.y + 3.0 * (k / 50)});
        appendObjFace(text, outline, 6, next);
    }
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

void BM_ImportStars(benchmark::State& state)
{
    runImportCountingFaces(state, writeStars());
}

// The same, opened and unfolded (in a current document of model scale 1).
void BM_ImportAndUnfoldStars(benchmark::State& state)
{
    GFdoc* previous = g_pGFdoc;
    auto doc = std::make_unique<GFdoc>();
    g_pGFdoc = doc.get();
    doc->modelScale = 1.0;
    runImportLoop(state, writeStars(), [](CModel& model) {
        CUnfolder unfolder;
        std::unique_ptr<CPattern> pattern(unfolder.unfold(&model));
        benchmark::DoNotOptimize(pattern.get());
    });
    g_pGFdoc = previous;
}

} // namespace

BENCHMARK_CAPTURE(BM_Triangulate, Gear, meshfiles::PolygonShape::Gear)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Triangulate, Comb, meshfiles::PolygonShape::Comb)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateCrossing)->Arg(10)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TriangulateBent, NearlyFlat, false)->Arg(8)->Arg(12)->Arg(13)->Arg(16)->Arg(40)->Arg(46)->Arg(48)->Arg(50)->Arg(100)->Arg(160)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TriangulateBent, LeastAreaOnly, false, true)->Arg(8)->Arg(12)->Arg(13)->Arg(16)->Arg(40)->Arg(46)->Arg(48)->Arg(50)->Arg(100)->Arg(160)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TriangulateBent, Band, true)->Arg(162)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportColladaSample)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportBentDisks)->Arg(300)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LeastAreaCutBentDisks)->Arg(300)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportDecimated)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportOrdinaryObj)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportOrdinaryMqo)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportOrdinaryLwo)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportHexagonSphereObj)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportHexagonSphereMqo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportStars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportAndUnfoldStars)->Unit(benchmark::kMillisecond)->Iterations(3);
