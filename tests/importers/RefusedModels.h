#pragma once

#include <string>
#include <vector>

// A small model file a reader refuses at one of its limits, showing the reason.
struct RefusedModel {
    const char* target; // the fuzz target of the reader ("dxf_fuzz")
    const char* name;   // a file name with the reader's extension
    std::string bytes;
};

// One file for each limit of the readers that refuse small files: blocks placed in arrays too
// large to build or nested too deep, a lathe of too many steps, elements nested too deep, links
// leading out of the file's folder, an archive that is none, a scene of an older version. The
// fuzz targets start from them, and the tests import them.
std::vector<RefusedModel> refusedModels();
