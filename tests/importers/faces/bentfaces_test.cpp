#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "BentFaceFiles.h"
#include "BentFaceTable.h"
#include "BinaryModelFiles.h"
#include "DaeTestFiles.h"
#include "FlatFaces.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "importers/faces/BendCut.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "unfold/Unfolder.h"

// Faces that do not lie flat come in, from every reader that reads polygons, cut into triangles
// that follow the surface they were made from: a face built from flat pieces as those pieces (each
// triangle within one, at their area), a face a planar decimation left within half a percent of
// its least-area cut; with or without the texture coordinates and normals an unwrap gives them.

namespace fs = std::filesystem;
using qvx::Vec2;
using qvx::Vec3;

namespace {

using namespace bentfiles;

// One object of the face alone.
TableObject objectOf(const bentfaces::Face& face)
{
    TableObject o;
    o.positions = face.corners;
    std::vector<int> corners(face.corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = static_cast<int>(i);
    o.faces.push_back(corners);
    o.uvs.push_back(face.uvs);
    o.normals.push_back(face.normals);
    o.blended.push_back(face.blendedNormals);
    o.judged.push_back(face);
    return o;
}

// The mesh as one object: its faces judged as `judged` says (by default those that do not lie
// flat, by their least-area cuts), its normals those of its positions.
TableObject objectOf(const bentfaces::Mesh& mesh, const std::string& family, const bentfaces::Face* first = nullptr)
{
    TableObject o;
    o.positions = mesh.positions;
    o.faces = mesh.faces;
    o.uvs = mesh.uvs;
    for (const auto& face : mesh.faces) {
        std::vector<Vec3> normals;
        for (int v : face)
            normals.push_back(mesh.normals[static_cast<std::size_t>(v)]);
        o.normals.push_back(normals);
        o.blended.push_back(normals);
        bentfaces::Face judged;
        judged.family = family;
        for (int v : face)
            judged.corners.push_back(mesh.positions[static_cast<std::size_t>(v)]);
        judged.name = mesh.name + ", a face of " + std::to_string(face.size()) + " corners";
        if (first)
            judged.corners.clear(); // only the first is judged
        else if (bentfaces::offPlane(judged.corners))
            judged.area = bentfaces::leastAreaCut(judged.corners);
        else
            judged.corners.clear(); // flat: not judged here
        o.judged.push_back(judged);
    }
    if (first) {
        o.judged[0] = *first;
        o.normals[0] = first->normals;
        o.blended[0] = first->blendedNormals;
    }
    return o;
}

std::vector<TableObject> objectsOf(const std::vector<bentfaces::Face>& faces)
{
    std::vector<TableObject> out;
    for (const bentfaces::Face& face : faces) {
        out.push_back(objectOf(face));
        out.back().name = "F" + std::to_string(out.size());
    }
    return out;
}


// The triangles each face came in as, by the corners' numbers in the face; a face that came in
// whole as the fan from its first corner it is drawn and unfolded as.
std::vector<std::vector<std::array<int, 3>>> cutsOf(const CModelObject& imported, const TableObject& o, Vec3 (*written)(const Vec3&))
{
    std::vector<std::vector<std::array<int, 3>>> cuts(o.faces.size());
    std::vector<std::vector<std::size_t>> facesAt(o.positions.size());
    for (std::size_t f = 0; f < o.faces.size(); ++f)
        for (int v : o.faces[f])
            facesAt[static_cast<std::size_t>(v)].push_back(f);
    auto nearest = [&](const Vec3& p) {
        int best = -1;
        double least = 1e300;
        for (std::size_t v = 0; v < o.positions.size(); ++v) {
            const double d = (o.positions[v] - p).squaredLength();
            if (d < least)
                least = d, best = static_cast<int>(v);
        }
        return best;
    };
    for (const CFace* face : imported.faces) {
        std::vector<int> at;
        for (const CHalfEdge* corner : face->corners)
            at.push_back(nearest(written(corner->vertex->pos())));
        // The face that holds all its corners, and their numbers in it.
        std::set<std::size_t> common(facesAt[static_cast<std::size_t>(at[0])].begin(), facesAt[static_cast<std::size_t>(at[0])].end());
        for (int v : at) {
            std::set<std::size_t> next;
            for (std::size_t f : facesAt[static_cast<std::size_t>(v)])
                if (common.count(f))
                    next.insert(f);
            common = next;
        }
        if (common.size() != 1)
            continue;
        const std::size_t f = *common.begin();
        std::vector<int> local;
        for (int v : at)
            local.push_back(static_cast<int>(std::find(o.faces[f].begin(), o.faces[f].end(), v) - o.faces[f].begin()));
        for (std::size_t k = 1; k + 1 < local.size(); ++k)
            cuts[f].push_back({local[0], local[k], local[k + 1]});
    }
    return cuts;
}

// The wrong faces named for each family and reader (the environment variable BENT_FACES_SHOWN
// names more).
const std::size_t kShown = std::getenv("BENT_FACES_SHOWN") ? std::stoul(std::getenv("BENT_FACES_SHOWN")) : 4;

struct Tally {
    int right = 0, judged = 0, eitherWay = 0;
    std::vector<std::string> wrong;
};

// What the files of a run give beside the faces' corners, and whether a face whose outline alone
// reads either way is judged (where what is given tells).
struct Variant {
    const char* name;
    Given given;
    bool judgesEitherWay;
    const char* onlyReader = nullptr; // (where one reader's run shows what the variant tells)
    bool judged(const bentfaces::Face& face) const
    {
        return !face.outlineReadsEitherWay || (judgesEitherWay && (given.normals != Normals::Smooth || face.normalsTell));
    }
};

// Bare, with the texture an unwrap gives, with normals smoothed as a modeller writes them (across
// folds of up to 30 degrees), smoothed across every fold (they then tell nothing of a sharp fold)
// or each face's own (a face shaded flat, which tells nothing): these two through the OBJ reader
// (the COLLADA reader's normals are those the first normals give it).
const Variant kGiven[] = {
    {"bare", {}, false},
    {"texture", {true, Normals::None}, true},
    {"normals", {false, Normals::Smooth}, true},
    {"normals smoothed across every fold", {false, Normals::Blended}, false, "OBJ"},
    {"normals of flat shading", {false, Normals::Flat}, false, "OBJ"},
};

// The faces with the faces round them, bare.
const Variant kBeside[] = {{"neighbours", {}, true}};

// Reads the objects through every reader in each variant its format can hold, and judges each
// face; prints the count right of each family, variant and reader.
void judgeInEveryReader(const std::string& what, const std::vector<TableObject>& objects, std::span<const Variant> variants = kGiven)
{
    const fs::path folder = makeTempFolder("bent-faces");
    std::map<std::string, Tally> tallies;
    for (const Variant& variant : variants)
        for (const Reader& reader : kReaders) {
            if ((variant.given.uvs && !reader.textured) || (variant.given.normals != Normals::None && !reader.normals) ||
                (variant.onlyReader && std::string(variant.onlyReader) != reader.name))
                continue;
            // (The faces the format holds.)
            std::vector<TableObject> held;
            for (const TableObject& o : objects) {
                TableObject kept = o;
                kept.faces.clear();
                kept.uvs.clear();
                kept.normals.clear();
                kept.blended.clear();
                kept.judged.clear();
                for (std::size_t f = 0; f < o.faces.size(); ++f)
                    if (o.faces[f].size() <= reader.corners) {
                        kept.faces.push_back(o.faces[f]);
                        kept.uvs.push_back(o.uvs[f]);
                        kept.normals.push_back(o.normals[f]);
                        kept.blended.push_back(o.blended[f]);
                        kept.judged.push_back(o.judged[f]);
                    }
                if (!kept.faces.empty())
                    held.push_back(std::move(kept));
            }
            if (held.empty())
                continue;
            SCOPED_TRACE(std::string(reader.name) + ", " + variant.name);
            const fs::path file = writeTestFile(folder, std::string("faces.") + reader.extension, reader.write(held, variant.given));
            RecordingCoreUi ui;
            GFdoc doc;
            doc.model = new CModel(&doc);
            ASSERT_EQ(importModelFile(file, &doc, false), 0);
            std::map<std::string, const CModelObject*> byName;
            for (const CModelObject* o : doc.model->objects)
                byName[o->name] = o;
            for (const TableObject& o : held) {
                const auto found = byName.find(o.name);
                const auto cuts = found == byName.end() ? std::vector<std::vector<std::array<int, 3>>>(o.faces.size())
                                                        : cutsOf(*found->second, o, reader.written);
                for (std::size_t f = 0; f < o.faces.size(); ++f) {
                    const bentfaces::Face& face = o.judged[f];
                    if (face.corners.empty())
                        continue;
                    Tally& tally = tallies[face.family + " | " + variant.name + " | " + reader.name];
                    if (!variant.judged(face)) {
                        ++tally.eitherWay;
                        continue;
                    }
                    ++tally.judged;
                    const bentfaces::Verdict verdict = cuts[f].empty() ? bentfaces::Verdict{false, 0, "missing"}
                                                                       : bentfaces::judge(face, cuts[f], 2e-6);
                    if (verdict.right)
                        ++tally.right;
                    else
                        tally.wrong.push_back(face.name + ": " + verdict.why);
                }
            }
        }
    for (const auto& [key, tally] : tallies) {
        std::printf("%s: %s | %d of %d right", what.c_str(), key.c_str(), tally.right, tally.judged);
        if (tally.eitherWay > 0)
            std::printf(" (and %d whose outline alone reads either way)", tally.eitherWay);
        std::printf("\n");
        for (std::size_t k = 0; k < tally.wrong.size() && k < kShown; ++k)
            ADD_FAILURE() << key << ": " << tally.wrong[k];
        if (tally.wrong.size() > kShown)
            ADD_FAILURE() << key << ": and " << tally.wrong.size() - kShown << " more wrong";
    }
}

// Each face with a flat triangle across each side of its outline going on from the piece that
// holds that side.
std::vector<TableObject> besideNeighboursOf(const std::vector<bentfaces::Face>& faces)
{
    std::vector<TableObject> out;
    for (const bentfaces::Face& face : faces) {
        const bentfaces::Beside beside = bentfaces::withNeighboursGoingOn(face);
        out.push_back(objectOf(beside.mesh, face.family, &beside.face));
        out.back().name = "N" + std::to_string(out.size());
    }
    return out;
}

// The faces bare and in every variant, and with the faces round them.
void judgeInEveryReaderAndBeside(const std::string& what, const std::vector<bentfaces::Face>& faces)
{
    judgeInEveryReader(what, objectsOf(faces));
    judgeInEveryReader(what, besideNeighboursOf(faces), kBeside);
}

std::vector<bentfaces::Face> family(const std::string& name)
{
    std::vector<bentfaces::Face> out;
    for (bentfaces::Face& face : bentfaces::pieceFaces())
        if (face.family == name)
            out.push_back(std::move(face));
    return out;
}

} // namespace

// Polygons of 5 to 16 corners and L, C and arrow shapes folded along chords by 5 to 170 degrees
// come in as their flat pieces.
TEST(BentFaces, FoldedPolygonsComeInAsTheirPieces)
{
    judgeInEveryReaderAndBeside("folded", family("folded polygon"));
}

// The sides of cylinders and cones of 3 to 80 segments over 30 to 270 degrees, dissolved into one
// face, and strips curled by folds across them come in as their segments.
TEST(BentFaces, BandsAndCurledStripsComeInAsTheirSegments)
{
    std::vector<bentfaces::Face> faces = family("band");
    for (const char* other : {"cone", "curled strip"})
        for (bentfaces::Face& face : family(other))
            faces.push_back(std::move(face));
    judgeInEveryReaderAndBeside("bands", faces);
}

// A rectangle of any aspect folded just past the limit at which it counts as flat follows its fold.
TEST(BentFaces, FacesJustPastTheFlatnessLimitFollowTheirBend)
{
    judgeInEveryReaderAndBeside("flatness", family("flatness limit"));
}

// The faces of the issue: a 7-corner face folded along a chord, both parts exactly flat, comes in
// as its two parts (30.980); an L whose corners lie on no two planes and a hexagon left a little
// off its plane by a decimation come in within half a percent of their least-area cuts (24.41 and
// 0.0453), none of their triangles turned back onto another.
TEST(BentFaces, TheIssuesFacesComeInRight)
{
    judgeInEveryReaderAndBeside("issue", family("issue"));
}

// A sphere and a head-like shape after a planar decimation at 15 and 25 degrees: each face that is
// not flat comes in within half a percent of its least-area cut.
TEST(BentFaces, DecimatedFacesComeInNearTheirLeastArea)
{
    std::vector<TableObject> objects;
    for (double degrees : {15.0, 25.0})
        for (const bentfaces::Mesh& mesh : bentfaces::decimatedMeshes(degrees)) {
            objects.push_back(objectOf(mesh, mesh.name.substr(0, mesh.name.find(' ')) == "sphere" ? "decimated sphere" : "decimated head"));
            objects.back().name = "M" + std::to_string(objects.size());
        }
    judgeInEveryReader("decimated", objects);
}

// Three faces of a box dissolved into one beside the box's other three, and half a cylinder's
// band beside its ends and flat side (or those beside the band): the outline alone reads as either
// half of the box or of the half cylinder, the faces round it tell which (the other half would lie
// over them).
TEST(BentFaces, FacesBesideOthersAreReadByThem)
{
    std::vector<TableObject> objects;
    for (const bentfaces::Beside& beside : bentfaces::facesBesideOthers()) {
        objects.push_back(objectOf(beside.mesh, beside.face.family, &beside.face));
        objects.back().name = "B" + std::to_string(objects.size());
    }
    judgeInEveryReader("beside", objects, kBeside);
}

// The normals a file gives the corners of a face that does not lie flat are read in each form the
// formats write them: three faces of a box (10 x 10 x 30) as one face, whose outline alone reads
// as the U of its bottom, a side and its top, a profile's extruded sides (900, as without normals,
// with normals all one, naming none of the file's or in a list that stops before the last
// corners'), and whose normals (each corner's of the side leaving it) read as the box's two ends
// and the side between (500).
TEST(BentFaces, NormalsAreReadInEveryFormTheFilesWriteThem)
{
    const std::string v = "v 0 0 0\nv 10 0 0\nv 10 0 10\nv 0 0 10\nv 0 30 10\nv 10 30 10\nv 10 30 0\nv 0 30 0\n";
    const char* normals[] = {"0 -1 0", "0 -1 0", "0 -1 0", "-1 0 0", "0 1 0", "0 1 0", "0 1 0", "-1 0 0"};
    std::string vn, vt, smooth = "f", negative = "f", continued = "f";
    for (int k = 0; k < 8; ++k) {
        vn += std::string("vn ") + normals[k] + "\n";
        vt += "vt 0." + std::to_string(k) + " 0.5\n";
        const std::string n = std::to_string(k + 1);
        smooth += " " + n + "//" + n;
        negative += " " + std::to_string(k - 8) + "/" + std::to_string(k - 8) + "/" + std::to_string(k - 8);
        continued += " " + n + "/" + n + "/" + n + (k == 3 ? " \\\n" : "");
    }
    // (Normals split over lines as numbers may be, in runs between other statements.)
    const std::string split = "vn 0 -1\n0\nvn 0 -1 0\n# a comment\nvn 0 -1 0\nvn -1 0 0\nvn 0 1 0\ng part\nvn 0 1 0\nvn 0 1 0\nvn -1 0 0\n";
    std::string daeNormals;
    for (const char* n : normals)
        daeNormals += std::string(n) + " ";
    const std::string positions = "0 0 0 10 0 0 10 0 10 0 0 10 0 30 10 10 30 10 10 30 0 0 30 0";
    // (A list that stops at a token that is no number ends there: the corners past it have none.)
    std::string stopped;
    for (int k = 0; k < 8; ++k)
        stopped += std::string(k == 4 ? "none " : "") + normals[k] + " ";
    auto dae = [&](bool inVertices, bool withNormals, bool polygons = false, const std::string* list = nullptr) {
        const std::string source = "<source id=\"u-nrm\"><float_array id=\"u-nrm-array\" count=\"24\">" +
                                   (list ? *list : daeNormals) + "</float_array></source>\n";
        std::string mesh = "<source id=\"u-pos\"><float_array id=\"u-pos-array\" count=\"24\">" + positions +
                           "</float_array></source>\n" + (withNormals ? source : "") +
                           "<vertices id=\"u-vtx\"><input semantic=\"POSITION\" source=\"#u-pos\"/>" +
                           (withNormals && inVertices ? "<input semantic=\"NORMAL\" source=\"#u-nrm\"/>" : "") +
                           "</vertices>\n<" + (polygons ? "polygons" : "polylist") +
                           " count=\"1\"><input semantic=\"VERTEX\" source=\"#u-vtx\" offset=\"0\"/>" +
                           (withNormals && !inVertices ? "<input semantic=\"NORMAL\" source=\"#u-nrm\" offset=\"1\"/>" : "") +
                           (polygons ? "" : "<vcount>8</vcount>") + "<p>" +
                           (withNormals && !inVertices ? "0 0 1 1 2 2 3 3 4 4 5 5 6 6 7 7" : "0 1 2 3 4 5 6 7") + "</p>" +
                           (polygons ? "</polygons>" : "</polylist>") + "\n";
        return collada("<library_geometries><geometry id=\"u\"><mesh>\n" + mesh + "</mesh></geometry></library_geometries>\n" +
                       daeScene(daeNode("u")));
    };
    const struct {
        const char* name;
        const char* extension;
        std::string text;
        double area;
    } cases[] = {
        {"OBJ without normals", "obj", v + "f 1 2 3 4 5 6 7 8\n", 900},
        {"OBJ, v//n", "obj", v + vn + smooth + "\n", 500},
        {"OBJ, v/t/n counted back", "obj", v + vt + vn + negative + "\n", 500},
        {"OBJ, a face over two lines", "obj", v + vt + vn + continued + "\n", 500},
        {"OBJ, normals over lines and between other statements", "obj", v + split + smooth + "\n", 500},
        {"OBJ, normals of flat shading", "obj", v + "vn 0 -1 0\n" + "f 1//1 2//1 3//1 4//1 5//1 6//1 7//1 8//1\n", 900},
        {"OBJ, normals naming none of the file's", "obj", v + vn + "f 1//1 2//2 3//3 4//4 5//5 6//6 7//7 8//9\n", 900},
        {"COLLADA without normals", "dae", dae(false, false), 900},
        {"COLLADA, the polylist's NORMAL", "dae", dae(false, true), 500},
        {"COLLADA, the vertices' NORMAL", "dae", dae(true, true), 500},
        {"COLLADA polygons without normals", "dae", dae(false, false, true), 900},
        {"COLLADA, the polygons' NORMAL", "dae", dae(false, true, true), 500},
        {"COLLADA, the polygons' vertices' NORMAL", "dae", dae(true, true, true), 500},
        {"COLLADA, a normals list that stops before the last corners'", "dae", dae(false, true, false, &stopped), 900},
    };
    const fs::path folder = makeTempFolder("bent-normals");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(importModelFile(writeTestFile(folder, std::string("u.") + c.extension, c.text), &doc, false), 0);
        EXPECT_NEAR(flatfaces::cover(*doc.model).fanArea, c.area, 1e-6);
    }
}

