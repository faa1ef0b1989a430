#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "GltfFiles.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/pictures/ModelTextures.h"
#include "importers/readers/LoaderGLTF.h"
#include "importers/run/ImportBudget.h"
#include "platform/Strings.h"
#include "tests/importers/NodePlacements.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

using Loaded = LoadedDocument;

Loaded loadGltfBytes(const std::string& bytes, const std::string& name = "m.gltf",
                     const std::filesystem::path& folder = makeTempFolder())
{
    return loadWithEntry(loadGLTF, bytes, folder, name);
}

// A unit right triangle in the x-y plane: positions accessor 0, indices accessor 1.
GltfBuilder triangleBuffer()
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.indices({0, 1, 2});
    return b;
}

const char* kTriangleMesh = "\"meshes\": [{\"name\": \"Tri\", \"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}]";

std::string scene(const std::string& nodes)
{
    return std::string(kTriangleMesh) + ", \"scenes\": [{\"nodes\": [0]}], \"scene\": 0, \"nodes\": [" + nodes + "]";
}

std::vector<qvx::Vec3> positions(const CModelObject& object)
{
    std::vector<qvx::Vec3> out;
    for (const CVertex* v : object.vertices)
        out.push_back(v->pos());
    return out;
}

// A PNG of the given QImage.
std::string png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

TEST(GltfLoader, ReaderChosenByExtension)
{
    GltfBuilder b = triangleBuffer();
    const std::string members = scene("{\"mesh\": 0}");
    EXPECT_EQ(loadGltfBytes(b.glb(members), "X.GLB").result, 0);
    EXPECT_EQ(loadGltfBytes(b.glb(members), "x.gltf").result, 1) << "a container is no JSON text";
    EXPECT_EQ(loadGltfBytes(b.gltf(members), "x.gltf").result, 0);
    EXPECT_EQ(loadGltfBytes("{ not json", "x.gltf").result, 1);
    EXPECT_EQ(loadGltfBytes(b.glb(members).substr(0, 40), "x.glb").result, 1);

    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::path file = writeTestFile(folder, "s.glb", b.glb(members));
    GFdoc doc;
    doc.model = new CModel(&doc);
    EXPECT_EQ(runImportLoader(*findImportFormat(".glb"), file, &doc), 0);
    EXPECT_DOUBLE_EQ(doc.importDefaultScale, 1000.0);
}

TEST(GltfLoader, DracoCompressionIsRefused)
{
    RecordingCoreUi ui;
    GltfBuilder b = triangleBuffer();
    Loaded l = loadGltfBytes(b.gltf(scene("{\"mesh\": 0}") + ", \"extensionsUsed\": [\"KHR_draco_mesh_compression\"], "
                                                              "\"extensionsRequired\": [\"KHR_draco_mesh_compression\"]"));
    EXPECT_EQ(l.result, 3);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error: Draco-compressed glTF files are not supported.");
    EXPECT_EQ(loadGltfBytes(b.gltf(scene("{\"mesh\": 0}") + ", \"extensionsUsed\": [\"KHR_draco_mesh_compression\"]")).result, 0)
        << "only a required extension refuses the file";
    // Compressed files leave their accessors without data, which the parser refuses: the
    // message still says why.
    const std::string compressed =
        "{\"asset\": {\"version\": \"2.0\"}, \"extensionsRequired\": [\"KHR_draco_mesh_compression\"],"
        " \"accessors\": [{\"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\"},"
        " {\"componentType\": 5123, \"count\": 3, \"type\": \"SCALAR\"}],"
        " \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}]}";
    EXPECT_EQ(loadGltfBytes(compressed).result, 3);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, ui.messages[0].text);
    EXPECT_EQ(ui.messages[1].icon, MsgIcon::Error);
}

TEST(GltfLoader, MeshInstancesAndMatrices)
{
    GltfBuilder b = triangleBuffer();
    // Node 0: two children using the mesh at x + 10 and mirrored in x; node 3 has a matrix that
    // wins over its translation and a 3-value rotation that is ignored; node 4 rotates by an
    // unnormalised quaternion (0, 0, 2, 0).
    const std::string members =
        std::string(kTriangleMesh) +
        ", \"scenes\": [{\"nodes\": [0, 3, 4]}], \"nodes\": ["
        "{\"children\": [1, 2], \"translation\": [10, 0, 0]},"
        "{\"mesh\": 0, \"name\": \"Right\"},"
        "{\"mesh\": 0, \"scale\": [-1, 1, 1]},"
        "{\"mesh\": 0, \"translation\": [5, 5, 5], \"rotation\": [1, 0, 0],"
        " \"matrix\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,7,1]},"
        "{\"mesh\": 0, \"rotation\": [0, 0, 2, 0]}]";
    Loaded l = loadGltfBytes(b.gltf(members));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 4u);
    EXPECT_EQ(l.object(0).name, "Right");
    EXPECT_EQ(l.object(1).name, "Tri");
    EXPECT_EQ(positions(l.object(0)), (std::vector<qvx::Vec3>{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}));
    EXPECT_EQ(positions(l.object(1)), (std::vector<qvx::Vec3>{{10, 0, 0}, {9, 0, 0}, {10, 1, 0}}));
    const CFace& plain = *l.object(0).faces[0];
    const CFace& mirrored = *l.object(1).faces[0];
    EXPECT_EQ(plain.corners[1]->vertex, l.object(0).vertices[1]);
    EXPECT_EQ(mirrored.corners[1]->vertex, l.object(1).vertices[2]) << "a negative determinant reverses the corners";
    EXPECT_EQ(positions(l.object(2)), (std::vector<qvx::Vec3>{{0, 0, 7}, {1, 0, 7}, {0, 1, 7}}));
    EXPECT_EQ(positions(l.object(3))[1], qvx::Vec3(-7, 0, 0)) << "the quaternion is not normalised";
}

TEST(GltfLoader, PrimitivesOfOneInstanceShareVertices)
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.floats({1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
    const std::string members =
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}, {\"attributes\": {\"POSITION\": 1}}]}],"
        "\"nodes\": [{\"mesh\": 0}, {\"mesh\": 0}], \"scenes\": [{\"nodes\": [0, 1]}]";
    Loaded l = loadGltfBytes(b.gltf(members));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 2u);
    EXPECT_EQ(l.object(0).vertices.size(), 4u);
    EXPECT_EQ(l.object(0).faces.size(), 2u);
    EXPECT_EQ(l.object(1).vertices.size(), 4u) << "instances never share";
}

TEST(GltfLoader, NodeDepthAndCycles)
{
    GltfBuilder b = triangleBuffer();
    // Chains of nodes, each one level below the one before, are placed whole.
    for (int levels : {300, 1000}) {
        std::string nodes;
        for (int i = 0; i < levels; ++i)
            nodes += std::string(i ? "," : "") + "{\"mesh\": 0, \"translation\": [0, 0, 1]" +
                     (i + 1 < levels ? ", \"children\": [" + std::to_string(i + 1) + "]" : "") + "}";
        Loaded deep = loadGltfBytes(b.gltf(std::string(kTriangleMesh) + ", \"scenes\": [{\"nodes\": [0]}], \"nodes\": [" + nodes + "]"));
        ASSERT_EQ(deep.result, 0) << levels;
        ASSERT_EQ(deep.model().objects.size(), static_cast<std::size_t>(levels));
        EXPECT_EQ(positions(deep.object(static_cast<std::size_t>(levels - 1)))[0], qvx::Vec3(0, 0, levels)) << levels;
    }

    Loaded cycle = loadGltfBytes(b.gltf(scene("{\"mesh\": 0, \"children\": [0, 0]}")));
    ASSERT_EQ(cycle.result, 0);
    EXPECT_EQ(cycle.model().objects.size(), 1u) << "a node is not entered below itself";
}

