// Importing generated models from parsing to a finished model (normalised, names, links):
// an OBJ grid and a binary STL of the same triangles, a LightWave grid of quads with a UV map
// a 3D Studio file of ten full meshes and a COLLADA geometry of the grid's triangles (also the
// COLLADA loader's reverse-face test on its own), an OBJ sphere beside a fan of the same number
// of triangles around one centre vertex (a vertex with very many corners must cost no more per
// face than an ordinary mesh), a Metasequoia grid of 1,000,000 quads over 16 textured materials
// (the textures load on worker threads) and a DXF file of 300,000 3DFACEs whose corners weld with
// their neighbours, an OBJ and a DXF grid whose coordinates lie beyond the weld grid's range and
// an OBJ star polygon cut as a fan, a Metasequoia star polygon cut into triangles, an OBJ file
// of many objects of one name, and OBJ files that repeat one statement: empty groups, one
// material library named on every line, the last of many materials used again and again (each
// at three sizes: the time per face, corner, object or statement must stay about the same).
// Throughput in bytes and faces per second; the face count (the grid side for the Metasequoia
// grid, the corner count for the star polygons, the object or statement count for the objects of
// one name and the repeats) is the benchmark's argument.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ImportRun.h"
#include "bench/TempFolder.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderDAE.h"
#include "importers/readers/LoaderSTL.h"
#include "tests/importers/BinaryModelFiles.h"
#include "tests/importers/GltfFiles.h"
#include "tests/importers/MeshFiles.h"
#include "tests/importers/SixksFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path& benchFolder()
{
    static benchsupport::TempFolder folder("plivota-import-bench");
    return folder.path;
}

// A k x k grid of unit squares as 2 k^2 triangles (k chosen so the count is near `triangles`).
int gridSide(std::int64_t triangles)
{
    return std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 2.0))));
}

// Height of the grid surface, so that faces are not all coplanar.
double height(int i, int j)
{
    return 0.05 * std::sin(i * 0.1) * std::cos(j * 0.1);
}

// The triangles of the k x k grid as 0-based index triples of its (k + 1)^2 points, row by row.
template <typename Take>
void gridTriangles(int k, Take take)
{
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            int a = j * (k + 1) + i, b = a + 1, c = a + k + 2, d = a + k + 1;
            take(a, b, c);
            take(a, c, d);
        }
}

fs::path writeObj(int k)
{
    fs::path file = benchFolder() / ("grid" + std::to_string(k) + ".obj");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fprintf(out, "# generated grid\no Grid\n");
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            std::fprintf(out, "v %.6f %.6f %.6f\n", i * 1.0, j * 1.0, height(i, j));
    gridTriangles(k, [&](int a, int b, int c) { std::fprintf(out, "f %d %d %d\n", a + 1, b + 1, c + 1); });
    std::fclose(out);
    return file;
}

// A UV sphere of about `triangles` triangles: `rings` bands of `segments` quads split in two,
// the poles closed by fans.
fs::path writeObjSphere(std::int64_t triangles, std::int64_t* written)
{
    const int segments = std::max(8, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles)))));
    const int rings = std::max(2, static_cast<int>(triangles / (2 * segments)) + 1);
    fs::path file = benchFolder() / ("sphere" + std::to_string(triangles) + ".obj");
    *written = 2ll * segments * (rings - 1);
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fprintf(out, "o Sphere\nv 0 0 1\n");
    const double pi = 3.14159265358979323846;
    for (int r = 1; r < rings; ++r) {
        const double theta = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * pi * s / segments;
            std::fprintf(out, "v %.6f %.6f %.6f\n", std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                         std::cos(theta));
        }
    }
    std::fprintf(out, "v 0 0 -1\n");
    auto ringVertex = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
    const int south = 2 + (rings - 1) * segments;
    for (int s = 0; s < segments; ++s)
        std::fprintf(out, "f 1 %d %d\n", ringVertex(1, s), ringVertex(1, s + 1));
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s)
            std::fprintf(out, "f %d %d %d\nf %d %d %d\n", ringVertex(r, s), ringVertex(r + 1, s), ringVertex(r + 1, s + 1),
                         ringVertex(r, s), ringVertex(r + 1, s + 1), ringVertex(r, s + 1));
    for (int s = 0; s < segments; ++s)
        std::fprintf(out, "f %d %d %d\n", south, ringVertex(rings - 1, s + 1), ringVertex(rings - 1, s));
    std::fclose(out);
    return file;
}

