#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/paths/SaveFolder.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Runs `check` as a user other than the owner of the test's folders (nobody when the test runs
// as root, who may write anywhere; the current user otherwise) and gives its exit code.
int runAsOtherUser(const std::function<int()>& check)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

} // namespace

TEST(SaveFolder, ProposesAWritableFolderOutsideTheProgram)
{
    const fs::path base = makeTempFolder("savefolder");
    const fs::path program = base / "program";
    const fs::path documents = base / "Documents";
    const fs::path own = base / "work";
    for (const fs::path& p : {program / "templates", documents, own})
        fs::create_directories(p);
    std::ofstream(own / "plan.zdk") << "x";
    fs::create_directory_symlink(program / "templates", own / "link");
    struct Case {
        const char* what;
        std::string preferred;
        std::string proposed; // by save and open dialogs alike
    } cases[] = {
        {"the user's folder", own.string(), own.string()},
        {"with a trailing slash", own.string() + "/", own.string() + "/"},
        {"nothing preferred", "", documents.string()},
        {"a missing folder", (own / "gone").string(), documents.string()},
        {"a file", (own / "plan.zdk").string(), documents.string()},
        {"the program's templates", (program / "templates").string() + "/", documents.string()},
        {"the program's folder", program.string(), documents.string()},
        {"a link into the program", (own / "link").string(), documents.string()},
        {"dots into the program", (own / ".." / "program" / "templates").string(), documents.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proposedSaveFolderFor(c.preferred, program.string(), documents.string()), c.proposed);
        EXPECT_EQ(proposedOpenFolderFor(c.preferred, program.string(), documents.string()), c.proposed);
    }
}

// A folder the user cannot write (a model under /usr/share, say) is never proposed; Save of a
// file there, or of a file the program ships, asks for a new name.
TEST(SaveFolder, FoldersAndFilesTheUserCannotWrite)
{
    const fs::path base = makeTempFolder("savefolder");
    const fs::path program = base / "program";
    const fs::path documents = base / "Documents";
    const fs::path readOnly = base / "share";
    const fs::path mine = base / "mine";
    for (const fs::path& p : {program / "templates", documents, readOnly, mine})
        fs::create_directories(p);
    std::ofstream(readOnly / "model.obj") << "x";
    std::ofstream(program / "templates" / "guide.zdk") << "x";
    ::chmod(testHome().c_str(), 0711); // the other user passes through to the folders below
    ::chmod(base.c_str(), 0755);
    ::chmod(readOnly.c_str(), 0555);
    ::chmod((readOnly / "model.obj").c_str(), 0444);
    ::chmod(documents.c_str(), 0777);
    ::chmod(mine.c_str(), 0777);

    EXPECT_EQ(runAsOtherUser([&] {
                  return proposedSaveFolderFor(readOnly.string(), program.string(), documents.string()) ==
                                 documents.string()
                             ? 0
                             : 1;
              }),
              0);
    // A folder the user may only read is where an open dialog goes on looking.
    EXPECT_EQ(runAsOtherUser([&] {
                  return proposedOpenFolderFor(readOnly.string(), program.string(), documents.string()) ==
                                 readOnly.string()
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(runAsOtherUser([&] {
                  return proposedSaveFolderFor(mine.string(), program.string(), documents.string()) == mine.string()
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(runAsOtherUser([&] { return saveNeedsNewNameFor((readOnly / "model.zdk").string(), program.string()) ? 0 : 1; }),
              0);
    EXPECT_EQ(runAsOtherUser([&] { return saveNeedsNewNameFor((mine / "model.zdk").string(), program.string()) ? 1 : 0; }),
              0);

    EXPECT_TRUE(saveNeedsNewNameFor((program / "templates" / "guide.zdk").string(), program.string()));
    EXPECT_FALSE(saveNeedsNewNameFor((mine / "plan.zdk").string(), program.string()));
}