// Nodes that list the next one twice make a tree of 2^levels paths: the walk stops at the
// reader's number of records, and the message says what was left out.
TEST(GltfLoader, NodesPlacedBeyondTheLimitAreRefusedWithTheReason)
{
    GltfBuilder b = triangleBuffer();
    std::string nodes = "{\"mesh\": 0, \"children\": [1]}";
    const int levels = 40;
    for (int i = 1; i <= levels; ++i)
        nodes += ",{" + (i < levels ? "\"children\": [" + std::to_string(i + 1) + ", " + std::to_string(i + 1) + "]" : std::string()) + "}";
    const std::filesystem::path file = makeTempFolder() / "m.gltf";
    writeTestFile(file.parent_path(), "m.gltf", b.gltf(scene(nodes)));
    expectNodePlacementsRefused<LoaderGLTF>(file);
}

TEST(GltfLoader, PrimitiveModesAndIndices)
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0}, "VEC3"); // 5 positions
    b.indices({0, 1, 2, 1, 3, 2, 4});                                  // 1: 7 indices
    b.indices({0, 1, 5, 1, 3, 2});                                     // 2: 5 is out of range
    b.indices({0, 1, 2, 3});                                           // 3: a strip of two
    auto mesh = [&](int mode, int indices) {
        return b.gltf("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": " +
                      std::to_string(indices) + ", \"mode\": " + std::to_string(mode) +
                      "}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]");
    };
    EXPECT_EQ(loadGltfBytes(mesh(1, 1)).result, 1) << "lines only";
    Loaded seven = loadGltfBytes(mesh(4, 1));
    ASSERT_EQ(seven.result, 0);
    EXPECT_EQ(seven.object(0).faces.size(), 2u);
    Loaded outOfRange = loadGltfBytes(mesh(4, 2));
    ASSERT_EQ(outOfRange.result, 0);
    EXPECT_EQ(outOfRange.object(0).faces.size(), 1u);
    Loaded strip = loadGltfBytes(mesh(5, 3));
    ASSERT_EQ(strip.result, 0);
    ASSERT_EQ(strip.object(0).faces.size(), 2u);
    const CModelObject& s = strip.object(0);
    EXPECT_EQ(s.faces[1]->corners[0]->vertex, s.vertices[2]) << "odd strip triangles swap their first two corners";
    EXPECT_EQ(s.faces[1]->corners[1]->vertex, s.vertices[1]);
    EXPECT_EQ(s.faces[1]->corners[2]->vertex, s.vertices[3]);
    Loaded fan = loadGltfBytes(mesh(6, 3));
    ASSERT_EQ(fan.result, 0);
    EXPECT_EQ(fan.object(0).faces[1]->corners[0]->vertex, fan.object(0).vertices[0]);
}

TEST(GltfLoader, TextureCoordinates)
{
    GltfBuilder b = triangleBuffer();
    b.accessor(b.view(std::string("\xFF\x00\x00\xFF\x80\x80", 6)), 5121, 3, "VEC2"); // 2
    b.floats({0.25f, 0.75f, 0, 0, 0, 0, 1, 1, 1}, "VEC3");                            // 3
    auto mesh = [&](int texcoords) {
        return b.gltf("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": " +
                      std::to_string(texcoords) + "}, \"indices\": 1}]}]");
    };
    Loaded bytes = loadGltfBytes(mesh(2)); // no scene: every mesh is converted
    ASSERT_EQ(bytes.result, 0);
    const CFace& face = *bytes.object(0).faces[0];
    EXPECT_DOUBLE_EQ(face.corners[0]->u, 1.0);
    EXPECT_DOUBLE_EQ(face.corners[0]->v, 0.0) << "v is not flipped";
    EXPECT_DOUBLE_EQ(face.corners[1]->v, 1.0);
    EXPECT_DOUBLE_EQ(face.corners[2]->u, 128 / 255.0);
    Loaded vec3 = loadGltfBytes(mesh(3));
    ASSERT_EQ(vec3.result, 0);
    for (const CHalfEdge* c : vec3.object(0).faces[0]->corners) {
        EXPECT_DOUBLE_EQ(c->u, 0.0);
        EXPECT_DOUBLE_EQ(c->v, 0.0);
    }
}

// The primitives of one placement keep their own materials and texture coordinates (only some
// have any), whatever the type of their indices; a primitive that makes no triangles leaves no trace.
TEST(GltfLoader, PrimitivesKeepTheirMaterialsAndTextureCoordinates)
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3"); // 0: a unit square
    b.indices({0, 1, 2}, 5121);                              // 1
    b.indices({0, 2, 3}, 5123);                              // 2
    b.indices({1, 3, 2}, 5125);                              // 3
    b.floats({0.5f, 0.25f, 0.125f, 1, 0.75f, 0, 1, 0.5f}, "VEC2"); // 4
    const std::string members =
        "\"meshes\": [{\"primitives\": ["
        "{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"material\": 0},"
        "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 4}, \"indices\": 2, \"material\": 1},"
        "{\"attributes\": {\"POSITION\": 0}, \"indices\": 3, \"material\": 0, \"mode\": 1},"
        "{\"attributes\": {\"POSITION\": 0}, \"indices\": 3}]}],"
        "\"materials\": [{\"name\": \"A\"}, {\"name\": \"B\"}],"
        "\"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]";
    Loaded l = loadGltfBytes(b.glb(members), "m.glb");
    ASSERT_EQ(l.result, 0);
    const CModelObject& o = l.object(0);
    EXPECT_EQ(o.vertices.size(), 4u);
    ASSERT_EQ(o.faces.size(), 3u);
    struct Expected {
        int material;
        double uv[3][2];
    };
    const Expected expected[3] = {
        {0, {{0, 0}, {0, 0}, {0, 0}}},
        {1, {{0.5, 0.25}, {0.75, 0}, {1, 0.5}}},
        {-1, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (std::size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(o.faces[f]->materialIndex, expected[f].material);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(o.faces[f]->corners[k]->u, expected[f].uv[k][0]);
            EXPECT_DOUBLE_EQ(o.faces[f]->corners[k]->v, expected[f].uv[k][1]);
        }
    }
}

