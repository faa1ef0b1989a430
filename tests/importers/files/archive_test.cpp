// The in-process zip reader: entries land below the destination only, within the size bounds,
// and damaged or hostile archives fail cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "ImportTestFiles.h"
#include "importers/files/ArchiveReader.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Every regular file below `folder`, as "/" separated relative paths, sorted.
std::vector<std::string> filesBelow(const fs::path& folder)
{
    // Returned paths are relative to `folder` and use "/", so they compare with literals. Folders
    // are left out, so an empty folder doesn't show here.
    std::vector<std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            out.push_back(item.path().lexically_relative(folder).generic_string());
    // Directory iteration has no defined order. Without the sort, comparing with a literal list
    // would depend on the file system.
    std::sort(out.begin(), out.end());
    return out;
}

// The destination is one level below the test's own folder, so an entry that climbs out with a
// single ".." would land in `folder`, where a test can look for it.
class Archive : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTempFolder("zip");
        destination = folder / "out";
        fs::create_directory(destination);
    }
    // Writes to the same path on each call, so a test works with one archive at a time.
    // DamagedOrMissingArchivesFail relies on the name "a.zip" to overwrite the archive in place.
    fs::path archive(const std::vector<ZipEntry>& entries)
    {
        fs::path file = folder / "a.zip";
        writeZipArchive(file, entries);
        return file;
    }

    fs::path folder, destination;
};

