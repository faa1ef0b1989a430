#pragma once

// The bent-face table's objects written as each reader that reads polygons holds them: OBJ,
// COLLADA, LightWave, Metasequoia and DXF (faces of up to four corners), bare or with the texture
// coordinates and normals given.

#include <cstddef>
#include <string>
#include <vector>

#include "BentFaceTable.h"
#include "core/geometry/Geometry.h"

namespace bentfiles {

using qvx::Vec2;
using qvx::Vec3;

// Faces as a file holds them: an object of one face each, or a mesh as one object.
struct TableObject {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::vector<int>> faces;
    std::vector<std::vector<Vec2>> uvs;     // one per corner of each face
    std::vector<std::vector<Vec3>> normals; // one per corner of each face, smoothed across folds up to 30 degrees
    std::vector<std::vector<Vec3>> blended; // the same smoothed across every fold
    std::vector<bentfaces::Face> judged;    // each face as judged (its corners in the face's order; none: not judged)
};

// The number as a file writes it to be read back the same (17 digits).
std::string number(double v);

// What a file gives beside its faces' corners: texture coordinates, and normals (smoothed across
// folds of up to 30 degrees, across every fold, or each face's own: shaded flat).
enum class Normals { None, Smooth, Blended, Flat };
struct Given {
    bool uvs = false;
    Normals normals = Normals::None;
};

// The normals written at each corner of face f.
std::vector<Vec3> normalsOf(const TableObject& o, std::size_t f, Normals normals);

std::string objFile(const std::vector<TableObject>& objects, Given given);
std::string daeFile(const std::vector<TableObject>& objects, Given given);
// LightWave: a layer an object, its points a tenth of the positions with z turned (the reader
// scales them by ten and turns z back); texture coordinates a corner of each polygon.
std::string lwoFile(const std::vector<TableObject>& objects, Given given);
std::string mqoFile(const std::vector<TableObject>& objects, Given given);
// DXF: a polyface mesh an object (on a layer of its name), faces of up to four corners only.
std::string dxfFile(const std::vector<TableObject>& objects, Given given);

struct Reader {
    const char* name;
    const char* extension;
    std::string (*write)(const std::vector<TableObject>&, Given);
    bool textured;       // holds texture coordinates
    bool normals;        // holds normals
    std::size_t corners; // the most a face may have
    Vec3 (*written)(const Vec3&); // the position as written, from the model's
};

// OBJ, COLLADA, LightWave, Metasequoia and DXF.
extern const Reader kReaders[5];

} // namespace bentfiles
