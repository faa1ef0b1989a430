#include "MeshFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <unordered_map>
#include <utility>

#include "BinaryModelFiles.h"
#include "GltfFiles.h"
#include "SixksFiles.h"

namespace meshfiles {

namespace {

void appendf(std::string& out, const char* format, double a, double b, double c)
{
    char line[128];
    const int n = std::snprintf(line, sizeof line, format, a, b, c);
    out.append(line, static_cast<std::size_t>(n));
}

void appendFloat(std::string& out, float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4); // the build machines are little-endian like the format
    out.append(bytes, 4);
}

} // namespace

std::string obj(const fixtures::MeshData& mesh)
{
    std::string out = "o Sphere\n";
    for (const qvx::Vec3& p : mesh.positions)
        appendf(out, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    for (const auto& f : mesh.faces) {
        out += "f";
        for (int v : f)
            out += " " + std::to_string(v + 1);
        out += "\n";
    }
    return out;
}

std::string binaryStl(const fixtures::MeshData& mesh)
{
    std::string out(80, '\0');
    const auto count = static_cast<std::uint32_t>(mesh.faces.size());
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& f : mesh.faces) {
        for (int k = 0; k < 3; ++k)
            appendFloat(out, 0.0f);
        for (std::size_t k = 0; k < 3; ++k) {
            const qvx::Vec3& p = mesh.positions[static_cast<std::size_t>(f[k])];
            appendFloat(out, static_cast<float>(p.x));
            appendFloat(out, static_cast<float>(p.y));
            appendFloat(out, static_cast<float>(p.z));
        }
        out.append(2, '\0');
    }
    return out;
}

std::string glb(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs)
{
    std::vector<float> positions;
    positions.reserve(3 * mesh.positions.size());
    for (const qvx::Vec3& p : mesh.positions)
        positions.insert(positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    std::vector<std::uint32_t> indices;
    indices.reserve(3 * mesh.faces.size());
    for (const auto& f : mesh.faces)
        for (std::size_t k = 0; k < 3; ++k)
            indices.push_back(static_cast<std::uint32_t>(f[k]));
    GltfBuilder builder;
    builder.floats(positions, "VEC3");
    builder.indices(indices);
    std::string attributes = "\"POSITION\": 0";
    if (!uvs.empty()) {
        std::vector<float> texcoords;
        for (const qvx::Vec2& uv : uvs)
            texcoords.insert(texcoords.end(), {static_cast<float>(uv.x), static_cast<float>(uv.y)});
        builder.floats(texcoords, "VEC2");
        attributes += ", \"TEXCOORD_0\": 2";
    }
    return builder.glb("\"meshes\": [{\"name\": \"Sphere\", \"primitives\": [{\"attributes\": {" + attributes +
                       "}, \"indices\": 1}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0");
}

std::string dae(const fixtures::MeshData& mesh)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                      "<asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n<library_geometries>\n"
                      "<geometry id=\"sphere\" name=\"Sphere\"><mesh>\n<source id=\"sphere-pos\">"
                      "<float_array id=\"sphere-pos-array\" count=\"" +
                      std::to_string(3 * mesh.positions.size()) + "\">";
    for (const qvx::Vec3& p : mesh.positions)
        appendf(out, "%.6f %.6f %.6f\n", p.x, p.y, p.z);
    out += "</float_array>\n<technique_common><accessor source=\"#sphere-pos-array\" count=\"" +
           std::to_string(mesh.positions.size()) +
           "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
           "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
           "<vertices id=\"sphere-vtx\"><input semantic=\"POSITION\" source=\"#sphere-pos\"/></vertices>\n"
           "<triangles count=\"" +
           std::to_string(mesh.faces.size()) + "\"><input semantic=\"VERTEX\" source=\"#sphere-vtx\" offset=\"0\"/><p>";
    for (const auto& f : mesh.faces)
        out += std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    out += "</p></triangles>\n</mesh></geometry>\n</library_geometries>\n"
           "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"Sphere\" name=\"Sphere\">"
           "<instance_geometry url=\"#sphere\"/></node></visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
    return out;
}

