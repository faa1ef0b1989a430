// Large pictures cost their kept size once: an OBJ whose material names a 16384 x 16384 PNG,
// plain or interlaced, imports with its texture downsampled to 8192 x 8192 while it decodes, and
// a small GLB of sixteen such pictures keeps as many as the import's picture budget holds, so
// the process grows by less than 1 GB. A picture that Qt's readers would build whole past the
// memory bound is left out from its header. The peak is the kernel's high-water mark of the resident
// set, reset before the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <zlib.h>

#include <QImage>

#include "GltfFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pictures/ImageCodec.h"
#include "importers/ImportFormats.h"
#include "importers/run/ImportBudget.h"
#include "tests/support/GifFixtures.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kSide = 16384;
// The side a 16384 x 16384 picture is kept at (kMaxTexturePixels).
constexpr int kKeptSide = 8192;
constexpr std::uint64_t kKeptBytes = std::uint64_t(kKeptSide) * kKeptSide * 3;

void writeChunk(std::ofstream& out, const char* type, const std::string& data)
{
    std::string chunk;
    appendPngChunk(chunk, type, data);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// A side x side RGB PNG written row by row (bands of colour changing every row), so that making
// it never holds the picture in memory.
void writeLargePng(const std::filesystem::path& path, int side)
{
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian32(header, static_cast<std::uint32_t>(side));
    appendBigEndian32(header, static_cast<std::uint32_t>(side));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    writeChunk(out, "IHDR", header);

    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    std::vector<unsigned char> row(static_cast<std::size_t>(side) * 3 + 1);
    std::vector<unsigned char> packed(1 << 20);
    auto drain = [&](int flush) {
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, flush);
            const std::size_t made = packed.size() - z.avail_out;
            if (made > 0)
                writeChunk(out, "IDAT", std::string(reinterpret_cast<char*>(packed.data()), made));
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < side; ++y) {
        row[0] = 0; // no filter
        for (int x = 0; x < side; ++x) {
            unsigned char* p = row.data() + 1 + static_cast<std::size_t>(x) * 3;
            p[0] = static_cast<unsigned char>(y);
            p[1] = static_cast<unsigned char>(x >> 6);
            p[2] = 77;
        }
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    writeChunk(out, "IEND", "");
}

// The peak growth of the resident set while `import` runs.
template <typename Import>
std::uint64_t peakGrowth(Import&& import)
{
    EXPECT_TRUE(resetPeakResidentSet());
    const std::uint64_t before = statusBytes("VmRSS");
    import();
    const std::uint64_t peak = statusBytes("VmHWM");
    const std::uint64_t grew = peak > before ? peak - before : 0;
    const double grewMiB = static_cast<double>(grew) / (1024.0 * 1024.0);
    ::testing::Test::RecordProperty("PeakGrowthMiB", std::to_string(grewMiB));
    std::printf("peak growth during the import: %.0f MiB\n", grewMiB);
    return grew;
}

// An OBJ document of one triangle whose material names `picture`, in `folder`.
void writeObjNaming(const std::filesystem::path& folder, const std::string& picture)
{
    std::ofstream(folder / "m.mtl") << "newmtl skin\nKd 1 1 1\nmap_Kd " << picture << "\n";
    std::ofstream(folder / "m.obj") << "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                       "usemtl skin\nf 1/1 2/2 3/3\n";
}

// Imports folder/m.obj as a new model of `doc` and gives how far the peak resident set grew.
std::uint64_t importObjGrowth(const std::filesystem::path& folder, GFdoc& doc)
{
    doc.model = new CModel(&doc);
    doc.documentPath = (folder / "m.obj").string();
    return peakGrowth([&] { ASSERT_EQ(importModelFile(folder / "m.obj", &doc, false), 0); });
}

// The materials of `model` that kept their picture, each checked to be `side` square (and, with
// `sharedCopy`, to share its pixels with its power-of-two copy).
int keptPictures(const CModel& model, int side, bool sharedCopy)
{
    int kept = 0;
    for (const CMaterial* material : model.materials) {
        if (!material->textureImage)
            continue;
        ++kept;
        EXPECT_EQ(material->textureImage->width, side);
        EXPECT_EQ(material->textureImage->height, side);
        if (sharedCopy) {
            EXPECT_EQ(material->powerOfTwoImage, material->textureImage);
        }
    }
    return kept;
}

} // namespace

