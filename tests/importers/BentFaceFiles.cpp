/*
 * Turns a list of table objects into the complete contents of a model file, returned as a string,
 * with one writer for each format. The OBJ and COLLADA writers take their corner normals from
 * normalsOf; the LightWave and Metasequoia writers heed only the texture coordinates asked for,
 * and the DXF writer neither. The table at the end pairs each writer with what its format can
 * hold, so that a caller can run the same objects through each of them. The writers keep no state
 * between calls; what numbering runs on from object to object is local to the call.
 */
#include "BentFaceFiles.h"

#include <array>
#include <cstdio>
#include <utility>

#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"

namespace bentfiles {

std::string number(double v)
{
    // The longest result has 24 characters (sign, 17 digits, point and an exponent such as e-308),
    // so 32 hold it with its end.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Smooth and Blended are looked up; anything else gets the face's own normal at each corner, so
// callers must sort out None beforehand.
std::vector<Vec3> normalsOf(const TableObject& o, std::size_t f, Normals normals)
{
    if (normals == Normals::Smooth)
        return o.normals[f];
    if (normals == Normals::Blended)
        return o.blended[f];
    Vec3 newell{0, 0, 0};
    const std::vector<int>& face = o.faces[f];
    // The cross products round the outline add up to twice the area along the normal, wherever the
    // origin lies: a unit square in x and y gives (0, 0, 2), divided by its length (0, 0, 1). The
    // face must enclose some area, or there is no length to divide by.
    for (std::size_t k = 0; k < face.size(); ++k)
        newell += qvx::cross(o.positions[static_cast<std::size_t>(face[k])], o.positions[static_cast<std::size_t>(face[(k + 1) % face.size()])]);
    return std::vector<Vec3>(face.size(), newell / newell.length());
}

// --- The files, one writer a format ---

std::string objFile(const std::vector<TableObject>& objects, Given given)
{
    std::string out;
    // OBJ numbers run through the whole file, not per object, so these counts live outside the
    // loop.
    std::size_t positions = 0, uvs = 0, normals = 0;
    for (const TableObject& o : objects) {
        out += "o " + o.name + "\n";
        for (const Vec3& p : o.positions)
            out += "v " + number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
        if (given.normals != Normals::None)
            for (std::size_t f = 0; f < o.faces.size(); ++f)
                for (const Vec3& n : normalsOf(o, f, given.normals))
                    out += "vn " + number(n.x) + " " + number(n.y) + " " + number(n.z) + "\n";
        if (given.uvs)
            for (const auto& face : o.uvs)
                for (const Vec2& t : face)
                    out += "vt " + number(t.x) + " " + number(t.y) + "\n";
        for (const auto& face : o.faces) {
            out += "f";
            for (int v : face) {
                // From 1 in the file, from 0 in the table: after an object of 4 positions, corner
                // 0 of the next is written as 5.
                out += " " + std::to_string(positions + static_cast<std::size_t>(v) + 1);
                if (given.uvs)
                    out += "/" + std::to_string(++uvs);
                // With both given a corner reads 5/1/1, with normals alone 5//1: the empty place
                // keeps the normal from being read as a texture coordinate. Counting up works
                // because the vn and vt lines were written in this same order of faces and
                // corners.
                if (given.normals != Normals::None)
                    out += (given.uvs ? "/" : "//") + std::to_string(++normals);
            }
            out += "\n";
        }
        // Only after the object's faces, which still count from its own first position.
        positions += o.positions.size();
    }
    return out;
}

std::string daeFile(const std::vector<TableObject>& objects, Given given)
{
    std::string geometries, nodes;
    // Each letter of `params` names one component, so their number is the stride: 6 positions with
    // "XYZ" make an array of 18 numbers, read as 6 by threes.
    auto source = [](const std::string& id, const std::string& numbers, std::size_t count, const char* params) {
        const std::size_t stride = std::string(params).size();
        std::string out = "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(stride * count) +
                          "\">" + numbers + "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
                          std::to_string(count) + "\" stride=\"" + std::to_string(stride) + "\">";
        for (const char* p = params; *p; ++p)
            out += "<param name=\"" + std::string(1, *p) + "\" type=\"float\"/>";
        return out + "</accessor></technique_common></source>\n";
    };
    for (const TableObject& o : objects) {
        // The name goes unescaped into ids and the references to them, so it must be unique among
        // the objects and free of XML markup.
        const std::string& id = o.name;
        std::string positions, normals, uvs, vcount, p;
        for (const Vec3& q : o.positions)
            positions += number(q.x) + " " + number(q.y) + " " + number(q.z) + " ";
        // Runs over all corners of the object. Normals and texture coordinates are written once a
        // corner, so it is the index of both, and after the loop their count.
        std::size_t corner = 0;
        for (std::size_t f = 0; f < o.faces.size(); ++f) {
            vcount += std::to_string(o.faces[f].size()) + " ";
            const std::vector<Vec3> faceNormals = given.normals == Normals::None ? std::vector<Vec3>() : normalsOf(o, f, given.normals);
            for (std::size_t k = 0; k < o.faces[f].size(); ++k, ++corner) {
                // The order of the indices here (position, normal, texture) has to match the
                // offsets handed out to the inputs below.
                p += std::to_string(o.faces[f][k]) + " ";
                if (given.normals != Normals::None) {
                    p += std::to_string(corner) + " ";
                    normals += number(faceNormals[k].x) + " " + number(faceNormals[k].y) + " " + number(faceNormals[k].z) + " ";
                }
                if (given.uvs)
                    p += std::to_string(corner) + " ";
                // Gathered even when not asked for, so every face needs its texture coordinates in
                // the table either way.
                uvs += number(o.uvs[f][k].x) + " " + number(o.uvs[f][k].y) + " ";
            }
        }
        geometries += "<geometry id=\"" + id + "\" name=\"" + id + "\"><mesh>\n" + source(id + "-pos", positions, o.positions.size(), "XYZ");
        if (given.normals != Normals::None)
            geometries += source(id + "-nrm", normals, corner, "XYZ");
        if (given.uvs)
            geometries += source(id + "-uv", uvs, corner, "ST");
        geometries += "<vertices id=\"" + id + "-vtx\"><input semantic=\"POSITION\" source=\"#" + id + "-pos\"/></vertices>\n";
        geometries += "<polylist count=\"" + std::to_string(o.faces.size()) + "\"><input semantic=\"VERTEX\" source=\"#" + id +
                      "-vtx\" offset=\"0\"/>";
        // Offset 0 is the position's. Texture coordinates get 2 after normals but 1 without them,
        // as `p` then holds two indices a corner.
        int offset = 1;
        if (given.normals != Normals::None)
            geometries += "<input semantic=\"NORMAL\" source=\"#" + id + "-nrm\" offset=\"" + std::to_string(offset++) + "\"/>";
        if (given.uvs)
            geometries += "<input semantic=\"TEXCOORD\" source=\"#" + id + "-uv\" offset=\"" + std::to_string(offset++) + "\" set=\"0\"/>";
        geometries += "<vcount>" + vcount + "</vcount><p>" + p + "</p></polylist></mesh></geometry>\n";
        nodes += "<node id=\"" + id + "-node\" name=\"" + id + "\"><instance_geometry url=\"#" + id + "\"/></node>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\">\n<asset><up_axis>Z_UP</up_axis></asset>\n<library_geometries>\n" +
           geometries + "</library_geometries>\n<library_visual_scenes><visual_scene id=\"scene\">\n" + nodes +
           "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
}

std::string lwoFile(const std::vector<TableObject>& objects, Given given)
{
    std::string chunks = lwo2Tags({"Skin"});
    int layer = 0;
    for (const TableObject& o : objects) {
        std::vector<Point3f> points;
        for (const Vec3& p : o.positions)
            points.push_back({static_cast<float>(p.x / 10), static_cast<float>(p.y / 10), static_cast<float>(-p.z / 10)});
        std::vector<std::vector<int>> polygons;
        std::vector<std::pair<int, int>> tags;
        // In step with `values`: entry c names the point and polygon of a corner, and values[c] is
        // its texture coordinate.
        std::vector<std::array<int, 2>> pointPolygon;
        std::vector<Uv2f> values;
        for (std::size_t f = 0; f < o.faces.size(); ++f) {
            polygons.push_back(o.faces[f]);
            tags.push_back({static_cast<int>(f), 0});
            for (std::size_t k = 0; k < o.faces[f].size(); ++k) {
                pointPolygon.push_back({o.faces[f][k], static_cast<int>(f)});
                values.push_back({static_cast<float>(o.uvs[f][k].x), static_cast<float>(o.uvs[f][k].y)});
            }
        }
        // The order of chunks matters in LWO2: maps by point belong to the points before them,
        // tags and maps by corner to the polygons before them.
        chunks += lwo2Layer(layer++, o.name) + lwoPoints(points);
        if (given.uvs) {
            // Each point's first corner in the map, the others where they differ.
            std::vector<std::pair<int, Uv2f>> first;
            std::vector<bool> seen(o.positions.size(), false);
            // A point map has room for one value a point, so the first polygon to use the point
            // decides it.
            for (std::size_t c = 0; c < pointPolygon.size(); ++c)
                if (!seen[static_cast<std::size_t>(pointPolygon[c][0])]) {
                    seen[static_cast<std::size_t>(pointPolygon[c][0])] = true;
                    first.push_back({pointPolygon[c][0], values[c]});
                }
            chunks += lwo2UvMap("uv", first);
        }
        chunks += lwo2Polygons(polygons) + lwo2PolygonTags(tags);
        // Handed every corner, so a point on a texture seam gets the value of each polygon there.
        if (given.uvs)
            chunks += lwo2DiscontinuousUvMap("uv", pointPolygon, values);
    }
    // Linked by name: "Skin" must be the tag the polygons carry, and "uv" the name of both maps.
    const std::string surface =
        lwoString("Skin") + lwoString("") +
        lwoSubChunk("BLOK", lwoSubChunk("IMAP", lwoString("\x80")) + lwoSubChunk("VMAP", lwoString("uv")));
    return lwoForm("LWO2", chunks + lwoChunk("SURF", surface));
}

std::string mqoFile(const std::vector<TableObject>& objects, Given given)
{
    std::string out = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
    for (const TableObject& o : objects) {
        out += "Object \"" + o.name + "\" {\r\n\tvertex " + std::to_string(o.positions.size()) + " {\r\n";
        for (const Vec3& p : o.positions) {
            char line[96];
            // Nine digits tell any two floats apart but not doubles, so positions come back
            // rounded: -77.251158599673985 is written as -77.2511586.
            std::snprintf(line, sizeof line, "\t\t%.9g %.9g %.9g\r\n", p.x, p.y, p.z);
            out += line;
        }
        out += "\t}\r\n\tface " + std::to_string(o.faces.size()) + " {\r\n";
        for (std::size_t f = 0; f < o.faces.size(); ++f) {
            // (The reader takes the corners in reverse order.)
            const std::size_t n = o.faces[f].size();
            // A face 0 1 2 3 becomes V(3 2 1 0). The closing bracket comes with the last corner,
            // so a face needs at least one.
            out += "\t\t" + std::to_string(n) + " V(";
            for (std::size_t k = 0; k < n; ++k)
                out += std::to_string(o.faces[f][n - 1 - k]) + (k + 1 < n ? " " : ")");
            if (given.uvs) {
                out += " UV(";
                for (std::size_t k = 0; k < n; ++k) {
                    char pair[64];
                    // Reversed like the corners, since the pairs belong to the V entries by their
                    // place.
                    std::snprintf(pair, sizeof pair, "%.7g %.7g%s", o.uvs[f][n - 1 - k].x, o.uvs[f][n - 1 - k].y, k + 1 < n ? " " : ")");
                    out += pair;
                }
            }
            out += "\r\n";
        }
        out += "\t}\r\n}\r\n";
    }
    return out + "Eof\r\n";
}

// The second parameter is there only to fit Reader::write.
std::string dxfFile(const std::vector<TableObject>& objects, Given)
{
    std::string out = "  0\nSECTION\n  2\nENTITIES\n";
    for (const TableObject& o : objects) {
        out += "  0\nPOLYLINE\n  8\n" + o.name + "\n 66\n1\n 70\n64\n 71\n" + std::to_string(o.positions.size()) + "\n 72\n" +
               std::to_string(o.faces.size()) + "\n";
        // 192 (128 + 64) marks a vertex record as a position; 128 alone, further down, marks it as
        // a face, whose coordinates are dummies.
        for (const Vec3& p : o.positions)
            out += "  0\nVERTEX\n  8\n" + o.name + "\n 10\n" + number(p.x) + "\n 20\n" + number(p.y) + "\n 30\n" + number(p.z) +
                   "\n 70\n192\n";
        for (const auto& face : o.faces) {
            out += "  0\nVERTEX\n  8\n" + o.name + "\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
            // Corners go into groups 71 to 74, counted from 1 within this polyline. There is no
            // group for a fifth, hence the 4 in the table below.
            for (std::size_t i = 0; i < face.size(); ++i)
                out += " " + std::to_string(71 + i) + "\n" + std::to_string(face[i] + 1) + "\n";
        }
        out += "  0\nSEQEND\n  8\n" + o.name + "\n";
    }
    return out + "  0\nENDSEC\n  0\nEOF\n";
}

namespace {

Vec3 same(const Vec3& p) { return p; }
// (A COLLADA file whose z is up is read with its y up.)
Vec3 zUp(const Vec3& p) { return {p.z, p.x, p.y}; }

} // namespace

// SIZE_MAX stands for no limit on corners. The writers put down positions as they are given and
// never call the last entry; zUp takes (1, 2, 3) to (3, 1, 2), a turn without mirroring, so the
// faces keep their sense.
const Reader kReaders[5] = {
    {"OBJ", "obj", objFile, true, true, SIZE_MAX, same},
    {"COLLADA", "dae", daeFile, true, true, SIZE_MAX, zUp},
    {"LightWave", "lwo", lwoFile, true, false, SIZE_MAX, same},
    {"Metasequoia", "mqo", mqoFile, true, false, SIZE_MAX, same},
    {"DXF", "dxf", dxfFile, false, false, 4, same},
};

} // namespace bentfiles
