#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BentFaceFiles.h"
#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

// Meshes as a modeller's decimation leaves them, made in Blender by tests/data/bent/make_decimated.py:
// tori of 24 x 8, 48 x 12 and 48 x 16 sections, a UV sphere, a head, a subdivided and a bevelled
// cube, cylinders and cones of 8 to 64 segments, a screw-modifier vase made solid, a displaced grid
// and extruded letters, each after Decimate (planar 5 to 20 degrees, collapse 0.1 to 0.5) or
// Limited Dissolve (1 to 20 degrees), bare or with the texture coordinates of Smart UV Project, a
// projection from the top view or cube projection, shaded flat or smooth, in OBJ files of n-gons as
// Blender writes them and again with every number rounded to four decimals. Each object comes in
// through the OBJ, COLLADA, LightWave and Metasequoia readers at the area of its oracle on paper,
// to within 1%: the surface it was dissolved from where every corner was kept, else each face's
// least-area cut (manifest.tsv; beside it the area the Export Paper Model add-on lays it out at).
// A row that does not yet is held to the ratio it reads at through that reader today (the
// manifest's "held to" columns): no worse.

namespace fs = std::filesystem;
using bentfiles::TableObject;
using qvx::Vec2;
using qvx::Vec3;

namespace {

struct Row {
    std::string object, file, oracleIs, addOnNote;
    double oracle = 0;
    double addOn = NAN;             // none where the add-on did not lay it out
    std::map<std::string, double> heldTo; // by reader; none where it is held to 1%
};

std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');)
        cells.push_back(cell);
    return cells;
}

// The rows of the manifest: object, file, faces, most corners, oracle, what the oracle is, the
// add-on's area and what it did first, then the ratio each reader is held to ("held to OBJ", ...).
std::vector<Row> manifest(const fs::path& file)
{
    std::vector<Row> rows;
    std::istringstream lines(readAll(file));
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> heads = cellsOf(line);
    while (std::getline(lines, line)) {
        std::vector<std::string> cells = cellsOf(line);
        cells.resize(std::max(heads.size(), std::size_t{8}));
        Row row;
        row.object = cells[0];
        row.file = cells[1];
        row.oracle = std::stod(cells[4]);
        row.oracleIs = cells[5];
        if (!cells[6].empty())
            row.addOn = std::stod(cells[6]);
        row.addOnNote = cells[7];
        for (std::size_t k = 8; k < heads.size(); ++k)
            if (heads[k].rfind("held to ", 0) == 0 && !cells[k].empty())
                row.heldTo[heads[k].substr(8)] = std::stod(cells[k]);
        rows.push_back(row);
    }
    return rows;
}

struct ReadObject {
    TableObject object;
    bool textured = false; // whether the file gives its corners texture coordinates
};

// The objects of an OBJ file as Blender writes them: each object's positions follow its name,
// its faces count them across the file, each corner with its texture coordinates and normal.
std::vector<ReadObject> objectsOf(const std::string& text)
{
    std::vector<ReadObject> objects;
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::size_t first = 0; // the object's first position
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "o") {
            objects.emplace_back();
            in >> objects.back().object.name;
            first = positions.size();
        } else if (key == "v" || key == "vn") {
            Vec3 p{0, 0, 0};
            in >> p.x >> p.y >> p.z;
            (key == "v" ? positions : normals).push_back(p);
            if (key == "v")
                objects.back().object.positions.push_back(p);
        } else if (key == "vt") {
            Vec2 t{0, 0};
            in >> t.x >> t.y;
            uvs.push_back(t);
        } else if (key == "f") {
            TableObject& o = objects.back().object;
            o.faces.emplace_back();
            o.uvs.emplace_back();
            o.normals.emplace_back();
            for (std::string corner; in >> corner;) {
                // v, v/t, v//n or v/t/n
                std::size_t at[3] = {0, 0, 0};
                std::istringstream parts(corner);
                std::string part;
                for (int k = 0; k < 3 && std::getline(parts, part, '/'); ++k)
                    at[k] = part.empty() ? 0 : std::stoul(part);
                o.faces.back().push_back(static_cast<int>(at[0] - 1 - first));
                o.uvs.back().push_back(at[1] ? uvs.at(at[1] - 1) : Vec2{0, 0});
                objects.back().textured = objects.back().textured || at[1] != 0;
                o.normals.back().push_back(at[2] ? normals.at(at[2] - 1) : Vec3{0, 0, 1});
            }
            o.blended.push_back(o.normals.back());
            o.judged.emplace_back();
        }
    }
    return objects;
}