TEST(PictureMemory, A16384SquarePictureImportsInUnder1GB)
{
    const auto folder = makeTempFolder("bigpicture");
    writeLargePng(folder / "big.png", kSide);
    writeObjNaming(folder, "big.png");
    RecordingCoreUi ui;
    GFdoc doc;
    const std::uint64_t grew = importObjGrowth(folder, doc);

    ASSERT_EQ(doc.model->materials.size(), 1u);
    const CMaterial& skin = *doc.model->materials[0];
    ASSERT_TRUE(skin.textureImage);
    EXPECT_EQ(skin.textureImage->width, kKeptSide);
    EXPECT_EQ(skin.textureImage->height, kKeptSide);
    const int row = nearestSourceIndex(300, kKeptSide, kSide);
    const int column = nearestSourceIndex(kKeptSide - 1, kKeptSide, kSide);
    const std::uint8_t* far = skin.textureImage->pixel(kKeptSide - 1, 300);
    EXPECT_EQ(far[0], row % 256);
    EXPECT_EQ(far[1], column >> 6);
    EXPECT_EQ(far[2], 77);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The image is too large and will be downsampled to fit within 8192 pixels.\n" +
                                       (folder / "big.png").string() + ": 16384 x 16384 pixels, kept as 8192 x 8192.");
    EXPECT_LT(grew, std::uint64_t(1000000000)) << grew / (1 << 20) << " MiB";
}

// An interlaced picture is sampled pass by pass into its kept size: the whole stored picture
// (768 MiB as RGB) is never assembled.
TEST(PictureMemory, AnInterlaced16384SquarePictureTakesOnlyItsKeptSize)
{
    const auto folder = makeTempFolder("interlaced");
    const std::string png = bandedPng(kSide, kSide, true);
    ASSERT_LT(png.size(), std::size_t(1) << 20);
    writeAll(folder / "big.png", png);
    writeObjNaming(folder, "big.png");
    RecordingCoreUi ui;
    GFdoc doc;
    const std::uint64_t grew = importObjGrowth(folder, doc);

    const CMaterial& skin = *doc.model->materials[0];
    ASSERT_TRUE(skin.textureImage);
    ASSERT_EQ(skin.textureImage->width, kKeptSide);
    ASSERT_EQ(skin.textureImage->height, kKeptSide);
    for (int y : {0, 31, 32, 33, 100, 4095, kKeptSide - 1}) {
        const std::uint8_t grey = bandedPngGrey(static_cast<std::uint32_t>(nearestSourceIndex(y, kKeptSide, kSide)));
        for (int x : {0, 1, 7, 3001, kKeptSide - 1})
            EXPECT_EQ(skin.textureImage->pixel(x, y)[1], grey) << x << ", " << y;
    }
    EXPECT_LT(grew, kKeptBytes + (std::uint64_t(128) << 20)) << grew / (1 << 20) << " MiB";
}

