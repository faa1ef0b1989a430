/*
 * Follows a picture from a file's bytes to the pixels a CMaterial keeps, and back out to a saved
 * file. The first tests cover the size arithmetic and the scaled copies derived from a picture;
 * the TgaReader tests feed hand-built byte arrays to the decoder; the LoadTexture tests write
 * files into a temporary folder and check pixels, path and message together. Texture size limit
 * and interface language are global state, so the tests that change them hold a small object whose
 * destructor puts them back. A load that fails is expected to leave the material as it was, which
 * is why several tests load a good picture first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "core/model/Material.h"
#include "core/pictures/ImageCodec.h"
#include "core/pictures/TgaReader.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// Sets the global texture size limit for one scope. The member initialiser of saved runs before
// the constructor body, so it holds the old limit; the destructor also runs when an ASSERT leaves
// the test early.
struct MaxTextureSize {
    int saved = maxTextureSize;
    explicit MaxTextureSize(int value) { maxTextureSize = value; }
    ~MaxTextureSize() { maxTextureSize = saved; }
};

// Makes a picture whose bytes depend on their position, so a shifted or swapped pixel shows up in
// a comparison. Values wrap at 256: pixel (300, 200) would hold 44, 200 and 244.
std::unique_ptr<CRGBImage> gradient(int w, int h)
{
    auto image = std::make_unique<CRGBImage>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image->pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
        }
    }
    return image;
}

// Builds the 18-byte TGA header with no pixel data. Width and height are stored low byte first, so
// 700 becomes 188, 2. The type defaults to 2, uncompressed colour, and the final 0 is the
// descriptor: rows from the bottom up, pixels from left to right.
std::vector<std::uint8_t> tgaHeader(int w, int h, int bits, std::uint8_t type = 2)
{
    return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(w & 0xff), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h & 0xff), static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(bits), 0};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Binary mode keeps the bytes untranslated. The stream closes on return, so the file is
    // complete before a test loads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(TextureSize, PowerOfTwoCopies)
{
    struct Case {
        int w, h, max, pw, ph;
    };
    // Sides that are powers of two within the limit stay as they are, even when they differ (256 x
    // 128). The other rows expect a square: 300 x 200 takes 512 from its larger side, and 3000 x
    // 10 would need 4096 but is capped at 1024.
    for (const Case& c : {Case{256, 128, 1024, 256, 128}, Case{300, 200, 1024, 512, 512},
                          Case{3000, 10, 1024, 1024, 1024}, Case{2048, 2048, 1024, 1024, 1024}, Case{1, 1, 1024, 1, 1}}) {
        // The limit must be in force before setTextureImage, because that call already builds the
        // power-of-two copy.
        MaxTextureSize limit(c.max);
        CMaterial material;
        material.setTextureImage(gradient(c.w, c.h));
        ASSERT_NE(material.powerOfTwoImage, nullptr);
        EXPECT_EQ(material.powerOfTwoImage->width, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(material.powerOfTwoImage->height, c.ph) << c.w << "x" << c.h;
        EXPECT_EQ(material.powerOfTwoImage->pixels.size(), material.powerOfTwoImage->byteCount());
        // The picture itself is not scaled along with its copy: 3000 x 10 keeps its width of 3000
        // under a limit of 1024.
        EXPECT_EQ(material.textureImage->width, c.w);
    }
}

TEST(TextureSize, ResamplingReachesBothBorders)
{
    // A 3-pixel row stretched to 4: the outer source pixels fill the outer target pixels.
    CRGBImage row(3, 1);
    // The reds become 10, 20 and 30, so a target pixel tells which source pixel it came from.
    for (int x = 0; x < 3; ++x)
        row.pixel(x, 0)[0] = static_cast<std::uint8_t>(10 * (x + 1));
    const CRGBImage out = resampleNearest(row, 4, 1);
    EXPECT_EQ(out.pixel(0, 0)[0], 10);
    EXPECT_EQ(out.pixel(3, 0)[0], 30);
}

TEST(TextureSize, LargePicturesAreLimitedTo50000Pixels)
{
    struct Case {
        int w, h, ew, eh;
    };
    // The longer side becomes 50000 and the other keeps the proportion: 1000 * 50000 / 70000 =
    // 714.28 gives 714. For 100000 x 1 the proportion gives 0.5, yet the side must stay 1, since a
    // picture with a zero side has no pixels.
    for (const Case& c : {Case{70000, 1000, 50000, 714}, Case{1000, 70000, 714, 50000}, Case{50000, 50000, 50000, 50000},
                          Case{100000, 1, 50000, 1}}) {
        int w = c.w, h = c.h;
        // The function changes its arguments in place, so it gets copies and the case keeps its
        // original numbers.
        limitImageSize(w, h, kMaxTextureImageSide);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

TEST(Mipmaps, LevelsHalveUntilOnePixel)
{
    struct Case {
        int w, h, levels, level0w, level0h;
    };
    // When the picture already has the size of its power-of-two copy, level 0 is half of it (4 x 4
    // gives 2 x 2); otherwise level 0 has the size of the copy (3 x 5 gives 8 x 8). Halving ends
    // when a side reaches 1, as 8 x 2 does at 4 x 1, or at level 7: 512 halved seven times is 4.
    for (const Case& c : {Case{1, 1, 0, 0, 0}, Case{4, 4, 1, 2, 2}, Case{3, 5, 3, 8, 8}, Case{8, 2, 0, 4, 1},
                          Case{1024, 1024, 7, 512, 512}}) {
        CMaterial material;
        material.setTextureImage(gradient(c.w, c.h));
        material.buildMipmaps();
        EXPECT_EQ(material.boxLevelCount, c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(material.boxImages[0]->width, c.level0w);
        EXPECT_EQ(material.boxImages[0]->height, c.level0h);
        // boxLevelCount is the index of the last level, not the number of images, hence the <=
        // here. With a count of 0 there is still a boxImages[0] to look at, which for a 1 x 1
        // picture is 0 x 0.
        for (int i = 1; i <= material.boxLevelCount; ++i) {
            EXPECT_EQ(material.boxImages[i]->width, material.boxImages[i - 1]->width / 2);
        }
    }
    // Each byte is the sum of its 2x2 block shifted right by 2.
    CRGBImage block(2, 2);
    // The block is 1, 2 over 3, 7. Shifting each value before adding would give 0 + 0 + 0 + 1 = 1,
    // so the expected 3 shows that the sum comes first.
    const std::uint8_t reds[4] = {1, 2, 3, 7};
    for (int i = 0; i < 4; ++i)
        block.pixel(i % 2, i / 2)[0] = reds[i];
    EXPECT_EQ(boxHalve(block).pixel(0, 0)[0], 3); // 13 >> 2
}

TEST(MaterialCopy, CopiesColoursNameAndPixelsButNotThePath)
{
    CMaterial source;
    source.diffuse[0] = 0.25f;
    source.shininess = 5;
    source.displayColour[2] = 0.5f;
    source.name = "skin";
    source.setTextureImage(gradient(3, 3));
    // Set by hand, so that there is a path for copyFrom to leave behind.
    source.texturePath = "/tmp/skin.png";
    CMaterial copy;
    copy.copyFrom(source);
    EXPECT_EQ(copy.diffuse[0], 0.25f);
    EXPECT_EQ(copy.shininess, 5);
    EXPECT_EQ(copy.displayColour[2], 0.5f);
    EXPECT_EQ(copy.name, "skin");
    ASSERT_NE(copy.textureImage, nullptr);
    // Different objects with equal pixels: the copy owns its picture, and replacing or changing
    // one material's texture does not reach the other.
    EXPECT_NE(copy.textureImage.get(), source.textureImage.get());
    EXPECT_EQ(copy.textureImage->pixels, source.textureImage->pixels);
    EXPECT_EQ(copy.powerOfTwoImage->width, 4);
    EXPECT_TRUE(copy.texturePath.empty());
    // Without an OpenGL context nothing is uploaded and nothing needs deleting.
    copy.uploadTexture();
    // -1 is the value of a material that holds no OpenGL texture.
    EXPECT_EQ(copy.glTexture, -1);
}

TEST(TgaReader, Uncompressed24And32BitBottomUp)
{
    // Both depths must give the same result, since the decoded picture has three bytes per pixel
    // and the alpha byte, 9 here, is dropped.
    for (int bits : {24, 32}) {
        std::vector<std::uint8_t> file = tgaHeader(2, 2, bits);
        const int bpp = bits / 8;
        // File rows bottom-up, pixels BGR(A): bottom row red, green; top row blue, white.
        const std::uint8_t pixels[4][4] = {{0, 0, 255, 9}, {0, 255, 0, 9}, {255, 0, 0, 9}, {255, 255, 255, 9}};
        // With 24 bits p + 3 stops before the alpha byte; with 32 bits p + 4 takes it along.
        for (const auto& p : pixels)
            file.insert(file.end(), p, p + bpp);
        auto image = readTgaImage(file);
        ASSERT_NE(image, nullptr) << bits;
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
        // Top row first and in RGB order: blue, white, then red, green. Both the row order and the
        // byte order are therefore reversed against the file.
        const std::vector<std::uint8_t> expected{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
        EXPECT_EQ(image->pixels, expected) << bits;
    }
}

// The descriptor's origin bits say where the stored rows and pixels start: bit 5 at the top,
// bit 4 at the right. The picture comes in right side up whichever it is.
TEST(TgaReader, OriginBitsOfTheDescriptor)
{
    // The picture: top row red, green; bottom row blue, white (RGB).
    const std::vector<std::uint8_t> picture{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // Stored order is blue, green, red, so red has its 255 in the last place.
    const std::uint8_t red[3] = {0, 0, 255}, green[3] = {0, 255, 0}, blue[3] = {255, 0, 0}, white[3] = {255, 255, 255};
    const struct {
        const char* what;
        std::uint8_t descriptor;
        const std::uint8_t* stored[4]; // BGR pixels in file order
    } cases[] = {
        {"bottom-up, left to right", 0x00, {blue, white, red, green}},
        {"top-down, left to right", 0x20, {red, green, blue, white}},
        {"bottom-up, right to left", 0x10, {white, blue, green, red}},
        {"top-down, right to left", 0x30, {green, red, white, blue}},
        {"top-down with alpha bits", 0x28, {red, green, blue, white}},
    };
    // Take 0x10 as an example: storage starts at the bottom right, so white comes first, then blue
    // to its left, then green and red from the top row. The 0x28 case adds 8 in the low four bits,
    // which hold the alpha depth and must not affect the orientation.
    for (const auto& c : cases) {
        std::vector<std::uint8_t> file = tgaHeader(2, 2, 24);
        // Byte 17 is the last one of the header; tgaHeader leaves it 0.
        file[17] = c.descriptor;
        for (const std::uint8_t* p : c.stored)
            file.insert(file.end(), p, p + 3);
        auto image = readTgaImage(file);
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(image->pixels, picture) << c.what;
    }
}

TEST(TgaReader, RefusesEverythingElse)
{
    // Takes the header by value and appends filler bytes, so a case can set its amount of pixel
    // data independently of the size the header announces.
    auto withData = [](std::vector<std::uint8_t> header, std::size_t dataBytes) {
        header.resize(header.size() + dataBytes, 7);
        return header;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Most cases carry enough data for their header, so that the type, depth or width must be the
    // reason for refusal: 2 * 2 * 3 = 12 bytes, or 8 at 16 bits. The truncated one is a single
    // byte short. The huge one announces 65535 * 65535 * 4 = 17179344900 bytes; reduced to a
    // signed 32-bit number that would be -524284 and would seem to fit into 16 bytes.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short header", std::vector<std::uint8_t>(17, 0)},
        {"run-length encoded", withData(tgaHeader(2, 2, 24, 10), 12)},
        {"colour-mapped", withData(tgaHeader(2, 2, 24, 1), 12)},
        {"16 bits", withData(tgaHeader(2, 2, 16), 8)},
        {"zero width", withData(tgaHeader(0, 2, 24), 12)},
        {"truncated pixels", withData(tgaHeader(2, 2, 24), 11)},
        {"huge header, tiny file", withData(tgaHeader(65535, 65535, 32), 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTgaImage(c.bytes), nullptr) << c.what;
}

TEST(LoadTexture, TgaFilesByExtensionWithoutPath)
{
    const auto folder = makeTempFolder("tga");
    std::vector<std::uint8_t> file = tgaHeader(3, 1, 24);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The capital extension checks that TGA files are recognised whatever the case of their
    // letters.
    writeFile(folder / "wood.TGA", file);
    RecordingCoreUi ui;
    CMaterial material;
    material.loadTexture(folder / "wood.TGA");
    ASSERT_NE(material.textureImage, nullptr);
    EXPECT_EQ(material.textureImage->width, 3);
    // The first stored pixel is 1, 2, 3 in BGR order, so its red is 3.
    EXPECT_EQ(material.textureImage->pixel(0, 0)[0], 3);
    EXPECT_EQ(material.powerOfTwoImage->width, 4);
    // A TGA leaves the path empty, unlike the PNG in the next test, whose path is kept.
    EXPECT_TRUE(material.texturePath.empty());

    // An unreadable TGA leaves the texture as it was and says why.
    writeFile(folder / "bad.tga", tgaHeader(3, 1, 24, 10));
    // Comparing the shared pointer rather than the pixels shows that the picture object was not
    // even replaced by an equal one.
    const auto before = material.textureImage;
    material.loadTexture(folder / "bad.tga");
    EXPECT_EQ(material.textureImage, before);
    // Exactly one message: the successful load before it must have said nothing.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("bad.tga: only uncompressed 24- and 32-bit TGA"), std::string::npos);

    // A missing file changes nothing.
    material.setTextureImage(gradient(2, 2));
    material.loadTexture(folder / "missing.png");
    EXPECT_NE(material.textureImage, nullptr);
}

TEST(LoadTexture, PicturesDecodeAndLargeOnesAreDownsampled)
{
    const auto folder = makeTempFolder("img");
    QImage picture(700, 10, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "wide.png").string())));

    CMaterial material;
    // Text already in the note tells appending from replacing: the downsampling remark is added
    // after it, while a failure further down overwrites it.
    std::string note = "earlier";
    // The third argument is the longest side allowed. 700 x 10 becomes 500 wide and 10 * 500 / 700
    // = 7.14, so 7 high.
    material.loadTexture(folder / "wide.png", &note, 500);
    ASSERT_NE(material.textureImage, nullptr);
    EXPECT_EQ(material.textureImage->width, 500);
    EXPECT_EQ(material.textureImage->height, 7);
    // The last pixel of the last row; its blue of 30 shows that scaling filled the picture up to
    // its far corner.
    EXPECT_EQ(material.textureImage->pixel(499, 6)[2], 30);
    EXPECT_EQ(material.texturePath, (folder / "wide.png").string());
    // The note names the picture, its stored size and the size it keeps.
    EXPECT_EQ(note, "earlier\nThe image is too large and will be downsampled to fit within 500 pixels.\n" +
                        (folder / "wide.png").string() + ": 700 x 10 pixels, kept as 500 x 7.");

    // Without a message text the note is a message box.
    RecordingCoreUi ui;
    material.loadTexture(folder / "wide.png", nullptr, 500);
    EXPECT_EQ(ui.count(372), 1);

    // Within the limit nothing is said.
    note.clear();
    // Without a third argument the default limit applies, which 700 pixels do not reach.
    material.loadTexture(folder / "wide.png", &note);
    EXPECT_TRUE(note.empty());
    EXPECT_EQ(material.textureImage->width, 700);
    EXPECT_EQ(material.powerOfTwoImage->width, 1024);

    // A file no reader accepts: the failure text replaces the message text; the texture stays.
    writeFile(folder / "noise.png", {1, 2, 3, 4, 5, 6, 7, 8});
    note = "earlier";
    material.loadTexture(folder / "noise.png", &note);
    EXPECT_EQ(note, "Failed to load the image file.\n" + (folder / "noise.png").string() +
                        ": The file is not a picture of a known format.");
    ASSERT_NE(material.textureImage, nullptr);
    EXPECT_EQ(material.textureImage->width, 700);
}

// A picture that fails to load, whatever the reason, leaves the material's texture, its path
// and its copies as they were, and the message names the file and why. A pipe or a device is
// refused without being read: a pipe nobody writes to would block for good.
TEST(LoadTexture, BadPicturesLeaveTheTextureAsItWasAndSayWhy)
{
    const auto folder = makeTempFolder("bad");
    QImage good(16, 8, QImage::Format_RGB888);
    good.fill(QColor(200, 100, 50));
    const std::filesystem::path goodPath = folder / "good.png";
    ASSERT_TRUE(good.save(QString::fromStdString(goodPath.string())));

    // A varied pattern compresses badly, so the PNG has a good amount of pixel data and half of
    // the file ends inside it. An even colour would shrink to very little.
    QImage noise(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QByteArray whole;
    {
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(noise.save(&buffer, "PNG"));
    }
    const std::vector<std::uint8_t> pngBytes(whole.begin(), whole.end());
    writeFile(folder / "truncated.png", {pngBytes.begin(), pngBytes.begin() + long(pngBytes.size() / 2)});
    writeFile(folder / "notes.png", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    // A 65536 x 65536 header (its checksum kept right) over a few bytes of data.
    std::vector<std::uint8_t> huge(pngBytes.begin(), pngBytes.begin() + 33 + 20);
    // A PNG starts with an 8-byte signature, then the length and type of the header chunk; width
    // is at byte 16 and height at byte 20, high byte first. 0, 1, 0, 0 is therefore 65536.
    for (int at : {16, 20})
        huge[size_t(at)] = 0, huge[size_t(at + 1)] = 1, huge[size_t(at + 2)] = 0, huge[size_t(at + 3)] = 0;
    // The checksum covers the 4-byte chunk type and the 13 bytes of header data, 17 bytes from
    // offset 12. With the old checksum the header would count as damaged, and the size check would
    // not be what is tested.
    const std::uint32_t crc = std::uint32_t(crc32(0, huge.data() + 12, 17));
    // The checksum is stored high byte first at bytes 29 to 32: k = 0 shifts by 24, k = 3 by 0.
    for (int k = 0; k < 4; ++k)
        huge[size_t(29 + k)] = std::uint8_t(crc >> (24 - 8 * k));
    writeFile(folder / "huge.png", huge);
    // The header promises 4 * 4 * 3 = 48 bytes of pixels and none follow.
    writeFile(folder / "short.tga", tgaHeader(4, 4, 24));
    const std::filesystem::path fifo = folder / "pipe.png";
    // The pipes come with both extensions, because TGA files and other pictures are read by
    // different code and both ways must refuse them.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path tgaFifo = folder / "pipe.tga";
    ASSERT_EQ(mkfifo(tgaFifo.c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "folder.tga");

    // The first line tells whether the file could not be taken as a picture at all or its data
    // could not be read. The reason is a part of the text that follows.
    struct Case {
        std::filesystem::path path;
        const char* firstLine;
        const char* reason;
    } cases[] = {
        {folder / "truncated.png", "Failed to read the image data.", "damaged or cut short"},
        {folder / "notes.png", "Failed to load the image file.", "not a picture of a known format"},
        {folder / "huge.png", "Failed to read the image data.",
         "The picture has 65536 x 65536 pixels, more than the 16384 x 16384 pixels a picture may have."},
        {"/dev/zero", "Failed to load the image file.", "not a regular file but a pipe, a device or a socket"},
        {fifo, "Failed to load the image file.", "not a regular file but a pipe, a device or a socket"},
        {folder, "Failed to load the image file.", "It is a folder."},
        {folder / "short.tga", "Failed to read the image data.", "only uncompressed 24- and 32-bit TGA"},
        {tgaFifo, "Failed to load the image file.", "not a regular file but a pipe, a device or a socket"},
        {folder / "folder.tga", "Failed to load the image file.", "It is a folder."},
        {folder / "missing.tga", "Failed to load the image file.", "No such file or directory"},
        {folder / "missing.png", "Failed to load the image file.", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        CMaterial material;
        // A new material with a good picture for each case, so there is a texture, a copy and a
        // path that the failing load could damage.
        material.loadTexture(goodPath);
        ASSERT_NE(material.textureImage, nullptr);
        // Holding these pointers keeps the objects alive, so a replacement cannot turn up at the
        // same address and pass for the old picture.
        const std::shared_ptr<const CRGBImage> image = material.textureImage;
        const std::shared_ptr<const CRGBImage> copy = material.powerOfTwoImage;
        std::string note = "earlier";
        // The load runs on a thread of its own so that a blocking open cannot hang the test.
        // std::launch::async is needed: a deferred task would not start before get(), and wait_for
        // would not report it as ready.
        auto load = std::async(std::launch::async, [&] { material.loadTexture(c.path, &note); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the load blocks";
            // Let the blocked reader go: a writer that opens and closes the pipe ends its wait.
            const int fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of blocking
            // this thread too; then there is nothing to close.
            if (fd >= 0)
                ::close(fd);
        }
        // Waits for the thread, which uses material and note by reference; reading them before
        // this would be a data race. An exception from the load comes out here.
        load.get();
        EXPECT_EQ(material.textureImage, image);
        EXPECT_EQ(material.powerOfTwoImage, copy);
        EXPECT_EQ(material.texturePath, goodPath.string());
        // rfind with position 0 tries the start of the text alone, so this means "begins with". It
        // also shows that the failure replaced "earlier".
        EXPECT_EQ(note.rfind(c.firstLine, 0), 0u) << note;
        EXPECT_NE(note.find(c.path.string()), std::string::npos) << note;
        EXPECT_NE(note.find(c.reason), std::string::npos) << note;
    }
}

// The message of a picture that cannot be opened reads in the interface language from its
// first line to its reason, for a TGA file and a file of any other picture format alike.
TEST(LoadTexture, UnopenablePicturesAreToldInTheInterfaceLanguage)
{
    // The language is global. The destructor sets it back even when an ASSERT returns early, so
    // later tests find their English texts.
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    const auto folder = makeTempFolder("language");
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "pipe.tga").c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "folder.png");
    std::filesystem::create_directories(folder / "folder.tga");
    writeFile(folder / "notes.png", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});

    struct Language {
        int language;
        const char* firstLine;
        const char* folder;
        const char* notRegular;
        const char* missing;
        const char* noPicture;
    } const languages[] = {
        {LangGerman, "Die Bilddatei konnte nicht geladen werden.", "Es ist ein Ordner.",
         "Es ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket.",
         "Datei oder Ordner nicht gefunden", "Die Datei ist kein Bild in einem bekannten Format."},
        {LangJapanese, "画像ファイルを読み込めませんでした。", "フォルダーです。",
         "通常のファイルではなく、パイプ、デバイスまたはソケットです。", "ファイルまたはフォルダーが見つかりません",
         "このファイルは既知の形式の画像ではありません。"},
    };
    for (const Language& l : languages) {
        // The return value is the language now in force; if the catalogue did not take effect, the
        // comparisons below would be pointless, hence ASSERT.
        ASSERT_EQ(setUiLanguage(l.language, catalogs), l.language);
        // Built inside the loop because the expected reasons come from the current language.
        // Folder, pipe and missing file appear once as PNG and once as TGA with the same reason.
        const struct {
            std::filesystem::path path;
            const char* reason;
        } cases[] = {
            {folder / "folder.png", l.folder},       {folder / "folder.tga", l.folder},
            {folder / "pipe.png", l.notRegular},     {folder / "pipe.tga", l.notRegular},
            {"/dev/zero", l.notRegular},             {folder / "missing.png", l.missing},
            {folder / "missing.tga", l.missing},     {folder / "notes.png", l.noPicture},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path.string());
            CMaterial material;
            std::string note;
            EXPECT_FALSE(material.loadTexture(c.path, &note));
            // The whole text is compared, so an English remainder between the first line and the
            // reason would be noticed.
            EXPECT_EQ(note, std::string(l.firstLine) + "\n" + c.path.string() + ": " + c.reason);
            // Without a message text it is a message box.
            RecordingCoreUi ui;
            // The same failure again without a note: the box must carry exactly the text the note
            // received.
            material.loadTexture(c.path, nullptr);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, note);
        }
    }
}

// The message of a picture whose data cannot be read reads in the interface language from its
// first line to its reason: a PNG or JPEG cut short, a picture of another format (PPM) cut short, a
// TGA of a kind that is not read.
TEST(LoadTexture, UndecodablePicturesAreToldInTheInterfaceLanguage)
{
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();
    const auto folder = makeTempFolder("undecodable");
    QImage noise(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    // The first half of the picture saved as `format`, or its first `keep` bytes.
    const auto cutShort = [&](const char* format, long keep = -1) {
        QByteArray whole;
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this lambda
        // returns the bytes.
        EXPECT_TRUE(noise.save(&buffer, format));
        // A negative keep means half of the encoded bytes. The JPEG is cut to 20 bytes instead,
        // which ends before its pixel data begins.
        return std::vector<std::uint8_t>(whole.begin(), whole.begin() + (keep < 0 ? whole.size() / 2 : keep));
    };
    writeFile(folder / "cut.png", cutShort("PNG"));
    writeFile(folder / "cut.jpg", cutShort("JPEG", 20));
    writeFile(folder / "cut.ppm", cutShort("PPM"));
    // Type 10 is run-length encoded, so the header is enough to have the file refused.
    writeFile(folder / "rle.tga", tgaHeader(4, 4, 24, 10));

    struct Case {
        std::filesystem::path path;
        const char* german;
        const char* japanese;
    } const cases[] = {
        {folder / "cut.png", "Die PNG-Bilddaten sind beschädigt oder unvollständig.",
         "PNG 画像のデータが壊れているか、途中で切れています。"},
        {folder / "cut.jpg", "Die JPEG-Bilddaten sind beschädigt oder unvollständig.",
         "JPEG 画像のデータが壊れているか、途中で切れています。"},
        {folder / "cut.ppm", "Die PPM-Bilddaten sind beschädigt oder unvollständig.",
         "PPM 画像のデータが壊れているか、途中で切れています。"},
        {folder / "rle.tga",
         "Es können nur unkomprimierte TGA-Bilder mit 24 oder 32 Bit gelesen werden, und die Datei muss alle Pixel "
         "enthalten, die ihr Header ankündigt.",
         "読み込めるのは非圧縮の 24 ビットまたは 32 ビットの TGA 画像だけで、ヘッダーに示されたすべてのピクセルが"
         "ファイルに含まれている必要があります。"},
    };
    // The outer loop supplies the language and the first line shared by the four files; the reason
    // is then picked from the German or Japanese column of the case.
    for (const auto& [language, firstLine] : {std::pair{LangGerman, "Die Bilddaten konnten nicht gelesen werden."},
                                              std::pair{LangJapanese, "画像データを読み取れませんでした。"}}) {
        ASSERT_EQ(setUiLanguage(language, catalogs), language);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path.string());
            CMaterial material;
            std::string note;
            EXPECT_FALSE(material.loadTexture(c.path, &note));
            const char* reason = language == LangGerman ? c.german : c.japanese;
            EXPECT_EQ(note, std::string(firstLine) + "\n" + c.path.string() + ": " + reason);
        }
    }
}

TEST(SaveBitmap, EncoderChosenByExtension)
{
    struct Case {
        const char* path;
        const char* mime;
    };
    // The case of the extension does not matter, and jpg and jpeg share one type. An unknown
    // extension such as jpe, or none, gives an empty type.
    for (const Case& c : {Case{"a.jpg", "image/jpeg"}, Case{"a.JPEG", "image/jpeg"}, Case{"a.png", "image/png"},
                          Case{"a.bmp", "image/bmp"}, Case{"a.gif", "image/gif"}, Case{"x/a.TIF", "image/tiff"},
                          Case{"a.tiff", "image/tiff"}, Case{"a.jpe", ""}, Case{"noextension", ""}})
        EXPECT_EQ(imageMimeTypeForPath(c.path), c.mime) << c.path;

    const auto folder = makeTempFolder("save");
    // The gradient is a temporary that is gone after this statement, so the bitmap used below must
    // not depend on its memory.
    const QImage bitmap = createBitmapFromRGB(*gradient(8, 4));
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_TRUE(saveBitmapToFile(bitmap, folder / "out.TIF"));
    QImageReader tiff(QString::fromStdString((folder / "out.TIF").string()));
    EXPECT_EQ(tiff.format(), QByteArray("tiff"));
    EXPECT_TRUE(saveBitmapToFile(bitmap, folder / "out.png"));
    // PNG is lossless, so the pixels read back can be compared byte for byte; a JPEG would not
    // allow that.
    CRGBImage back;
    ASSERT_TRUE(readBitmapPixels(QImage(QString::fromStdString((folder / "out.png").string())), back));
    EXPECT_EQ(back.pixels, gradient(8, 4)->pixels);
    // An extension without an encoder must be refused before the file is created, so that no empty
    // file stays behind.
    EXPECT_FALSE(saveBitmapToFile(bitmap, folder / "out.jpe"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.jpe"));
}