// `triangles` triangles around one centre vertex, closing into a slightly wavy disc.
fs::path writeObjFan(std::int64_t triangles)
{
    fs::path file = benchFolder() / ("fan" + std::to_string(triangles) + ".obj");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fprintf(out, "o Fan\nv 0 0 0\n");
    const double pi = 3.14159265358979323846;
    for (std::int64_t i = 0; i < triangles; ++i) {
        const double a = 2 * pi * static_cast<double>(i) / static_cast<double>(triangles);
        std::fprintf(out, "v %.9f %.9f %.6f\n", std::cos(a), std::sin(a), 0.05 * std::sin(a * 7));
    }
    for (std::int64_t i = 0; i < triangles; ++i)
        std::fprintf(out, "f 1 %lld %lld\n", static_cast<long long>(i + 2),
                     static_cast<long long>((i + 1) % triangles + 2));
    std::fclose(out);
    return file;
}

void putFloat(std::string& out, float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4); // the build machines are little-endian like the format
    out.append(bytes, 4);
}

fs::path writeStl(int k)
{
    fs::path file = benchFolder() / ("grid" + std::to_string(k) + ".stl");
    if (fs::exists(file))
        return file;
    std::string data(80, ' ');
    std::uint32_t count = 2u * static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k);
    data.append(reinterpret_cast<const char*>(&count), 4);
    data.reserve(84 + 50ull * count);
    auto vertex = [&](int i, int j) {
        putFloat(data, static_cast<float>(i));
        putFloat(data, static_cast<float>(j));
        putFloat(data, static_cast<float>(height(i, j)));
    };
    for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
            const int tri[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
            for (const auto& t : tri) {
                for (int n = 0; n < 3; ++n)
                    putFloat(data, 0.0f);
                for (const auto& p : t)
                    vertex(p[0], p[1]);
                data.append(2, '\0');
            }
        }
    }
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return file;
}

void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A k x k grid of quads as one LWO2 layer with a UV map used by its only surface.
fs::path writeLwo(int k)
{
    fs::path file = benchFolder() / ("grid" + std::to_string(k) + ".lwo");
    if (fs::exists(file))
        return file;
    std::vector<Point3f> points;
    std::vector<std::pair<int, Uv2f>> uvs;
    points.reserve(static_cast<std::size_t>(k + 1) * (k + 1));
    for (int j = 0; j <= k; ++j) {
        for (int i = 0; i <= k; ++i) {
            uvs.push_back({static_cast<int>(points.size()), {static_cast<float>(i) / k, static_cast<float>(j) / k}});
            points.push_back({static_cast<float>(i), static_cast<float>(height(i, j)), static_cast<float>(j)});
        }
    }
    std::vector<std::vector<int>> quads;
    std::vector<std::pair<int, int>> tags;
    quads.reserve(static_cast<std::size_t>(k) * k);
    for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
            const int a = j * (k + 1) + i;
            tags.push_back({static_cast<int>(quads.size()), 0});
            quads.push_back({a, a + k + 1, a + k + 2, a + 1});
        }
    }
    const std::string surface = lwoString("Grid") + lwoString("") +
                                lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) + lwoSubChunk("VMAP", lwoString("uv")));
    writeBytes(file, lwoForm("LWO2", lwo2Tags({"Grid"}) + lwo2Layer(0, "Grid") + lwoPoints(points) +
                                         lwo2UvMap("uv", uvs) + lwo2Polygons(quads) + lwo2PolygonTags(tags) +
                                         lwoChunk("SURF", surface)));
    return file;
}

// `objects` meshes of 65,535 triangles each (a grid of 3 x 16,385 vertices less one triangle).
fs::path write3ds(int objects)
{
    fs::path file = benchFolder() / ("meshes" + std::to_string(objects) + ".3ds");
    if (fs::exists(file))
        return file;
    constexpr int kColumns = 16'385;
    std::vector<Point3f> points;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < kColumns; ++i)
            points.push_back({static_cast<float>(i), static_cast<float>(j), static_cast<float>(height(i, j))});
    std::vector<Uv2f> uvs(points.size(), Uv2f{0.5f, 0.5f});
    std::vector<std::array<int, 3>> triangles;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i + 1 < kColumns; ++i) {
            const int a = j * kColumns + i;
            triangles.push_back({a, a + 1, a + kColumns + 1});
            triangles.push_back({a, a + kColumns + 1, a + kColumns});
        }
    }
    triangles.pop_back();
    const std::string mesh = tdsMesh(tdsVertices(points) + tdsTexcoords(uvs) + tdsFaces(triangles));
    std::string editor = tdsMaterial("Paper", {200, 200, 200});
    for (int n = 0; n < objects; ++n)
        editor += tdsObject("Mesh" + std::to_string(n), mesh);
    writeBytes(file, tdsFile(editor));
    return file;
}