std::string tds(const fixtures::MeshData& mesh)
{
    constexpr std::size_t kMostRecords = 65'535;
    std::string objects;
    std::size_t next = 0;
    for (int n = 0; next < mesh.faces.size(); ++n) {
        std::vector<Point3f> points;
        std::vector<std::array<int, 3>> triangles;
        std::unordered_map<int, int> localOf;
        while (next < mesh.faces.size() && triangles.size() < kMostRecords) {
            const auto& f = mesh.faces[next];
            std::size_t fresh = 0;
            for (std::size_t k = 0; k < 3; ++k)
                fresh += localOf.count(f[k]) == 0 ? 1 : 0;
            if (points.size() + fresh > kMostRecords)
                break;
            std::array<int, 3> t{};
            for (std::size_t k = 0; k < 3; ++k) {
                auto [it, added] = localOf.try_emplace(f[k], static_cast<int>(points.size()));
                if (added) {
                    const qvx::Vec3& p = mesh.positions[static_cast<std::size_t>(f[k])];
                    points.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
                }
                t[k] = it->second;
            }
            triangles.push_back(t);
            ++next;
        }
        objects += tdsObject("Sphere" + std::to_string(n), tdsMesh(tdsVertices(points) + tdsFaces(triangles)));
    }
    return tdsFile(objects);
}

std::string lwo(const fixtures::MeshData& mesh)
{
    std::vector<Point3f> points;
    points.reserve(mesh.positions.size());
    for (const qvx::Vec3& p : mesh.positions)
        points.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    std::vector<std::pair<int, int>> tags;
    tags.reserve(mesh.faces.size());
    for (std::size_t i = 0; i < mesh.faces.size(); ++i)
        tags.push_back({static_cast<int>(i), 0});
    const std::string surface = lwoString("Sphere") + lwoString("");
    return lwoForm("LWO2", lwo2Tags({"Sphere"}) + lwo2Layer(0, "Sphere") + lwoPoints(points) + lwo2Polygons(mesh.faces) +
                               lwo2PolygonTags(tags) + lwoChunk("SURF", surface));
}

std::string mqo(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs, std::size_t pentagonAt)
{
    const std::size_t pentagonVertices = pentagonAt < mesh.faces.size() ? 5 : 0;
    std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"sphere\" {\r\n\tvisible 15\r\n\tvertex " +
                      std::to_string(mesh.positions.size() + pentagonVertices) + " {\r\n";
    for (const qvx::Vec3& p : mesh.positions)
        appendf(out, "\t\t%.6f %.6f %.6f\r\n", p.x, p.y, p.z);
    for (std::size_t i = 0; i < pentagonVertices; ++i) {
        const double a = 6.283185307179586 * static_cast<double>(i) / 5.0;
        appendf(out, "\t\t%.6f %.6f %.6f\r\n", 3.0 + std::cos(a), std::sin(a), 0.0);
    }
    out += "\t}\r\n\tface " + std::to_string(mesh.faces.size() + (pentagonVertices > 0 ? 1 : 0)) + " {\r\n";
    auto uvOf = [&](int v) { return uvs.empty() ? qvx::Vec2() : uvs[static_cast<std::size_t>(v)]; };
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        if (i == pentagonAt) {
            const std::size_t first = mesh.positions.size();
            out += "\t\t5 V(";
            for (std::size_t k = 0; k < 5; ++k)
                out += std::to_string(first + k) + (k < 4 ? " " : ") UV(0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0)\r\n");
        }
        const auto& f = mesh.faces[i];
        out += "\t\t3 V(" + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + ") UV(";
        for (std::size_t k = 0; k < 3; ++k) {
            const qvx::Vec2 uv = uvOf(f[k]);
            char pair[64];
            std::snprintf(pair, sizeof pair, "%.5f %.5f%s", uv.x, uv.y, k < 2 ? " " : ")\r\n");
            out += pair;
        }
    }
    out += "\t}\r\n}\r\nEof\r\n";
    return out;
}

