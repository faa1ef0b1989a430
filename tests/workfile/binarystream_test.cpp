#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/TestEnv.h"
#include "workfile/AtomicFile.h"
#include "workfile/BinaryStream.h"

namespace {

std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(BinaryStream, ValuesAreLittleEndianAndReadBack)
{
    BinaryWriter w;
    w.i32(6);
    w.i32(-2);
    w.f64(0.1);
    w.f32(0.5f);
    w.flag(true);
    const auto& b = w.bytes();
    ASSERT_EQ(b.size(), 4u + 4u + 8u + 4u + 1u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.begin() + 8)),
              (std::vector<std::uint8_t>{6, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 8, b.begin() + 16)),
              (std::vector<std::uint8_t>{0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}));

    BinaryReader r(b.data(), b.size());
    EXPECT_EQ(r.i32(), 6);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.f64(), 0.1);
    EXPECT_EQ(r.f32(), 0.5f);
    EXPECT_TRUE(r.flag());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.i32(), 0); // short read
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.byte(), 0); // stays failed
}

TEST(BinaryStream, StringsAreShiftedUtf16WithTerminator)
{
    BinaryWriter w;
    w.string("", 7);
    w.string("A\xC3\xA9", 255); // "Aé"
    const auto& b = w.bytes();
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin(), b.end())),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 7, 7, 6, 0, 0, 0, 0x40, 0xFF, 0xE8, 0xFF, 0xFF, 0xFF}));
    BinaryReader r(b.data(), b.size());
    std::string raw;
    ASSERT_TRUE(r.stringBytes(7, raw));
    EXPECT_EQ(decodeUtf16String(raw), "");
    ASSERT_TRUE(r.stringBytes(255, raw));
    EXPECT_EQ(decodeUtf16String(raw), "A\xC3\xA9");
}

TEST(BinaryStream, BadCountsAndLengthsFail)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        std::int32_t max;
        size_t recordSize;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, 100, 1},           // negative
        {{200, 0, 0, 0, 1, 2, 3}, 100, 1},            // above the maximum
        {{5, 0, 0, 0, 1, 2, 3}, 100, 1},              // more records than bytes
        {{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, 100, 4},  // records larger than what is left
        {{1, 0}, 100, 1},                             // short count
    };
    for (const auto& c : cases) {
        BinaryReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.count(c.max, c.recordSize), -1);
        EXPECT_FALSE(r.ok());
    }
    const std::vector<std::uint8_t> longString{10, 0, 0, 0, 'a', 'b'};
    BinaryReader r(longString.data(), longString.size());
    std::string out;
    EXPECT_FALSE(r.stringBytes(0, out));
}

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    auto dir = makeTempFolder("atomic");
    auto target = dir / "doc.zdk";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        AtomicFileWriter f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("new data", 8));
        EXPECT_EQ(readAll(target), "old"); // untouched until the commit
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(readAll(target), "new data");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST(AtomicFile, AbandonedWriteLeavesTheOldFile)
{
    auto dir = makeTempFolder("atomic");
    auto target = dir / "doc.zdk";
    std::ofstream(target) << "old";
    {
        AtomicFileWriter f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("partial", 7));
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    AtomicFileWriter missing(dir / "no such folder" / "doc.zdk");
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.write("x", 1));
    EXPECT_FALSE(missing.commit());
}

TEST(AtomicFile, FailedWriteIsReportedAndKeepsTheOldFile)
{
    auto dir = makeTempFolder("atomic");
    auto target = dir / "doc.zdk";
    std::ofstream(target) << "old";
    // A file size limit makes write() fail with EFBIG, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool wrote = true, committed = true;
    {
        AtomicFileWriter f(target);
        ASSERT_TRUE(f.open());
        std::string block(4096, 'x');
        wrote = f.write(block.data(), block.size());
        committed = f.commit();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(committed);
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}
