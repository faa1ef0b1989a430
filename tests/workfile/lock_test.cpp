/*
 * Exports a cube as a locked copy, loads it back with scripted answers to the password prompt, and
 * checks the lock state, digest and messages that result. ExportedCube holds the source document
 * and the path of its copy, so exportWith has to succeed before open can read anything. Password
 * and lock state both go into the digest, which is why the tests compare digests as well as
 * states. The last test looks at the exporting side: the source document and its folder must stay
 * as they were, apart from the new copy.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/model/Model.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/workfile/WorkfileFixtures.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/Lock.h"
#include "workfile/Md5.h"
#include "workfile/ZdkWriter.h"

namespace {

// gtest builds a new fixture for each test, so every test starts with its own recorder and its own
// list of scripted passwords.
struct Lock : ::testing::Test {
    Lock() { std::setlocale(LC_ALL, "C"); }
    RecordingCoreUi ui;
};

// Exports a locked copy of the cube and reads it back with the scripted passwords.
struct ExportedCube {
    std::unique_ptr<GFdoc> doc = makeCubeDocument();
    std::filesystem::path folder = makeTempFolder("lock");
    // Initialised from folder, so it has to stay declared after it.
    std::filesystem::path path = folder / "locked.zdk";
    std::unique_ptr<GFdoc> read;

    int exportWith(const ReadOnlyExportChoice& choice) { return exportReadOnlyCopy(*doc, path, choice); }
    // Replaces the document of an earlier call, so pointers into the old one become invalid.
    // Returns the loader's code: 0 for success, 3 when the password prompt is cancelled.
    int open()
    {
        read = std::make_unique<GFdoc>();
        return loadWorkFileV4(path, read.get(), 0);
    }
};

} // namespace

TEST_F(Lock, Digests)
{
    // With an empty password just the state number is hashed, so this is MD5("2").
    EXPECT_EQ(lockPasswordDigest("", 2), "c89ef20acf122120c83683b489d53757");
    EXPECT_EQ(lockPasswordDigest("abc", 2), "631a94dc684897a8f90091256822d270");
    EXPECT_EQ(lockPasswordDigest("", 0), md5Hex("0"));
    // The state is part of the digest, so the same password gives another digest at another lock
    // level.
    EXPECT_NE(lockPasswordDigest("abc", 1), lockPasswordDigest("abc", 2));

    // Formats 4 and 5 bind the digest to the model: the cube has 6 faces and 12 edges.
    auto cube = makeCubeDocument();
    // 6 faces + 12 edges = 18, followed by the empty password and state 0, gives the hashed text
    // "180".
    EXPECT_EQ(modelLockDigest(*cube->model, "", 0), "045117b0e0a11a242b9765e79cbf113f"); // MD5("180")

    EXPECT_TRUE(digestsEqual("abc", "abc"));
    EXPECT_FALSE(digestsEqual("abc", "abd"));
    // The strings agree up to the shorter length, so this catches a comparison that stops there.
    EXPECT_FALSE(digestsEqual("abc", "abcd"));
}

TEST_F(Lock, NoPasswordOpensInViewerModeWithoutAsking)
{
    ExportedCube cube;
    ReadOnlyExportChoice choice;
    // The tests that set just a password get a password lock, so this choice has to be switched
    // off explicitly.
    choice.withPassword = false;
    ASSERT_EQ(cube.exportWith(choice), 0);
    ASSERT_EQ(cube.open(), 0);
    EXPECT_TRUE(ui.passwordPrompts.empty());
    EXPECT_EQ(cube.read->lockState, kLockFull);
    EXPECT_FALSE(cube.read->lockHasPassword);
    EXPECT_EQ(cube.read->lockDigest, "c89ef20acf122120c83683b489d53757");
}

TEST_F(Lock, PasswordUnlocksAfterAWrongTry)
{
    ExportedCube cube;
    ReadOnlyExportChoice choice;
    choice.password = "abc";
    choice.showAuthor = true;
    ASSERT_EQ(cube.exportWith(choice), 0);

    // The answers are used in order: "abd" fails and shows message 179, then "abc" is asked for
    // and releases the lock. That makes two prompts and one message.
    ui.passwords = {"abd", "abc"};
    ASSERT_EQ(cube.open(), 0);
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
    EXPECT_EQ(ui.count(179), 1);
    EXPECT_EQ(cube.read->lockState, kLockNone);
    EXPECT_TRUE(cube.read->lockShowsAuthor);
    // Releasing the lock clears the state but leaves the digest as read from the file, so
    // lockDigest alone does not tell whether a document is locked.
    EXPECT_EQ(cube.read->lockDigest, "631a94dc684897a8f90091256822d270");
    // The typed password is not kept, so saving the released document stores MD5("0").
    EXPECT_EQ(cube.read->lockPassword, "");
    // Saving works the digest out afresh. If it copied lockDigest, the unlocked file would carry
    // the digest of "abc" with state 2.
    const auto saved = saveToBytes(*cube.read);
    std::unique_ptr<GFdoc> again;
    ASSERT_EQ(loadFromBytes(saved, again), 0);
    EXPECT_EQ(again->lockState, kLockNone);
    EXPECT_EQ(again->lockDigest, md5Hex("0"));
}

TEST_F(Lock, ViewOnlyKeepsTheLockAndCancelRefuses)
{
    ExportedCube cube;
    ReadOnlyExportChoice choice;
    choice.password = "abc";
    // Selects the lower lock level, so the digest below is made with state 1 instead of 2.
    choice.allowTextureChanges = true;
    ASSERT_EQ(cube.exportWith(choice), 0);

    ui.passwords = {""}; // an empty answer opens for viewing only
    ASSERT_EQ(cube.open(), 0);
    EXPECT_EQ(cube.read->lockState, kLockTextureChangesAllowed);
    EXPECT_EQ(cube.read->lockDigest, lockPasswordDigest("abc", 1));
    // A document opened for viewing keeps its state and digest, so a password can still be checked
    // against it later.
    EXPECT_FALSE(lockPasswordMatches(*cube.read, kLockReleaseModePassword, "abd"));
    EXPECT_TRUE(lockPasswordMatches(*cube.read, kLockReleaseModePassword, "abc"));

    // An empty list means cancel, unlike a list holding one empty string, which means view only.
    // Cancelling makes the load itself fail with 3.
    ui.passwords.clear(); // the prompt is cancelled
    EXPECT_EQ(cube.open(), 3);
}

TEST_F(Lock, InstalledPromptDecides)
{
    ExportedCube cube;
    ReadOnlyExportChoice choice;
    choice.password = "secret";
    ASSERT_EQ(cube.exportWith(choice), 0);
    int calls = 0;
    // The lambda refers to the local calls, so it must be uninstalled before this test ends.
    auto previous = setLockReleasePrompt([&](GFdoc& doc, int mode) {
        ++calls;
        EXPECT_EQ(mode, kLockReleaseModePassword);
        // The prompt checks the password itself and leaves the document alone. Its result is what
        // makes the load clear the lock state.
        return lockPasswordMatches(doc, mode, "secret") ? LockReleaseResult::Unlocked : LockReleaseResult::Cancelled;
    });
    // EXPECT and not ASSERT: a failure must still reach the next line, which puts the previous
    // prompt back.
    EXPECT_EQ(cube.open(), 0);
    setLockReleasePrompt(previous);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cube.read->lockState, kLockNone);
}

TEST_F(Lock, ExportLeavesTheOpenDocumentAsItWas)
{
    ExportedCube cube;
    cube.doc->documentPath = (cube.folder / "original.zdk").string();
    cube.doc->hasWorkFilePath = true;
    // A real file stands at the document's own path, so a backup or an overwrite by the export
    // would have something to act on. The temporary stream closes at the end of this statement.
    std::ofstream(cube.doc->documentPath) << "original";
    const auto before = saveToBytes(*cube.doc);

    ReadOnlyExportChoice choice;
    choice.password = "abc";
    choice.showAuthor = true;
    ASSERT_EQ(cube.exportWith(choice), 0);
    EXPECT_EQ(cube.doc->lockState, kLockNone);
    EXPECT_EQ(cube.doc->lockPassword, "");
    EXPECT_FALSE(cube.doc->lockHasPassword);
    EXPECT_FALSE(cube.doc->lockShowsAuthor);
    EXPECT_EQ(cube.doc->documentPath, (cube.folder / "original.zdk").string());
    // Comparing the saved bytes also covers fields that are not checked one by one above.
    EXPECT_EQ(saveToBytes(*cube.doc), before);
    // Only the original and the exported copy: no backup was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cube.folder), {}), 2);

    // A failed export reports failure and still leaves the document unlocked.
    EXPECT_EQ(exportReadOnlyCopy(*cube.doc, cube.folder / "missing" / "x.zdk", choice), 1);
    // The target folder does not exist, so writing fails after the export was asked to lock. The
    // lock fields must be back to their old values on this path too.
    EXPECT_EQ(cube.doc->lockState, kLockNone);
    EXPECT_EQ(cube.doc->lockPassword, "");
}
