#include "BinaryModelFiles.h"

#include <bit>

Bytes& Bytes::u8(unsigned value)
{
    data_ += static_cast<char>(value & 0xFF);
    return *this;
}

Bytes& Bytes::u16(unsigned value)
{
    if (bigEndian_)
        return u8(value >> 8).u8(value);
    return u8(value).u8(value >> 8);
}

Bytes& Bytes::u32(std::uint32_t value)
{
    if (bigEndian_)
        return u16(value >> 16).u16(value & 0xFFFF);
    return u16(value & 0xFFFF).u16(value >> 16);
}

Bytes& Bytes::f32(float value)
{
    return u32(std::bit_cast<std::uint32_t>(value));
}

Bytes& Bytes::raw(std::string_view bytes)
{
    data_ += bytes;
    return *this;
}

namespace {
Bytes le()
{
    return Bytes(false);
}
Bytes be()
{
    return Bytes(true);
}
} // namespace

std::string tdsChunk(unsigned id, std::string_view content)
{
    return le().u16(id).u32(static_cast<std::uint32_t>(content.size() + 6)).raw(content).str();
}

std::string tdsName(std::string_view name)
{
    return std::string(name) + '\0';
}

std::string tdsVertices(const std::vector<Point3f>& points)
{
    Bytes b = le();
    b.u16(static_cast<unsigned>(points.size()));
    for (const Point3f& p : points)
        b.f32(p[0]).f32(p[1]).f32(p[2]);
    return tdsChunk(0x4110, b.str());
}

std::string tdsTexcoords(const std::vector<Uv2f>& uvs)
{
    Bytes b = le();
    b.u16(static_cast<unsigned>(uvs.size()));
    for (const Uv2f& t : uvs)
        b.f32(t[0]).f32(t[1]);
    return tdsChunk(0x4140, b.str());
}

std::string tdsFaces(const std::vector<std::array<int, 3>>& faces, std::string_view subChunks)
{
    Bytes b = le();
    b.u16(static_cast<unsigned>(faces.size()));
    for (const auto& f : faces)
        b.u16(static_cast<unsigned>(f[0])).u16(static_cast<unsigned>(f[1])).u16(static_cast<unsigned>(f[2])).u16(0);
    b.raw(subChunks);
    return tdsChunk(0x4120, b.str());
}

std::string tdsFaceMaterial(std::string_view material, const std::vector<int>& faces)
{
    Bytes b = le();
    b.raw(tdsName(material)).u16(static_cast<unsigned>(faces.size()));
    for (int f : faces)
        b.u16(static_cast<unsigned>(f));
    return tdsChunk(0x4130, b.str());
}

std::string tdsObject(std::string_view name, std::string_view chunks)
{
    return tdsChunk(0x4000, tdsName(name) + std::string(chunks));
}

std::string tdsMesh(std::string_view chunks)
{
    return tdsChunk(0x4100, chunks);
}

std::string tdsMaterial(std::string_view name, std::array<unsigned, 3> rgb, std::string_view texture,
                        std::string_view moreChunks)
{
    std::string content = tdsChunk(0xA000, tdsName(name));
    content += tdsChunk(0xA010, tdsChunk(0x0011, le().u8(rgb[0]).u8(rgb[1]).u8(rgb[2]).str()));
    if (!texture.empty())
        content += tdsChunk(0xA200, tdsChunk(0xA300, tdsName(texture)));
    content += moreChunks;
    return tdsChunk(0xAFFF, content);
}

std::string tdsFile(std::string_view editorChunks)
{
    return tdsChunk(0x4D4D, tdsChunk(0x3D3D, editorChunks));
}

std::string lwoChunk(std::string_view id, std::string_view content)
{
    return be().raw(id).u32(static_cast<std::uint32_t>(content.size())).raw(content).str();
}

std::string lwoSubChunk(std::string_view id, std::string_view content)
{
    return be().raw(id).u16(static_cast<unsigned>(content.size())).raw(content).str();
}

std::string lwoString(std::string_view text)
{
    std::string out(text);
    out += '\0';
    if (out.size() % 2 == 1)
        out += '\0';
    return out;
}

std::string lwoIndex(std::uint32_t value, bool wide)
{
    if (value < 0xFF00 && !wide)
        return be().u16(value).str();
    return be().u16(0xFF00 | (value >> 16)).u16(value & 0xFFFF).str();
}

std::string lwoPoints(const std::vector<Point3f>& points)
{
    Bytes b = be();
    for (const Point3f& p : points)
        b.f32(p[0]).f32(p[1]).f32(p[2]);
    return lwoChunk("PNTS", b.str());
}

std::string lwoForm(std::string_view type, std::string_view chunks)
{
    return be().raw("FORM").u32(static_cast<std::uint32_t>(4 + chunks.size())).raw(type).raw(chunks).str();
}

std::string lwobPolygons(const std::vector<std::pair<std::vector<int>, int>>& polygons)
{
    Bytes b = be();
    for (const auto& [points, surface] : polygons) {
        b.u16(static_cast<unsigned>(points.size()));
        for (int p : points)
            b.u16(static_cast<unsigned>(p));
        b.u16(static_cast<unsigned>(surface));
    }
    return lwoChunk("POLS", b.str());
}

