/*
 * Writes the records of a 6KS scene as byte strings that are put together from the inside out.
 * Bodies from mesh, ignoredMesh or group go with their type words into a group, and the root
 * group's body goes into file, which adds what stands before and after it. The version held by the
 * writer decides which words and extension blocks appear, so all the parts of one file must come
 * from writers of the same version. The runs of zero bytes are part of the layout, and changing a
 * length shifts everything after it.
 */
#include "SixksFiles.h"

#include <bit>

SixksMatrix sixksIdentity()
{
    SixksMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// With points as row vectors the translation is the fourth row, elements 12 to 14.
SixksMatrix sixksTranslation(double x, double y, double z)
{
    SixksMatrix m = sixksIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

std::string SixksWriter::i32(std::int32_t v)
{
    // The shifts work on the unsigned value, highest byte first: 258 becomes 00 00 01 02.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

std::string SixksWriter::f64(double v)
{
    // The high half goes first, so 1.0 (0x3FF0000000000000) is written as 3F F0 and six zero
    // bytes.
    const auto u = std::bit_cast<std::uint64_t>(v);
    return i32(static_cast<std::int32_t>(u >> 32)) + i32(static_cast<std::int32_t>(u & 0xFFFFFFFFu));
}

std::string SixksWriter::extension() const
{
    // Version -5 gives seven bytes, the length 3 and "ext"; versions -4 to 0 give none.
    return version_ < -4 ? i32(3) + "ext" : std::string();
}

std::string SixksWriter::nodeHeader(int id, const SixksMatrix& local) const
{
    std::string out = i32(id);
    for (double v : local)
        out += f64(v);
    return out + extension();
}

std::string SixksWriter::mesh(const SixksMesh& mesh) const
{
    std::string out = nodeHeader(mesh.id, mesh.local) + std::string(4, '\0') + i32(0) + std::string(8, '\0');
    out += i32(static_cast<std::int32_t>(mesh.vertices.size()));
    for (const auto& v : mesh.vertices)
        out += i32(0) + f64(v[0]) + f64(v[1]) + f64(v[2]) + std::string(28 + 24, '\0') + extension();
    out += i32(static_cast<std::int32_t>(mesh.edges.size()));
    for (const SixksEdge& e : mesh.edges) {
        out += std::string(4, '\0') + i32(e.a) + i32(e.b) + std::string(24, '\0') + i32(0) +
               i32(static_cast<std::int32_t>(e.flags)) + std::string(4, '\0') + i32(0);
        // Negative versions have four more bytes in each edge, before its extension block.
        if (version_ < 0)
            out += std::string(4, '\0');
        out += extension();
    }
    out += i32(static_cast<std::int32_t>(mesh.triangles.size()));
    for (const SixksTriangle& t : mesh.triangles) {
        out += i32(0) + i32(t.i0) + i32(t.i1) + i32(t.i2) + std::string(12, '\0') + i32(t.material) + i32(t.textured ? 1 : 0);
        // The six doubles of the corners follow only when the flag just written is 1, so the flag
        // settles the length of the record.
        if (t.textured)
            for (const auto& uv : t.uv)
                out += f64(uv[0]) + f64(uv[1]);
        out += i32(0) + extension();
    }
    out += i32(static_cast<std::int32_t>(mesh.materials.size()));
    for (const SixksMaterial& m : mesh.materials) {
        out += i32(0);
        for (double c : m.ambient)
            out += f64(c);
        for (double c : m.diffuse)
            out += f64(c);
        out += std::string(4 * 8 + 8, '\0') + i32(m.textured ? 1 : 0);
        if (m.textured) {
            out += i32(0) + i32(0) + i32(m.width) + i32(m.height);
            // A pixel takes four bytes, a zero and then its three colours, so a 2 x 1 texture
            // turns 6 bytes of rgb into 8. Width and height are written as given and must agree
            // with rgb.
            for (std::size_t i = 0; i + 2 < m.rgb.size(); i += 3)
                out += std::string(1, '\0') + static_cast<char>(m.rgb[i]) + static_cast<char>(m.rgb[i + 1]) +
                       static_cast<char>(m.rgb[i + 2]);
        }
        out += extension();
    }
    out += i32(1) + std::string(8, '\0') + extension();       // one 8-byte item
    out += i32(2) + std::string(8, '\0') + i32(0) + std::string(4, '\0') + extension();
    return out;
}

// The parameter is called m so that it does not hide the method mesh, whose complete record opens
// this one.
std::string SixksWriter::ignoredMesh(const SixksMesh& m) const
{
    return mesh(m) + std::string(8, '\0') + i32(1) + i32(1) + std::string(20 + 4, '\0') + i32(1) + std::string(24, '\0') +
           i32(1) + std::string(48 + 32 + 16 * 8 + 4, '\0') + extension();
}

std::string SixksWriter::group(int id, const SixksMatrix& local, const std::vector<std::pair<int, std::string>>& children) const
{
    std::string out = nodeHeader(id, local) + i32(static_cast<std::int32_t>(children.size()));
    for (const auto& [type, record] : children)
        out += i32(type) + record;
    return out + extension();
}

std::string SixksWriter::file(const std::string& rootGroup, int mirrorMode, const std::vector<std::string>& names) const
{
    std::string out = version_ != 0 ? i32(version_) : std::string();
    out += std::string(4, '\0') + rootGroup + std::string(64, '\0') + i32(mirrorMode);
    // Names are written only for versions below -1; for -1 and 0 the argument has no effect.
    if (version_ < -1)
        out += i32(0) + i32(names.empty() ? 0 : 1);
    out += extension();
    if (version_ < -1) {
        out += i32(1) + std::string(184, '\0') + extension(); // one extra record
        if (!names.empty()) {
            out += i32(0) + i32(0) + i32(static_cast<std::int32_t>(names.size())) + i32(0);
            for (const std::string& name : names) {
                // The first byte holds the length, so a name may have at most 255 bytes. "Wall"
                // becomes 04, its four letters and 251 zeros; replacing as many bytes as the name
                // has keeps the record at 256.
                std::string record(256, '\0');
                record[0] = static_cast<char>(name.size());
                record.replace(1, name.size(), name);
                out += record;
            }
        }
    }
    return out;
}
