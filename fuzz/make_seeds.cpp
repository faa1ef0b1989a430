// Writes the starting corpus of a fuzz target into a folder: inputs of many kilobytes (the
// fuzzers start from these, not only from the few hundred bytes they grow by themselves) and
// one input for each hostile case the readers were fixed against.
//   make_seeds <target> <folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "core/Pattern.h"
#include "core/RGBImage.h"
#include "tests/support/ModelFixtures.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

void save(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string format(const char* pattern, double a, double b, double c)
{
    char line[96];
    std::snprintf(line, sizeof line, pattern, a, b, c);
    return line;
}

// An OBJ of a k x k grid with texture coordinates, normals, groups and materials; the same text
// carries material-library lines, since the target also reads the input as the library.
std::string objGrid(int k)
{
    std::string out = "# grid\nmtllib model.mtl\nnewmtl red\nKd 1 0 0\nmap_Kd red.png\nnewmtl blue\nKd 0 0 1\no Grid\n";
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) {
            out += format("v %g %g %g\n", i, j, 0.1 * std::sin(i + j));
            out += format("vt %g %g %g\n", double(i) / k, double(j) / k, 0);
        }
    out += "vn 0 0 1\n";
    for (int j = 0; j < k; ++j) {
        out += j % 2 ? "usemtl red\ng odd\n" : "usemtl blue\ng even\n";
        for (int i = 0; i < k; ++i) {
            const int a = j * (k + 1) + i + 1, b = a + 1, c = a + k + 2, d = a + k + 1;
            out += "f " + std::to_string(a) + "/" + std::to_string(a) + "/1 " + std::to_string(b) + "/" +
                   std::to_string(b) + "/1 " + std::to_string(c) + "/" + std::to_string(c) + "/1 " +
                   std::to_string(d) + "/" + std::to_string(d) + "/1\n";
        }
    }
    return out;
}

// Triangles around one centre vertex (the vertex shading once took quadratic time here).
std::string objFan(int triangles)
{
    std::string out = "o Fan\nv 0 0 0\n";
    for (int i = 0; i < triangles; ++i) {
        const double a = 6.283185307179586 * i / triangles;
        out += format("v %.6f %.6f %.3f\n", std::cos(a), std::sin(a), 0.05 * std::sin(7 * a));
    }
    for (int i = 0; i < triangles; ++i)
        out += "f 1 " + std::to_string(i + 2) + " " + std::to_string((i + 1) % triangles + 2) + "\n";
    return out;
}

// One convex polygon of many corners, and a face of many corners on three vertices.
std::string objPolygons(int corners)
{
    std::string out = "o Polygon\n";
    for (int i = 0; i < corners; ++i) {
        const double a = 6.283185307179586 * i / corners;
        out += format("v %.6f %.6f %g\n", std::cos(a), std::sin(a), 0);
    }
    out += "f";
    for (int i = 1; i <= corners; ++i)
        out += " " + std::to_string(i);
    out += "\nf";
    for (int i = 0; i < corners; ++i)
        out += " " + std::to_string(i % 3 + 1);
    out += "\n";
    return out;
}

void putFloat(std::string& out, float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

std::string stlAscii(int k)
{
    std::string out = "solid grid\n";
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            out += "facet normal 0 0 1\n outer loop\n";
            out += format("  vertex %g %g %g\n", i, j, 0);
            out += format("  vertex %g %g %g\n", i + 1, j, 0);
            out += format("  vertex %g %g %g\n", i + 1, j + 1, 0.5);
            out += " endloop\nendfacet\n";
        }
    return out + "endsolid grid\n";
}

std::string stlBinary(int k)
{
    std::string out(80, ' ');
    const std::uint32_t count = std::uint32_t(k * k);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            for (float f : {0.0f, 0.0f, 1.0f, float(i), float(j), 0.0f, float(i + 1), float(j), 0.0f, float(i + 1),
                            float(j + 1), 0.5f})
                putFloat(out, f);
            out.append(2, '\0');
        }
    return out;
}

std::string bytesOf(const std::vector<std::uint8_t>& v)
{
    return {v.begin(), v.end()};
}