// The grid as one COLLADA geometry placed by one node.
fs::path writeDae(int k)
{
    fs::path file = benchFolder() / ("grid" + std::to_string(k) + ".dae");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fprintf(out, "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries>"
                      "<geometry id=\"grid\"><mesh><source id=\"pos\"><float_array count=\"%d\">",
                 3 * (k + 1) * (k + 1));
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            std::fprintf(out, "%d %d %.6f ", i, j, height(i, j));
    std::fprintf(out, "</float_array></source><vertices id=\"vtx\"><input semantic=\"POSITION\" source=\"#pos\"/>"
                      "</vertices><triangles count=\"%d\"><input semantic=\"VERTEX\" source=\"#vtx\" offset=\"0\"/><p>",
                 2 * k * k);
    gridTriangles(k, [&](int a, int b, int c) { std::fprintf(out, "%d %d %d ", a, b, c); });
    std::fprintf(out, "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes>"
                      "<visual_scene id=\"s\"><node><instance_geometry url=\"#grid\"/></node></visual_scene>"
                      "</library_visual_scenes></COLLADA>\n");
    std::fclose(out);
    return file;
}

// A k x k grid of quads as 2 k^2 triangles in one GLB mesh.
fs::path writeGlb(int k)
{
    fs::path file = benchFolder() / ("grid" + std::to_string(k) + ".glb");
    if (fs::exists(file))
        return file;
    std::vector<float> positions;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            positions.insert(positions.end(), {static_cast<float>(i), static_cast<float>(height(i, j)), static_cast<float>(j)});
    std::vector<std::uint32_t> indices;
    gridTriangles(k, [&](int a, int b, int c) {
        indices.insert(indices.end(), {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
    });
    GltfBuilder builder;
    builder.floats(positions, "VEC3");
    builder.indices(indices);
    writeBytes(file, builder.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}],"
                                 " \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]"));
    return file;
}

// A grid of 250 x 400 quads as 200,000 triangles in one 6KS mesh (mirror copy removed); every
// fifth quad's diagonal is recorded, so 20,000 quads are restored after loading.
fs::path write6ks()
{
    fs::path file = benchFolder() / "grid.6ks";
    if (fs::exists(file))
        return file;
    constexpr int kRows = 250, kColumns = 400;
    SixksMesh mesh;
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i)
            mesh.vertices.push_back({static_cast<double>(i), height(i, j), static_cast<double>(j)});
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const int a = j * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 2, d = a + kColumns + 1;
            SixksTriangle t1, t2;
            t1.i0 = a, t1.i1 = b, t1.i2 = c;
            t2.i0 = a, t2.i1 = c, t2.i2 = d;
            mesh.triangles.push_back(t1);
            mesh.triangles.push_back(t2);
            if ((j * kColumns + i) % 5 == 0)
                mesh.edges.push_back({a, c, 0x20});
        }
    mesh.materials.resize(1);
    SixksWriter writer(-1);
    writeBytes(file, writer.file(writer.group(0, sixksIdentity(), {{4, writer.mesh(mesh)}}), 0));
    return file;
}

