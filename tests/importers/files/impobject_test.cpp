/*
 * Checks the base class for binary chunk files through a small subclass that supplies the chunk
 * header, with inputs written to temporary files. A walk pairs two calls: beginChunk reads a
 * header through readChunkHeader and returns the data length, and skipChunk moves to the end of
 * that chunk however much of it was read. At the end of the file beginChunk returns 0 without
 * reading a header. Multi-byte reads follow littleEndian, the header's length included, so it has
 * to be set before the walk starts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "BinaryModelFiles.h"
#include "ImportTestFiles.h"
#include "importers/files/ImpObject.h"
#include "tests/support/TestEnv.h"

namespace {

// Chunks of a 4-byte id and a u32 data length, as the LightWave reader has them.
class IdLengthReader : public ImpObject {
public:
    // The returned length counts the data only, not the 8 bytes of the header. The id must be read
    // first, as it precedes the length in the file.
    std::uint64_t readChunkHeader() override
    {
        readBytes(id, 4);
        return readU32();
    }
    std::string idText() const { return std::string(id, 4); }
    // Keeps the id of the last header read, which lets ChunkWalk see that no header was read at
    // the end.
    char id[4] = {0, 0, 0, 0};
};

std::filesystem::path fileWith(const std::string& bytes)
{
    static int counter = 0;
    return writeTestFile(makeTempFolder(), "f" + std::to_string(++counter) + ".bin", bytes);
}

enum class Read { U8, U16, U32, Float };

// A double holds each u32 and float value exactly, so one field serves the four kinds of read and
// can be compared with EXPECT_EQ.
struct NumberCase {
    std::string bytes;
    bool littleEndian;
    Read read;
    double expected;
};

} // namespace

TEST(ImpObject, NumbersInEitherByteOrder)
{
    // The explicit lengths are needed because the bytes contain zeros: built from the bare
    // literal, "\x00\x00\x00\x2A" would be an empty string.
    const NumberCase cases[] = {
        {std::string("\x00\x00\x00\x2A", 4), false, Read::U32, 42},
        {std::string("\x3F\x80\x00\x00", 4), false, Read::Float, 1.0},
        {std::string("\x2A\x00\x00\x00", 4), true, Read::U32, 42},
        {std::string("\x00\x00\x80\x3F", 4), true, Read::Float, 1.0},
        {std::string("\xFF\xFF\xFF\xFE", 4), false, Read::U32, 4294967294.0},
        {std::string("\x01\x02", 2), false, Read::U16, 0x0102},
        {std::string("\x01\x02", 2), true, Read::U16, 0x0201},
        {std::string("\xFF", 1), false, Read::U8, 255},
    };
    for (const NumberCase& c : cases) {
        IdLengthReader reader;
        ASSERT_TRUE(reader.open(fileWith(c.bytes)));
        reader.littleEndian = c.littleEndian;
        double value = 0;
        switch (c.read) {
        case Read::U8: value = reader.readU8(); break;
        case Read::U16: value = reader.readU16(); break;
        case Read::U32: value = reader.readU32(); break;
        case Read::Float: value = reader.readFloat(); break;
        }
        EXPECT_EQ(value, c.expected) << "case with expected " << c.expected;
        // The read must consume exactly its own width, or the next field of a file would be read
        // from the wrong place.
        EXPECT_EQ(reader.tell(), c.bytes.size());
    }
}

TEST(ImpObject, ShortReadsThrowExceptReadRaw)
{
    IdLengthReader reader;
    ASSERT_TRUE(reader.open(fileWith("abc")));
    char buffer[4];
    EXPECT_FALSE(reader.readRaw(buffer, 4));
    // Going back to 0 before each attempt makes it independent of where the failed read left the
    // position.
    reader.seek(0);
    try {
        reader.readU32();
        FAIL() << "no exception";
    } catch (const import_exception& e) {
        EXPECT_EQ(e.code, -2);
    }
    reader.seek(0);
    EXPECT_THROW(reader.readBytes(buffer, 4), import_exception);
    reader.seek(0);
    EXPECT_EQ(reader.readBytes(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(ImpObject, ChunkWalk)
{
    IdLengthReader empty;
    ASSERT_TRUE(empty.open(fileWith("")));
    // With no bytes at all, beginChunk reports the end instead of trying a header, which would
    // throw as a short read.
    EXPECT_EQ(empty.beginChunk(), 0u);
    EXPECT_TRUE(empty.atEnd());

    // A chunk read in part, one not read at all, and one read to the end.
    const std::string file = lwoChunk("AAAA", "123456") + lwoChunk("BBBB", "xy") + lwoChunk("CCCC", "z");
    IdLengthReader reader;
    reader.littleEndian = false;
    ASSERT_TRUE(reader.open(fileWith(file)));
    EXPECT_EQ(reader.fileSize(), file.size());
    EXPECT_EQ(reader.beginChunk(), 6u);
    EXPECT_EQ(reader.idText(), "AAAA");
    EXPECT_EQ(reader.readU8(), '1');
    // The chunk ends at 14, its 8 header bytes plus 6 data bytes, although only one data byte was
    // read.
    EXPECT_EQ(reader.skipChunk(), 14u);
    EXPECT_EQ(reader.beginChunk(), 2u);
    EXPECT_EQ(reader.idText(), "BBBB");
    reader.skipChunk();
    EXPECT_EQ(reader.beginChunk(), 1u);
    EXPECT_EQ(reader.idText(), "CCCC");
    EXPECT_EQ(reader.readU8(), 'z');
    EXPECT_EQ(reader.skipChunk(), file.size());
    EXPECT_EQ(reader.beginChunk(), 0u);
    EXPECT_EQ(reader.idText(), "CCCC") << "nothing is read at the end";
    EXPECT_EQ(reader.skipChunk(), file.size());
}

TEST(ImpObject, ChunkRunningPastTheFileEndsTheWalk)
{
    // 0xFFFFFFF8 would otherwise bring skipChunk back to the same header for ever.
    for (std::uint32_t length : {7u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        IdLengthReader reader;
        reader.littleEndian = false;
        ASSERT_TRUE(reader.open(fileWith(Bytes(true).raw("AAAA").u32(length).raw("123456").str())));
        try {
            reader.beginChunk();
            FAIL() << length;
        } catch (const import_exception& e) {
            EXPECT_EQ(e.code, 1) << length;
        }
    }
}

TEST(ImpObject, OpenAttachAndClose)
{
    IdLengthReader reader;
    EXPECT_FALSE(reader.open(makeTempFolder() / "missing"));
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.open(makeTempFolder())) << "a folder is no file";
    EXPECT_FALSE(reader.attach(-1));

    int fd = ::open(fileWith("0123456789").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    ASSERT_TRUE(reader.attach(fd));
    // The size is that of the whole file, not of the 6 bytes left after the descriptor's position.
    EXPECT_EQ(reader.fileSize(), 10u);
    EXPECT_EQ(reader.tell(), 4u) << "reading starts where the descriptor stood";
    EXPECT_EQ(reader.readU8(), '4');
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    // The reader owns an attached descriptor, so the caller must not close it again. F_GETFD fails
    // with -1 once the descriptor is closed.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "close gives the descriptor back";
}
