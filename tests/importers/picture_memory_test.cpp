// One large picture costs its final size once: an OBJ whose material names a 16384 x 16384 PNG
// imports with its texture while the process grows by less than 1 GB (the RGB picture itself
// takes 768 MiB). The peak is the kernel's high-water mark of the resident set, reset before the
// import.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "importers/ImportFormats.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kSide = 16384;

void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void writeChunk(std::ofstream& out, const char* type, const std::string& data)
{
    std::string chunk;
    putBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    chunk += type;
    chunk += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data());
    putBigEndian(chunk, static_cast<std::uint32_t>(crc32(0, bytes + 4, static_cast<uInt>(chunk.size() - 4))));
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// A side x side RGB PNG written row by row (bands of colour changing every row), so that making
// it never holds the picture in memory.
void writeLargePng(const std::filesystem::path& path, int side)
{
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(side));
    putBigEndian(header, static_cast<std::uint32_t>(side));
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

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::uint64_t statusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

// Sets the high-water mark of the resident set back to the current size.
bool resetPeakResidentSet()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace

TEST(PictureMemory, A16384SquarePictureImportsInUnder1GB)
{
    const auto folder = makeTempFolder("bigpicture");
    writeLargePng(folder / "big.png", kSide);
    std::ofstream(folder / "m.mtl") << "newmtl skin\nKd 1 1 1\nmap_Kd big.png\n";
    std::ofstream(folder / "m.obj") << "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                       "usemtl skin\nf 1/1 2/2 3/3\n";
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = (folder / "m.obj").string();

    ASSERT_TRUE(resetPeakResidentSet());
    const std::uint64_t before = statusBytes("VmRSS");
    ASSERT_EQ(importModelFile(folder / "m.obj", &doc, false), 0);
    const std::uint64_t peak = statusBytes("VmHWM");

    ASSERT_EQ(doc.model->materials.size(), 1u);
    const CMaterial& skin = *doc.model->materials[0];
    ASSERT_TRUE(skin.textureImage);
    EXPECT_EQ(skin.textureImage->width, kSide);
    EXPECT_EQ(skin.textureImage->height, kSide);
    const std::uint8_t* far = skin.textureImage->pixel(kSide - 1, 300);
    EXPECT_EQ(far[0], 300 % 256);
    EXPECT_EQ(far[1], (kSide - 1) >> 6);
    EXPECT_EQ(far[2], 77);
    EXPECT_TRUE(ui.messages.empty());
    const double grewMiB = static_cast<double>(peak - before) / (1024.0 * 1024.0);
    RecordProperty("PeakGrowthMiB", std::to_string(grewMiB));
    std::printf("peak growth during the import: %.0f MiB\n", grewMiB);
    EXPECT_LT(peak - before, std::uint64_t(1000000000)) << grewMiB << " MiB";
}