// An uncompressed 24-bit TGA of side x side pixels.
void writeTga(const fs::path& file, int side, int seed)
{
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = char(side & 0xFF);
    data[13] = char(side >> 8);
    data[14] = char(side & 0xFF);
    data[15] = char(side >> 8);
    data[16] = 24;
    for (int i = 0; i < side * side; ++i)
        data += {char(i * 7 + seed), char(i / side + seed * 3), char(seed * 40)};
    std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// A k x k grid of quads; face materials cycle through 16 textured materials.
fs::path writeMqo(int k)
{
    fs::path file = benchFolder() / ("grid" + std::to_string(k) + ".mqo");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fprintf(out, "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nMaterial 16 {\r\n");
    for (int m = 0; m < 16; ++m) {
        writeTga(benchFolder() / ("tex" + std::to_string(m) + ".tga"), 256, m);
        std::fprintf(out, "\t\"m%d\" col(1.000 1.000 1.000 1.000) dif(0.800) tex(\"tex%d.tga\")\r\n", m, m);
    }
    std::fprintf(out, "}\r\nObject \"grid\" {\r\n\tvisible 15\r\n\tvertex %d {\r\n", (k + 1) * (k + 1));
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            std::fprintf(out, "\t\t%.4f %.4f %.4f\r\n", i * 1.0, j * 1.0, 0.01 * ((i * 7 + j * 3) % 11));
    std::fprintf(out, "\t}\r\n\tface %d {\r\n", k * k);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const int a = j * (k + 1) + i, b = a + 1, c = a + k + 2, d = a + k + 1;
            std::fprintf(out, "\t\t4 V(%d %d %d %d) M(%d) UV(%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f)\r\n", a, d, c, b,
                         (i + j) % 16, double(i) / k, double(j) / k, double(i) / k, double(j + 1) / k,
                         double(i + 1) / k, double(j + 1) / k, double(i + 1) / k, double(j) / k);
        }
    std::fprintf(out, "\t}\r\n}\r\nEof\r\n");
    std::fclose(out);
    return file;
}

// `faces` 3DFACE entities over a grid (about sqrt(faces) on a side), on one layer.
fs::path writeDxf(int faces)
{
    fs::path file = benchFolder() / ("faces" + std::to_string(faces) + ".dxf");
    if (fs::exists(file))
        return file;
    int k = 1;
    while (k * k < faces)
        ++k;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fprintf(out, "  0\nSECTION\n  2\nENTITIES\n");
    for (int n = 0; n < faces; ++n) {
        const int i = n % k, j = n / k;
        std::fprintf(out, "  0\n3DFACE\n  8\nGrid\n");
        const double x[4] = {double(i), double(i + 1), double(i + 1), double(i)};
        const double y[4] = {double(j), double(j), double(j + 1), double(j + 1)};
        for (int c = 0; c < 4; ++c)
            std::fprintf(out, " 1%d\n%.6f\n 2%d\n%.6f\n 3%d\n%.6f\n", c, x[c], c, y[c], c, 0.01 * ((i + j) % 5));
        std::fprintf(out, " 62\n%d\n", 1 + n % 200);
    }
    std::fprintf(out, "  0\nENDSEC\n  0\nEOF\n");
    std::fclose(out);
    return file;
}

void runImport(benchmark::State& state, const fs::path& file, std::int64_t triangles, const char* rate = "triangles/s")
{
    runImportLoop(state, file);
    state.counters[rate] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

// A grid of `triangles` triangles whose coordinates lie far beyond the weld grid's range (1e20 and
// more, one unit apart in the last place or further): each vertex must still cost about the same.
fs::path writeObjHuge(std::int64_t triangles)
{
    const int k = gridSide(triangles);
    const fs::path file = benchFolder() / ("huge-" + std::to_string(k) + ".obj");
    std::FILE* out = std::fopen(file.c_str(), "w");
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            std::fprintf(out, "v %.17g %.17g %.17g\n", 1e20 + i * 1e6, -1e20 - j * 1e6, 1e20 + (i + j) * 1e6);
    gridTriangles(k, [&](int a, int b, int c) { std::fprintf(out, "f %d %d %d\n", a + 1, b + 1, c + 1); });
    std::fclose(out);
    return file;
}

fs::path writeDxfHuge(std::int64_t faces)
{
    const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(faces)))));
    const fs::path file = benchFolder() / ("huge-" + std::to_string(k) + ".dxf");
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fprintf(out, "  0\nSECTION\n  2\nENTITIES\n");
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            std::fprintf(out, "  0\n3DFACE\n  8\n0\n");
            const int x[4] = {i, i + 1, i + 1, i}, y[4] = {j, j, j + 1, j + 1};
            for (int c = 0; c < 4; ++c)
                std::fprintf(out, " 1%d\n%.17g\n 2%d\n%.17g\n 3%d\n%.17g\n", c, 1e20 + x[c] * 1e6, c,
                             1e20 + y[c] * 1e6, c, 1e20 + (x[c] + y[c]) * 1e6);
        }
    std::fprintf(out, "  0\nENDSEC\n  0\nEOF\n");
    std::fclose(out);
    return file;
}

