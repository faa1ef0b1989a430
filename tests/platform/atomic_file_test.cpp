/*
 * Checks that a file is replaced as a whole or not at all. AtomicFileWriter is used in the order
 * open, write, optionally park, then commit; the target keeps its old content until the commit,
 * and destroying a writer without one discards its data. The tests read the target and count the
 * folder's entries, so a forgotten temporary file shows up as one too many. Some lower process
 * limits or kill a child process to bring about failures.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Counts the direct entries, hidden ones included, so a temporary name that starts with a dot is
// not missed. The empty braces stand for the end iterator.
long entriesIn(const fs::path& folder)
{
    return std::distance(fs::directory_iterator(folder), {});
}

// Stops at the first step that fails, so commit is not reached after a failed write.
bool save(const fs::path& target, const std::string& text)
{
    AtomicFileWriter f(target);
    return f.open() && f.write(text.data(), text.size()) && f.commit();
}

} // namespace

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    auto dir = makeTempFolder("atomic");
    auto target = dir / "doc.zdk";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        // The inner block destroys the writer before the folder is counted, so its cleanup is part
        // of what is checked.
        AtomicFileWriter f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("new data", 8));
        EXPECT_EQ(readAll(target), "old"); // untouched until the commit
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(readAll(target), "new data");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask leaves just the permission bits. The new file must take over 0640 from the one it
    // replaces, not the default mode of a new file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);

    AtomicFileWriter missing(dir / "no such folder" / "doc.zdk");
    // With no folder to write in, open fails, and the later calls must report failure too instead
    // of working on a file that was never opened.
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
    // Going over the limit also raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets write() return the error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
    // A block of 4096 bytes may be accepted up to 1024 before the error comes, so a short write
    // must not pass as success.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both start as true, so the checks below can pass only if the calls really returned false.
    bool wrote = true, committed = true;
    {
        AtomicFileWriter f(target);
        ASSERT_TRUE(f.open());
        std::string block(4096, 'x');
        wrote = f.write(block.data(), block.size());
        // Commit is called despite the failed write: the writer has to remember the failure and
        // refuse, or a cut-off file would replace the old one.
        committed = f.commit();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so the signal stays ignored for as long as the small limit is in
    // force.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(committed);
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

// A parked file holds no descriptor: a series of far more files than the process may keep open
// waits parked and is committed whole; a parked file never committed leaves nothing.
TEST(AtomicFile, ParkedFilesWaitWithoutDescriptors)
{
    auto dir = makeTempFolder("atomic");
    {
        AtomicFileWriter abandoned(dir / "gone.txt");
        ASSERT_TRUE(abandoned.open());
        ASSERT_TRUE(abandoned.write("x", 1));
        ASSERT_TRUE(abandoned.park());
        EXPECT_FALSE(abandoned.write("y", 1)); // complete once parked
    }
    EXPECT_EQ(entriesIn(dir), 0);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // 64 descriptors for 200 files: if parking kept them open, the loop would stop early.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<std::unique_ptr<AtomicFileWriter>> series;
    // A flag instead of an ASSERT in the loop, so the limit is restored before the test can
    // return.
    bool parked = true;
    for (int i = 0; i < 200 && parked; ++i) {
        auto file = std::make_unique<AtomicFileWriter>(dir / ("sheet_" + std::to_string(i) + ".txt"));
        const std::string text = std::to_string(i);
        parked = file->open() && file->write(text.data(), text.size()) && file->park();
        // Stored even when a step failed, so the count in the message below includes the file that
        // failed.
        series.push_back(std::move(file));
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(parked) << "parked " << series.size();
    EXPECT_EQ(readAll(dir / "sheet_7.txt"), ""); // not there before the commit
    for (auto& file : series)
        EXPECT_TRUE(file->commit());
    // The folder was empty before the series, so 200 means each file arrived and no temporary one
    // remains.
    EXPECT_EQ(entriesIn(dir), 200);
    EXPECT_EQ(readAll(dir / "sheet_199.txt"), "199");
}

TEST(AtomicFile, SavingThroughLinksReplacesTheRealFileAndKeepsTheLinks)
{
    const auto here = makeTempFolder("links");
    const auto there = makeTempFolder("real");
    std::ofstream(there / "doc.zdk") << "old";
    ::chmod((there / "doc.zdk").c_str(), 0640);
    // An absolute link, a relative one, and a link to a link.
    fs::create_symlink(there / "doc.zdk", here / "absolute.zdk");
    // A relative link is resolved from the folder that holds it, so the path is worked out from
    // here.
    fs::create_symlink(fs::relative(there / "doc.zdk", here), here / "relative.zdk");
    fs::create_symlink(here / "relative.zdk", here / "chain.zdk");
    for (const char* name : {"absolute.zdk", "relative.zdk", "chain.zdk"}) {
        const std::string text = std::string("saved through ") + name;
        ASSERT_TRUE(save(here / name, text)) << name;
        // Renaming onto the link's own name would replace the link by a plain file and leave the
        // real one old. The writer therefore has to find the real path first; for chain.zdk that
        // takes two hops.
        EXPECT_TRUE(fs::is_symlink(here / name)) << name;
        EXPECT_EQ(readAll(there / "doc.zdk"), text) << name;
        EXPECT_EQ(readAll(here / name), text) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat((there / "doc.zdk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The real folder holds just the document, and the other one just the three links, so no
    // temporary file is left on either side.
    EXPECT_EQ(entriesIn(there), 1);
    EXPECT_EQ(entriesIn(here), 3);

    // A link whose file does not exist yet: the file is made where the link points.
    fs::create_symlink(there / "new.zdk", here / "dangling.zdk");
    ASSERT_TRUE(save(here / "dangling.zdk", "fresh"));
    EXPECT_TRUE(fs::is_symlink(here / "dangling.zdk"));
    EXPECT_EQ(readAll(there / "new.zdk"), "fresh");

    // Links that loop are saved over as plain names.
    fs::create_symlink(here / "loop-b", here / "loop-a");
    fs::create_symlink(here / "loop-a", here / "loop-b");
    // Following the loop would never end, so the resolver has to give up and return the path it
    // was given.
    EXPECT_EQ(resolveSymbolicLinks(here / "loop-a"), here / "loop-a");
}

// An unnamed file has no folder entry, and the kernel frees it once its last descriptor closes.
// That holds even after SIGKILL, when no destructor runs. Where such files are not available a
// named one could stay behind, so the test is skipped.
TEST(AtomicFile, KilledWriterLeavesNothingBehind)
{
    const auto dir = makeTempFolder("killed");
    const auto target = dir / "doc.zdk";
    std::ofstream(target) << "old";
    {
        AtomicFileWriter probe(target);
        ASSERT_TRUE(probe.open());
        if (!probe.usesUnnamedFile())
            GTEST_SKIP() << "the file system of the test folder has no unnamed files";
    }
    for (int round = 0; round < 3; ++round) {
        // The child sends one byte through this pipe when its 8 MiB are written, so the kill comes
        // in the middle of a save and not before it.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            AtomicFileWriter f(target);
            const std::string block(1 << 20, 'x');
            bool ok = f.open();
            for (int i = 0; ok && i < 8; ++i)
                ok = f.write(block.data(), block.size());
            // _exit skips the exit handlers and stream buffers copied from the parent by fork, so
            // the child cannot print or finish the parent's test run.
            if (!ok || ::write(ready[1], "r", 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        // The parent has closed its own write end, so a child that fails makes this read return 0
        // instead of blocking for ever.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        // Waiting makes sure the child is gone and its descriptors are closed before the folder is
        // counted.
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(readAll(target), "old");
        EXPECT_EQ(entriesIn(dir), 1) << "round " << round;
    }
}

// A temporary name is a dot, the target's file name, a dot, 16 hexadecimal digits and .tmp. The
// second name fails on its final g, the third belongs to another target, and the last is the
// target itself, which must not be mistaken for a leftover.
TEST(AtomicFile, TemporaryNamesAreRecognised)
{
    const fs::path target = "/x/registry.dat";
    EXPECT_TRUE(isAtomicWriterTemporary(target, ".registry.dat.0123456789abcdef.tmp"));
    EXPECT_FALSE(isAtomicWriterTemporary(target, ".registry.dat.0123456789abcdeg.tmp"));
    EXPECT_FALSE(isAtomicWriterTemporary(target, ".other.dat.0123456789abcdef.tmp"));
    EXPECT_FALSE(isAtomicWriterTemporary(target, "registry.dat"));
}