// A format 6 file: a small textured model and a pattern of texts nested `depth` groups deep.
std::string deepGroupWorkFile(int depth, bool innermostFirst)
{
    auto doc = std::make_unique<GFdoc>();
    doc->codePage = 1252;
    doc->model = new CModel(doc.get());
    fixtures::addTriangleStrip(*doc->model, 16);
    doc->pattern = new CPattern;
    auto* text = new TKstring;
    text->lines = {"deep"};
    doc->pattern->texts.push_back(text);
    fixtures::addNestedGroups(*doc->pattern, depth, text, innermostFirst);
    std::vector<std::uint8_t> bytes;
    ZdkWriter::writeToMemory(*doc, bytes);
    return bytesOf(bytes);
}

// A format 6 file whose textures each claim just under 1 GiB of pixels, packed as tightly as
// deflate allows: together far beyond what one file may decode.
std::string textureBombWorkFile(int textures)
{
    auto doc = std::make_unique<GFdoc>();
    doc->codePage = 1252;
    doc->model = new CModel(doc.get());
    fixtures::addTriangleStrip(*doc->model, 4);
    for (int t = 0; t < textures; ++t) {
        auto* material = new CMaterial();
        material->setTextureImage(std::make_unique<CRGBImage>(3, 3));
        doc->model->materials.push_back(material);
    }
    std::vector<std::uint8_t> small;
    ZdkWriter::writeToMemory(*doc, small);
    constexpr int kSide = 18918;
    const size_t raw = size_t(kSide) * kSide * 3;
    std::vector<std::uint8_t> zeros(1 << 20, 0), packed(compressBound(uLong(zeros.size())));
    std::string bomb;
    z_stream z{};
    deflateInit(&z, 9);
    for (size_t left = raw; left > 0;) {
        const size_t chunk = std::min(left, zeros.size());
        left -= chunk;
        z.next_in = zeros.data();
        z.avail_in = uInt(chunk);
        do {
            z.next_out = packed.data();
            z.avail_out = uInt(packed.size());
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            bomb.append(reinterpret_cast<const char*>(packed.data()), packed.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // Each 3 x 3 texture block (width, height, packed size, bytes) is replaced by the bomb.
    std::string out;
    auto i32 = [&](size_t at) {
        std::int32_t v;
        std::memcpy(&v, small.data() + at, 4);
        return v;
    };
    auto put = [&](std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    for (size_t at = 0; at < small.size();) {
        if (at + 12 <= small.size() && i32(at) == 3 && i32(at + 4) == 3 && i32(at + 8) > 0 && i32(at + 8) < 100) {
            put(kSide);
            put(kSide);
            put(std::int32_t(bomb.size()));
            out += bomb;
            at += 12 + size_t(i32(at + 8));
        } else {
            out += char(small[at++]);
        }
    }
    return out;
}

// Inputs of the group target: texts count, then operations (see workfile6_groups_fuzz.cpp).
std::string groupProgram(std::initializer_list<std::uint32_t> values)
{
    std::string out;
    for (std::uint32_t v : values)
        out += char(v & 0xFF);
    return out;
}

std::string chainOp(int op, std::uint32_t length)
{
    std::string out(1, char(op));
    for (int i = 0; i < 3; ++i)
        out += char((length >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds <target> <folder>\n");
        return 2;
    }
    const std::string target = argv[1];
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    if (target == "obj_fuzz") {
        save(folder, "grid-small.obj", objGrid(8));
        save(folder, "grid-large.obj", objGrid(40));
        save(folder, "fan.obj", objFan(3000));
        save(folder, "polygons.obj", objPolygons(2000));
    } else if (target == "stl_fuzz") {
        save(folder, "grid-ascii.stl", stlAscii(30));
        save(folder, "grid-binary.stl", stlBinary(40));
    } else if (target == "workfile6_fuzz") {
        save(folder, "groups-innermost-first.zdk", deepGroupWorkFile(110000, true));
        save(folder, "groups-outermost-first.zdk", deepGroupWorkFile(110000, false));
        save(folder, "texture-bombs.zdk", textureBombWorkFile(3));
    } else if (target == "workfile6_groups_fuzz") {
        save(folder, "chain-innermost-first", groupProgram({2}) + chainOp(0, 1000000));
        save(folder, "chain-outermost-first", groupProgram({2}) + chainOp(1, 1000000));
        save(folder, "mixed", groupProgram({3}) + chainOp(1, 5000) + chainOp(0, 5000) +
                                  groupProgram({2, 3, 1, 0, 2, 0, 0xFF, 0x7F, 3, 1, 0, 0, 3, 2, 0, 0}));
    } else {
        return 0; // no seeds for this target
    }
    return 0;
}
