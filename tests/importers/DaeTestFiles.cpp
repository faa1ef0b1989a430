#include "DaeTestFiles.h"

std::string collada(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n" +
           body + "</COLLADA>\n";
}

std::string daeGeometry(const std::string& id, const std::string& positions, const std::string& primitives,
                        const std::string& texcoords)
{
    std::string out = "<geometry id=\"" + id + "\" name=\"" + id + "\"><mesh>\n";
    out += "<source id=\"" + id + "-pos\"><float_array id=\"" + id + "-pos-array\" count=\"0\">" + positions +
           "</float_array></source>\n";
    if (!texcoords.empty())
        out += "<source id=\"" + id + "-uv\"><float_array id=\"" + id + "-uv-array\" count=\"0\">" + texcoords +
               "</float_array></source>\n";
    out += "<vertices id=\"" + id + "-vtx\"><input semantic=\"POSITION\" source=\"#" + id + "-pos\"/></vertices>\n";
    out += primitives + "</mesh></geometry>\n";
    return out;
}

std::string daeTriangles(const std::string& id, const std::string& material, int count, const std::string& p,
                         bool texcoords)
{
    std::string out = "<triangles material=\"" + material + "\" count=\"" + std::to_string(count) + "\">";
    out += "<input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/>";
    if (texcoords)
        out += "<input semantic=\"TEXCOORD\" source=\"#" + id + "-uv\" offset=\"1\" set=\"0\"/>";
    return out + "<p>" + p + "</p></triangles>\n";
}

std::string daePolylist(const std::string& id, const std::string& material, int count, const std::string& vcount,
                        const std::string& p)
{
    return "<polylist material=\"" + material + "\" count=\"" + std::to_string(count) + "\">" +
           "<input semantic=\"VERTEX\" source=\"#" + id + "-vtx\" offset=\"0\"/>" + "<vcount>" + vcount +
           "</vcount><p>" + p + "</p></polylist>\n";
}

std::string daeNode(const std::string& geometry, const std::string& matrix, const std::string& inner,
                    const std::string& id)
{
    std::string out = "<node" + (id.empty() ? std::string() : " id=\"" + id + "\"") + ">";
    if (!matrix.empty())
        out += "<matrix>" + matrix + "</matrix>";
    if (!geometry.empty())
        out += "<instance_geometry url=\"#" + geometry + "\"/>";
    return out + inner + "</node>\n";
}

std::string daeScene(const std::string& nodes)
{
    return "<library_visual_scenes><visual_scene id=\"scene\">\n" + nodes + "</visual_scene></library_visual_scenes>\n";
}

std::string daeGeometries(const std::string& geometries)
{
    return "<library_geometries>\n" + geometries + "</library_geometries>\n";
}

std::string oneTriangleDae(const std::string& before)
{
    return collada(before + daeGeometries(daeGeometry("tri", "0 0 0 1 0 0 0 1 0", daeTriangles("tri", "m", 1, "0 1 2"))) +
                   daeScene(daeNode("tri")));
}
