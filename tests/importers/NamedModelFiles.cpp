/*
 * Builds small model files in memory around lists of names, and reads the object names back out of
 * a loaded document. The builders write Name::bytes into the file; textsOf gives the expected
 * Name::text side and objectNamesRead the loaded side, both in order, so the two lists can be
 * compared directly. Each name gets a triangle of its own because objectNamesRead passes over
 * objects without faces. kNamedReaders pairs each builder with its loader, so that one loop can
 * cover the readers.
 */
#include "NamedModelFiles.h"

#include <gtest/gtest.h>

#include <optional>

#include "BinaryModelFiles.h"
#include "ImportTestFiles.h"
#include "core/model/Model.h"
#include "importers/readers/Loader3DS.h"
#include "importers/readers/LoaderDXF.h"
#include "importers/readers/LoaderLWO.h"
#include "importers/readers/LoaderMQO.h"
#include "importers/readers/LoaderOBJ.h"
#include "platform/TextEncoding.h"

Name nameIn(const std::string& utf8, int codePage)
{
    const std::optional<std::string> bytes = utf8ToCodePage(utf8, codePage);
    // A failed EXPECT only records the failure and goes on, so the result below still needs bytes:
    // the UTF-8 text stands in when the conversion gave none.
    EXPECT_TRUE(bytes) << utf8 << " in code page " << codePage;
    return {bytes.value_or(utf8), utf8};
}

Name utf8Name(const std::string& utf8)
{
    return {utf8, utf8};
}

std::string objNamed(const std::vector<Name>& names, const std::string& library)
{
    std::string text = library.empty() ? "" : "mtllib " + library + "\n";
    // OBJ numbers vertices over the whole file, so these three serve the "f 1 2 3" of every
    // object.
    text += "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (const Name& name : names)
        text += "o " + name.bytes + "\n" + (library.empty() ? "" : "usemtl " + name.bytes + "\n") + "f 1 2 3\n";
    return text;
}

std::string mtlNamed(const std::vector<Name>& names)
{
    std::string text;
    for (const Name& name : names)
        text += "newmtl " + name.bytes + "\nKd 0.8 0.8 0.8\n";
    return text;
}

std::string mqoNamed(const std::vector<Name>& names, const std::string& material, const std::string& texture)
{
    std::string text = "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\n";
    // The texture is written only inside the material, so without a material it is ignored. M(0)
    // on the faces is the zero-based index of this single material.
    if (!material.empty())
        text += "Material 1 {\r\n\t\"" + material + "\" col(1 1 1 1) tex(\"" + texture + "\")\r\n}\r\n";
    for (const Name& name : names)
        text += "Object \"" + name.bytes + "\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n"
                "\tface 1 {\r\n\t\t3 V(0 1 2)" + std::string(material.empty() ? "" : " M(0)") + "\r\n\t}\r\n}\r\n";
    return text + "Eof\r\n";
}

std::string lwoNamed(const std::vector<Name>& names)
{
    std::string chunks;
    // Each layer brings its own points, so the polygon indices start again at 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        chunks += lwo2Layer(static_cast<int>(i), names[i].bytes) + lwoPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                  lwo2Polygons({{0, 1, 2}});
    return lwoForm("LWO2", chunks);
}

std::string tdsNamed(const std::vector<Name>& names)
{
    const std::string mesh = tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}));
    std::string editor;
    for (const Name& name : names)
        editor += tdsObject(name.bytes, mesh);
    return tdsFile(editor);
}

std::string dxfNamed(const std::vector<Name>& names, const std::string& codePage)
{
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n";
    if (!codePage.empty())
        text += "  9\n$DWGCODEPAGE\n  3\n" + codePage + "\n";
    text += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    // The fourth corner (13, 23, 33) repeats the third at (0, 1, 0), which is how a 3DFACE writes
    // a triangle.
    for (const Name& name : names)
        text += "  0\n3DFACE\n  8\n" + name.bytes +
                "\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n0\n 22\n1\n 32\n0\n 13\n0\n 23\n1\n 33\n0\n";
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

std::string joined(const std::vector<std::string>& texts, const char* separator)
{
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : separator) + text;
    return out;
}

// A plain function pointer carries no default arguments, so the builders that have them are
// wrapped in lambdas; lwoNamed and tdsNamed fit as they are.
const std::array<NamedReader, 5> kNamedReaders = {{
    {kObj, "obj", ".obj", loadOBJ, [](const std::vector<Name>& names) { return objNamed(names); }},
    {kMqo, "mqo", ".mqo", loadMQO, [](const std::vector<Name>& names) { return mqoNamed(names); }},
    {kLwo, "lwo", ".lwo", loadLWO, lwoNamed},
    {kTds, "3ds", ".3ds", load3DS, tdsNamed},
    {kDxf, "dxf", ".dxf", loadDXF, [](const std::vector<Name>& names) { return dxfNamed(names); }},
}};

std::vector<std::string> textsOf(const std::vector<Name>& names)
{
    std::vector<std::string> texts;
    for (const Name& name : names)
        texts.push_back(name.text);
    return texts;
}

std::vector<std::string> objectNamesRead(const LoadedDocument& loaded)
{
    std::vector<std::string> read;
    // The model is looked at only after a load that returned 0.
    if (loaded.result == 0)
        for (const CModelObject* object : loaded.model().objects)
            if (!object->faces.empty())
                read.push_back(object->name);
    return read;
}