// A 1 MB GLB of sixteen 16384 x 16384 pictures: each picture kept is downsampled while it
// decodes and charged at its kept size; those beyond the import's picture budget are left out
// from their header, each named in the message, and the model imports.
TEST(PictureMemory, SixteenLargePicturesOfASmallGlbStayUnder1GB)
{
    constexpr int kPictures = 16;
    const std::string png = bandedPng(kSide, kSide, false);
    GltfBuilder b;
    b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    b.indices({0, 1, 2});
    std::string primitives, materials, textures, images;
    for (int i = 0; i < kPictures; ++i) {
        const std::string n = std::to_string(i);
        const int view = b.view(png);
        const char* comma = i == 0 ? "" : ", ";
        primitives += comma + std::string("{\"attributes\": {\"POSITION\": 0, \"TEXCOORD_0\": 1}, \"indices\": 2, "
                                          "\"material\": ") + n + "}";
        materials += comma + std::string("{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": ") + n + "}}}";
        textures += comma + std::string("{\"source\": ") + n + "}";
        images += comma + std::string("{\"name\": \"picture ") + n + "\", \"bufferView\": " + std::to_string(view) +
                  ", \"mimeType\": \"image/png\"}";
    }
    const std::string glb = b.glb("\"meshes\": [{\"primitives\": [" + primitives +
                                  "]}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0, \"nodes\": [{\"mesh\": 0}], "
                                  "\"materials\": [" + materials + "], \"textures\": [" + textures +
                                  "], \"images\": [" + images + "]");
    ASSERT_LT(glb.size(), std::size_t(1) << 20);
    const auto folder = makeTempFolder("pictures");
    std::ofstream(folder / "m.glb", std::ios::binary).write(glb.data(), static_cast<std::streamsize>(glb.size()));
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = (folder / "m.glb").string();

    // A machine whose picture budget is at its floor (whose memory a picture bomb must not exhaust).
    const AssumedMachineMemory smallMachine(2ull << 30);
    const std::uint64_t grew = peakGrowth([&] { ASSERT_EQ(importModelFile(folder / "m.glb", &doc, false), 0); });

    constexpr int kKept = static_cast<int>(ImportBudget::kTextureBytesFloor / kKeptBytes);
    static_assert(kKept >= 1 && kKept < kPictures);
    ASSERT_EQ(doc.model->materials.size(), std::size_t(kPictures));
    EXPECT_EQ(keptPictures(*doc.model, kKeptSide, false), kKept);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages[0].text;
    std::size_t leftOut = 0;
    for (std::size_t at = text.find("was left out"); at != std::string::npos; at = text.find("was left out", at + 1))
        ++leftOut;
    EXPECT_EQ(leftOut, std::size_t(kPictures - kKept)) << text;
    EXPECT_NE(text.find("\"picture 15\" (8192 x 8192 pixels) was left out"), std::string::npos) << text;
    EXPECT_LT(grew, std::uint64_t(1000000000)) << grew / (1 << 20) << " MiB";
}

// A 16383 x 16383 GIF (a few MB) as the texture of an OBJ: Qt's reader would build the whole
// picture (1 GiB) before it is sampled; it is left out from its header instead, the model
// imports without it, and the message names the picture, its size and what it would take.
TEST(PictureMemory, ALargeGifTextureIsLeftOutFromItsHeader)
{
    constexpr int kGifSide = 16383;
    const auto folder = makeTempFolder("gif");
    writeAll(folder / "big.gif", makeGif(kGifSide, kGifSide, [](std::uint32_t y, std::uint8_t* row) {
                 std::fill(row, row + kGifSide, static_cast<std::uint8_t>((y / 64) % 2 == 0 ? 10 : 200));
             }));
    writeObjNaming(folder, "big.gif");
    RecordingCoreUi ui;
    GFdoc doc;
    const std::uint64_t grew = importObjGrowth(folder, doc);

    ASSERT_EQ(doc.model->materials.size(), 1u);
    EXPECT_FALSE(doc.model->materials[0]->textureImage);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Failed to read the image data.\n" + (folder / "big.gif").string() +
                                       ": The picture has 16383 x 16383 pixels; reading it would take 1024 MB, more "
                                       "than the 256 MB a picture may take while it is read.");
    EXPECT_LT(grew, std::uint64_t(256) << 20) << grew / (1 << 20) << " MiB";
}

