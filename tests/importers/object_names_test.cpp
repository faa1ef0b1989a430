// Models whose objects share one name: exporters that call every object "default" or "Mesh" are
// common, and naming them apart must cost the same per object whatever the names are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Document.h"
#include "core/Model.h"
#include "importers/ImportFormats.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/TestEnv.h"
#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "GltfFiles.h"
#include "ImportTestFiles.h"

namespace {

constexpr int kObjects = 20'000;

std::string objOfOneName(int objects)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < objects; ++i)
        text += "o A\nf 1 2 3\n";
    return text;
}

std::string daeOfOneName(int objects)
{
    std::string nodes;
    for (int i = 0; i < objects; ++i)
        nodes += daeNode("A"); // a placed geometry takes the name of the geometry
    return collada(daeGeometries(daeGeometry("A", "0 0 0 1 0 0 0 1 0", daeTriangles("A", "m", 1, "0 1 2"))) +
                   daeScene(nodes));
}

std::string glbOfOneName(int objects)
{
    GltfBuilder b;
    const int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int indices = b.indices({0, 1, 2});
    std::string nodes, roots;
    for (int i = 0; i < objects; ++i) {
        nodes += std::string(i ? "," : "") + "{\"name\": \"A\", \"mesh\": 0}";
        roots += (i ? "," : "") + std::to_string(i);
    }
    return b.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(positions) +
                 "}, \"indices\": " + std::to_string(indices) + "}]}], \"nodes\": [" + nodes +
                 "], \"scenes\": [{\"nodes\": [" + roots + "]}], \"scene\": 0");
}

std::string mqoOfOneName(int objects)
{
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\n";
    for (int i = 0; i < objects; ++i)
        text += "Object \"A\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
                "\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n";
    return text + "Eof\n";
}

std::string tdsOfOneName(int objects)
{
    const std::string mesh = tdsMesh(tdsVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + tdsFaces({{0, 1, 2}}));
    std::string editor;
    for (int i = 0; i < objects; ++i)
        editor += tdsObject("A", mesh);
    return tdsFile(editor);
}

} // namespace

// Every reader gives each object of the shared name a name of its own, "A", "A-2", "A-3", ... in
// the order of the file, within a few seconds for twenty thousand objects (this took minutes when
// each name was looked for in the list of the names given before it).
TEST(ObjectNames, ManyObjectsOfOneNameAreNamedApartInLinearTime)
{
    struct Case {
        const char* file;
        std::string (*content)(int);
    };
    const Case cases[] = {{"one.obj", objOfOneName},
                          {"one.dae", daeOfOneName},
                          {"one.glb", glbOfOneName},
                          {"one.mqo", mqoOfOneName},
                          {"one.3ds", tdsOfOneName}};
    const std::filesystem::path folder = makeTempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = writeTestFile(folder, c.file, c.content(kObjects));
        expectWithinCpuSeconds(30, [&] {
            GFdoc doc;
            doc.model = new CModel(&doc);
            doc.documentPath = file.string();
            if (importModelFile(file, &doc, false) != 0 || doc.model->objects.size() != kObjects)
                return false;
            const std::vector<CModelObject*>& objects = doc.model->objects;
            if (objects[0]->name != "A")
                return false;
            for (int i = 1; i < kObjects; ++i)
                if (objects[static_cast<std::size_t>(i)]->name != "A-" + std::to_string(i + 1))
                    return false;
            return true;
        });
    }
}
