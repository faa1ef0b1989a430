#include <gtest/gtest.h>

#include "importers/ModelTextures.h"
#include "tests/support/TestEnv.h"
#include "ImportTestFiles.h"

TEST(ModelTextures, NamesDifferingOnlyInCaseAreFoundInTheirFolder)
{
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::create_directories(folder / "maps");
    writeTestFile(folder / "maps", "test.png", "x");
    writeTestFile(folder, "side.png", "x");
    writeTestFile(folder, "Both.png", "x");
    writeTestFile(folder, "both.png", "x");
    std::filesystem::create_directories(folder / "dir.png");
    const std::string model = (folder / "m.3ds").string();

    EXPECT_EQ(findTextureFile("maps/TEST.PNG", model, model), (folder / "maps/test.png").string());
    EXPECT_EQ(findTextureFile("C:\\art\\SIDE.png", model, model), (folder / "side.png").string())
        << "beside the model, ignoring case";
    EXPECT_EQ(findTextureFile("BOTH.PNG", model, model), (folder / "Both.png").string())
        << "several matches: the first in byte order";
    EXPECT_EQ(findTextureFile("both.png", model, model), (folder / "both.png").string()) << "an exact name wins";
    EXPECT_EQ(findTextureFile("MAPS/test.png", model, ""), "") << "folders keep their case";
    EXPECT_EQ(findTextureFile("DIR.PNG", model, ""), "") << "a folder is no texture";
    EXPECT_EQ(findTextureFile("", model, ""), "");
}