std::vector<qvx::Vec3> polygonOutline(PolygonShape shape, std::size_t corners, std::uint32_t seed)
{
    std::vector<qvx::Vec3> out;
    const double turn = 6.283185307179586 / static_cast<double>(corners);
    switch (shape) {
    case PolygonShape::Star:
        for (std::size_t i = 0; i < corners; ++i) {
            const double r = i % 2 ? 0.5 : 1.0;
            out.push_back({r * std::cos(turn * static_cast<double>(i)), r * std::sin(turn * static_cast<double>(i)), 0});
        }
        break;
    case PolygonShape::CrossingStar: {
        // The step is the largest below half the corners that visits every one of them.
        std::size_t step = (corners - 1) / 2;
        while (std::gcd(step, corners) != 1)
            --step;
        for (std::size_t i = 0; i < corners; ++i) {
            const double a = turn * static_cast<double>(i * step % corners);
            out.push_back({std::cos(a), std::sin(a), 0});
        }
        break;
    }
    case PolygonShape::Comb: {
        // Along the top: up a tooth, across, down, across a gap; then back along the bottom.
        const std::size_t top = (corners - 2) / 4 * 4;
        for (std::size_t i = 0; i < top; ++i)
            out.push_back({static_cast<double>((i + 1) / 2), (i / 2) % 2 ? 10.0 : 0.5, 0});
        out.push_back({out.back().x, -1, 0});
        out.push_back({0, -1, 0});
        break;
    }
    case PolygonShape::Scatter: {
        std::mt19937 draw(seed);
        for (std::size_t i = 0; i < corners; ++i) {
            const double x = static_cast<double>(draw()) / 4294967296.0;
            const double y = static_cast<double>(draw()) / 4294967296.0;
            out.push_back({x, y, 0});
        }
        break;
    }
    case PolygonShape::Gear:
        for (std::size_t tooth = 0; tooth < corners / 4; ++tooth)
            for (const auto& [along, r] : {std::pair{0.0, 50.0}, {0.25, 60.0}, {0.5, 60.0}, {0.75, 50.0}}) {
                const double a = 4 * turn * (static_cast<double>(tooth) + along);
                out.push_back({r * std::cos(a), r * std::sin(a), 0});
            }
        break;
    case PolygonShape::Coast: {
        // A walk of the radius, its drift taken out so that it closes, then held within 20..100.
        std::mt19937 draw(seed);
        std::vector<double> walk(corners);
        double r = 0;
        for (double& w : walk) {
            r += static_cast<double>(draw()) / 4294967296.0 - 0.5;
            w = r;
        }
        const double drift = walk.back() / static_cast<double>(corners);
        for (std::size_t i = 0; i < corners; ++i) {
            const double radius = std::clamp(60 + 4 * (walk[i] - drift * static_cast<double>(i)), 20.0, 100.0);
            const double a = turn * static_cast<double>(i);
            out.push_back({radius * std::cos(a), radius * std::sin(a), 0});
        }
        break;
    }
    }
    return out;
}

std::vector<qvx::Vec3> starOutline(int n, int m, int start, bool clockwise, bool rounded, int parts)
{
    const double pi = std::acos(-1.0);
    auto tip = [&](int k) {
        const int step = (start + (clockwise ? n - k % n : k)) % n;
        return qvx::Vec3{std::cos(pi / 2 + 2 * pi * m * step / n), std::sin(pi / 2 + 2 * pi * m * step / n), 0};
    };
    std::vector<qvx::Vec3> out;
    for (int k = 0; k < n; ++k) {
        const qvx::Vec3 a = tip(k), b = tip(k + 1);
        for (int part = 0; part < parts; ++part) {
            const double t = static_cast<double>(part) / parts;
            double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            if (rounded) {
                x = static_cast<float>(std::round(x * 1e6) / 1e6);
                y = static_cast<float>(std::round(y * 1e6) / 1e6);
            }
            out.push_back({x, y, 0});
        }
    }
    return out;
}

double starCover(int n, int m)
{
    const double pi = std::acos(-1.0);
    return n * std::cos(pi * m / n) / std::cos(pi * (m - 1) / n) * std::sin(pi / n);
}

std::string mqoPolygon(const std::vector<qvx::Vec3>& outline)
{
    std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nObject \"polygon\" {\r\n\tvertex " +
                      std::to_string(outline.size()) + " {\r\n";
    for (const qvx::Vec3& p : outline)
        appendf(out, "\t\t%.6f %.6f %.6f\r\n", p.x, p.y, p.z);
    out += "\t}\r\n\tface 1 {\r\n\t\t" + std::to_string(outline.size()) + " V(";
    for (std::size_t i = 0; i < outline.size(); ++i)
        out += std::to_string(i) + (i + 1 < outline.size() ? " " : ") UV(");
    for (std::size_t i = 0; i < outline.size(); ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "%.4f %.4f%s", outline[i].x, outline[i].y, i + 1 < outline.size() ? " " : ")\r\n");
        out += pair;
    }
    out += "\t}\r\n}\r\nEof\r\n";
    return out;
}

std::string sixks(const fixtures::MeshData& mesh, const std::vector<qvx::Vec2>& uvs)
{
    SixksMesh out;
    for (const qvx::Vec3& p : mesh.positions)
        out.vertices.push_back({p.x, p.y, p.z});
    for (const auto& f : mesh.faces) {
        SixksTriangle t;
        t.i0 = f[0], t.i1 = f[1], t.i2 = f[2];
        t.textured = !uvs.empty();
        for (std::size_t k = 0; k < 3 && t.textured; ++k) {
            t.uv[k][0] = uvs[static_cast<std::size_t>(f[k])].x;
            t.uv[k][1] = uvs[static_cast<std::size_t>(f[k])].y;
        }
        out.triangles.push_back(t);
    }
    out.materials.resize(1);
    SixksWriter writer(-1);
    return writer.file(writer.group(0, sixksIdentity(), {{4, writer.mesh(out)}}), 1);
}

} // namespace meshfiles