// Primitives naming one list of texture coordinates (longer than their positions) each take the
// entries of their own positions' numbers, also after a primitive naming another list.
TEST(GltfLoader, PrimitivesSharingTextureCoordinatesTakeThoseOfTheirPositions)
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");                   // 0: a triangle
    b.floats({0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}, "VEC3");          // 1: a square above it
    b.floats({0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1, 0, 0.0625f}, "VEC2"); // 2
    b.floats({0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f}, "VEC2");      // 3
    b.indices({0, 2, 3});                                             // 4
    const std::string members =
        "\"meshes\": [{\"primitives\": ["
        "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2}},"
        "{\"attributes\": {\"POSITION\": 1, \"TEXCOORD_0\": 2}, \"indices\": 4},"
        "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 3}},"
        "{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2}}]}],"
        "\"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]";
    Loaded l = loadGltfBytes(b.glb(members), "m.glb");
    ASSERT_EQ(l.result, 0);
    const CModelObject& o = l.object(0);
    ASSERT_EQ(o.faces.size(), 4u);
    const double expected[4][3][2] = {
        {{0.125, 0.25}, {0.375, 0.5}, {0.625, 0.75}},
        {{0.125, 0.25}, {0.625, 0.75}, {0.875, 1}},
        {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.75}},
        {{0.125, 0.25}, {0.375, 0.5}, {0.625, 0.75}},
    };
    for (std::size_t f = 0; f < 4; ++f)
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(o.faces[f]->corners[k]->u, expected[f][k][0]) << f << " " << k;
            EXPECT_DOUBLE_EQ(o.faces[f]->corners[k]->v, expected[f][k][1]) << f << " " << k;
        }
}

TEST(GltfLoader, MaterialsAndTextures)
{
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage grey(3, 1, QImage::Format_Grayscale16);
    auto* row = reinterpret_cast<quint16*>(grey.scanLine(0));
    row[0] = 0x1234;
    row[1] = 0xAB00;
    row[2] = 0xFFFF;
    const std::string greyPng = png(grey);
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "my tex.png", png(red));

    GltfBuilder b = triangleBuffer();
    const int greyView = b.view(greyPng);
    const std::string members =
        scene("{\"mesh\": 0}") +
        ", \"materials\": [{\"name\": \"Paint\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [0.5, 0.25, 1, 0.1],"
        " \"baseColorTexture\": {\"index\": 0}}}, {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 1}}},"
        " {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 2}}}, {\"name\": \"Bare\"}],"
        " \"textures\": [{\"source\": 0}, {\"source\": 1}, {\"source\": 2}],"
        " \"images\": [{\"uri\": \"my%20tex.png\"}, {\"uri\": \"data:image/png;base64," + base64(png(red)) + "\"},"
        " {\"bufferView\": " + std::to_string(greyView) + ", \"mimeType\": \"image/png\"}]";
    Loaded l = loadGltfBytes(b.gltf(members), "m.gltf", folder);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 4u);
    const CMaterial& paint = *l.model().materials[0];
    EXPECT_EQ(paint.name, "Paint");
    EXPECT_FLOAT_EQ(paint.ambient[1], 0.25f);
    EXPECT_FLOAT_EQ(paint.diffuse[2], 1.0f);
    EXPECT_FLOAT_EQ(paint.displayColour[0], 0.5f);
    ASSERT_TRUE(paint.textureImage);
    EXPECT_EQ(paint.textureImage->width, 2);
    EXPECT_EQ(paint.textureImage->pixels[0], 255);
    EXPECT_EQ(paint.texturePath, (folder / "my tex.png").string()) << "decoded behind the glTF folder";

    const CMaterial& embedded = *l.model().materials[1];
    ASSERT_TRUE(embedded.textureImage);
    EXPECT_EQ(embedded.texturePath, "");
    const CMaterial& sixteen = *l.model().materials[2];
    ASSERT_TRUE(sixteen.textureImage);
    ASSERT_EQ(sixteen.textureImage->width, 3);
    const std::vector<std::uint8_t> expected = {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(sixteen.textureImage->pixels, expected) << "grey RGB from the high bytes";
    EXPECT_EQ(sixteen.texturePath, "");
    EXPECT_FALSE(l.model().materials[3]->textureImage);
    EXPECT_FLOAT_EQ(l.model().materials[3]->diffuse[0], 1.0f) << "the glTF default base colour";
}

// A picture is charged to the import's texture budget once, at its final size (three bytes a
// pixel); a picture beyond the budget is left out and named in a message with the reason.
TEST(GltfLoader, PicturesAreChargedOnceAndOneLeftOutIsNamed)
{
    QImage red(40, 25, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    GltfBuilder b = triangleBuffer();
    const std::string members =
        scene("{\"mesh\": 0}") +
        ", \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}},"
        " {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 1}}}],"
        " \"textures\": [{\"source\": 0}, {\"source\": 1}],"
        " \"images\": [{\"name\": \"first\", \"uri\": \"data:image/png;base64," + base64(png(red)) + "\"},"
        " {\"name\": \"second\", \"uri\": \"data:image/png;base64," + base64(png(red)) + "\"}]";
    RecordingCoreUi ui;
    // Room for one picture of 40 x 25 at three bytes a pixel, and a little more.
    const ImportBudget budget(0);
    ASSERT_TRUE(tryChargeImportTexture(budget.textureLimit() - 40 * 25 * 3 - 100));
    Loaded l = loadGltfBytes(b.gltf(members));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 2u);
    ASSERT_TRUE(l.model().materials[0]->textureImage);
    EXPECT_EQ(l.model().materials[0]->textureImage->width, 40);
    EXPECT_FALSE(l.model().materials[1]->textureImage);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages[0].text;
    EXPECT_NE(text.find("picture \"second\" (40 x 25 pixels) was left out"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(budget.textureLimit() >> 20) + " MB"), std::string::npos) << text;
    EXPECT_EQ(text.find("first"), std::string::npos) << text;
    EXPECT_TRUE(tryChargeImportTexture(100)) << "the first picture took exactly its three bytes a pixel";
    EXPECT_FALSE(tryChargeImportTexture(1));
}

// A picture of more stored pixels than any picture read may have is left out from its header;
// the message names it and why, and the model imports with its other pictures.
TEST(GltfLoader, APictureOfTooManyStoredPixelsIsLeftOutWithItsSize)
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    GltfBuilder b = triangleBuffer();
    const int hugeView = b.view(pngHeaderOnly({1000000, 7000, 2, 8, false}));
    const std::string members =
        scene("{\"mesh\": 0}") +
        ", \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}},"
        " {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 1}}}],"
        " \"textures\": [{\"source\": 0}, {\"source\": 1}],"
        " \"images\": [{\"name\": \"huge\", \"bufferView\": " + std::to_string(hugeView) + ", \"mimeType\": \"image/png\"},"
        " {\"uri\": \"data:image/png;base64," + base64(png(red)) + "\"}]";
    RecordingCoreUi ui;
    Loaded l = loadGltfBytes(b.glb(members), "m.glb");
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().materials.size(), 2u);
    EXPECT_FALSE(l.model().materials[0]->textureImage);
    ASSERT_TRUE(l.model().materials[1]->textureImage);
    EXPECT_EQ(l.model().materials[1]->textureImage->width, 4);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The picture \"huge\" was left out: The picture has 1000000 x 7000 pixels, more than "
                                   "the 16384 x 16384 pixels a picture may have.");
}

