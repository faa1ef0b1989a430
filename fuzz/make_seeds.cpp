// Writes the starting corpus of a fuzz target into a folder: inputs of many kilobytes (the
// fuzzers start from these, not only from the few hundred bytes they grow by themselves), one
// input for each hostile case the readers were fixed against and the files its reader refuses.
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

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/pictures/RGBImage.h"
#include "tests/importers/BinaryModelFiles.h"
#include "tests/importers/DaeTestFiles.h"
#include "tests/importers/GltfFiles.h"
#include "tests/importers/ImportTestFiles.h"
#include "tests/importers/RefusedModels.h"
#include "tests/support/ModelFixtures.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends and zero bytes as they are, and the length comes from the string, so
// zeros inside a seed are written too. The folder must exist by now, since opening a file doesn't
// create it; an older seed of the same name is replaced.
void save(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The pattern may use fewer than three numbers: printf ignores spare arguments, so callers pass 0
// for them. Each conversion must take a double, so a %d here would be undefined behaviour.
std::string format(const char* pattern, double a, double b, double c)
{
    // Longer results would be cut off at 95 characters. The longest pattern in use, the DXF vertex
    // record, has 35 fixed characters and three %g of at most 13 each, 74 in all. Check this sum
    // before giving a longer pattern.
    char line[96];
    std::snprintf(line, sizeof line, pattern, a, b, c);
    return line;
}

// An OBJ of a k x k grid with texture coordinates, normals, groups and materials; the same text
// carries material-library lines, since the target also reads the input as the library.
std::string objGrid(int k)
{
    // k must be at least 1, because the texture coordinates below divide by it.
    std::string out = "# grid\nmtllib model.mtl\nnewmtl red\nKd 1 0 0\nmap_Kd red.png\nnewmtl blue\nKd 0 0 1\no Grid\n";
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) {
            // Points go out row by row, k + 1 to a row, and the face numbers below rely on this
            // order. The sine ripple keeps the quads from all lying in one plane.
            out += format("v %g %g %g\n", i, j, 0.1 * std::sin(i + j));
            // Written once for each vertex, so a corner's texture coordinate has the same number
            // as its position.
            out += format("vt %g %g %g\n", double(i) / k, double(j) / k, 0);
        }
    out += "vn 0 0 1\n";
    for (int j = 0; j < k; ++j) {
        // Material and group change with every row, starting with blue and even, so the faces come
        // in many short runs and each material returns again and again.
        out += j % 2 ? "usemtl red\ng odd\n" : "usemtl blue\ng even\n";
        for (int i = 0; i < k; ++i) {
            // OBJ counts from 1. With k = 8, the quad at i = 2, j = 1 has a = 1 * 9 + 2 + 1 = 12,
            // b = 13, c = 22 and d = 21: the two corners on its own row, then the two above them
            // in reverse, which keeps one winding.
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
    // The centre is vertex 1, so the rim vertices take the numbers from 2 to triangles + 1.
    std::string out = "o Fan\nv 0 0 0\n";
    for (int i = 0; i < triangles; ++i) {
        const double a = 6.283185307179586 * i / triangles;
        // Seven waves around the rim tilt the triangles differently, so their normals at the
        // centre aren't all equal. Six decimals keep neighbours apart: at 3000 triangles they are
        // about 0.002 from each other.
        out += format("v %.6f %.6f %.3f\n", std::cos(a), std::sin(a), 0.05 * std::sin(7 * a));
    }
    // The remainder closes the fan. With 3000 triangles the last one, i = 2999, joins vertex 3001
    // to (3000 % 3000) + 2 = 2, the first rim vertex.
    for (int i = 0; i < triangles; ++i)
        out += "f 1 " + std::to_string(i + 2) + " " + std::to_string((i + 1) % triangles + 2) + "\n";
    return out;
}

// One convex polygon of many corners, and a face of many corners on three vertices.
std::string objPolygons(int corners)
{
    // Needs at least 3 corners, or the second face would name vertices that don't exist.
    std::string out = "o Polygon\n";
    for (int i = 0; i < corners; ++i) {
        const double a = 6.283185307179586 * i / corners;
        out += format("v %.6f %.6f %g\n", std::cos(a), std::sin(a), 0);
    }
    out += "f";
    for (int i = 1; i <= corners; ++i)
        out += " " + std::to_string(i);
    out += "\nf";
    // The second face runs 1 2 3 1 2 3 and so on, visiting the same three points over and over.
    // With 2000 corners it ends on 1999 % 3 + 1 = 2.
    for (int i = 0; i < corners; ++i)
        out += " " + std::to_string(i % 3 + 1);
    out += "\n";
    return out;
}

// The bytes are copied in the machine's own order. Binary STL is little-endian, so the seeds come
// out right only on a little-endian machine; the triangle count in stlBinary depends on the same
// thing.
void putFloat(std::string& out, float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

// Each cell gives one triangle, not two, so k = 30 makes 900 facets. The third corner is raised by
// 0.5, so the stated normal 0 0 1 isn't the one the corners give, which points along 0 -0.5 1.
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
    // The 80-byte header is filled with spaces, so it doesn't start with "solid", the word that
    // opens an ASCII file.
    std::string out(80, ' ');
    // The count must equal the number of records the loops write. Each record takes 50 bytes, so k
    // = 40 gives 1600 triangles and a file of 84 + 1600 * 50 = 80084 bytes.
    const std::uint32_t count = std::uint32_t(k * k);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            // Twelve floats: the normal, then the three corners, the same triangle as in stlAscii.
            for (float f : {0.0f, 0.0f, 1.0f, float(i), float(j), 0.0f, float(i + 1), float(j), 0.0f, float(i + 1),
                            float(j + 1), 0.5f})
                putFloat(out, f);
            // The two attribute bytes complete the 50-byte record; without them every later
            // triangle would be read out of step.
            out.append(2, '\0');
        }
    return out;
}

// The braces pick the constructor from two iterators, since iterators can't be taken as a list of
// characters. Zero bytes are kept.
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
    // One text is enough: the same pointer goes into the pattern's list and to the fixture that
    // nests the groups, so all the size of this file comes from depth.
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
    // These pictures are only placeholders that give the writer a valid block for each material.
    // Their size of 3 x 3 is what the scan below looks for, so the two must change together.
    for (int t = 0; t < textures; ++t) {
        auto* material = new CMaterial();
        material->setTextureImage(std::make_unique<CRGBImage>(3, 3));
        doc->model->materials.push_back(material);
    }
    std::vector<std::uint8_t> small;
    ZdkWriter::writeToMemory(*doc, small);
    // The largest square that stays below 1 GiB at three bytes a pixel: 18918 * 18918 * 3 =
    // 1073672172, while 18919 would give 1073785683, above 1073741824.
    constexpr int kSide = 18918;
    const size_t raw = size_t(kSide) * kSide * 3;
    // One block of 1 MiB of zeros is fed in again and again, so the picture is never held in
    // memory as a whole.
    std::vector<std::uint8_t> zeros(1 << 20, 0), packed(compressBound(uLong(zeros.size())));
    std::string bomb;
    // The zeroed allocator fields make zlib use its own allocation functions.
    z_stream z{};
    deflateInit(&z, 9);
    for (size_t left = raw; left > 0;) {
        const size_t chunk = std::min(left, zeros.size());
        // Reduced before the call to deflate, so that left is 0 during the last chunk and Z_FINISH
        // is passed just there. The loop takes 1023 full chunks and one of 978924 bytes.
        left -= chunk;
        z.next_in = zeros.data();
        z.avail_in = uInt(chunk);
        // A full output buffer may mean that deflate still holds more, so it is called again with
        // fresh room until some of the buffer stays unused. Only then may the next chunk replace
        // next_in.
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
    // Copies four bytes because the scan stops at any offset, aligned or not. The caller must make
    // sure that at + 4 lies within the buffer.
    auto i32 = [&](size_t at) {
        std::int32_t v;
        std::memcpy(&v, small.data() + at, 4);
        return v;
    };
    auto put = [&](std::int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // The scan goes byte by byte because the writer doesn't tell where the blocks lie. It reads
    // from small and writes to out, so a bomb that was just put in is never searched.
    for (size_t at = 0; at < small.size();) {
        // The length test comes first, as it guards the three reads after it. The packed size must
        // lie between 1 and 99, which makes it unlikely that other bytes holding two threes are
        // taken for a picture.
        if (at + 12 <= small.size() && i32(at) == 3 && i32(at + 4) == 3 && i32(at + 8) > 0 && i32(at + 8) < 100) {
            put(kSide);
            put(kSide);
            // The packed size has to be the bomb's own length, or the reader would lose its place
            // in the rest of the file.
            put(std::int32_t(bomb.size()));
            out += bomb;
            // Steps over the old header and its old packed bytes. With a packed size of 20 that is
            // 32 bytes, and the copy goes on with whatever followed the picture.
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
    // Each value becomes one byte and anything above 255 loses its upper bits; longer numbers go
    // through chainOp.
    std::string out;
    for (std::uint32_t v : values)
        out += char(v & 0xFF);
    return out;
}

// One byte for the operation, then the length in three bytes, lowest first: 100000 is 0x0186A0 and
// becomes A0 86 01. Lengths above 16777215 don't fit and would be cut.
std::string chainOp(int op, std::uint32_t length)
{
    std::string out(1, char(op));
    for (int i = 0; i < 3; ++i)
        out += char((length >> (8 * i)) & 0xFF);
    return out;
}

// A k x k grid's corner positions (x, y, small z) and its quads' corner numbers.
std::vector<Point3f> gridPoints(int k)
{
    // Row by row, so the point at (i, j) has the number j * (k + 1) + i and there are (k + 1) * (k
    // + 1) points. gridQuads counts on this order, and callers must pass the same k to both.
    std::vector<Point3f> points;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
            points.push_back({float(i), float(j), float(0.1 * std::sin(i + j))});
    return points;
}

// Corner numbers start at 0 and run counter-clockwise seen from above. With k = 4, the quad at i =
// 1, j = 2 has a = 11 and corners 11, 12, 17, 16. Callers cut it along the diagonal from the first
// to the third corner when they need triangles, and add 1 where their format counts from 1.
std::vector<std::array<int, 4>> gridQuads(int k)
{
    std::vector<std::array<int, 4>> quads;
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const int a = j * (k + 1) + i;
            quads.push_back({a, a + 1, a + k + 2, a + k + 1});
        }
    return quads;
}

// Numbers are parted by single spaces, with one left at the end. %g keeps six significant digits,
// so the values are rounded.
std::string numbers(const std::vector<Point3f>& points)
{
    std::string out;
    for (const Point3f& p : points)
        out += format("%g %g %g ", p[0], p[1], p[2]);
    return out;
}

// COLLADA: a textured grid as triangles and as a polylist, placed by nested and library nodes.
std::string daeGrid(int k)
{
    const std::vector<Point3f> points = gridPoints(k);
    std::string triangles, polygons, vcount;
    int triangleCount = 0;
    for (const auto& q : gridQuads(k)) {
        // Two triangles share the diagonal from q[0] to q[2]; the polylist below takes the same
        // quad whole. For k = 4 that is 32 triangles with 96 corner numbers, against 16 polygons
        // with 64.
        triangles += std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
                     std::to_string(q[0]) + " " + std::to_string(q[2]) + " " + std::to_string(q[3]) + " ";
        triangleCount += 2;
        polygons += std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
                    std::to_string(q[3]) + " ";
        // The polylist takes its corners by these counts, so there must be one entry for each quad
        // added to polygons.
        vcount += "4 ";
    }
    const std::string geometries =
        daeGeometries(daeGeometry("grid", numbers(points), daeTriangles("grid", "m", triangleCount, triangles)) +
                      daeGeometry("poly", numbers(points), daePolylist("poly", "m", k * k, vcount, polygons)));
    // The id "lib" must match the url of the instance_node below, which is what brings this node
    // into the scene.
    const std::string library = "<library_nodes>" + daeNode("grid", "", "", "lib") + "</library_nodes>";
    const std::string scene = daeScene(
        daeNode("grid", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", daeNode("poly", "", "<instance_node url=\"#lib\"/>")));
    return collada(geometries + library + scene);
}

// COLLADA: cubes as polygons (one with a hole), strips and fans, a concave polygon, a skin, a
// mirrored placement and a scene node placed again.
std::string daeShapes()
{
    // The skin's source names the geometry "fans" made below. The matrix is written row by row, so
    // the 2 at the end of its first row moves the shape two units along x.
    const std::string skin = "<library_controllers><controller id=\"c\"><skin source=\"#fans\">"
                             "<bind_shape_matrix>1 0 0 2 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix></skin></controller>"
                             "</library_controllers>";
    // The eight points draw a U: a 3 x 3 square with a notch from the top. The first polygon
    // follows the U itself. The second takes the whole square, 0 1 2 7, and cuts out the triangle
    // 4 5 3, whose corner (2, 3) lies on the square's upper side, so the hole touches the outline.
    const std::string concave = daeGeometry(
        "u", "0 0 0 3 0 0 3 3 0 2 3 0 2 1 0 1 1 0 1 3 0 0 3 0",
        daePrimitive("polygons", "u", 2, "<p>0 1 2 3 4 5 6 7</p><ph><p>0 1 2 7</p><h>4 5 3</h></ph>"));
    // The scale of -1 turns the winding of the strips around. Node "a" is placed once by itself
    // and once more five units higher through instance_node.
    const std::string nodes = "<node id=\"a\"><instance_geometry url=\"#polygons\"/></node>"
                              "<node><scale>-1 1 1</scale><instance_geometry url=\"#strips\"/></node>"
                              "<node><instance_controller url=\"#c\"/></node>"
                              "<node><translate>0 0 5</translate><instance_node url=\"#a\"/></node>"
                              "<node><instance_geometry url=\"#u\"/></node>";
    return collada(skin + daeGeometries(daeUnitCube("polygons", "polygons") + daeUnitCube("strips", "tristrips") +
                                        daeUnitCube("fans", "trifans") + concave) +
                   daeScene(nodes));
}

// The same document in UTF-16, little-endian behind its byte order mark (all of it ASCII).
std::string utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    // Each character is followed by a zero high byte, so '<' becomes 3C 00. This holds for ASCII
    // only; a byte of a longer UTF-8 sequence would turn into a different character.
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// The path goes into the href unescaped, so it must not hold characters that XML reserves, such as
// & or <.
std::string kmlFor(const std::string& model)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
           "<Folder><name>grid</name><Placemark><name>grid</name><Model><altitudeMode>relativeToGround</altitudeMode>"
           "<Location><longitude>10</longitude><latitude>50</latitude><altitude>0</altitude></Location>"
           "<Link><href>" + model + "</href></Link></Model></Placemark></Folder></kml>\n";
}

// Reads to the end of the file, zero bytes included. A file that can't be opened gives an empty
// string, not an error.
std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The archive writer works on a path, so the archive is written to the scratch folder and read
// back. The file stays there afterwards and the caller has to remove it. The href in doc.kml must
// equal the name of the second entry, or the placemark would find no model.
std::string kmzOf(const fs::path& scratch, const std::string& model)
{
    const fs::path file = scratch / "grid.kmz";
    writeZipArchive(file, {{"doc.kml", kmlFor("models/grid.dae")}, {"models/grid.dae", model}});
    return fileBytes(file);
}

std::string kmzGrid(const fs::path& scratch, int k)
{
    return kmzOf(scratch, daeGrid(k));
}

// glTF: a grid mesh with texture coordinates placed by two nodes under a parent.
std::string gltfGrid(int k, bool binary)
{
    GltfBuilder b;
    std::vector<float> positions, uvs;
    for (const Point3f& p : gridPoints(k)) {
        // Positions and texture coordinates are filled in the same pass, so entry n of both
        // belongs to point n; the indices serve for both.
        positions.insert(positions.end(), p.begin(), p.end());
        uvs.push_back(p[0] / float(k));
        uvs.push_back(p[1] / float(k));
    }
    std::vector<std::uint32_t> indices;
    for (const auto& q : gridQuads(k))
        for (int c : {q[0], q[1], q[2], q[0], q[2], q[3]})
            indices.push_back(std::uint32_t(c));
    const int pos = b.floats(positions, "VEC3");
    const int uv = b.floats(uvs, "VEC2");
    // 5123 stands for unsigned 16-bit indices in glTF, which limits the grid: k = 254 gives 255 *
    // 255 = 65025 points and still fits. The builder's return values are the accessor numbers that
    // go into the text below, so the accessors must be made first.
    const int idx = b.indices(indices, 5123);
    // Node 0 turns its children a quarter turn about z and has no mesh of its own. Both children
    // draw mesh 0, one moved and one mirrored by the scale of -1. The nested "extras" carry data
    // that doesn't affect the model, so a reader has to get past them.
    const std::string members =
        "\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],"
        "\"nodes\": [{\"children\": [1, 2], \"rotation\": [0, 0, 0.7071, 0.7071]},"
        "{\"mesh\": 0, \"translation\": [1, 2, 3]}, {\"mesh\": 0, \"scale\": [-1, 1, 1], \"extras\": {\"a\": [[1], {\"b\": 2}]}}],"
        "\"meshes\": [{\"name\": \"grid\", \"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(pos) +
        ", \"TEXCOORD_0\": " + std::to_string(uv) + "}, \"indices\": " + std::to_string(idx) +
        ", \"material\": 0, \"mode\": 4}]}],"
        "\"materials\": [{\"name\": \"red\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [1, 0, 0, 1]}}]";
    return binary ? b.glb(members) : b.gltf(members);
}

// glTF as pipelines pack it: the grid's positions as normalized 16-bit integers (four to an
// element) scaled back by the node, and texture coordinates as 16-bit fractions in a second set
// that the material's texture names and moves.
std::string gltfQuantizedGrid(int k)
{
    GltfBuilder b;
    std::string positions, uvs;
    // Lowest byte first, as glTF wants it. Only the low 16 bits are kept, which for a negative
    // value is its two's complement form.
    auto put16 = [](std::string& out, long v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    for (const Point3f& p : gridPoints(k)) {
        // Dividing by k brings the coordinates into the range -1 to 1. With k = 8, x = 3 is stored
        // as 12288, and the node's scale of 8 turns 12288 / 32767 back into about 3.0001.
        for (float c : p)
            put16(positions, std::lround(c / float(k) * 32767));
        // Fills the element up from 6 to 8 bytes, to match the 8 given to the view below. Without
        // it each point would be read from the wrong place.
        put16(positions, 0);
        // Unsigned, so the full range to 65535 stands for 0 to 1: 3 / 8 is stored as 24576.
        put16(uvs, std::lround(p[0] / float(k) * 65535));
        put16(uvs, std::lround(p[1] / float(k) * 65535));
    }
    std::vector<std::uint32_t> indices;
    for (const auto& q : gridQuads(k))
        for (int c : {q[0], q[1], q[2], q[0], q[2], q[3]})
            indices.push_back(std::uint32_t(c));
    const std::size_t count = gridPoints(k).size();
    const int pos = b.accessor(b.view(positions, 8), 5122, count, "VEC3", 0, true);
    const int uv = b.accessor(b.view(uvs), 5123, count, "VEC2", 0, true);
    const int idx = b.indices(indices, 5123);
    // The mesh has only a second set of texture coordinates, TEXCOORD_1, and the material asks for
    // it with texCoord 1. The texture has no plain source, just the one inside its WebP extension,
    // so a reader that ignores the extension finds no image at all.
    const std::string members =
        "\"extensionsUsed\": [\"KHR_mesh_quantization\", \"KHR_texture_transform\"],"
        "\"extensionsRequired\": [\"KHR_mesh_quantization\"], \"scenes\": [{\"nodes\": [0]}],"
        "\"nodes\": [{\"mesh\": 0, \"scale\": [" + std::to_string(k) + ", " + std::to_string(k) + ", " + std::to_string(k) + "]}],"
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(pos) +
        ", \"TEXCOORD_1\": " + std::to_string(uv) + "}, \"indices\": " + std::to_string(idx) + ", \"material\": 0}]}],"
        "\"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0, \"texCoord\": 1,"
        " \"extensions\": {\"KHR_texture_transform\": {\"offset\": [0.5, 0], \"rotation\": 0.3, \"scale\": [2, 2]}}}}}],"
        "\"textures\": [{\"extensions\": {\"EXT_texture_webp\": {\"source\": 0}}}],"
        "\"images\": [{\"uri\": \"missing.webp\"}]";
    return b.glb(members);
}

std::string tdsGrid(int k)
{
    const std::vector<Point3f> points = gridPoints(k);
    std::vector<std::array<int, 3>> faces;
    std::vector<Uv2f> uvs;
    // One for each point and in the same order, since a face has a single number for both position
    // and texture coordinate.
    for (const Point3f& p : points)
        uvs.push_back({p[0] / float(k), p[1] / float(k)});
    std::vector<int> red;
    for (const auto& q : gridQuads(k)) {
        // Taken before the faces are added, so it is the number of the quad's first triangle: 0,
        // 2, 4 and so on. Half of the faces get the material and the others none. Face numbers are
        // 16 bits wide in this format, so 2 * k * k has to stay below 65536, which allows k up to
        // 181.
        red.push_back(int(faces.size()));
        faces.push_back({q[0], q[1], q[2]});
        faces.push_back({q[0], q[2], q[3]});
    }
    const std::string mesh = tdsMesh(tdsVertices(points) + tdsTexcoords(uvs) + tdsFaces(faces, tdsFaceMaterial("red", red)));
    return tdsFile(tdsMaterial("red", {255, 0, 0}, "red.png") + tdsObject("grid", mesh));
}

std::string lwobGrid(int k)
{
    std::vector<std::pair<std::vector<int>, int>> polygons;
    // The 1 is the surface number, which counts from 1 in this layout and so means "red", the
    // first name in SRFS.
    for (const auto& q : gridQuads(k))
        polygons.push_back({{q[0], q[1], q[2], q[3]}, 1});
    return lwoForm("LWOB", lwoChunk("SRFS", lwoString("red")) + lwoChunk("PNTS", lwoPoints(gridPoints(k))) +
                               lwoChunk("POLS", lwobPolygons(polygons)));
}

std::string lwo2Grid(int k)
{
    std::vector<std::vector<int>> polygons;
    std::vector<std::pair<int, int>> tags;
    for (const auto& q : gridQuads(k)) {
        // Pairs the number of the polygon about to be added with tag 0, so it has to come before
        // the push. Tags count from 0 here, unlike the surface numbers in lwobGrid.
        tags.push_back({int(polygons.size()), 0});
        polygons.push_back({q[0], q[1], q[2], q[3]});
    }
    return lwoForm("LWO2", lwo2Tags({"red"}) + lwo2Layer(0, "grid") + lwoChunk("PNTS", lwoPoints(gridPoints(k))) +
                               lwo2Polygons(polygons) + lwo2PolygonTags(tags));
}

std::string mqoGrid(int k)
{
    const std::vector<Point3f> points = gridPoints(k);
    // Lines end in CR LF, which makes this the one text grid here with such line ends. The vertex
    // count stands before its list, so it is taken from the same points the loop writes.
    std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nScene {\r\n\tpos 0 0 1500\r\n}\r\n"
                      "Material 2 {\r\n\t\"red\" col(1.000 0.000 0.000 1.000) dif(0.800) tex(\"red.png\")\r\n"
                      "\t\"blue\" col(0.000 0.000 1.000 1.000)\r\n}\r\nObject \"grid\" {\r\n\tvisible 15\r\n\tmirror 1\r\n"
                      "\tvertex " + std::to_string(points.size()) + " {\r\n";
    for (const Point3f& p : points)
        out += format("\t\t%g %g %g\r\n", p[0], p[1], p[2]);
    const auto quads = gridQuads(k);
    out += "\t}\r\n\tface " + std::to_string(quads.size()) + " {\r\n";
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const auto& q = quads[i];
        // The leading 4 is the corner count and V holds numbers from 0. M alternates between the
        // two materials from one face to the next, and each face shows the whole texture through
        // its four UV pairs.
        out += "\t\t4 V(" + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
               std::to_string(q[3]) + ") M(" + std::to_string(i % 2) + ") UV(0 0 1 0 1 1 0 1)\r\n";
    }
    return out + "\t}\r\n}\r\nEof\r\n";
}

std::string dxfGrid(int k)
{
    const std::vector<Point3f> points = gridPoints(k);
    std::string out = "0\nSECTION\n2\nENTITIES\n";
    for (const auto& q : gridQuads(k)) {
        // The number of the first corner modulo 3 spreads the faces over three layers, which
        // change from quad to quad.
        out += "0\n3DFACE\n8\nlayer" + std::to_string(q[0] % 3) + "\n";
        for (int c = 0; c < 4; ++c) {
            // The group code tells both the corner and the axis: 10 * (axis + 1) + c. The y value
            // of the third corner (axis 1, c = 2) goes out under code 22.
            const Point3f& p = points[std::size_t(q[std::size_t(c)])];
            for (int axis = 0; axis < 3; ++axis)
                out += std::to_string(10 * (axis + 1) + c) + "\n" + format("%g", p[std::size_t(axis)], 0, 0) + "\n";
        }
    }
    // A polyface mesh of the same grid.
    out += "0\nPOLYLINE\n8\nmesh\n66\n1\n70\n64\n71\n" + std::to_string(points.size()) + "\n72\n" +
           std::to_string(gridQuads(k).size()) + "\n";
    // Flag 192 marks a record as a point of the mesh. All points come before the faces, which
    // refer to them by their place in this sequence.
    for (const Point3f& p : points)
        out += format("0\nVERTEX\n8\nmesh\n10\n%g\n20\n%g\n30\n%g\n70\n192\n", p[0], p[1], p[2]);
    // Flag 128 without 64 marks a face, whose own position is unused and left at 0. Codes 71 to 74
    // hold corner numbers from 1, so with k = 4 the first quad, 0 1 6 5, is written as 1 2 7 6.
    for (const auto& q : gridQuads(k))
        out += "0\nVERTEX\n8\nmesh\n10\n0\n20\n0\n30\n0\n70\n128\n71\n" + std::to_string(q[0] + 1) + "\n72\n" +
               std::to_string(q[1] + 1) + "\n73\n" + std::to_string(q[2] + 1) + "\n74\n" + std::to_string(q[3] + 1) + "\n";
    return out + "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
}

// One block of one 3DFACE (a unit quad, or a triangle) placed as an array of columns x rows a
// `spacing` apart: at 1 the quads share their sides and weld into one sheet, at 2 each stands on
// its own. With `nested`, the block is placed as a 4 x 4 array inside a second block, which the
// drawing places as the array. The largest arrays are more than the fuzz targets' record floor
// holds (and are refused there); the reader itself takes them.
std::string dxfArray(int columns, int rows, double spacing, bool triangle, bool nested)
{
    std::string face = "0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n";
    // A 3DFACE has four corners in any case; a triangle repeats its third corner, here (1, 1), as
    // the fourth.
    face += triangle ? "13\n1\n23\n1\n33\n0\n" : "13\n0\n23\n1\n33\n0\n";
    const auto block = [](const std::string& name, const std::string& entities) {
        return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n" + entities + "0\nENDBLK\n8\n0\n";
    };
    // Codes 70 and 71 give the columns and rows, 44 and 45 the distance between them. One step
    // serves for both directions.
    const auto insert = [](const std::string& name, int c, int r, double step) {
        return "0\nINSERT\n8\nL\n2\n" + name + "\n70\n" + std::to_string(c) + "\n71\n" + std::to_string(r) +
               "\n44\n" + format("%g", step, 0, 0) + "\n45\n" + format("%g", step, 0, 0) + "\n";
    };
    std::string blocks = block("Q", face);
    std::string placed = "Q";
    double step = spacing;
    if (nested) {
        blocks += block("N", insert("Q", 4, 4, spacing));
        placed = "N";
        // A 4 x 4 block is four spacings wide, so the outer step has to be four times as large for
        // the blocks to continue the same pattern without gaps or overlaps.
        step = 4 * spacing;
    }
    return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + insert(placed, columns, rows, step) +
           "0\nENDSEC\n0\nEOF\n";
}

// A JPEG picture of w x h pixels of colour gradients, progressive when asked.
std::string jpegPicture(int w, int h, bool progressive, bool grey)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xFF));
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Has to be set before write, which encodes the whole picture at once.
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes.toStdString();
}

} // namespace

