#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/Strings.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

// Installed as <prefix>/bin/plivota6 the program reads its catalogs and templates from
// <prefix>/share/plivota6; anywhere else (the build tree) from its own folder.
TEST(ProgramDataFolder, InstalledShareFolderOrTheProgramsOwn)
{
    const fs::path root = makeTempFolder("prefix");
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / "share" / "plivota6");
    fs::create_directories(root / "opt" / "bin");
    fs::create_directories(root / "build" / "app");
    fs::create_directories(root / "build" / "share" / "plivota6");
    struct {
        fs::path program;
        fs::path data;
    } cases[] = {
        {root / "usr" / "bin", root / "usr" / "share" / "plivota6"},
        {root / "opt" / "bin", root / "opt" / "bin"},       // no share folder: beside the program
        {root / "build" / "app", root / "build" / "app"},   // not a bin folder
    };
    for (const auto& c : cases) EXPECT_EQ(programDataFolderFor(c.program), c.data) << c.program;
}

// A catalog in the installed share folder is the one the language comes from.
TEST(ProgramDataFolder, CatalogsAreFoundInTheInstalledShareFolder)
{
    const fs::path root = makeTempFolder("prefix");
    fs::create_directories(root / "bin");
    const fs::path share = root / "share" / "plivota6";
    fs::create_directories(share);
    std::ofstream(share / "plivota6_German.lang") << "57344\tPapierbastel-Designer\n";
    EXPECT_EQ(setUiLanguage(LangGerman, programDataFolderFor(root / "bin")), LangGerman);
    EXPECT_EQ(loadString(57344), "Papierbastel-Designer");
    EXPECT_EQ(setUiLanguage(LangGerman, root / "bin"), LangEnglish); // not beside the program
    setUiLanguage(LangEnglish);
}
