/*
 * Builds small glTF and GLB files in memory, loads them and checks the model, the result code and
 * the messages that come out. The helpers fit together by number: `triangleBuffer` supplies the
 * accessors that `kTriangleMesh` refers to, `scene` wraps nodes around that mesh, and
 * `loadGltfBytes` writes the finished bytes to a folder and runs the loader on them. Tests that
 * read messages create a `RecordingCoreUi` before loading. Tests of the picture limits also open
 * an `ImportBudget` first, because the load draws on the same budget that the test charges by
 * hand.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "core/Document.h"
#include "core/LoadRefusal.h"
#include "core/Model.h"
#include "importers/ImportBudget.h"
#include "importers/ImportFormats.h"
#include "importers/LoaderGLTF.h"
#include "tests/importers/NodePlacements.h"
#include "tests/support/CpuLimit.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "GltfFiles.h"
#include "ImportTestFiles.h"

namespace {

using Loaded = LoadedDocument;

// The name matters as well as the bytes, since the extension decides whether they are read as JSON
// text or as a container. The default folder is evaluated anew at each call; a test whose model
// names a picture file passes the folder it wrote that file to.
Loaded loadGltfBytes(const std::string& bytes, const std::string& name = "m.gltf",
                     const std::filesystem::path& folder = makeTempFolder())
{
    return loadWithEntry(loadGLTF, bytes, folder, name);
}

// A unit right triangle in the x-y plane: positions accessor 0, indices accessor 1.
GltfBuilder triangleBuffer()
{
    GltfBuilder b;
    // Accessors are numbered in the order they are added, so this order must match the numbers in
    // `kTriangleMesh`. Whatever a test adds to the returned builder starts at 2.
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.indices({0, 1, 2});
    return b;
}

// A fragment of the top-level JSON object, without braces, so that tests can append further
// members after a comma. The mesh name is what an object is called when its node has no name.
const char* kTriangleMesh = "\"meshes\": [{\"name\": \"Tri\", \"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}]";

// Only node 0 is a root. Further nodes passed in are placed only if they are reached as its
// children.
std::string scene(const std::string& nodes)
{
    return std::string(kTriangleMesh) + ", \"scenes\": [{\"nodes\": [0]}], \"scene\": 0, \"nodes\": [" + nodes + "]";
}

// Keeps the order of the object's vertices, so a comparison also checks that they were made in the
// order of the accessor.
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
    // PNG data contains zero bytes; the conversion copies by length and keeps them.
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
    // The cut leaves the 12-byte GLB header, the 8-byte header of the first chunk and 20 bytes of
    // its JSON, so the chunk is shorter than it declares.
    EXPECT_EQ(loadGltfBytes(b.glb(members).substr(0, 40), "x.glb").result, 1);

    RecordingCoreUi ui;
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::path file = writeTestFile(folder, "s.glb", b.glb(members));
    GFdoc doc;
    doc.model = new CModel(&doc);
    // Goes through the table of formats instead of calling the loader directly, to check that
    // ".glb" is registered and that the document receives its scale. glTF lengths are in metres,
    // and 1000 is the factor to millimetres.
    EXPECT_EQ(runImportLoader(*findImportFormat(".glb"), file, &doc), 0);
    EXPECT_DOUBLE_EQ(doc.importDefaultScale, 1000.0);
}

TEST(GltfLoader, DracoCompressionIsRefused)
{
    RecordingCoreUi ui;
    GltfBuilder b = triangleBuffer();
    Loaded l = loadGltfBytes(b.gltf(scene("{\"mesh\": 0}") + ", \"extensionsUsed\": [\"KHR_draco_mesh_compression\"], "
                                                              "\"extensionsRequired\": [\"KHR_draco_mesh_compression\"]"));
    // A refusal has its own result, 3, apart from the 1 that unreadable files give, and it comes
    // with exactly one message.
    EXPECT_EQ(l.result, 3);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error: Draco-compressed glTF files are not supported.");
    EXPECT_EQ(loadGltfBytes(b.gltf(scene("{\"mesh\": 0}") + ", \"extensionsUsed\": [\"KHR_draco_mesh_compression\"]")).result, 0)
        << "only a required extension refuses the file";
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
    // Node 0 has no mesh and makes no object. The other four follow in the order of the walk:
    // children 1 and 2 first, then the roots 3 and 4.
    ASSERT_EQ(l.model().objects.size(), 4u);
    // The node's own name wins; the second instance has none and takes the mesh's name.
    EXPECT_EQ(l.object(0).name, "Right");
    EXPECT_EQ(l.object(1).name, "Tri");
    EXPECT_EQ(positions(l.object(0)), (std::vector<qvx::Vec3>{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}));
    // The child's scale applies before the parent's translation: x = 1 becomes -1, then 9. The
    // other order would give -11.
    EXPECT_EQ(positions(l.object(1)), (std::vector<qvx::Vec3>{{10, 0, 0}, {9, 0, 0}, {10, 1, 0}}));
    const CFace& plain = *l.object(0).faces[0];
    const CFace& mirrored = *l.object(1).faces[0];
    EXPECT_EQ(plain.corners[1]->vertex, l.object(0).vertices[1]);
    // The vertices stay in the accessor's order and only the corners are reversed, so corner 1
    // refers to vertex 2 here and to vertex 1 in the unmirrored copy. Without the reversal the
    // mirrored face would point the other way.
    EXPECT_EQ(mirrored.corners[1]->vertex, l.object(1).vertices[2]) << "a negative determinant reverses the corners";
    // glTF matrices are stored column by column, so the last four values, 0, 0, 7, 1, are the
    // translation. A z of 7 with x and y unmoved shows that the node's translation of 5, 5, 5 was
    // not used.
    EXPECT_EQ(positions(l.object(2)), (std::vector<qvx::Vec3>{{0, 0, 7}, {1, 0, 7}, {0, 1, 7}}));
    // The rotation formula gives x' = 1 - 2(y² + z²) = 1 - 2 · 4 = -7 for the point (1, 0, 0). A
    // normalised quaternion would give -1.
    EXPECT_EQ(positions(l.object(3))[1], qvx::Vec3(-7, 0, 0)) << "the quaternion is not normalised";
}

TEST(GltfLoader, PrimitivesOfOneInstanceShareVertices)
{
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.floats({1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
    // Neither primitive has indices, so the positions are taken in threes as they stand. There is
    // no "scene" member either, yet the nodes of the only scene are placed.
    const std::string members =
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}, {\"attributes\": {\"POSITION\": 1}}]}],"
        "\"nodes\": [{\"mesh\": 0}, {\"mesh\": 0}], \"scenes\": [{\"nodes\": [0, 1]}]";
    Loaded l = loadGltfBytes(b.gltf(members));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.model().objects.size(), 2u);
    // The two triangles name six positions, of which (1, 0, 0) and (0, 1, 0) occur in both,
    // leaving four vertices.
    EXPECT_EQ(l.object(0).vertices.size(), 4u);
    EXPECT_EQ(l.object(0).faces.size(), 2u);
    // Both nodes place the mesh at the same spot, so sharing across instances would show up here
    // as missing vertices.
    EXPECT_EQ(l.object(1).vertices.size(), 4u) << "instances never share";
}

TEST(GltfLoader, NodeDepthAndCycles)
{
    GltfBuilder b = triangleBuffer();
    // Chains of nodes, each one level below the one before, are placed whole.
    for (int levels : {300, 1000}) {
        std::string nodes;
        // Each node lists the next as its only child, and the last lists none, so that no child
        // number runs past the end of the list.
        for (int i = 0; i < levels; ++i)
            nodes += std::string(i ? "," : "") + "{\"mesh\": 0, \"translation\": [0, 0, 1]" +
                     (i + 1 < levels ? ", \"children\": [" + std::to_string(i + 1) + "]" : "") + "}";
        Loaded deep = loadGltfBytes(b.gltf(std::string(kTriangleMesh) + ", \"scenes\": [{\"nodes\": [0]}], \"nodes\": [" + nodes + "]"));
        ASSERT_EQ(deep.result, 0) << levels;
        ASSERT_EQ(deep.model().objects.size(), static_cast<std::size_t>(levels));
        // Every node adds 1 to z on top of its parent, so the last object's height counts the
        // levels whose translations were combined: object 299 of 300 stands at z = 300.
        EXPECT_EQ(positions(deep.object(static_cast<std::size_t>(levels - 1)))[0], qvx::Vec3(0, 0, levels)) << levels;
    }

    // Node 0 names itself twice as a child. Both entries are dropped, while the node's own mesh is
    // still placed once.
    Loaded cycle = loadGltfBytes(b.gltf(scene("{\"mesh\": 0, \"children\": [0, 0]}")));
    ASSERT_EQ(cycle.result, 0);
    EXPECT_EQ(cycle.model().objects.size(), 1u) << "a node is not entered below itself";
}

// Nodes that list the next one twice make a tree of 2^levels paths: the walk stops at the
// reader's number of records, and the message says what was left out.
TEST(GltfLoader, NodesPlacedBeyondTheLimitAreRefusedWithTheReason)
{
    // Only node 0 has a mesh, so the limit has to be reached by counting nodes and not triangles.
    // Nodes 1 to 39 list their successor twice, and node 40 is an empty object that ends the
    // chain.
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
    // The modes used below are glTF's numbers: 1 for lines, 4 for triangles, 5 for a strip and 6
    // for a fan. The second argument is the accessor number of the indices.
    auto mesh = [&](int mode, int indices) {
        return b.gltf("\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": " +
                      std::to_string(indices) + ", \"mode\": " + std::to_string(mode) +
                      "}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]");
    };
    // A file that yields no triangles at all is a failed import, even though its JSON and buffers
    // are well formed.
    EXPECT_EQ(loadGltfBytes(mesh(1, 1)).result, 1) << "lines only";
    Loaded seven = loadGltfBytes(mesh(4, 1));
    ASSERT_EQ(seven.result, 0);
    // Seven indices make two whole triangles; the seventh has no partners and is dropped.
    EXPECT_EQ(seven.object(0).faces.size(), 2u);
    Loaded outOfRange = loadGltfBytes(mesh(4, 2));
    ASSERT_EQ(outOfRange.result, 0);
    // Five positions allow indices 0 to 4. The triangle 0, 1, 5 is dropped as a whole, and 1, 3, 2
    // after it is still read.
    EXPECT_EQ(outOfRange.object(0).faces.size(), 1u);
    Loaded strip = loadGltfBytes(mesh(5, 3));
    ASSERT_EQ(strip.result, 0);
    // The strip 0, 1, 2, 3 gives the triangles 0, 1, 2 and 1, 2, 3. The second is turned into 2,
    // 1, 3 so that both face the same way.
    ASSERT_EQ(strip.object(0).faces.size(), 2u);
    const CModelObject& s = strip.object(0);
    EXPECT_EQ(s.faces[1]->corners[0]->vertex, s.vertices[2]) << "odd strip triangles swap their first two corners";
    EXPECT_EQ(s.faces[1]->corners[1]->vertex, s.vertices[1]);
    EXPECT_EQ(s.faces[1]->corners[2]->vertex, s.vertices[3]);
    Loaded fan = loadGltfBytes(mesh(6, 3));
    ASSERT_EQ(fan.result, 0);
    // In a fan each triangle starts at the first vertex, so the second one is 0, 2, 3, where the
    // strip's second starts at vertex 2.
    EXPECT_EQ(fan.object(0).faces[1]->corners[0]->vertex, fan.object(0).vertices[0]);
}

TEST(GltfLoader, TextureCoordinates)
{
    GltfBuilder b = triangleBuffer();
    // The length is given because the literal contains zero bytes, which would otherwise end the
    // string early. The three pairs of unsigned bytes (5121) are (255, 0), (0, 255) and (128,
    // 128).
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
    // Bytes are scaled by 255, not 256: 128 becomes about 0.50196.
    EXPECT_DOUBLE_EQ(face.corners[2]->u, 128 / 255.0);
    Loaded vec3 = loadGltfBytes(mesh(3));
    ASSERT_EQ(vec3.result, 0);
    // Texture coordinates must be VEC2. A list of another type is ignored and the mesh still
    // loads; the values in it are not zero, so reading them would be noticed.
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
    // The component types 5121, 5123 and 5125 are unsigned integers of 8, 16 and 32 bits. Each
    // index list uses a different one.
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
    // All the primitives name the same four positions, so their triangles share one set of
    // vertices.
    EXPECT_EQ(o.vertices.size(), 4u);
    ASSERT_EQ(o.faces.size(), 3u);
    struct Expected {
        int material;
        double uv[3][2];
    };
    // One row for each face. The third primitive draws lines and makes none, so the last row
    // belongs to the fourth primitive, which names no material and gets -1. The second row holds
    // entries 0, 2 and 3 of the list, matching that primitive's indices.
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
    // The second row takes entries 0, 2 and 3 of the first list, following its indices. The first,
    // third and fourth triangles lie on the same positions but differ in coordinates, which works
    // because these are stored on the corners and not on the vertices.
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
    // The high and low bytes differ in the first two pixels, so a reader that took the low bytes
    // would give 0x34 and 0x00 instead of 0x12 and 0xAB.
    row[0] = 0x1234;
    row[1] = 0xAB00;
    row[2] = 0xFFFF;
    const std::string greyPng = png(grey);
    std::filesystem::path folder = makeTempFolder();
    writeTestFile(folder, "my tex.png", png(red));

    GltfBuilder b = triangleBuffer();
    const int greyView = b.view(greyPng);
    // The three pictures arrive by the three routes glTF offers: a file beside the model, with an
    // escaped space in its name, a base64 data URI and a view of the buffer. The fourth material
    // has neither a colour nor a picture.
    const std::string members =
        scene("{\"mesh\": 0}") +
        ", \"materials\": [{\"name\": \"Paint\", \"pbrMetallicRoughness\": {\"baseColorFactor\": [0.5, 0.25, 1, 0.1],"
        " \"baseColorTexture\": {\"index\": 0}}}, {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 1}}},"
        " {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 2}}}, {\"name\": \"Bare\"}],"
        " \"textures\": [{\"source\": 0}, {\"source\": 1}, {\"source\": 2}],"
        " \"images\": [{\"uri\": \"my%20tex.png\"}, {\"uri\": \"data:image/png;base64," + base64(png(red)) + "\"},"
        " {\"bufferView\": " + std::to_string(greyView) + ", \"mimeType\": \"image/png\"}]";
    // The folder must be the one holding "my tex.png", since the picture's URI is relative to the
    // model file.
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
    // A picture that does not come from a file leaves the path empty; its pixels are held only in
    // `textureImage`.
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
    // Leaves 3000 + 100 bytes. The first picture takes 40 · 25 · 3 = 3000, and the remaining 100
    // are too few for the second.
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
    // These two charges measure what is left: 100 bytes fit and then not one more. A first picture
    // charged twice, or at four bytes a pixel, would not have fitted at all.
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
    // Only a header is supplied, so the refusal has to come from the declared size: 1000000 · 7000
    // is 7000 million pixels, against about 268 million allowed.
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
    // 262144 · 1024 is 268435456, the same as 16384 · 16384. The bound is on the product, so a
    // side longer than 16384 is accepted.
    constexpr std::uint64_t kEach = 262144ull * 1024;
    // On a machine whose budgets are at their floors (the messages name 1000 million pixels).
    const AssumedMachineMemory smallMachine(1ull << 30);
    // With the 1000 million pixels that the message names, three pictures fit, 805306368 pixels
    // together, and a fourth does not.
    constexpr int kDecoded = static_cast<int>(ImportBudget::kStoredPixelsFloor / kEach);
    // Two pictures beyond the budget show that each one refused is named, not just the first.
    constexpr int kPictures = kDecoded + 2;
    GltfBuilder b = triangleBuffer();
    // All the pictures refer to this one view. The file stays small, yet each picture counts in
    // full against the budget.
    const int view = b.view(atTheBound);
    std::string materials, textures, images;
    for (int i = 0; i < kPictures; ++i) {
        const std::string n = std::to_string(i);
        const char* comma = i == 0 ? "" : ", ";
        // `comma` is a plain character pointer, so the literal after it has to be a `std::string`
        // for `+` to join them.
        materials += comma + std::string("{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": ") + n + "}}}";
        textures += comma + std::string("{\"source\": ") + n + "}";
        images += comma + std::string("{\"name\": \"p") + n + "\", \"bufferView\": " + std::to_string(view) +
                  ", \"mimeType\": \"image/png\"}";
    }
    const std::string members = scene("{\"mesh\": 0}") + ", \"materials\": [" + materials + "], \"textures\": [" +
                                textures + "], \"images\": [" + images + "]";
    const std::string glb = b.glb(members);
    {
        // The recorder and the budget live only in this block, so the second case starts with no
        // messages and nothing charged.
        RecordingCoreUi ui;
        const ImportBudget budget(0);
        EXPECT_EQ(loadGltfBytes(glb, "m.glb").result, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& text = ui.messages[0].text;
        // A picture that is decoded runs out of data and is reported as "cut short", so counting
        // those words counts the pictures decoded.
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
        // The size named is the one the picture would be kept at: the width reduced to 50000 and
        // the height in proportion, 1024 · 50000 / 262144, about 195.
        EXPECT_NE(text.find("The picture \"p" + std::to_string(kPictures - 1) + "\" (50000 x 195 pixels) was left out"),
                  std::string::npos)
            << text;
        // The whole allowance can still be charged after the load, so none of the refused pictures
        // kept a share of it.
        EXPECT_TRUE(tryChargeImportStoredPixels(budget.storedPixelLimit()));
    }
}

TEST(GltfLoader, PercentEscapes)
{
    EXPECT_EQ(decodePercentEscapes("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(decodePercentEscapes("100%"), "100%");
    // A percent sign is decoded only when two hexadecimal digits follow; otherwise the text is
    // kept as it stands, also at the end of the string.
    EXPECT_EQ(decodePercentEscapes("%zz%4"), "%zz%4");
}

TEST(GltfLoader, BadReferencesAreSkipped)
{
    GltfBuilder b = triangleBuffer();
    // An accessor running past its buffer, a mesh index out of range and an invalid material.
    b.accessor(0, 5126, 1000, "VEC3");
    // Accessor 2 claims 1000 float triples, 12000 bytes, where the three real positions take 36.
    // Besides the bad mesh and material numbers, the child numbers -1 and 99 and the root number 7
    // name no node.
    const std::string members =
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 2}},"
        " {\"attributes\": {\"POSITION\": 0}, \"indices\": 1, \"material\": 9}]}],"
        " \"nodes\": [{\"mesh\": 0}, {\"mesh\": 5}, {\"children\": [-1, 99]}], \"scenes\": [{\"nodes\": [0, 1, 2, 7]}]";
    Loaded l = loadGltfBytes(b.gltf(members));
    ASSERT_EQ(l.result, 0);
    // Only node 0 leaves an object; nodes 1 and 2 have nothing valid to place and leave no empty
    // one behind.
    ASSERT_EQ(l.model().objects.size(), 1u);
    ASSERT_EQ(l.object(0).faces.size(), 1u);
    // A material number outside the list ends up as -1, the same as naming no material, and the
    // face is kept.
    EXPECT_EQ(l.object(0).faces[0]->materialIndex, -1);
}