// Picks the seeds by the target's name, then adds the refused models that carry the same name. An
// unknown target isn't an error: it gets the folder and whatever refused models match, and the
// result is still 0.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds <target> <folder>\n");
        return 2;
    }
    const std::string target = argv[1];
    const fs::path folder = argv[2];
    // Needed before the first save; a folder that is already there is kept with its files.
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
        // Three textures claim 3 * 1073672172 = 3221016516 bytes together, while each takes only
        // about 1 MiB in the file.
        save(folder, "texture-bombs.zdk", textureBombWorkFile(3));
    } else if (target == "workfile6_groups_fuzz") {
        // Chains as deep as the target takes (kMaxGroups); each runs in well under the time an
        // input may take under the sanitizers.
        save(folder, "chain-innermost-first", groupProgram({2}) + chainOp(0, 100000));
        // The whole input is five bytes: the count of texts, the operation and a length in three
        // bytes. A fuzzer can therefore alter the depth by changing a single byte.
        save(folder, "chain-outermost-first", groupProgram({2}) + chainOp(1, 100000));
        save(folder, "mixed", groupProgram({3}) + chainOp(1, 5000) + chainOp(0, 5000) +
                                  groupProgram({2, 3, 1, 0, 2, 0, 0xFF, 0x7F, 3, 1, 0, 0, 3, 2, 0, 0}));
    } else if (target == "dae_fuzz" || target == "xml_fuzz") {
        save(folder, "grid-small.dae", daeGrid(4));
        save(folder, "grid-large.dae", daeGrid(30));
        save(folder, "shapes.dae", daeShapes());
        save(folder, "shapes-utf16.dae", utf16(daeShapes()));
        save(folder, "kml.kml", kmlFor("models/m.dae"));
    } else if (target == "kml_fuzz") {
        save(folder, "placemark.kml", kmlFor("models/m.dae"));
        // The two links match the two places where kml_fuzz puts its model, "models/m.dae" and
        // "m.dae" next to the input.
        save(folder, "placemark-up.kml", kmlFor("m.dae"));
    } else if (target == "kmz_fuzz") {
        save(folder, "grid-small.kmz", kmzGrid(folder, 4));
        save(folder, "grid-large.kmz", kmzGrid(folder, 30));
        save(folder, "shapes.kmz", kmzOf(folder, daeShapes()));
        // The scratch archive lies in the corpus folder itself, so it is removed after the last
        // kmzOf call, or it would stay as one more seed.
        fs::remove(folder / "grid.kmz");
    } else if (target == "gltf_fuzz") {
        save(folder, "grid-small.gltf", gltfGrid(4, false));
        save(folder, "grid-large.gltf", gltfGrid(30, false));
        save(folder, "grid-large.glb", gltfGrid(30, true));
        save(folder, "grid-quantized.glb", gltfQuantizedGrid(8));
    } else if (target == "tds_fuzz") {
        save(folder, "grid-small.3ds", tdsGrid(4));
        save(folder, "grid-large.3ds", tdsGrid(40));
    } else if (target == "lwo_fuzz") {
        save(folder, "grid-lwob.lwo", lwobGrid(30));
        save(folder, "grid-lwo2.lwo", lwo2Grid(30));
    } else if (target == "mqo_fuzz") {
        save(folder, "grid-small.mqo", mqoGrid(4));
        save(folder, "grid-large.mqo", mqoGrid(30));
    } else if (target == "dxf_fuzz") {
        save(folder, "grid-small.dxf", dxfGrid(4));
        save(folder, "grid-large.dxf", dxfGrid(20));
        for (const int side : {40, 45, 80, 300}) {
            const std::string n = std::to_string(side);
            save(folder, "array-sheet-" + n + ".dxf", dxfArray(side, side, 1, false, false));
            save(folder, "array-apart-" + n + ".dxf", dxfArray(side, side, 2, false, false));
            save(folder, "array-triangles-" + n + ".dxf", dxfArray(side, side, 1, true, false));
            // Side / 4 blocks of 4 x 4 cover the same area as the plain sheet when the side is a
            // multiple of 4. For 45 the division rounds down to 11, giving 44 x 44 faces, not 45 x
            // 45.
            save(folder, "array-nested-" + n + ".dxf", dxfArray(side / 4, side / 4, 1, false, true));
        }
    } else if (target == "face_cut_fuzz") {
        // Flags, corner count, corners on the 8 x 8 grid (x + 8 y): a bow tie of parallel sides,
        // a star drawn in one stroke, squares touching at a corner, a spike, an L.
        save(folder, "bow-tie", std::string("\x03\x01") + char(0) + char(4) + char(8) + char(12));
        // The second byte is the number of corners less 3, so five corners are written as 2.
        // Corners are added as single characters because a zero inside a literal would end the
        // string early. Corner 8 * 6 + 1 is the point (1, 6).
        save(folder, "star", std::string("\x03\x02") + char(3) + char(8 * 6 + 1) + char(8 * 2 + 6) + char(8 * 2) + char(8 * 6 + 5));
        // Corner 9, the point (1, 1), comes up twice: the outline passes through it into the
        // second square and returns to finish the first.
        save(folder, "touching", std::string("\x03\x05") + char(0) + char(1) + char(9) + char(10) + char(18) + char(17) +
                                     char(9) + char(8));
        // The outline runs from corner 10 out to 12 and straight back to 10, enclosing nothing
        // there. The last corner, 18 - 2 = 16, repeats the one before it, so there is also a side
        // of length zero.
        save(folder, "spike", std::string("\x01\x04") + char(0) + char(2) + char(10) + char(12) + char(10) + char(16) +
                                  char(18 - 2));
        save(folder, "l", std::string("\x09\x03") + char(0) + char(2) + char(10) + char(9) + char(17) + char(16));
    } else if (target == "jpeg_fuzz") {
        // A width of 61 is no multiple of 8, so the last blocks of each row are only partly
        // filled. This picture fits within the side limit of 512 that jpeg_fuzz sets.
        save(folder, "sequential.jpg", jpegPicture(61, 40, false, false));
        // At 700 pixels this is wider than the target's limit and has to be sampled down; the grey
        // one below exceeds it in height, at 530.
        save(folder, "progressive.jpg", jpegPicture(700, 300, true, false));
        save(folder, "grey.jpg", jpegPicture(33, 530, false, true));
    }
    // The files the target's reader refuses, showing why.
    for (const RefusedModel& refused : refusedModels())
        if (target == refused.target)
            save(folder, std::string("refused-") + refused.name, refused.bytes);
    return 0;
}