// One star polygon of `corners` corners (alternating radii): the ear search gives up and the
// polygon is cut as a fan, whose first corner then starts thousands of corners.
fs::path writeObjStar(std::int64_t corners)
{
    const fs::path file = benchFolder() / ("star-" + std::to_string(corners) + ".obj");
    std::FILE* out = std::fopen(file.c_str(), "w");
    for (std::int64_t i = 0; i < corners; ++i) {
        const double a = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(corners);
        const double r = i % 2 ? 0.5 : 1.0;
        std::fprintf(out, "v %.9f %.9f 0\n", r * std::cos(a), r * std::sin(a));
    }
    std::fprintf(out, "f");
    for (std::int64_t i = 1; i <= corners; ++i)
        std::fprintf(out, " %lld", static_cast<long long>(i));
    std::fprintf(out, "\n");
    std::fclose(out);
    return file;
}

// OBJ files of `statements` repeats of one statement over one triangle: "g A" without a face
// (empty objects, which the import removes), "mtllib m.mtl" (a library of four materials), or
// "usemtl" of the last of as many materials as statements or of a missing one, in turns.
enum class ObjRepeat { EmptyGroups, Library, MaterialUse };

fs::path writeObjRepeats(ObjRepeat repeat, std::int64_t statements)
{
    const std::string stem = "repeat" + std::to_string(static_cast<int>(repeat)) + "-" + std::to_string(statements);
    const fs::path file = benchFolder() / (stem + ".obj");
    if (fs::exists(file))
        return file;
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (repeat == ObjRepeat::Library) {
        writeBytes(benchFolder() / "repeat.mtl", "newmtl m0\nKd 1 0 0\nnewmtl m1\nnewmtl m2\nnewmtl m3\nKd 0 0 1\n");
        for (std::int64_t i = 0; i < statements; ++i)
            std::fprintf(out, "mtllib repeat.mtl\n");
    }
    if (repeat == ObjRepeat::MaterialUse) {
        const fs::path library = benchFolder() / (stem + ".mtl");
        std::FILE* materials = std::fopen(library.c_str(), "w");
        for (std::int64_t i = 0; i < statements; ++i)
            std::fprintf(materials, "newmtl n%lld\n", static_cast<long long>(i));
        std::fclose(materials);
        std::fprintf(out, "mtllib %s\n", library.filename().c_str());
    }
    std::fprintf(out, "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    for (std::int64_t i = 0; i < statements; ++i) {
        if (repeat == ObjRepeat::EmptyGroups)
            std::fprintf(out, "g A\n");
        else if (repeat == ObjRepeat::MaterialUse && i % 2 == 0)
            std::fprintf(out, "usemtl n%lld\n", static_cast<long long>(statements - 1));
        else if (repeat == ObjRepeat::MaterialUse)
            std::fprintf(out, "usemtl none\n");
    }
    std::fprintf(out, "f 1 2 3\n");
    std::fclose(out);
    return file;
}

void BM_ImportObjEmptyGroups(benchmark::State& state)
{
    runImport(state, writeObjRepeats(ObjRepeat::EmptyGroups, state.range(0)), state.range(0), "statements/s");
}

void BM_ImportObjRepeatedLibrary(benchmark::State& state)
{
    runImport(state, writeObjRepeats(ObjRepeat::Library, state.range(0)), state.range(0), "statements/s");
}

void BM_ImportObjManyMaterialUses(benchmark::State& state)
{
    runImport(state, writeObjRepeats(ObjRepeat::MaterialUse, state.range(0)), state.range(0), "statements/s");
}

void BM_ImportObjStar(benchmark::State& state)
{
    runImport(state, writeObjStar(state.range(0)), state.range(0), "corners/s");
}

// One Metasequoia face of `corners` corners around a star, cut into triangles.
void BM_ImportMqoStar(benchmark::State& state)
{
    const fs::path file = benchFolder() / ("star-" + std::to_string(state.range(0)) + ".mqo");
    if (!fs::exists(file)) {
        const std::string text = meshfiles::mqoPolygon(meshfiles::polygonOutline(meshfiles::PolygonShape::Star,
                                                                                  static_cast<std::size_t>(state.range(0))));
        std::ofstream(file, std::ios::binary) << text;
    }
    runImport(state, file, state.range(0), "corners/s");
}

