#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FlatFaces.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

// Meshes as a modeller's decimation leaves them, made in Blender by tests/data/bent/make_decimated.py:
// tori of 24 x 8, 48 x 12 and 48 x 16 sections, a UV sphere, a head, a subdivided and a bevelled cube,
// cylinders and cones of 8 to 64 segments, a screw-modifier vase made solid, a displaced grid and
// extruded letters, each after Decimate (planar 5 to 20 degrees, collapse 0.1 to 0.5) or Limited
// Dissolve (1 to 20 degrees), bare or with the texture coordinates of Smart UV Project, a projection
// from the top view or cube projection, shaded flat or smooth, in OBJ files of n-gons as Blender
// writes them and again with every number rounded to four decimals. Each object comes in through
// the OBJ reader at the area of its oracle on paper, to within 1%: the surface it was dissolved from
// where every corner was kept, else each face's least-area cut (manifest.tsv; beside it the area the
// Export Paper Model add-on lays it out at). A row that does not yet is held to the ratio it
// reads at today (the manifest's last column): no worse.

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string object, file, oracleIs, addOnNote;
    double oracle = 0;
    double addOn = NAN;  // none where the add-on did not lay it out
    double heldTo = NAN; // none where it is held to 1%
};

std::vector<Row> manifest(const fs::path& file)
{
    std::vector<Row> rows;
    std::istringstream lines(readAll(file));
    std::string line;
    std::getline(lines, line); // (the heads)
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, '\t');)
            cells.push_back(cell);
        cells.resize(9);
        Row row;
        row.object = cells[0];
        row.file = cells[1];
        row.oracle = std::stod(cells[4]);
        row.oracleIs = cells[5];
        if (!cells[6].empty())
            row.addOn = std::stod(cells[6]);
        row.addOnNote = cells[7];
        if (!cells[8].empty())
            row.heldTo = std::stod(cells[8]);
        rows.push_back(row);
    }
    return rows;
}

constexpr double kWithin = 0.01;

} // namespace

TEST(DecimatedMeshes, EachObjectComesInAtItsOraclesArea)
{
    const fs::path folder = testDataFolder() / "bent";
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
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(importModelFile(folder / file, &doc, false), 0);
        std::map<std::string, const CModelObject*> objects;
        for (const CModelObject* o : doc.model->objects)
            objects[o->name] = o;
        for (const Row* row : fileRows) {
            const auto found = objects.find(row->object);
            if (found == objects.end()) {
                ADD_FAILURE() << row->object << ": missing";
                continue;
            }
            flatfaces::Cover paper;
            flatfaces::addCover(*found->second, paper);
            const double ratio = paper.fanArea / row->oracle;
            const double off = std::fabs(ratio - 1);
            if (all || !std::isnan(row->heldTo))
                std::printf("%s\t%s\t%.5f\t(oracle %.6g, %s; add-on %.5f; held to %.5f)\n", file.c_str(), row->object.c_str(), ratio,
                            row->oracle, row->oracleIs.c_str(), row->addOn / row->oracle, row->heldTo);
            if (off <= kWithin)
                ++within;
            else if (!std::isnan(row->heldTo)) {
                ++held;
                EXPECT_LE(off, std::fabs(row->heldTo - 1) + 1e-4)
                    << row->object << " reads " << ratio << " of its oracle, worse than the " << row->heldTo << " it is held to";
            } else
                ADD_FAILURE() << row->object << " reads " << ratio << " of its oracle " << row->oracle << " (" << row->oracleIs << ")";
        }
    }
    std::printf("%d of %zu objects within 1%% of their oracle, %d held to the ratio they read at\n", within, rows.size(), held);
}
