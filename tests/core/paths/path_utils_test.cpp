/*
 * Checks the path helpers on plain strings and the file helpers on real temporary folders. The
 * string tests are tables that mix Unix and Windows spellings, since both separators must work
 * whatever the platform. The file tests build a small tree with `writeFile`, call one helper and
 * then look at the disk again. The deletion tests cover both directions: what has to vanish, and
 * what has to survive a refused or finished delete.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "core/paths/PathUtils.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

TEST(PathUtils, DirectoryPart)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/u/cube.obj", "/home/u/"}, {"/cube.obj", "/"},          {"cube.obj", ""},
        {"models/sub/", "models/sub/"},   {"models//x.obj", "models/"}, {"/", "/"},
        {"C:\\models\\cube.obj", "C:\\models/"}, {"C:\\cube.obj", "C:\\"}, {"\\\\srv\\share\\a.obj", "\\\\srv\\share/"},
        {"tex\\a.png", "tex/"},           {"", ""},
    };
    // The last separator comes back as a forward slash while earlier ones stay, so
    // "C:\models\cube.obj" gives "C:\models/". A bare drive root keeps its backslash, and a
    // doubled slash before the name collapses to one.
    for (const Case& c : cases)
        EXPECT_EQ(getDirectoryPart(c.path), c.folder) << c.path;
}

TEST(PathUtils, FileNamePartAndExtension)
{
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/m/cube.obj", "cube", ".obj"},     {"a.tar.gz", "a.tar", ".gz"},
        {".hidden", ".hidden", ".hidden"},   {"name.", "name", "."},
        {"/dir.old/file", "file", ""},       {"C:\\dir.old\\file", "file", ""},
        {"file.ZDK", "file", ".ZDK"},        {"..", "..", "."},
        {"/m/sub/", "", ""},                 {"D:\\in\\model.mqo", "model", ".mqo"},
    };
    for (const Case& c : cases) {
        // Only a dot after the last separator counts, so "/dir.old/file" has no extension. A
        // leading dot is special: ".hidden" is returned whole as both name and extension.
        EXPECT_EQ(getFileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(getFileExtension(c.path), c.extension) << c.path;
    }
}

TEST(PathUtils, AbsoluteAndJoined)
{
    EXPECT_TRUE(isAbsolutePath("/a"));
    EXPECT_TRUE(isAbsolutePath("\\a"));
    EXPECT_TRUE(isAbsolutePath("E:\\a.png"));
    EXPECT_FALSE(isAbsolutePath("tex/a.png"));
    EXPECT_FALSE(isAbsolutePath(""));
    // The first argument is a file, not a folder: its directory part is put before the relative
    // path, whose own separators stay untouched.
    EXPECT_EQ(makeAbsolutePath("/in/model.obj", "tex/a.png"), "/in/tex/a.png");
    EXPECT_EQ(makeAbsolutePath("D:\\in\\model.obj", "tex\\a.png"), "D:\\in/tex\\a.png");
    EXPECT_EQ(makeAbsolutePath("/in/model.obj", "/e/a.png"), "/e/a.png");
    // A base without a folder adds nothing, so the result may still be relative.
    EXPECT_EQ(makeAbsolutePath("model.obj", "a.png"), "a.png");
}

// The temporary stream is closed at the end of its statement, so the bytes are on disk before the
// path is returned. Binary mode keeps them exactly as given.
std::string writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

TEST(PathUtils, Utf8Test)
{
    fs::path dir = makeTempFolder("u8");
    struct Case {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain ascii\n", true},
        {"\xE3\x81\x82\xF0\x9F\x98\x80", true},
        {"\xEF\xBB\xBF\xFF", true},           // the mark decides
        {"\x83\x41", false},                  // Shift-JIS lead followed by ASCII
        {"abc\xC3", false},                   // last byte opens a sequence
        {"\xC0\x80", false},                  // never a lead byte
        {"\xF5\x80\x80\x80", false},
        {std::string(65535, 'a') + "\xE3\x81\x82", true}, // a sequence across two blocks
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string file = writeFile(dir / ("f" + std::to_string(n++)), c.bytes);
        // `n` has already been advanced here, so a failure message shows the case number counted
        // from one.
        EXPECT_EQ(isUtf8File(file), c.utf8) << n;
    }
    EXPECT_FALSE(isUtf8File((dir / "missing").string()));
}

TEST(PathUtils, FilesAndFolders)
{
    fs::path dir = makeTempFolder("fs");
    std::string file = writeFile(dir / "a.txt", "x");
    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(dir.string()));
    EXPECT_FALSE(fileExists((dir / "none").string()));

    // Access and modification time differ on purpose: a helper that read the first would return
    // 1000000000 seconds and fail.
    struct utimbuf times {1000000000, 1234567890};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    EXPECT_EQ(getFileWriteTime(file), 1234567890LL * 1000000000);
    // Nanoseconds count: two writes within one second differ.
    const struct timespec fine[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), fine, 0), 0);
    EXPECT_EQ(getFileWriteTime(file), 1234567890LL * 1000000000 + 500);
    // Zero stands for a missing file.
    EXPECT_EQ(getFileWriteTime((dir / "none").string()), 0);

    EXPECT_EQ(getTempDirectory().back(), '/');
    EXPECT_EQ(getModuleDirectory().back(), '/');
    EXPECT_TRUE(fs::is_directory(getModuleDirectory()));
}

TEST(PathUtils, DeleteDirectoryTreeRemovesReadOnlyEntries)
{
    fs::path dir = makeTempFolder("del");
    fs::create_directories(dir / "a" / "b");
    writeFile(dir / "a" / "b" / "ro.txt", "x");
    writeFile(dir / "top.txt", "y");
    fs::permissions(dir / "a" / "b" / "ro.txt", fs::perms::owner_read, fs::perm_options::replace);
    // Read and execute without write lets the owner list the folder but not remove entries, so
    // deletion has to lift this first. The file must be written before this line.
    fs::permissions(dir / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_TRUE(deleteDirectoryTree(dir.string()));
    EXPECT_FALSE(fs::exists(dir));
}

TEST(PathUtils, DeleteDirectoryTreeRefusesNonFolders)
{
    fs::path dir = makeTempFolder("keep");
    std::string file = writeFile(dir / "f.txt", "x");
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "inner.txt", "z");
    fs::create_directory_symlink(dir / "real", dir / "link");

    EXPECT_FALSE(deleteDirectoryTree(file));
    EXPECT_FALSE(deleteDirectoryTree((dir / "link").string()));
    EXPECT_FALSE(deleteDirectoryTree((dir / "missing").string()));
    EXPECT_FALSE(deleteDirectoryTree("/"));
    EXPECT_FALSE(deleteDirectoryTree("/proc")); // a mount point
    EXPECT_FALSE(deleteDirectoryTree(""));
    // The refused link pointed at this folder, so its content shows that nothing was deleted
    // through it.
    EXPECT_TRUE(fs::exists(dir / "real" / "inner.txt"));

    // A link inside the tree goes, its target stays.
    fs::path outer = makeTempFolder("outer");
    writeFile(outer / "keep.txt", "k");
    fs::create_directory(dir / "tree");
    fs::create_directory_symlink(outer, dir / "tree" / "to-outer");
    // Made read-only so that the last check can tell whether the delete changed permissions
    // through the link.
    fs::permissions(outer / "keep.txt", fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_TRUE(deleteDirectoryTree((dir / "tree").string()));
    EXPECT_TRUE(fs::exists(outer / "keep.txt"));
    EXPECT_EQ(fs::status(outer / "keep.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

} // namespace