void BM_ImportObjHugeCoordinates(benchmark::State& state)
{
    runImport(state, writeObjHuge(state.range(0)), state.range(0));
}

void BM_ImportDxfHugeCoordinates(benchmark::State& state)
{
    runImport(state, writeDxfHuge(state.range(0)), state.range(0), "faces/s");
}

void BM_ImportObj(benchmark::State& state)
{
    int k = gridSide(state.range(0));
    runImport(state, writeObj(k), 2ll * k * k);
}

void BM_ImportObjSphere(benchmark::State& state)
{
    std::int64_t triangles = 0;
    const fs::path file = writeObjSphere(state.range(0), &triangles);
    runImport(state, file, triangles);
}

void BM_ImportObjFan(benchmark::State& state)
{
    runImport(state, writeObjFan(state.range(0)), state.range(0));
}

void BM_ImportBinaryStl(benchmark::State& state)
{
    int k = gridSide(state.range(0));
    setStlFormatAsker([](int& choice) {
        choice = StlBinary;
        return true;
    });
    runImport(state, writeStl(k), 2ll * k * k);
    setStlFormatAsker({});
}

void BM_ImportLwoQuads(benchmark::State& state)
{
    const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0))))));
    runImport(state, writeLwo(k), 1ll * k * k, "faces/s");
}

void BM_Import3dsMeshes(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    runImport(state, write3ds(objects), 65'535ll * objects, "faces/s");
}

void BM_ImportDae(benchmark::State& state)
{
    int k = gridSide(state.range(0));
    runImport(state, writeDae(k), 2ll * k * k);
}

// The reverse-face test of one geometry: every triangle is looked up and remembered.
void BM_DaeReverseFaceTest(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    std::vector<std::array<int, 3>> triangles;
    gridTriangles(k, [&](int a, int b, int c) { triangles.push_back({a, b, c}); });
    for (auto _ : state) {
        LoaderDAE::TriangleSet set;
        benchmark::DoNotOptimize(set.filter(triangles.data(), triangles.size(), static_cast<std::size_t>((k + 1) * (k + 1))));
    }
    state.counters["triangles/s"] =
        benchmark::Counter(2.0 * k * k, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImportGlbTriangles(benchmark::State& state)
{
    const int k = gridSide(state.range(0));
    runImport(state, writeGlb(k), 2ll * k * k);
}

void BM_Import6ksWithDiagonals(benchmark::State& state)
{
    runImport(state, write6ks(), 200'000, "faces/s");
}

void BM_ImportMqo(benchmark::State& state)
{
    const int k = int(state.range(0));
    runImport(state, writeMqo(k), std::int64_t(k) * k, "faces/s");
}

void BM_ImportDxf(benchmark::State& state)
{
    runImport(state, writeDxf(int(state.range(0))), state.range(0), "faces/s");
}

// An OBJ file of `objects` objects that all have one name, as exporters that call every object
// "default" write them, each of one triangle: naming them apart must cost the same per object.
void BM_ImportObjectsOfOneName(benchmark::State& state)
{
    const std::int64_t objects = state.range(0);
    const fs::path file = benchFolder() / ("one-name-" + std::to_string(objects) + ".obj");
    std::FILE* out = std::fopen(file.c_str(), "w");
    for (std::int64_t i = 0; i < objects; ++i)
        std::fprintf(out, "o default\nv %lld 0 0\nv %lld 1 0\nv %lld 0 1\nf -3 -2 -1\n", static_cast<long long>(i),
                     static_cast<long long>(i), static_cast<long long>(i));
    std::fclose(out);
    runImport(state, file, objects, "objects/s");
}

} // namespace

BENCHMARK(BM_ImportDae)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DaeReverseFaceTest)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGlbTriangles)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import6ksWithDiagonals)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportLwoQuads)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import3dsMeshes)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObj)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjSphere)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjFan)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportBinaryStl)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportMqo)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportObjStar)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportMqoStar)->Arg(10'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjHugeCoordinates)->Arg(20'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportDxfHugeCoordinates)->Arg(20'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportDxf)->Arg(300'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportObjectsOfOneName)->Arg(5'000)->Arg(20'000)->Arg(80'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjEmptyGroups)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjRepeatedLibrary)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportObjManyMaterialUses)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