// Every stored row of a picture is inflated however small it is kept: the pictures of one file
// decode at most the import's budget of stored pixels, and one beyond it is left out from its
// header, named with the reason. A picture left out for the texture budget costs none of it.
TEST(GltfLoader, ThePicturesOfOneFileDecodeAtMostTheBudgetOfStoredPixels)
{
    // Pictures of the most stored pixels a picture may have, but holding almost no pixel data.
    const std::string atTheBound = pngHeaderOnly({262144, 1024, 2, 8, false});
    constexpr std::uint64_t kEach = 262144ull * 1024;
    // On a machine whose budgets are at their floors (the messages name 1000 million pixels).
    const AssumedMachineMemory smallMachine(1ull << 30);
    constexpr int kDecoded = static_cast<int>(ImportBudget::kStoredPixelsFloor / kEach);
    constexpr int kPictures = kDecoded + 2;
    GltfBuilder b = triangleBuffer();
    const int view = b.view(atTheBound);
    std::string materials, textures, images;
    for (int i = 0; i < kPictures; ++i) {
        const std::string n = std::to_string(i);
        const char* comma = i == 0 ? "" : ", ";
        materials += comma + std::string("{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": ") + n + "}}}";
        textures += comma + std::string("{\"source\": ") + n + "}";
        images += comma + std::string("{\"name\": \"p") + n + "\", \"bufferView\": " + std::to_string(view) +
                  ", \"mimeType\": \"image/png\"}";
    }
    const std::string members = scene("{\"mesh\": 0}") + ", \"materials\": [" + materials + "], \"textures\": [" +
                                textures + "], \"images\": [" + images + "]";
    const std::string glb = b.glb(members);
    {
        RecordingCoreUi ui;
        const ImportBudget budget(0);
        EXPECT_EQ(loadGltfBytes(glb, "m.glb").result, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& text = ui.messages[0].text;
        std::size_t read = 0;
        for (std::size_t at = text.find("cut short"); at != std::string::npos; at = text.find("cut short", at + 1))
            ++read;
        EXPECT_EQ(read, std::size_t(kDecoded)) << text;
        for (int i = kDecoded; i < kPictures; ++i)
            EXPECT_NE(text.find("The picture \"p" + std::to_string(i) +
                                "\" (262144 x 1024 pixels) was left out: with it the pictures of this model would "
                                "hold more than the 1000 million pixels one import decodes."),
                      std::string::npos)
                << text;
    }
    {
        // The texture budget is spent: every kept size is refused, which gives back the
        // picture's stored pixels, so every picture is named for the texture budget.
        RecordingCoreUi ui;
        const ImportBudget budget(0);
        ASSERT_TRUE(tryChargeImportTexture(budget.textureLimit()));
        EXPECT_EQ(loadGltfBytes(glb, "m.glb").result, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& text = ui.messages[0].text;
        EXPECT_EQ(text.find("one import decodes"), std::string::npos) << text;
        EXPECT_NE(text.find("The picture \"p" + std::to_string(kPictures - 1) + "\" (50000 x 195 pixels) was left out"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(tryChargeImportStoredPixels(budget.storedPixelLimit()));
    }
}

// The picture message of a glTF import reads in the interface language from end to end: a picture
// left out as damaged, named by its place in the file; one downsampled; one beyond the budget.
TEST(GltfLoader, PictureMessagesReadInTheInterfaceLanguage)
{
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    const std::string redPng = png(red);
    // Two pictures: a PNG cut short, without a name; one of more pixels than a texture keeps.
    GltfBuilder damagedAndLarge = triangleBuffer();
    const int cutView = damagedAndLarge.view(redPng.substr(0, redPng.size() - 20));
    const int largeView = damagedAndLarge.view(bandedPng(12000, 6000, false));
    const std::string twoPictures = damagedAndLarge.glb(
        scene("{\"mesh\": 0}") +
        ", \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}},"
        " {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 1}}}],"
        " \"textures\": [{\"source\": 0}, {\"source\": 1}],"
        " \"images\": [{\"bufferView\": " + std::to_string(cutView) + ", \"mimeType\": \"image/png\"},"
        " {\"name\": \"large\", \"bufferView\": " + std::to_string(largeView) + ", \"mimeType\": \"image/png\"}]");
    // One picture, imported when the texture budget is spent.
    GltfBuilder onePicture = triangleBuffer();
    const std::string redAlone = onePicture.gltf(
        scene("{\"mesh\": 0}") +
        ", \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}}],"
        " \"textures\": [{\"source\": 0}],"
        " \"images\": [{\"name\": \"red\", \"uri\": \"data:image/png;base64," + base64(redPng) + "\"}]");

    struct Case {
        int language;
        const char* twoPictures;
        const char* overBudget; // on a machine whose budgets are at their floors
    } const cases[] = {
        {LangGerman,
         "Das Bild Nummer 0 wurde ausgelassen: Die PNG-Bilddaten sind beschädigt oder unvollständig.\n"
         "Das Bild \"large\" mit 12.000 x 6.000 Pixeln wurde auf 11.585 x 5.792 Pixel verkleinert.",
         "Das Bild \"red\" (4 x 4 Pixel) wurde ausgelassen: Zusammen mit ihm bräuchten die Bilder dieses Modells mehr als die "
         "512 MB, die ein Import für Bilder belegen darf."},
        {LangJapanese,
         "画像 番号 0 は読み込みませんでした: PNG 画像のデータが壊れているか、途中で切れています。\n"
         "画像 \"large\" (12000 x 6000 ピクセル) を 11585 x 5792 ピクセルに縮小しました。",
         "画像 \"red\" (4 x 4 ピクセル) は読み込みませんでした: この画像を含めると、このモデルの画像が 1 回のインポートで"
         "画像に使える 512 MB を超えてしまいます。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        {
            RecordingCoreUi ui;
            EXPECT_EQ(loadGltfBytes(twoPictures, "m.glb").result, 0);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.twoPictures);
        }
        {
            RecordingCoreUi ui;
            const AssumedMachineMemory smallMachine(1ull << 30);
            const ImportBudget budget(0);
            ASSERT_TRUE(tryChargeImportTexture(budget.textureLimit()));
            EXPECT_EQ(loadGltfBytes(redAlone).result, 0);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.overBudget);
        }
    }
}

// A buffer file that is missing or cannot be read refuses the file with the file layer's reason,
// in the interface language from end to end.
TEST(GltfLoader, UnreadDataFilesAreNamedWithWhyInTheInterfaceLanguage)
{
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    const std::string text = triangleBuffer().gltf(scene("{\"mesh\": 0}"));
    // The same file with its buffer in a file beside it.
    auto naming = [&](const std::string& uri) {
        std::string out = text;
        const std::string::size_type at = out.find("\"uri\": \"data:");
        const std::string::size_type end = out.find('"', out.find(',', at) + 1);
        return out.replace(at, end + 1 - at, "\"uri\": \"" + uri + "\"");
    };
    struct Case {
        int language;
        const char* uri;
        std::string reason;
    } const cases[] = {
        {LangGerman, "fehlt.bin",
         "Die Datei konnte nicht geöffnet werden.\nDie darin angegebene Datendatei „{}fehlt.bin“ konnte nicht gelesen werden.\n"
         "Datei oder Ordner nicht gefunden"},
        {LangGerman, "ordner.bin",
         "Die Datei konnte nicht geöffnet werden.\nDie darin angegebene Datendatei „{}ordner.bin“ konnte nicht gelesen werden.\n"
         "Es ist ein Ordner."},
        {LangJapanese, "fehlt.bin",
         "ファイルを開けませんでした。\nファイルが参照しているデータファイル「{}fehlt.bin」を読み込めませんでした。\n"
         "ファイルまたはフォルダーが見つかりません"},
        {LangJapanese, "ordner.bin",
         "ファイルを開けませんでした。\nファイルが参照しているデータファイル「{}ordner.bin」を読み込めませんでした。\nフォルダーです。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        const std::filesystem::path folder = makeTempFolder();
        std::filesystem::create_directory(folder / "ordner.bin");
        clearLoadRefusal();
        EXPECT_EQ(loadGltfBytes(naming(c.uri), "m.gltf", folder).result, 1);
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        ASSERT_TRUE(refusal) << "no reason given";
        std::string expected = c.reason;
        expected.replace(expected.find("{}"), 2, (folder / "").string());
        EXPECT_EQ(refusal->text, expected);
    }
}

TEST(GltfLoader, PercentEscapes)
{
    EXPECT_EQ(decodePercentEscapes("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(decodePercentEscapes("100%"), "100%");
    EXPECT_EQ(decodePercentEscapes("%zz%4"), "%zz%4");
}

TEST(GltfLoader, BadReferencesAreSkipped)
{
    GltfBuilder b = triangleBuffer();
    // An accessor running past its buffer, a mesh index out of range and an invalid material.
    b.accessor(0, 5126, 1000, "VEC3");
    const std::string members =
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 2}},"
        " {\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"material\": 9}]}],"
        " \"nodes\": [{\"mesh\": 0}, {\"mesh\": 5}, {\"children\": [-1, 99]}], \"scenes\": [{\"nodes\": [0, 1, 2, 7]}]";
    Loaded l = loadGltfBytes(b.gltf(members));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 1u);
    ASSERT_EQ(l.object(0).faces.size(), 1u);
    EXPECT_EQ(l.object(0).faces[0]->materialIndex, -1);
}

namespace {

// The little-endian bytes of `value` in a component of `bytes` bytes.
std::string component(long value, int bytes)
{
    std::string out;
    for (int k = 0; k < bytes; ++k)
        out += static_cast<char>((static_cast<unsigned long>(value) >> (8 * k)) & 0xFF);
    return out;
}

// The surface area and enclosed volume of the model's triangles.
std::pair<double, double> areaAndVolume(const CModel& model)
{
    double area = 0, volume = 0;
    for (const CModelObject* object : model.objects)
        for (const CFace* face : object->faces) {
            const qvx::Vec3 a = face->corners[0]->vertex->pos(), b = face->corners[1]->vertex->pos(),
                            c = face->corners[2]->vertex->pos();
            area += qvx::cross(b - a, c - a).length() / 2;
            volume += qvx::dot(a, qvx::cross(b, c)) / 6;
        }
    return {area, volume};
}

} // namespace

// Pipelines store positions as integers (normalized: fractions of their range, signed ones at
// least -1) and scale them back with the node transform: a cube of the given side comes in whole.
TEST(GltfLoader, QuantizedPositionsArePlacedByTheirNodes)
{
    struct Case {
        const char* what;
        int componentType;
        bool normalized;
        long low, high; // the stored components of the cube's two corners
        double scale;   // of the node
        double side;    // of the cube placed
    };
    const Case cases[] = {
        {"normalized short", 5122, true, -32767, 32767, 0.5, 1},
        {"normalized short at its lowest", 5122, true, -32768, 32767, 0.5, 1},
        {"normalized byte", 5120, true, -127, 127, 0.25, 0.5},
        {"normalized unsigned byte", 5121, true, 0, 255, 2, 2},
        {"normalized unsigned short", 5123, true, 0, 65535, 1.5, 1.5},
        {"short", 5122, false, -1000, 1000, 0.0005, 1},
        {"unsigned byte", 5121, false, 0, 200, 0.01, 2},
    };
    // The corners k = (k & 1, k & 2, k & 4) and twelve triangles facing out.
    const std::vector<std::uint32_t> triangles = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                                                  2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int size = c.componentType == 5120 || c.componentType == 5121 ? 1 : 2;
        const int stride = 3 * size == 3 ? 4 : 8; // elements padded to four bytes, as pipelines write them
        std::string bytes;
        for (int k = 0; k < 8; ++k) {
            for (int axis = 0; axis < 3; ++axis)
                bytes += component((k >> axis) & 1 ? c.high : c.low, size);
            bytes.resize(static_cast<std::size_t>((k + 1) * stride), '\0');
        }
        GltfBuilder b;
        b.accessor(b.view(bytes, stride), c.componentType, 8, "VEC3", 0, c.normalized);
        b.indices(triangles);
        const std::string scale = std::to_string(c.scale);
        Loaded l = loadGltfBytes(b.glb(std::string(kTriangleMesh) + ", \"nodes\": [{\"mesh\": 0, \"scale\": [" + scale + ", " +
                                       scale + ", " + scale + "]}], \"scenes\": [{\"nodes\": [0]}]," +
                                       " \"extensionsUsed\": [\"KHR_mesh_quantization\"],"
                                       " \"extensionsRequired\": [\"KHR_mesh_quantization\"]"),
                                 "cube.glb");
        EXPECT_EQ(l.result, 0);
        if (l.result != 0)
            continue;
        EXPECT_EQ(l.object(0).vertices.size(), 8u);
        EXPECT_EQ(l.object(0).faces.size(), 12u);
        const auto [area, volume] = areaAndVolume(l.model());
        EXPECT_NEAR(area, 6 * c.side * c.side, 1e-12);
        EXPECT_NEAR(volume, c.side * c.side * c.side, 1e-12);
    }
}