// The area on paper of each object the file gives (each face as drawn, a fan from its first corner).
std::map<std::string, double> areasOf(const fs::path& file)
{
    std::map<std::string, double> areas;
    RecordingCoreUi ui;
    GFdoc doc;
    doc.model = new CModel(&doc);
    if (importModelFile(file, &doc, false) != 0)
        return areas;
    for (const CModelObject* o : doc.model->objects) {
        flatfaces::Cover paper;
        flatfaces::addCover(*o, paper);
        areas[o->name] = paper.fanArea;
    }
    return areas;
}

constexpr double kWithin = 0.01;

// Reads every object of the table through the reader and holds its area on paper to its oracle;
// prints the rows held to the ratio they read at and how many are within 1%.
void judgeThrough(const std::string& readerName)
{
    const fs::path folder = testDataFolder() / "bent", temp = makeTempFolder("decimated");
    const std::vector<Row> rows = manifest(folder / "manifest.tsv");
    ASSERT_FALSE(rows.empty());
    std::map<std::string, std::vector<const Row*>> byFile;
    for (const Row& row : rows)
        byFile[row.file].push_back(&row);
    // (DECIMATED_MESHES_ALL prints every row, not only those held to their ratio.)
    const bool all = std::getenv("DECIMATED_MESHES_ALL") != nullptr;
    int within = 0, held = 0;
    for (const auto& [file, fileRows] : byFile) {
        SCOPED_TRACE(file);
        const std::string text = readAll(folder / file);
        // The objects with texture coordinates and those without, in a file each.
        std::vector<TableObject> parts[2];
        for (ReadObject& o : objectsOf(text))
            parts[o.textured].push_back(std::move(o.object));
        {
            std::map<std::string, double> areas;
            if (readerName == "OBJ")
                areas = areasOf(folder / file);
            else {
                const bentfiles::Reader& reader =
                    *std::find_if(std::begin(bentfiles::kReaders), std::end(bentfiles::kReaders),
                                  [&](const bentfiles::Reader& r) { return r.name == readerName; });
                for (bool uvs : {false, true}) {
                    const bentfiles::Given given{uvs, bentfiles::Normals::Smooth};
                    const fs::path written =
                        writeTestFile(temp, std::string("part.") + reader.extension, reader.write(parts[uvs], given));
                    areas.merge(areasOf(written));
                }
            }
            for (const Row* row : fileRows) {
                const auto found = areas.find(row->object);
                if (found == areas.end()) {
                    ADD_FAILURE() << row->object << ": missing";
                    continue;
                }
                const double ratio = found->second / row->oracle;
                const double off = std::fabs(ratio - 1);
                const auto heldTo = row->heldTo.find(readerName);
                if (all || heldTo != row->heldTo.end())
                    std::printf("%s\t%s\t%s\t%.5f\t(oracle %.6g, %s; add-on %.5f)\n", readerName.c_str(), file.c_str(), row->object.c_str(), ratio,
                                row->oracle, row->oracleIs.c_str(), row->addOn / row->oracle);
                if (off <= kWithin)
                    ++within;
                else if (heldTo != row->heldTo.end()) {
                    ++held;
                    EXPECT_LE(off, std::fabs(heldTo->second - 1) + 1e-4)
                        << row->object << " reads " << ratio << " of its oracle, worse than the " << heldTo->second << " it is held to";
                } else
                    ADD_FAILURE() << row->object << " reads " << ratio << " of its oracle " << row->oracle << " (" << row->oracleIs << ")";
            }
        }
    }
    std::printf("%s: %d of %zu objects within 1%% of their oracle, %d held to the ratio they read at\n", readerName.c_str(), within,
                rows.size(), held);
}

} // namespace

// The OBJ reader reads the files as Blender wrote them.
TEST(DecimatedMeshes, EachObjectComesInAtItsOraclesAreaThroughObj)
{
    judgeThrough("OBJ");
}

// The other readers read the same faces, texture coordinates and normals (where their formats
// hold them) as written for them.
TEST(DecimatedMeshes, EachObjectComesInAtItsOraclesAreaThroughCollada)
{
    judgeThrough("COLLADA");
}

TEST(DecimatedMeshes, EachObjectComesInAtItsOraclesAreaThroughLightWave)
{
    judgeThrough("LightWave");
}

TEST(DecimatedMeshes, EachObjectComesInAtItsOraclesAreaThroughMetasequoia)
{
    judgeThrough("Metasequoia");
}
