#pragma once

// Small writers of chunked binary model files for tests and benchmarks: 3D Studio (".3ds",
// little-endian chunks of a u16 id and a u32 length that counts the 6-byte header) and LightWave
// (".lwo", big-endian IFF chunks).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Numbers appended to a byte string in one byte order.
class Bytes {
public:
    explicit Bytes(bool bigEndian) : bigEndian_(bigEndian) {}
    Bytes& u8(unsigned value);
    Bytes& u16(unsigned value);
    Bytes& u32(std::uint32_t value);
    Bytes& f32(float value);
    Bytes& raw(std::string_view bytes);
    std::string str() const { return data_; }

private:
    bool bigEndian_;
    std::string data_;
};

using Point3f = std::array<float, 3>;
using Uv2f = std::array<float, 2>;

// --- 3D Studio ---
std::string tdsChunk(unsigned id, std::string_view content);
// A NUL-terminated name.
std::string tdsName(std::string_view name);
std::string tdsVertices(const std::vector<Point3f>& points);                    // 0x4110
std::string tdsTexcoords(const std::vector<Uv2f>& uvs);                         // 0x4140
// 0x4120 with the face records (flags 0) and the sub-chunks that follow them.
std::string tdsFaces(const std::vector<std::array<int, 3>>& faces, std::string_view subChunks = {});
std::string tdsFaceMaterial(std::string_view material, const std::vector<int>& faces); // 0x4130
// 0x4000 named object holding the given chunks (normally 0x4100 meshes).
std::string tdsObject(std::string_view name, std::string_view chunks);
std::string tdsMesh(std::string_view chunks);                                  // 0x4100
// 0xAFFF with a name, the colour as bytes (0xA010/0x0011) and optionally a texture file.
std::string tdsMaterial(std::string_view name, std::array<unsigned, 3> rgb, std::string_view texture = {},
                        std::string_view moreChunks = {});
// 0x4D4D main chunk around a 0x3D3D editor chunk holding the given chunks.
std::string tdsFile(std::string_view editorChunks);

// --- LightWave ---
std::string lwoChunk(std::string_view id, std::string_view content);    // u32 length
std::string lwoSubChunk(std::string_view id, std::string_view content); // u16 length
// NUL-terminated, padded to an even length.
std::string lwoString(std::string_view text);
// A point or polygon number: two bytes, or four when it is 0xFF00 or more or `wide` is set.
std::string lwoIndex(std::uint32_t value, bool wide = false);
std::string lwoPoints(const std::vector<Point3f>& points);
// "FORM", its length, the type and the chunks.
std::string lwoForm(std::string_view type, std::string_view chunks);
// "LWOB" polygons: each its point numbers and surface number.
std::string lwobPolygons(const std::vector<std::pair<std::vector<int>, int>>& polygons);
// "LWO2" "POLS" of type "FACE"; each polygon's corner count word may carry flag bits.
std::string lwo2Polygons(const std::vector<std::vector<int>>& polygons, unsigned flagBits = 0);
// "LWO2" "LAYR" with the given name.
std::string lwo2Layer(int number, std::string_view name);
// "TAGS" with the given strings.
std::string lwo2Tags(const std::vector<std::string>& tags);
// "PTAG" of type "SURF": (polygon, tag) pairs.
std::string lwo2PolygonTags(const std::vector<std::pair<int, int>>& tags);
// "VMAP" / "VMAD" of type "TXUV" with dimension 2.
std::string lwo2UvMap(std::string_view name, const std::vector<std::pair<int, Uv2f>>& values);
std::string lwo2DiscontinuousUvMap(std::string_view name, const std::vector<std::array<int, 2>>& pointPolygon,
                                   const std::vector<Uv2f>& values);

// Small complete files that use every chunk the loaders read (for damaged-file tests).
std::string sampleLwob();
std::string sampleLwo2();
std::string sample3ds();
