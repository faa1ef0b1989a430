/*
 * Assembles short model files in memory, each asking for more than its reader accepts or holding
 * something it does not take. The DXF files are stacked from parts: dxfInsert and dxfCube give
 * entities, dxfBlock wraps them in a named block, and dxfPlacing puts blocks and entities into
 * their sections. The files stay small because the excess lies in a number they state or in
 * repeated nesting, not in the amount of geometry written.
 */
#include "RefusedModels.h"

#include <cstdint>
#include <cstring>

namespace {

// `times` must not be negative: the cast to std::size_t would turn it into an enormous
// reservation.
std::string repeated(const std::string& text, int times)
{
    std::string out;
    out.reserve(text.size() * std::size_t(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A DXF drawing of the given blocks whose entities place them.
std::string dxfPlacing(const std::string& blocks, const std::string& entities)
{
    return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// The base point (10, 20, 30) is the origin, so the entities keep their own coordinates when the
// block is inserted.
std::string dxfBlock(const std::string& name, const std::string& entities)
{
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n" + entities + "0\nENDBLK\n8\n0\n";
}

// The unit cube as six 3DFACE quads on layer "0".
std::string dxfCube()
{
    // The corners of each face run counterclockwise seen from outside. The first goes (0,0,0),
    // (0,1,0), (1,1,0), which gives a normal of (0,0,-1), out of the bottom.
    static const int faces[6][4][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                                       {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
                                       {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
    std::string out;
    for (const auto& face : faces) {
        out += "0\n3DFACE\n8\n0\n";
        for (int c = 0; c < 4; ++c)
            for (int axis = 0; axis < 3; ++axis)
                out += std::to_string(10 * (axis + 1) + c) + "\n" + std::to_string(face[c][axis]) + "\n";
    }
    return out;
}

// Groups 44 and 45 set the column and row spacing to 2, so copies of the unit cube stand one unit
// apart.
std::string dxfInsert(const std::string& name, int columns, int rows)
{
    return "0\nINSERT\n8\nL\n2\n" + name + "\n70\n" + std::to_string(columns) + "\n71\n" + std::to_string(rows) +
           "\n44\n2\n45\n2\n";
}

// Blocks B0 to B64, each placing the next, the last a cube: 65 levels.
std::string dxfDeepBlocks()
{
    std::string blocks;
    // B0 to B63 each insert the following block, which is defined after them; B64 holds the cube
    // and ends the chain.
    for (int i = 0; i < 65; ++i)
        blocks += dxfBlock("B" + std::to_string(i), i == 64 ? dxfCube() : dxfInsert("B" + std::to_string(i + 1), 1, 1));
    return dxfPlacing(blocks, dxfInsert("B0", 1, 1));
}

// A line turned round the y axis in `steps` steps.
std::string mqoLathe(int steps)
{
    // Both vertices lie at distance 1 from the y axis, so the turned line sweeps a cylinder.
    return "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"vase\" {\r\n\tlathe 3\r\n\tlathe_axis 1\r\n"
           "\tlathe_seg " + std::to_string(steps) + "\r\n\tvertex 2 {\r\n\t\t0 0 1\r\n\t\t0 1 1\r\n\t}\r\n"
           "\tface 1 {\r\n\t\t2 V(0 1)\r\n\t}\r\n}\r\nEof\r\n";
}

// `href` goes into the XML unescaped, so it must not hold characters such as & or <.
std::string kmlLinking(const std::string& href)
{
    return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Folder><Placemark>"
           "<Model><Link><href>" + href + "</href></Link></Model></Placemark></Folder></kml>";
}

std::string int32Bytes(std::int32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4); // the file's little-endian order on the machines built for
    return std::string(bytes, 4);
}

} // namespace

std::vector<RefusedModel> refusedModels()
{
    const std::string cube = dxfBlock("CUBE", dxfCube());
    const std::string deepXml = repeated("<a>", 5000);
    // 32767 x 32767 is 1,073,676,289 cubes of six faces each. The 300 x 300 array below asks for
    // 90,000 cubes, or 540,000 faces.
    return {
        {"dxf_fuzz", "array-32767.dxf", dxfPlacing(cube, dxfInsert("CUBE", 32767, 32767))},
        {"dxf_fuzz", "array-300.dxf", dxfPlacing(cube, dxfInsert("CUBE", 300, 300))},
        {"dxf_fuzz", "blocks-65-deep.dxf", dxfDeepBlocks()},
        {"mqo_fuzz", "lathe-99999999.mqo", mqoLathe(99999999)},
        {"dae_fuzz", "deep.dae", deepXml},
        {"kml_fuzz", "outside.kml", kmlLinking("../outside.dae")},
        {"kml_fuzz", "deep.kml", deepXml},
        {"kmz_fuzz", "plain.kmz", "not an archive"},
        {"gltf_fuzz", "deep.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + repeated("[", 500) + repeated("]", 500) + "}"},
        {"gltf_fuzz", "version-1.gltf", "{\"asset\": {\"version\": \"1.0\"}}"},
        {"sixks_fuzz", "older.6ks", int32Bytes(-4)},
    };
}