// The picture budget of an import follows the machine's memory: a quarter of it, never less than
// 512 MB; and as many stored pixels may be decoded as the pictures it holds have.
TEST(PictureMemory, ThePictureBudgetFollowsTheMachinesMemory)
{
    constexpr std::uint64_t GB = 1ull << 30;
    struct Case {
        std::uint64_t machine, textureBytes, storedPixels;
    };
    const Case cases[] = {
        {0, 512ull << 20, 1000000000},      // memory unknown
        {1 * GB, 512ull << 20, 1000000000}, // the floor
        {2 * GB, 512ull << 20, 1000000000},
        {4 * GB, 1 * GB, 1000000000},
        {16 * GB, 4 * GB, 4 * GB / 3},
        {64 * GB, 16 * GB, 16 * GB / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(ImportBudget::textureBytesFor(c.machine), c.textureBytes);
        EXPECT_EQ(ImportBudget::storedPixelsFor(c.textureBytes), c.storedPixels);
        if (c.machine == 0)
            continue;
        const AssumedMachineMemory machine(c.machine);
        const ImportBudget budget(0);
        EXPECT_EQ(budget.textureLimit(), c.textureBytes);
        EXPECT_EQ(importStoredPixelLimit(), c.storedPixels);
        EXPECT_TRUE(tryChargeImportTexture(c.textureBytes));
        EXPECT_FALSE(tryChargeImportTexture(1));
    }
    const std::uint64_t own = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_EQ(ImportBudget::machineMemory(), own);
    EXPECT_EQ(ImportBudget(0).textureLimit(), ImportBudget::textureBytesFor(own));
}

// A photogrammetry scan: an OBJ with four materials, each naming an atlas of 8192 x 8192 (here
// of one colour, which decodes fast). Where the machine holds them with ease all four are kept,
// each held once at its decoded size (what the 3D view receives is the same pixels, the atlas
// being a power of two already); on a machine at the budget's floor two are kept and the
// others are left out from their headers, named in the message.
TEST(PictureMemory, TheAtlasesOfAScanAreKeptAsTheMachineHoldsThem)
{
    constexpr int kAtlases = 4;
    const auto folder = makeTempFolder("scan");
    {
        QImage atlas(kKeptSide, kKeptSide, QImage::Format_RGB888);
        atlas.fill(qRgb(180, 140, 100));
        ASSERT_TRUE(atlas.save(QString::fromStdString((folder / "atlas_0.jpg").string()), "JPEG", 90));
    }
    std::string mtl, obj = "mtllib scan.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    for (int i = 0; i < kAtlases; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0)
            std::filesystem::copy_file(folder / "atlas_0.jpg", folder / ("atlas_" + n + ".jpg"));
        mtl += "newmtl m" + n + "\nKd 1 1 1\nmap_Kd atlas_" + n + ".jpg\n";
        obj += "v " + n + " 2 0\nusemtl m" + n + "\nf 1/1 2/2 " + std::to_string(4 + i) + "/3\n";
    }
    writeAll(folder / "scan.mtl", mtl);
    writeAll(folder / "scan.obj", obj);

    struct Case {
        std::uint64_t machine;
        int kept;
    };
    for (const Case c : {Case{8ull << 30, kAtlases}, Case{2ull << 30, 2}}) {
        SCOPED_TRACE(c.machine >> 30);
        const AssumedMachineMemory machine(c.machine);
        const int savedSide = maxTextureSize;
        maxTextureSize = kKeptSide; // an OpenGL that takes the atlases as they are
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = (folder / "scan.obj").string();
        const std::uint64_t grew =
            peakGrowth([&] { ASSERT_EQ(importModelFile(folder / "scan.obj", &doc, false), 0); });
        maxTextureSize = savedSide;

        ASSERT_EQ(doc.model->materials.size(), std::size_t(kAtlases));
        const int kept = keptPictures(*doc.model, kKeptSide, true);
        EXPECT_EQ(kept, c.kept);
        if (c.kept == kAtlases) {
            EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].text.find("atlas_3.jpg\" (8192 x 8192 pixels) was left out: with it the pictures "
                                               "of this model would take more than the 512 MB"),
                      std::string::npos)
                << ui.messages[0].text;
        }
        // Each kept atlas once, and little beside.
        EXPECT_LT(grew, kept * kKeptBytes + (std::uint64_t(160) << 20)) << grew / (1 << 20) << " MiB";
    }
}
