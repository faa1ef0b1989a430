#pragma once

#include <array>
#include <filesystem>
#include <string>

class CModel;
class CModelObject;
class CVertex;
class GFdoc;

// Reads the 3D faces of an ASCII DXF file: every 3DFACE becomes a triangle or quadrilateral on
// the object of its layer, polyface meshes (VERTEX records) become faces over their own vertex
// lists, corners closer than 1e-4 are welded into one vertex, and each colour number becomes a
// material "ColorNNN" with the colour of the built-in palette. The faces of a BLOCK definition
// are drawn only where INSERT entities place them (scaled, mirrored, turned, moved, in arrays and
// nested), a mirrored face with its corners reversed; a block that places itself, directly or
// through others, is placed without that placement. No other entity is read.
class LoaderDXF {
public:
    using Point = std::array<double, 3>;

    LoaderDXF(std::filesystem::path path, CModel* model);

    // 0 read to the end (also without faces); 1 the file cannot be read or is 2 GiB or larger, or
    // its blocks nest too deep or would place more records than the import's budget holds, which
    // is found before any of them is made (the reason is noted as a load refusal); 2 cancelled in the progress window (what was read stays
    // in the model).
    int load();

    std::filesystem::path path;
    CModel* model = nullptr;

private:
    struct Reader;
    struct Welder;
};

// The ".dxf" import entry.
int loadDXF(const std::filesystem::path& path, GFdoc* document);

// The palette colour (red, green, blue from 0 to 1) of colour number 1 to 255.
std::array<double, 3> aciColour(int number);
