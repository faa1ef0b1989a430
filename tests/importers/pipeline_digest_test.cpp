// The whole pipeline must keep giving the same bytes: an icosphere of 20,480 faces written as
// OBJ text and as binary STL is imported, unfolded with the fast join method and saved to a work
// file (one of 5,120 faces goes through the standard method); the file is read back and saved
// again. The same icosphere is imported from every format of indexed meshes as well. The digests pin the records' order, the pattern and the layout exactly, so any change in
// the engine that alters a single saved byte shows here. Strip and page layouts of many random
// boxes are pinned the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImportTestFiles.h"
#include "MeshFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/RectPacker.h"
#include "unfold/Unfolder.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/Md5.h"
#include "workfile/ZdkWriter.h"

namespace {

std::string objText(const fixtures::MeshData& mesh)
{
    std::string text = "o Sphere\n";
    char line[128];
    for (const qvx::Vec3& p : mesh.positions) {
        std::snprintf(line, sizeof line, "v %.9f %.9f %.9f\n", p.x, p.y, p.z);
        text += line;
    }
    for (const auto& face : mesh.faces) {
        text += 'f';
        for (int v : face)
            text += ' ' + std::to_string(v + 1);
        text += '\n';
    }
    return text;
}

std::string stlBytes(const fixtures::MeshData& mesh)
{
    std::vector<StlTriangle> triangles;
    for (const auto& face : mesh.faces) {
        StlTriangle t{};
        for (int k = 0; k < 3; ++k) {
            const qvx::Vec3& p = mesh.positions[static_cast<std::size_t>(face[static_cast<std::size_t>(k)])];
            t[static_cast<std::size_t>(3 * k)] = static_cast<float>(p.x);
            t[static_cast<std::size_t>(3 * k + 1)] = static_cast<float>(p.y);
            t[static_cast<std::size_t>(3 * k + 2)] = static_cast<float>(p.z);
        }
        triangles.push_back(t);
    }
    return binaryStl(triangles);
}

std::string digestOf(const std::vector<std::uint8_t>& bytes)
{
    return md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string hexOf(const std::array<std::uint8_t, 16>& digest)
{
    std::string hex;
    char digit[3];
    for (std::uint8_t b : digest) {
        std::snprintf(digit, sizeof digit, "%02x", b);
        hex += digit;
    }
    return hex;
}

// The mirror link of every edge as the (object, edge) place of its partner edge, in model order.
std::string mirrorDigest(const CModel& model)
{
    std::unordered_map<const CEdge*, std::int64_t> place;
    std::int64_t n = 0;
    for (const CModelObject* object : model.objects)
        for (const CEdge* edge : object->edges)
            place[edge] = n++;
    Md5 md5;
    std::int64_t linked = 0;
    for (const CModelObject* object : model.objects) {
        for (const CEdge* edge : object->edges) {
            const std::int64_t to = edge->mirror != nullptr ? place.at(edge->mirror) : -1;
            linked += to >= 0 ? 1 : 0;
            md5.update(&to, sizeof to);
        }
    }
    return std::to_string(linked) + ":" + hexOf(md5.finish());
}

struct FormatCase {
    const char* file;
    const char* modelDigest;
    const char* mirrorDigest;
};

struct Case {
    const char* file;
    int subdivisions;
    int method; // iUnfoldMethod
    const char* importedDigest;
    const char* unfoldedDigest;
};

} // namespace

TEST(PipelineDigest, ImportUnfoldSaveGivesTheSameBytes)
{
    RecordingCoreUi ui;
    const std::filesystem::path folder = makeTempFolder("pipeline-digest");
    const Case cases[] = {
        {"sphere.obj", 5, 1, "ceebe0d87b368ce9cebb82eb40f05ea8", "0c8e262c2f8fad86fd8e74cb64fdca5c"},
        {"sphere.stl", 5, 1, "a3258c032f600545d3a3a71f2abc0061", "bcaa32cb51a0baece66ee7bb3b1ca1f4"},
        {"standard.obj", 4, 0, "1b34d1e44edc626a3c7a311f5ff7a394", "12e8c23b459c3dec0a3fb5b1de8ca3aa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        resetOptionsToDefaults();
        iUnfoldMethod = c.method;
        const fixtures::MeshData mesh = fixtures::icosphere(c.subdivisions);
        const std::string name = c.file;
        const bool obj = name.ends_with(".obj");
        const std::filesystem::path path = writeTestFile(folder, c.file, obj ? objText(mesh) : stlBytes(mesh));

        GFdoc* previous = g_pGFdoc;
        auto doc = std::make_unique<GFdoc>();
        g_pGFdoc = doc.get();
        ASSERT_EQ(importModelFile(path, doc.get(), false), 0);
        EXPECT_EQ(faceCount(*doc->model), mesh.faces.size());
        std::vector<std::uint8_t> imported;
        ASSERT_TRUE(ZdkWriter::writeToMemory(*doc, imported));
        EXPECT_EQ(digestOf(imported), c.importedDigest);

        doc->modelScale = 60.0;
        doc->model->computeBoundingBox();
        doc->model->linkMirrorEdges();
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        ASSERT_NE(doc->pattern, nullptr);
        std::vector<std::uint8_t> unfolded;
        ASSERT_TRUE(ZdkWriter::writeToMemory(*doc, unfolded));
        EXPECT_EQ(digestOf(unfolded), c.unfoldedDigest);

        // Read back and saved again: the same bytes.
        auto read = std::make_unique<GFdoc>();
        g_pGFdoc = read.get();
        CLoaderWorkInfoV4 loader(read.get(), {}, 0);
        ASSERT_EQ(loader.readFromMemory(unfolded.data(), unfolded.size()), 0);
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(ZdkWriter::writeToMemory(*read, again));
        EXPECT_TRUE(again == unfolded);
        g_pGFdoc = previous;
    }
    resetOptionsToDefaults();
}

// Seeded random boxes packed into one strip and onto pages: every placement pinned.
TEST(PipelineDigest, StripAndPageLayoutsKeepTheirPlacements)
{
    struct LayoutCase {
        bool onPages;
        const char* digest;
    };
    for (const LayoutCase& c : {LayoutCase{false, "8624991276a2389a6e5d55e2a0ed82e3"}, LayoutCase{true, "eb69f9a06fa725ef344637275d04867b"}}) {
        SCOPED_TRACE(c.onPages ? "pages" : "strip");
        std::mt19937 rng(20261213);
        std::uniform_real_distribution<double> size(5.0, 120.0);
        std::uniform_int_distribution<int> key(-1, 3);
        std::vector<LayoutItem> items(3000);
        for (LayoutItem& item : items)
            item = {size(rng), size(rng), key(rng), 0.0, 0.0};
        PackExtent extent;
        ASSERT_TRUE(RectPacker::pack(items, PackSettings{180.0, 267.0, 5.0, c.onPages}, &extent, {}));
        Md5 md5;
        for (const LayoutItem& item : items) {
            md5.update(&item.x, sizeof item.x);
            md5.update(&item.y, sizeof item.y);
        }
        md5.update(&extent.maxX, sizeof extent.maxX);
        md5.update(&extent.maxY, sizeof extent.maxY);
        std::string hex;
        char digit[3];
        for (std::uint8_t b : md5.finish()) {
            std::snprintf(digit, sizeof digit, "%02x", b);
            hex += digit;
        }
        EXPECT_EQ(hex, c.digest);
    }
}

// One sphere of 20,480 triangles, large enough for the readers to make its records on several
// threads, imported from each format through the whole import (weld, edges, mirror links): the
// records, their order and their links are pinned, so that the readers of indexed formats keep
// building exactly the model they built.
TEST(PipelineDigest, TheSphereImportsToThePinnedModelFromEveryFormat)
{
    RecordingCoreUi ui;
    const std::filesystem::path folder = makeTempFolder("indexed-formats");
    const fixtures::MeshData mesh = fixtures::icosphere(5);
    // Texture coordinates from the direction, so that every corner carries its own.
    std::vector<qvx::Vec2> uvs;
    for (const qvx::Vec3& p : mesh.positions)
        uvs.push_back({0.5 + std::atan2(p.y, p.x) / 6.283185307179586, 0.5 + std::asin(std::clamp(p.z, -1.0, 1.0)) / 3.141592653589793});
    const FormatCase cases[] = {
        {"sphere.glb", "92b463c915b3574ecd986ca1a30d23fd", "30592:98bcebff16f0a057d22809702a5db97a"},
        {"sphere.dae", "b6688a5ccce1bb8248236485540a9371", "30592:98bcebff16f0a057d22809702a5db97a"},
        {"sphere.3ds", "a24e9d558dc293a458193a69674e4296", "30592:98bcebff16f0a057d22809702a5db97a"},
        {"sphere.lwo", "fc76af062e3887f22f4b0b82ec01935f", "30592:958e4af684ebdebd334265e4da284542"},
        {"sphere.obj", "a719d2482da106bd053930a2b47b0947", "30592:98bcebff16f0a057d22809702a5db97a"},
        {"sphere.stl", "a3258c032f600545d3a3a71f2abc0061", "30592:98bcebff16f0a057d22809702a5db97a"},
        {"sphere.mqo", "4c228a2fb471ee0b7d1c3ccc30ae4814", "30592:2f5867b9313890c3346529d10d0408d7"},
        {"sphere.6ks", "628a2c8a828cd1b8f9e82d43753167ec", "61184:a02025a4b65663df5f4a1781ae6852c6"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        resetOptionsToDefaults();
        const std::string name = c.file;
        const std::string bytes = name.ends_with(".glb")   ? meshfiles::glb(mesh, uvs)
                                  : name.ends_with(".dae") ? meshfiles::dae(mesh)
                                  : name.ends_with(".3ds") ? meshfiles::tds(mesh)
                                  : name.ends_with(".lwo") ? meshfiles::lwo(mesh)
                                  : name.ends_with(".obj") ? meshfiles::obj(mesh)
                                  : name.ends_with(".6ks") ? meshfiles::sixks(mesh, uvs)
                                  : name.ends_with(".mqo") ? meshfiles::mqo(mesh, uvs, mesh.faces.size() / 2)
                                                           : meshfiles::binaryStl(mesh);
        const std::filesystem::path path = writeTestFile(folder, c.file, bytes);
        GFdoc* previous = g_pGFdoc;
        auto doc = std::make_unique<GFdoc>();
        g_pGFdoc = doc.get();
        ASSERT_EQ(importModelFile(path, doc.get(), false), kImportLoaded);
        // A 6KS mesh comes with its mirror copy; the Metasequoia file has a pentagon besides,
        // cut into three triangles.
        const std::size_t faces = name.ends_with(".6ks") ? 2 * mesh.faces.size() : mesh.faces.size() + (name.ends_with(".mqo") ? 3 : 0);
        EXPECT_EQ(faceCount(*doc->model), faces);
        std::vector<std::uint8_t> saved;
        ASSERT_TRUE(ZdkWriter::writeToMemory(*doc, saved));
        Md5 md5;
        md5.update(saved.data(), saved.size());
        EXPECT_EQ(hexOf(md5.finish()), c.modelDigest);
        doc->model->computeBoundingBox();
        doc->model->linkMirrorEdges();
        EXPECT_EQ(mirrorDigest(*doc->model), c.mirrorDigest);
        g_pGFdoc = previous;
    }
    resetOptionsToDefaults();
}