// Integer texture coordinates stand for fractions of their range; a file using quantization may
// store integers taken as they are, leaving "normalized" off.
TEST(GltfLoader, QuantizedTextureCoordinates)
{
    struct Case {
        const char* what;
        int componentType;
        bool normalized;
        bool quantization;
        long stored[2];
        double expected[2];
    };
    const Case cases[] = {
        {"normalized byte", 5120, true, true, {-128, 64}, {-1, 64 / 127.0}},
        {"normalized short", 5122, true, true, {-32767, 16384}, {-1, 16384 / 32767.0}},
        {"normalized unsigned short", 5123, true, true, {65535, 13107}, {1, 0.2}},
        {"short as it is", 5122, false, true, {3, -2}, {3, -2}},
        {"unsigned byte as it is", 5121, false, true, {7, 255}, {7, 255}},
        {"unsigned byte without quantization", 5121, false, false, {51, 255}, {0.2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int size = c.componentType == 5120 || c.componentType == 5121 ? 1 : 2;
        std::string bytes;
        for (int corner = 0; corner < 3; ++corner) {
            bytes += component(c.stored[0], size) + component(c.stored[1], size);
            bytes.resize(static_cast<std::size_t>((corner + 1) * 4), '\0');
        }
        GltfBuilder b = triangleBuffer();
        b.accessor(b.view(bytes, 4), c.componentType, 3, "VEC2", 0, c.normalized); // 2
        const std::string used = c.quantization ? ", \"extensionsUsed\": [\"KHR_mesh_quantization\"]" : "";
        Loaded l = loadGltfBytes(b.gltf("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2},"
                                        " \"indices\": 1}]}]" + used));
        ASSERT_EQ(l.result, 0);
        for (const CHalfEdge* corner : l.object(0).faces[0]->corners) {
            EXPECT_NEAR(corner->u, c.expected[0], 1e-15);
            EXPECT_NEAR(corner->v, c.expected[1], 1e-15);
        }
    }
}

namespace {

// The little-endian bytes of the values in components of `bytes` bytes.
std::string components(const std::vector<long>& values, int bytes)
{
    std::string out;
    for (long v : values)
        out += component(v, bytes);
    return out;
}

std::string floatBytes(const std::vector<float>& values)
{
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The corners k = (k & 1, k & 2, k & 4) of a unit cube, each by its first `axes` coordinates
// times `unit` (those of a flat one at z = 0).
std::vector<float> cubeCorners(const std::vector<int>& ks, int axes = 3, float unit = 1, bool flat = false)
{
    std::vector<float> out;
    for (int k : ks)
        for (int axis = 0; axis < axes; ++axis)
            out.push_back(flat && axis == 2 ? 0.0f : static_cast<float>((k >> axis) & 1) * unit);
    return out;
}

// The cube's corners as normalized unsigned bytes.
std::string cornerBytes(const std::vector<int>& ks, int axes)
{
    std::vector<long> values;
    for (float v : cubeCorners(ks, axes, 255))
        values.push_back(static_cast<long>(v));
    return components(values, 1);
}

// The twelve triangles of the cube's corners, facing out.
const std::vector<std::uint32_t> kCubeTriangles = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                                                   2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
const std::vector<int> kAllCorners = {0, 1, 2, 3, 4, 5, 6, 7};

} // namespace

// An accessor's sparse values replace the elements they name, over those of its buffer view or
// over zeros where it has none, whatever the accessor gives: positions (quantized ones too),
// indices, texture coordinates. Damaged sparse values of an accessor nothing reads do no harm.
TEST(GltfLoader, SparseValuesReplaceTheElementsTheyName)
{
    // A cube of the mesh's positions and indices (and the other attributes given), placed once.
    auto cube = [](const GltfBuilder& b, int positions, int indices, const std::string& attributes = "",
                   bool quantized = false) {
        return b.glb("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": " + std::to_string(positions) +
                     attributes + "}, \"indices\": " + std::to_string(indices) +
                     "}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]" +
                     (quantized ? ", \"extensionsUsed\": [\"KHR_mesh_quantization\"],"
                                  " \"extensionsRequired\": [\"KHR_mesh_quantization\"]"
                                : ""));
    };
    const std::vector<long> triangles(kCubeTriangles.begin(), kCubeTriangles.end());
    struct Case {
        const char* what;
        std::string file;
        bool uvs = false; // the corners' texture coordinates are their x and y
    };
    std::vector<Case> cases;
    {
        GltfBuilder b; // the top corners lie on the bottom ones but for the sparse values
        const int base = b.view(floatBytes(cubeCorners(kAllCorners, 3, 1, true)));
        const int indices = b.view(components({4, 5, 6, 7}, 1));
        const int values = b.view(floatBytes(cubeCorners({4, 5, 6, 7})));
        const int positions = b.sparse(base, 5126, 8, "VEC3", 4, indices, 5121, values);
        cases.push_back({"positions over their view", cube(b, positions, b.indices(kCubeTriangles))});
    }
    {
        GltfBuilder b;
        const int indices = b.view(components({1, 2, 3, 4, 5, 6, 7}, 2));
        const int values = b.view(floatBytes(cubeCorners({1, 2, 3, 4, 5, 6, 7})));
        const int positions = b.sparse(-1, 5126, 8, "VEC3", 7, indices, 5123, values);
        cases.push_back({"positions without a view", cube(b, positions, b.indices(kCubeTriangles))});
    }
    {
        GltfBuilder b; // three bytes an element, packed
        const int indices = b.view(components({1, 2, 3, 4, 5, 6, 7}, 4));
        const int values = b.view(cornerBytes({1, 2, 3, 4, 5, 6, 7}, 3));
        const int positions = b.sparse(-1, 5121, 8, "VEC3", 7, indices, 5125, values, true);
        cases.push_back({"normalized unsigned byte positions without a view",
                         cube(b, positions, b.indices(kCubeTriangles), "", true)});
    }
    {
        GltfBuilder b; // the face at x = 1 made of corner 0 alone but for the sparse values
        const int positions = b.floats(cubeCorners(kAllCorners), "VEC3");
        std::vector<long> flat = triangles;
        std::fill(flat.begin() + 6, flat.begin() + 12, 0);
        const int base = b.view(components(flat, 2));
        const int indices = b.view(components({6, 7, 8, 9, 10, 11}, 1));
        const int values = b.view(components(std::vector<long>(triangles.begin() + 6, triangles.begin() + 12), 2));
        cases.push_back({"indices over their view", cube(b, positions, b.sparse(base, 5123, 36, "SCALAR", 6, indices, 5121, values))});
    }
    {
        GltfBuilder b;
        const int positions = b.floats(cubeCorners(kAllCorners), "VEC3");
        const int list = b.indices(kCubeTriangles);
        const int indices = b.view(components({1, 2, 3, 4, 5, 6, 7}, 1));
        const int values = b.view(cornerBytes({1, 2, 3, 4, 5, 6, 7}, 2));
        const int uvs = b.sparse(-1, 5121, 8, "VEC2", 7, indices, 5121, values, true);
        cases.push_back({"normalized unsigned byte texture coordinates without a view",
                         cube(b, positions, list, ", \"TEXCOORD_0\": " + std::to_string(uvs)), true});
    }
    {
        GltfBuilder b; // corners 5 and 6 swapped but for the sparse values
        const int positions = b.floats(cubeCorners(kAllCorners), "VEC3");
        const int list = b.indices(kCubeTriangles);
        const int base = b.view(floatBytes(cubeCorners({0, 1, 2, 3, 4, 6, 5, 7}, 2)));
        const int indices = b.view(components({5, 6}, 1));
        const int values = b.view(floatBytes(cubeCorners({5, 6}, 2)));
        const int uvs = b.sparse(base, 5126, 8, "VEC2", 2, indices, 5121, values);
        cases.push_back({"texture coordinates over their view",
                         cube(b, positions, list, ", \"TEXCOORD_0\": " + std::to_string(uvs)), true});
    }
    {
        GltfBuilder b; // an index beyond the normals, and values beyond their view
        const int positions = b.floats(cubeCorners(kAllCorners), "VEC3");
        const int list = b.indices(kCubeTriangles);
        const int normals = b.sparse(-1, 5126, 8, "VEC3", 1, b.view(components({200}, 1)), 5121, b.view(component(0, 4)));
        cases.push_back({"damaged sparse normals", cube(b, positions, list, ", \"NORMAL\": " + std::to_string(normals))});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = loadGltfBytes(c.file, "cube.glb");
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.result == 0 ? l.model().objects.size() : 0, 1u);
        if (l.result != 0 || l.model().objects.size() != 1)
            continue;
        const CModelObject& o = l.object(0);
        EXPECT_EQ(o.vertices.size(), 8u);
        EXPECT_EQ(o.faces.size(), 12u);
        qvx::Vec3 low(1e9, 1e9, 1e9), high(-1e9, -1e9, -1e9);
        for (const qvx::Vec3& p : positions(o)) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        EXPECT_EQ(low, qvx::Vec3(0, 0, 0));
        EXPECT_EQ(high, qvx::Vec3(1, 1, 1));
        const auto [area, volume] = areaAndVolume(l.model());
        EXPECT_NEAR(area, 6, 1e-12);
        EXPECT_NEAR(volume, 1, 1e-12);
        if (c.uvs)
            for (const CFace* face : o.faces)
                for (const CHalfEdge* corner : face->corners) {
                    EXPECT_EQ(corner->u, corner->vertex->pos().x);
                    EXPECT_EQ(corner->v, corner->vertex->pos().y);
                }
    }
}

// A material's base-colour texture names its set of texture coordinates and may move them
// (offset, rotation, scale, and a set of its own); each primitive gets the coordinates its
// material's texture gives, however many primitives share the lists.
TEST(GltfLoader, TextureTransformsAndCoordinateSets)
{
    GltfBuilder b = triangleBuffer();
    b.floats({0, 0, 1, 0, 0, 1}, "VEC2");                         // 2: TEXCOORD_0
    b.floats({0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f}, "VEC2");   // 3: TEXCOORD_1
    struct Case {
        const char* what;
        std::string texture; // the material's base-colour texture reference
        double uv[3][2];
    };
    const Case cases[] = {
        {"offset and scale", "\"index\": 0, \"extensions\": {\"KHR_texture_transform\": {\"offset\": [0.5, 0.25], \"scale\": [2, 3]}}",
         {{0.5, 0.25}, {2.5, 0.25}, {0.5, 3.25}}},
        // The lower left quarter of the picture turned a quarter turn clockwise.
        {"rotation", "\"index\": 0, \"extensions\": {\"KHR_texture_transform\": {\"offset\": [0, 1], \"rotation\": 1.57079632679489662,"
                     " \"scale\": [0.5, 0.5]}}",
         {{0, 1}, {0, 0.5}, {0.5, 1}}},
        {"second set", "\"index\": 0, \"texCoord\": 1", {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.75}}},
        {"set of the transform", "\"index\": 0, \"texCoord\": 0, \"extensions\": {\"KHR_texture_transform\": {\"texCoord\": 1,"
                                 " \"scale\": [2, 2]}}",
         {{1, 1}, {0.5, 0.5}, {1.5, 1.5}}},
        {"no transform", "\"index\": 0", {{0, 0}, {1, 0}, {0, 1}}},
    };
    std::string materials, primitives;
    for (std::size_t m = 0; m < std::size(cases); ++m) {
        const char* comma = m == 0 ? "" : ", ";
        materials += comma + std::string("{\"pbrMetallicRoughness\": {\"baseColorTexture\": {") + cases[m].texture + "}}}";
        primitives += comma + std::string("{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2, \"TEXCOORD_1\": 3},"
                                          " \"indices\": 1, \"material\": ") + std::to_string(m) + "}";
    }
    // Each texture transform once more, to show that its coordinates are shared, not moved twice.
    primitives += ", {\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 2, \"TEXCOORD_1\": 3}, \"indices\": 1, \"material\": 0}";
    QImage red(1, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    Loaded l = loadGltfBytes(b.gltf("\"meshes\": [{\"primitives\": [" + primitives + "]}], \"materials\": [" + materials +
                                    "], \"textures\": [{\"source\": 0}], \"images\": [{\"uri\": \"data:image/png;base64," +
                                    base64(png(red)) + "\"}], \"extensionsUsed\": [\"KHR_texture_transform\"]"));
    ASSERT_EQ(l.result, 0);
    const CModelObject& o = l.object(0);
    ASSERT_EQ(o.faces.size(), std::size(cases) + 1);
    for (std::size_t f = 0; f < o.faces.size(); ++f) {
        const Case& c = cases[f % std::size(cases)];
        SCOPED_TRACE(c.what);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(o.faces[f]->corners[k]->u, c.uv[k][0], 1e-12) << k;
            EXPECT_NEAR(o.faces[f]->corners[k]->v, c.uv[k][1], 1e-12) << k;
        }
    }
}

// A texture whose picture an extension gives (WebP, KTX2) shows it when it can be read, and
// takes the picture of its own source when the file gives one as well; a picture in a format
// nothing here reads is named in the message when a material needs it.
TEST(GltfLoader, PicturesGivenByExtensions)
{
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage green(2, 2, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    QByteArray webpBytes;
    {
        QBuffer buffer(&webpBytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(100);
        writer.write(green);
    }
    const std::string webp = webpBytes.isEmpty() ? std::string("RIFF\x1A\0\0\0WEBPVP8 ", 16) + std::string(10, '\0')
                                                 : webpBytes.toStdString();
    const bool webpReadable = QImageReader::supportedImageFormats().contains("webp") && !webpBytes.isEmpty();
    const std::string ktx2 = std::string("\xABKTX 20\xBB\r\n\x1A\n", 12) + std::string(68, '\0');

    struct Case {
        const char* what;
        std::string texture;
        int shownGreen; // 1: the texture shows the green picture; 0: the red one; -1: none
        std::string message;
    };
    const std::string webpExtension = "\"extensions\": {\"EXT_texture_webp\": {\"source\": 1}}";
    const std::string ktx2Extension = "\"extensions\": {\"KHR_texture_basisu\": {\"source\": 2}}";
    const Case cases[] = {
        {"WebP alone", "{" + webpExtension + "}", webpReadable ? 1 : -1,
         webpReadable ? "" : "The picture \"leaf.webp\" was left out: it is stored as WebP, a format this program cannot read."},
        {"WebP with a fallback", "{\"source\": 0, " + webpExtension + "}", 0, ""},
        {"KTX2 alone", "{" + ktx2Extension + "}", -1,
         "The picture number 2 was left out: it is stored as KTX2, a format this program cannot read."},
        {"KTX2 with a fallback", "{\"source\": 0, " + ktx2Extension + "}", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GltfBuilder b = triangleBuffer();
        const int webpView = b.view(webp);
        const int ktx2View = b.view(ktx2);
        const std::string members =
            scene("{\"mesh\": 0}") +
            ", \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}}], \"textures\": [" +
            c.texture + "], \"images\": [{\"uri\": \"data:image/png;base64," + base64(png(red)) + "\"}, {\"name\": \"leaf.webp\", \"bufferView\": " +
            std::to_string(webpView) + ", \"mimeType\": \"image/webp\"}, {\"bufferView\": " + std::to_string(ktx2View) +
            ", \"mimeType\": \"image/ktx2\"}], \"extensionsUsed\": [\"EXT_texture_webp\", \"KHR_texture_basisu\"]";
        RecordingCoreUi ui;
        Loaded l = loadGltfBytes(b.glb(members), "m.glb");
        ASSERT_EQ(l.result, 0);
        const CMaterial& material = *l.model().materials[0];
        if (c.shownGreen < 0)
            EXPECT_FALSE(material.textureImage);
        else if (!material.textureImage)
            ADD_FAILURE() << "the texture shows no picture";
        else
            EXPECT_EQ(material.textureImage->pixels[0], c.shownGreen ? 0 : 255);
        std::vector<std::string> messages;
        for (const auto& message : ui.messages) {
            messages.push_back(message.text);
            EXPECT_EQ(message.icon, MsgIcon::Warning);
        }
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>() : std::vector<std::string>{c.message});
    }
}

// A file the reader gives up on says why: another version of glTF, what the parser found wrong,
// a required extension the reader does not know, meshes of points and lines only, or a scene
// placing nothing. Text of the parser is shown as plain text of a bounded length.
TEST(GltfLoader, RefusedFilesSayWhy)
{
    const std::string failed = "Failed to open the file.\n";
    auto version = [&](const std::string& v) {
        return failed + "The file says it is glTF version " + v +
               ", and only glTF 2.0 files can be read. Convert the model to glTF 2.0 and open the converted file.";
    };
    GltfBuilder b = triangleBuffer();
    auto mode = [&](int m) {
        return b.gltf("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"mode\": " +
                      std::to_string(m) + "}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]");
    };
    auto requiring = [&](const std::string& extension) {
        return b.gltf(scene("{\"mesh\": 0}") + ", \"extensionsUsed\": [\"" + extension + "\"], \"extensionsRequired\": [\"" +
                      extension + "\"]");
    };
    std::string glbVersion1 = "glTF";
    glbVersion1 += component(1, 4) + component(40, 4) + component(20, 4) + component(0, 4) + "{\"buffers\": {}}    ";
    const std::string pointsAndLines = failed + "Its meshes hold only points and lines, and only triangles can be opened.";
    // The triangle whose positions or indices (accessor 2, over the view of accessor 0 or 1) take
    // sparse values: indices of the given type on a view of their own (or on the view given),
    // values on theirs.
    auto sparseTriangle = [](bool indices, int count, const std::string& indexBytes, int indexType,
                             const std::string& valueBytes, int indexView = -1) {
        GltfBuilder s = triangleBuffer();
        const int indexList = indexView >= 0 ? indexView : s.view(indexBytes);
        const int values = s.view(valueBytes);
        s.sparse(indices ? 1 : 0, indices ? 5125 : 5126, 3, indices ? "SCALAR" : "VEC3", count, indexList, indexType, values);
        return s.gltf(std::string("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": ") + (indices ? "0" : "2") +
                      "}, \"indices\": " + (indices ? "2" : "1") + "}]}]");
    };
    const std::string onePosition = floatBytes({0, 0, 1});
    const std::string sparseOutside = failed + "The sparse values of glTF accessor 2 do not lie within the file's buffers.";
    GltfBuilder zeros = triangleBuffer(); // positions of no view, far more than a file may place
    zeros.sparse(-1, 5126, 100'000'000, "VEC3", 1, zeros.view(components({0}, 1)), 5121, zeros.view(onePosition));
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;
        std::string reason; // the whole message, or its start when it ends in "..."
    };
    const Case cases[] = {
        {"glTF 1.0", "{\"asset\": {\"version\": \"1.0\"}, \"scenes\": {\"defaultScene\": {\"nodes\": [\"box\"]}},"
                     " \"nodes\": {\"box\": {\"meshes\": [\"m\"]}}, \"meshes\": {\"m\": {\"primitives\": []}}}",
         "m.gltf", version("1.0")},
        {"glTF 1 as a number", "{\"asset\": {\"version\": 1}, \"scenes\": {}}", "m.gltf", version("1")},
        {"binary glTF 1", glbVersion1, "m.glb", version("1")},
        {"JSON syntax error", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [}", "m.gltf",
         failed + "The glTF reader gave this reason:\n[json.exception.parse_error.101] parse error at line 1, column 42: "
                  "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        {"long parser text", "{\"asset\": \"" + std::string(1000, 'a') + "\x01\"}", "m.gltf",
         failed + "The glTF reader gave this reason:\n[json.exception.parse_error.101] parse error at line 1, column 1012: "
                  "syntax error while parsing value - invalid string: control character U+0001 (SOH) must be escaped "
                  "to \\u0001; last read: '\"aaaa..."},
        {"points", mode(0), "m.gltf", pointsAndLines},
        {"lines", mode(1), "m.gltf", pointsAndLines},
        {"line strip", mode(3), "m.gltf", pointsAndLines},
        {"unknown required extension", requiring("EXT_meshopt_compression"), "m.gltf",
         failed + "It requires the glTF extension EXT_meshopt_compression, which this program cannot read."},
        {"sparse position beyond its accessor", sparseTriangle(false, 2, components({1, 3}, 1), 5121, onePosition + onePosition),
         "m.gltf", failed + "The sparse values of glTF accessor 2 name its element 3 (counted from 0), and it has only 3 elements."},
        {"sparse index beyond its index list", sparseTriangle(true, 1, components({7}, 4), 5125, components({0}, 4)), "m.gltf",
         failed + "The sparse values of glTF accessor 2 name its element 7 (counted from 0), and it has only 3 elements."},
        {"sparse values beyond their view", sparseTriangle(false, 2, components({0, 1}, 2), 5123, onePosition), "m.gltf", sparseOutside},
        {"sparse indices on no view", sparseTriangle(false, 1, "", 5121, onePosition, 99), "m.gltf", sparseOutside},
        {"negative sparse count", sparseTriangle(false, -1, components({0}, 1), 5121, onePosition), "m.gltf", sparseOutside},
        {"positions of no view beyond the records", zeros.gltf("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 2}}]}]"),
         "m.gltf", failed + "The model would have more than 40 million vertices and corners."},
        {"sparse indices of floats", sparseTriangle(false, 1, floatBytes({1}), 5126, onePosition), "m.gltf",
         failed + "The sparse indices of glTF accessor 2 are not stored as unsigned integers."},
        {"scene without nodes", b.gltf(std::string(kTriangleMesh) + ", \"scenes\": [{\"nodes\": []}]"), "m.gltf",
         failed + "The scene of the file places no face."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLoadRefusal();
        EXPECT_EQ(loadGltfBytes(c.bytes, c.name).result, 1);
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        EXPECT_TRUE(refusal) << "no reason given";
        if (!refusal)
            continue;
        if (c.reason.ends_with("...")) {
            EXPECT_TRUE(refusal->text.starts_with(c.reason.substr(0, c.reason.size() - 3))) << refusal->text;
            EXPECT_TRUE(refusal->text.ends_with("...")) << refusal->text;
            EXPECT_LE(refusal->text.size(), failed.size() + 40 + 303) << "the parser's text is bounded";
            EXPECT_EQ(refusal->text.find('\x01'), std::string::npos);
        } else {
            EXPECT_EQ(refusal->text, c.reason);
        }
    }
    // Extensions the reader reads, or that change only shading, do not stand in the way.
    for (const char* extension : {"KHR_mesh_quantization", "KHR_texture_transform", "KHR_materials_unlit", "KHR_technique_webgl"})
        EXPECT_EQ(loadGltfBytes(requiring(extension)).result, 0) << extension;
}