// An empty result means the name is refused. Backslashes count as separators, while "." and empty
// parts are dropped, so "./a//b/./c.png" becomes "a/b/c.png". A trailing "/" stays and marks a
// folder entry. A ".." part is refused even where the path would stay inside, as in "a/..", but
// dots within a longer name such as "a..b" are kept.
TEST(ArchiveEntryPath, OnlyRelativeNamesInsideTheFolderAreKept)
{
    const std::pair<const char*, const char*> cases[] = {
        {"doc.kml", "doc.kml"},
        {"models/ship.dae", "models/ship.dae"},
        {"models\\ship.dae", "models/ship.dae"},
        {"./a//b/./c.png", "a/b/c.png"},
        {"models/", "models/"},
        {"a..b/c..", "a..b/c.."},
        {"", ""},
        {"/etc/passwd", ""},
        {"\\server\\x", ""},
        {"C:\\x.dae", ""},
        {"c:x.dae", ""},
        {"..", ""},
        {"../x", ""},
        {"a/../../x", ""},
        {"a\\..\\x", ""},
        {"a/..", ""},
        {"./", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(safeArchiveEntryPath(name), expected) << name;
}

TEST_F(Archive, KeepsFoldersOrFlattensThem)
{
    fs::path file = archive({{"doc.kml", "kml"},
                             {"models/", ""},
                             {"models/ship.dae", "dae"},
                             {"models/tex/wood.png", "png", true},
                             {"other/ship.dae", "second"}});
    ArchiveExtraction kept = extractArchive(file, destination, ArchiveLayout::KeepFolders);
    EXPECT_EQ(kept.status, ArchiveStatus::Ok);
    EXPECT_TRUE(kept.refused.empty());
    EXPECT_EQ(filesBelow(destination),
              (std::vector<std::string>{"doc.kml", "models/ship.dae", "models/tex/wood.png", "other/ship.dae"}));
    EXPECT_EQ(readAll(destination / "models/tex/wood.png"), "png");
    // The archive has five entries, but the folder entry "models/" doesn't count as written.
    EXPECT_EQ(kept.written.size(), 4u);

    fs::path flat = folder / "flat";
    fs::create_directory(flat);
    ArchiveExtraction flattened = extractArchive(file, flat, ArchiveLayout::Flatten);
    EXPECT_EQ(flattened.status, ArchiveStatus::Ok);
    // Flatten keeps the last part of each path, so "models/ship.dae" and "other/ship.dae" both
    // become "ship.dae" and four files turn into three.
    EXPECT_EQ(filesBelow(flat), (std::vector<std::string>{"doc.kml", "ship.dae", "wood.png"}));
    EXPECT_EQ(readAll(flat / "ship.dae"), "second"); // the later entry of one name wins
}

TEST_F(Archive, UnsafeEntriesAndLinksAreNotWritten)
{
    // "link.dae" has a harmless name, so only its Unix mode 0120777, a symbolic link, is a reason
    // to refuse it. "good.dae" carries the mode of a regular file, 0100644, which shows that
    // having a mode is no reason by itself.
    fs::path file = archive({{"../escape.txt", "x"},
                             {"/abs.txt", "x"},
                             {"a/../../escape2.txt", "x"},
                             {"C:\\win.txt", "x"},
                             {"link.dae", "/etc/passwd", true, 0120777},
                             {"good.dae", "ok", false, 0100644}});
    for (ArchiveLayout layout : {ArchiveLayout::KeepFolders, ArchiveLayout::Flatten}) {
        // Starting each pass with an empty destination keeps the first layout's files out of the
        // second layout's result.
        fs::remove_all(destination);
        fs::create_directory(destination);
        ArchiveExtraction result = extractArchive(file, destination, layout);
        // A refused entry is listed and skipped without failing the archive, which is why
        // "good.dae", the last entry, is still written.
        EXPECT_EQ(result.status, ArchiveStatus::Ok);
        // The count is five for Flatten too: "../escape.txt" is refused on its full name, although
        // its last part alone would be harmless.
        EXPECT_EQ(result.refused.size(), 5u);
        EXPECT_EQ(filesBelow(destination), std::vector<std::string>{"good.dae"});
    }
    // From `folder`/out, the entry "../escape.txt" would resolve to this path.
    EXPECT_FALSE(fs::exists(folder / "escape.txt"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape2.txt"));
    EXPECT_FALSE(fs::exists(fs::path("/abs.txt")));
}

TEST_F(Archive, SizeAndCountBoundsStopTheExtraction)
{
    fs::path file = archive({{"a.bin", std::string(1000, 'a')}, {"b.bin", std::string(3000, 'b')}});
    struct Case {
        ArchiveLimits limits;
        ArchiveStatus status;
        std::vector<std::string> files;
    };
    // The limits are the largest single entry, the total size and the number of entries. The
    // entries hold 1000 and 3000 bytes, so 2999 is one short for b.bin and 3999 one short for the
    // sum of 4000. In both cases a.bin, already written, stays and nothing of b.bin is left. Too
    // many entries is found before anything is written, so not even a.bin appears.
    const Case cases[] = {
        {{5000, 5000, 10}, ArchiveStatus::Ok, {"a.bin", "b.bin"}},
        {{2999, 5000, 10}, ArchiveStatus::TooLarge, {"a.bin"}},   // one entry too large
        {{5000, 3999, 10}, ArchiveStatus::TooLarge, {"a.bin"}},   // the whole too large
        {{5000, 5000, 1}, ArchiveStatus::TooLarge, {}},           // too many entries
    };
    for (const Case& c : cases) {
        fs::remove_all(destination);
        fs::create_directory(destination);
        ArchiveExtraction result = extractArchive(file, destination, ArchiveLayout::KeepFolders, c.limits);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(filesBelow(destination), c.files);
    }
}

TEST_F(Archive, DamagedOrMissingArchivesFail)
{
    // A stored entry whose bytes change no longer matches its checksum; nothing is left of it.
    fs::path file = archive({{"first.txt", "fine", true}, {"data.txt", "0123456789abcdef", true}});
    std::string bytes = readAll(file);
    // A stored entry isn't compressed, so its text can be found as it is among the archive's
    // bytes.
    std::size_t at = bytes.find("0123456789abcdef");
    ASSERT_NE(at, std::string::npos);
    // Replacing one byte keeps the length, so the sizes and offsets in the archive still hold and
    // only the checksum disagrees.
    bytes[at + 3] = 'X';
    writeTestFile(folder, "a.zip", bytes);
    ArchiveExtraction damaged = extractArchive(file, destination, ArchiveLayout::KeepFolders);
    EXPECT_EQ(damaged.status, ArchiveStatus::Damaged);
    // The entry before the damaged one has already been written and is kept.
    EXPECT_EQ(filesBelow(destination), std::vector<std::string>{"first.txt"});

    fs::path notZip = writeTestFile(folder, "plain.kmz", "this is no archive");
    EXPECT_EQ(extractArchive(notZip, destination, ArchiveLayout::KeepFolders).status, ArchiveStatus::CannotOpen);
    EXPECT_EQ(extractArchive(folder / "missing.kmz", destination, ArchiveLayout::KeepFolders).status,
              ArchiveStatus::CannotOpen);
    // A folder exists and has a path like any file, but must be turned down the same way as a
    // missing one.
    EXPECT_EQ(extractArchive(folder, destination, ArchiveLayout::KeepFolders).status, ArchiveStatus::CannotOpen);
    // Opening a pipe for plain reading waits until someone writes to it, and nobody does here. The
    // reader has to turn it down without waiting, or this test would hang.
    fs::path pipe = folder / "pipe.kmz";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(extractArchive(pipe, destination, ArchiveLayout::KeepFolders).status, ArchiveStatus::CannotOpen);
}

TEST_F(Archive, UnpackFolderIsPrivateAndGoesWithEverythingInIt)
{
    // Names that are not UTF-8 go as well.
    fs::path file = archive({{"doc.kml", "kml"}, {"models/ship.dae", "dae"}, {"model\xff/x.dae", "x"}, {"\xfe.png", "p"}});
    // Declared outside the block so that the path is still known after `unpack` has been
    // destroyed.
    fs::path where;
    {
        UnpackFolder unpack;
        ASSERT_TRUE(unpack.valid());
        where = unpack.path();
        struct stat st {};
        ASSERT_EQ(::stat(where.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(unpack.extract(file, ArchiveLayout::KeepFolders).status, ArchiveStatus::Ok);
        EXPECT_TRUE(fs::exists(where / "models/ship.dae"));
        // A second folder made while the first still exists must have its own path, or two imports
        // would mix their files.
        UnpackFolder other;
        EXPECT_NE(other.path(), where);
    }
    // The end of the block destroyed `unpack`, which must remove the folder although it still
    // holds files and subfolders.
    EXPECT_FALSE(fs::exists(where));
}

} // namespace
