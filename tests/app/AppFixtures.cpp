/*
 * Writes small model files and puts global state in order for tests. The writers build their
 * content in memory, store it in the folder they are given and return the full path.
 * resetShellState replaces the document and the settings folder, so pointers to the old document
 * are dead after it.
 */
#include "tests/app/AppFixtures.h"

#include <cstdint>
#include <fstream>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/ModelGlobals.h"
#include "core/paths/PathUtils.h"
#include "core/settings/Options.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestEnv.h"

std::filesystem::path writeUnitCubeObj(const std::filesystem::path& folder, const char* name)
{
    const std::filesystem::path path = folder / name;
    writeAll(path, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                        "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
    return path;
}

std::filesystem::path writeDegenerateObj(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "flat.obj";
    // The first face has its three points on one line, the second uses a vertex twice; neither has
    // an area.
    writeAll(path, "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 1 1 2\n");
    return path;
}

std::filesystem::path writeZdkHeader(const std::filesystem::path& folder, const char* name, int format)
{
    const std::filesystem::path path = folder / name;
    std::string bytes = "version 3\n";
    const std::int32_t values[2] = {format, 0};
    // Lowest byte first on any host: format 5 is written as 05 00 00 00.
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(char((std::uint32_t(v) >> (8 * i)) & 0xFF));
    writeAll(path, bytes);
    return path;
}

void resetShellState()
{
    // Comes before the resets, so that settings looked up through this variable from then on use
    // the new, empty folder.
    setenv("XDG_CONFIG_HOME", makeTempFolder("cfg").c_str(), 1);
    SettingsStore::resetDefaultStores();
    resetOptionsToDefaults();
    bFirstLaunch = false;
    iLengthUnitID = 0;
    delete g_pGFdoc;
    g_pGFdoc = new GFdoc;
    viewerMode = false;
    splitRatio = 0.5;
    g_editMode = 0;
    g_modelEditMode = 0;
    g_edgeSelectMethod = 0;
    g_selectSymmetricEdges = false;
    setModifiedFlag(false);
}

ShippedFolder::ShippedFolder(const char* name)
    : path(std::filesystem::path(getModuleDirectory()) / name), documents(testHome() / "Documents")
{
    std::filesystem::create_directories(path);
    std::filesystem::create_directories(documents);
}

ShippedFolder::~ShippedFolder()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do. The documents folder stays.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}