namespace {

// Opens the model file and unfolds it as the Unfold button's automatic mode does, the model `size`
// millimetres across: the number of parts (0 where it could not be opened).
std::size_t partsUnfolded(const fs::path& file, double size)
{
    GFdoc* previous = g_pGFdoc;
    auto doc = std::make_unique<GFdoc>();
    g_pGFdoc = doc.get();
    std::size_t parts = 0;
    if (importModelFile(file, doc.get(), false) == 0) {
        applyAutomaticUnfoldOptions(*doc);
        CModel& model = *doc->model;
        model.computeBoundingBox();
        doc->modelScale = size / model.size;
        model.linkMirrorEdges();
        initFlapAngles(model);
        updateAllEdges(model);
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        parts = doc->pattern ? doc->pattern->parts.size() : 0;
        resetOptionsToDefaults();
    }
    g_pGFdoc = previous;
    return parts;
}

} // namespace

// A square whose top side a quad above it meets at two points that are no corners of the square,
// joined to it by the two triangles of no area a modeller's Limited Dissolve leaves there (the
// square's top side, and the part of it beyond each point): one part, of the two faces' area.
TEST(BentFaces, FacesJoinedThroughTrianglesOfNoAreaUnfoldAsOnePart)
{
    const fs::path folder = makeTempFolder("zero-area-chain");
    // The triangles of no area written either way round (having no area, they face no way).
    const struct {
        const char* name;
        const char* faces;
    } cases[] = {
        {"each holding its long side against the face beside it", "f 1 2 3 4\nf 4 3 5\nf 5 3 6\nf 5 6 7\n"},
        {"as the issue lists them", "f 1 2 3 4\nf 5 3 4\nf 6 3 5\nf 5 6 7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = "o Joined\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.3 1 0\nv 0.6 1 0\nv 0.5 2 0\n" + std::string(c.faces);
        RecordingCoreUi ui;
        flatfaces::Cover inSpace;
        std::size_t parts = 0;
        const double unfolded = flatfaces::unfoldedArea(writeTestFile(folder, "joined.obj", obj), &inSpace, &parts);
        EXPECT_NEAR(unfolded, 1.15, 1e-9);
        EXPECT_EQ(parts, 1u);
    }
}

// Debian's sample duck (quads of a curved surface, 1,199 of its 2,050 bent) unfolds in the automatic
// mode at 200 mm in about as many parts as where every quad was kept whole (32): a quad bent
// gently along the diagonal its fan takes stays whole, so that its fold stays inside one face; cut
// into two triangles (51 parts), the fold between them was an edge the unfolder joined by its
// length, after shorter ones, and the parts it closed off stayed apart. The quads bent along their
// other diagonal, or by more than 15 degrees, are cut, as their shapes need (35 parts; kept whole up to 45
// degrees, 36), and so are six whose other diagonal's triangle goes on flat from a face beside it
// (34 parts).
TEST(BentFaces, TheSampleDuckUnfoldsInItsParts)
{
    const fs::path duck = "/usr/share/assimp/models/Collada/duck.dae";
    if (!fs::exists(duck))
        GTEST_SKIP() << "no " << duck << " (Debian's assimp-testmodels)";
    RecordingCoreUi ui;
    const std::size_t parts = partsUnfolded(duck, 200);
    std::printf("the duck unfolds in %zu parts\n", parts);
    EXPECT_LE(parts, 34u);
}

namespace {

struct Point2D {
    double x = 0, y = 0;
};

// A stroke of width 8 along arcs of radius 16 (each given by its centre, its first angle and its
// turn, counter-clockwise where positive, in 30-degree segments), its sides the arcs of radii 12
// and 20 on each hand: the sides' corners on the left and the right, from the stroke's start.
std::pair<std::vector<Point2D>, std::vector<Point2D>> strokeSides(const std::vector<std::array<double, 4>>& arcs)
{
    const double pi = std::acos(-1.0);
    std::vector<Point2D> left, right;
    for (const auto& [cx, cy, first, turn] : arcs) {
        const int segments = static_cast<int>(std::lround(std::fabs(turn) / 30));
        for (int k = left.empty() ? 0 : 1; k <= segments; ++k) {
            const double a = (first + turn * k / segments) * pi / 180;
            const double inner = 12, outer = 20; // the left hand is the inner side of a counter-clockwise arc
            const double l = turn > 0 ? inner : outer, r = turn > 0 ? outer : inner;
            left.push_back({cx + l * std::cos(a), cy + l * std::sin(a)});
            right.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    }
    return {left, right};
}

} // namespace

// Extruded strokes (15 high) whose sides are each one face, with their caps and ends: a letter C
// (270 degrees in 9 segments) and an S (two such arcs, turning each way). The corners of each
// side's runs lie in a cap's plane by construction, but the sides come in as their segments, as
// they do alone (the C 3,628.2 in all).
TEST(BentFaces, SidesBesideCapsComeInAsTheirSegments)
{
    const struct {
        const char* name;
        std::vector<std::array<double, 4>> arcs;
    } strokes[] = {
        {"C", {{0, 0, 0, 270}}},
        {"S", {{0, 16, 0, 270}, {0, -16, 90, -270}}},
    };
    const double height = 15;
    const fs::path folder = makeTempFolder("extruded-strokes");
    for (const auto& stroke : strokes) {
        SCOPED_TRACE(stroke.name);
        const auto [left, right] = strokeSides(stroke.arcs);
        const int m = static_cast<int>(left.size());
        // Corners 1-m the right side at the bottom, then at the top; then the left side's.
        std::string obj = "o stroke\n";
        for (const std::vector<Point2D>* side : {&right, &left})
            for (double z : {0.0, height})
                for (const Point2D& p : *side)
                    obj += "v " + number(p.x) + " " + number(p.y) + " " + number(z) + "\n";
        auto run = [m](int first, bool back) {
            std::string out;
            for (int k = 0; k < m; ++k)
                out += " " + std::to_string(first + (back ? m - 1 - k : k));
            return out;
        };
        const int rightBottom = 1, rightTop = 1 + m, leftBottom = 1 + 2 * m, leftTop = 1 + 3 * m;
        obj += "f" + run(rightBottom, false) + run(rightTop, true) + "\n";
        obj += "f" + run(leftTop, false) + run(leftBottom, true) + "\n";
        obj += "f" + run(leftBottom, false) + run(rightBottom, true) + "\n";
        obj += "f" + run(rightTop, false) + run(leftTop, true) + "\n";
        obj += "f " + std::to_string(rightBottom) + " " + std::to_string(leftBottom) + " " + std::to_string(leftTop) + " " +
               std::to_string(rightTop) + "\n";
        obj += "f " + std::to_string(rightTop - 1) + " " + std::to_string(leftBottom - 1) + " " +
               std::to_string(leftTop + m - 1) + " " + std::to_string(leftTop - 1) + "\n";
        // The sides, the ends, and the caps (the outline of left and right back).
        double area = 2 * 8 * height, cap = 0;
        for (int k = 0; k + 1 < m; ++k)
            for (const std::vector<Point2D>* side : {&right, &left})
                area += height * std::hypot((*side)[k + 1].x - (*side)[k].x, (*side)[k + 1].y - (*side)[k].y);
        std::vector<Point2D> outline = left;
        outline.insert(outline.end(), right.rbegin(), right.rend());
        for (std::size_t k = 0; k < outline.size(); ++k) {
            const Point2D &a = outline[k], &b = outline[(k + 1) % outline.size()];
            cap += a.x * b.y - a.y * b.x;
        }
        area += std::fabs(cap);
        if (std::string(stroke.name) == "C") {
            EXPECT_NEAR(area, 3628.2, 0.1);
        }
        RecordingCoreUi ui;
        GFdoc doc;
        doc.model = new CModel(&doc);
        ASSERT_EQ(importModelFile(writeTestFile(folder, std::string(stroke.name) + ".obj", obj), &doc, false), 0);
        EXPECT_NEAR(flatfaces::cover(*doc.model).fanArea, area, 1e-3 * area);
    }
}