std::string lwo2Polygons(const std::vector<std::vector<int>>& polygons, unsigned flagBits)
{
    Bytes b = be();
    b.raw("FACE");
    for (const auto& points : polygons) {
        b.u16(static_cast<unsigned>(points.size()) | flagBits);
        for (int p : points)
            b.raw(lwoIndex(static_cast<std::uint32_t>(p)));
    }
    return lwoChunk("POLS", b.str());
}

std::string lwo2Layer(int number, std::string_view name)
{
    return lwoChunk("LAYR", be().u16(static_cast<unsigned>(number)).u16(0).f32(0).f32(0).f32(0).raw(lwoString(name)).str());
}

std::string lwo2Tags(const std::vector<std::string>& tags)
{
    std::string content;
    for (const std::string& t : tags)
        content += lwoString(t);
    return lwoChunk("TAGS", content);
}

std::string lwo2PolygonTags(const std::vector<std::pair<int, int>>& tags)
{
    Bytes b = be();
    b.raw("SURF");
    for (const auto& [polygon, tag] : tags)
        b.raw(lwoIndex(static_cast<std::uint32_t>(polygon))).u16(static_cast<unsigned>(tag));
    return lwoChunk("PTAG", b.str());
}

std::string lwo2UvMap(std::string_view name, const std::vector<std::pair<int, Uv2f>>& values)
{
    Bytes b = be();
    b.raw("TXUV").u16(2).raw(lwoString(name));
    for (const auto& [point, uv] : values)
        b.raw(lwoIndex(static_cast<std::uint32_t>(point))).f32(uv[0]).f32(uv[1]);
    return lwoChunk("VMAP", b.str());
}

std::string lwo2DiscontinuousUvMap(std::string_view name, const std::vector<std::array<int, 2>>& pointPolygon,
                                   const std::vector<Uv2f>& values)
{
    Bytes b = be();
    b.raw("TXUV").u16(2).raw(lwoString(name));
    for (std::size_t i = 0; i < pointPolygon.size() && i < values.size(); ++i)
        b.raw(lwoIndex(static_cast<std::uint32_t>(pointPolygon[i][0])))
            .raw(lwoIndex(static_cast<std::uint32_t>(pointPolygon[i][1])))
            .f32(values[i][0])
            .f32(values[i][1]);
    return lwoChunk("VMAD", b.str());
}

namespace {
const std::vector<Point3f> kSamplePoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 1}};
} // namespace

std::string sampleLwob()
{
    const std::string surface = lwoString("skin") + lwoSubChunk("COLR", be().u8(255).u8(128).u8(0).u8(0).str()) +
                                lwoSubChunk("DIFF", be().u16(200).str()) + lwoSubChunk("SMAN", be().f32(1).str());
    return lwoForm("LWOB", lwoChunk("SRFS", lwoString("Skin") + lwoString("Eye")) + lwoPoints(kSamplePoints) +
                               lwobPolygons({{{0, 1, 2, 3}, 1}, {{0, 1, 4, 5, 2, 6}, 2}, {{3, 2, 1}, 0}}) +
                               lwoChunk("SURF", surface));
}

std::string sampleLwo2()
{
    const std::string clip = lwoChunk("CLIP", be().u32(0).raw(lwoSubChunk("STIL", lwoString("tex\\skin.tga"))).str());
    const std::string surface =
        lwoString("Skin") + lwoString("") + lwoSubChunk("COLR", be().f32(1).f32(0.5f).f32(0).raw(lwoIndex(0)).str()) +
        lwoSubChunk("DIFF", be().f32(0.5f).raw(lwoIndex(0)).str()) +
        lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) + lwoSubChunk("IMAG", lwoIndex(0)) +
                                lwoSubChunk("VMAP", lwoString("uv")));
    return lwoForm("LWO2", lwo2Tags({"Skin", "Eye"}) + clip + lwo2Layer(0, "Head") + lwoPoints(kSamplePoints) +
                               lwo2UvMap("uv", {{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}}) +
                               lwo2Polygons({{0, 1, 2, 3}, {0, 1, 4, 5, 2, 6}}) + lwo2PolygonTags({{0, 0}, {1, 1}}) +
                               lwo2DiscontinuousUvMap("uv", {{2, 1}}, {{0.5f, 0.5f}}) + lwo2Layer(1, "Body") +
                               lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2Polygons({{0, 1, 2}}) +
                               lwoChunk("SURF", surface));
}

std::string sample3ds()
{
    const std::string mesh = tdsVertices(kSamplePoints) + tdsTexcoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}) +
                             tdsFaces({{0, 1, 2}, {0, 2, 3}, {1, 4, 5}}, tdsFaceMaterial("Red", {0, 2}));
    return tdsFile(tdsMaterial("Red", {255, 0, 0}, "maps\\red.tga") + tdsObject("Box", tdsMesh(mesh) + tdsMesh(mesh)) +
                   tdsObject("Cap", tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}))));
}
