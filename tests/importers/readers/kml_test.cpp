// The KML and KMZ loaders, and the three COLLADA rows through the whole import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "DaeTestFiles.h"
#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderKML.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The namespace for the tests that are about something else. The loader compares it character by
// character, so a slip here would turn their successful loads into result 3.
const char* kOgc = "http://www.opengis.net/kml/2.2";

// A placemark file; `placemark` is the text inside the root.
std::string kml(const std::string& ns, const std::string& inside)
{
    // An empty `ns` leaves the attribute out altogether instead of writing `xmlns=""`, so the
    // empty case in the namespace test is a root without a namespace.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml" + (ns.empty() ? std::string() : " xmlns=\"" + ns + "\"") +
           ">" + inside + "</kml>\n";
}
std::string placemark(const std::string& href)
{
    // The link goes in unescaped, so an `&` or `<` in `href` would break the XML around it.
    return "<Placemark><name>p</name><Model><Location/><Link><href>" + href + "</href></Link></Model></Placemark>";
}

// A COLLADA model in metres-as-inches (unit 0.0254).
std::string inchModel()
{
    // The unit is stated so that the tests can see it is not taken over: a document loaded through
    // KML keeps `importDefaultScale` at 0.0.
    return oneTriangleDae("<asset><unit meter=\"0.0254\"/></asset>");
}

// Gives a test its own folder with a model in `models/tri.dae` and its own empty place for
// unpacking. `ui` gathers messages for the whole test, so a loop over cases has to clear
// `ui.messages` before each load, or the counts would add up.
class Kml : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTempFolder("kml");
        fs::create_directory(folder / "models");
        writeTestFile(folder / "models", "tri.dae", inchModel());
        // Unpack folders are made here, so that the test sees every one of them.
        unpackRoot = makeTempFolder("unpack");
        // Copied into a string at once, because `setenv` below may invalidate the pointer that
        // `getenv` returns. An unset variable is kept as an empty string, which `TearDown` reads
        // as the sign to unset it again.
        savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // Set last, after both folders are made, so that nothing of the fixture's own can lie
        // inside `unpackRoot` and spoil the test for emptiness.
        setenv("TMPDIR", unpackRoot.c_str(), 1);
    }
    void TearDown() override
    {
        if (savedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    int loadKml(const std::string& text, GFdoc& doc)
    {
        // The file is rewritten under one name beside `models`, so relative links start from
        // `folder`. A placemark can therefore also link to `p.kml` itself, which one case below
        // uses.
        fs::path file = writeTestFile(folder, "p.kml", text);
        return loadKML(file, &doc);
    }
    // True after an import when the loader has removed what it put under `TMPDIR`, whether it
    // succeeded or refused the file.
    bool unpackRootEmpty() const { return fs::is_empty(unpackRoot); }

    fs::path folder, unpackRoot;
    std::string savedTmp;
    RecordingCoreUi ui;
};

// A document with a new, empty model, so object counts start from 0 in each case. The model is
// given the address of the document beside it; use a `Doc` in place and do not copy it.
struct Doc {
    Doc() { doc.model = new CModel(&doc); }
    GFdoc doc;
};

// Three namespaces are accepted. A trailing blank, a scheme in capitals, another version number
// and a missing namespace are each refused with result 3, so no trimming, case folding or prefix
// match may be added to the comparison.
TEST_F(Kml, NamespacesAreComparedAsWholeStrings)
{
    struct Case {
        std::string ns;
        int result;
    };
    const Case cases[] = {
        {kOgc, 0},
        {"http://earth.google.com/kml/2.1", 0},
        {"http://earth.google.com/kml/2.2", 0},
        {"http://www.opengis.net/kml/2.2 ", 3},
        {"HTTP://www.opengis.net/kml/2.2", 3},
        {"http://earth.google.com/kml/2.0", 3},
        {"", 3},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        Doc d;
        EXPECT_EQ(loadKml(kml(c.ns, placemark("models/tri.dae")), d.doc), c.result) << c.ns;
        // This and the next check belong together: one message numbered 309 and one message in
        // total mean that the refusal says this and nothing more.
        EXPECT_EQ(ui.count(309), c.result == 3 ? 1 : 0) << c.ns;
        EXPECT_EQ(ui.messages.size(), c.result == 3 ? 1u : 0u) << c.ns;
        // A refused file leaves the model untouched, as the namespace is judged before the linked
        // model is loaded.
        EXPECT_EQ(d.doc.model->objects.size(), c.result == 0 ? 1u : 0u) << c.ns;
        EXPECT_DOUBLE_EQ(d.doc.importDefaultScale, 0.0) << "the model's unit is not used through KML";
    }
}

// Result 3 goes with a message of the loader's own, while result 1 comes without one. The search
// covers the root and a `Folder` but not a `Document`, and the link must be an `href` in a `Link`
// in a `Model`.
TEST_F(Kml, WherePlacemarksAndLinksAreLookedFor)
{
    struct Case {
        const char* what;
        std::string inside;
        int result;
        int message; // the refusal shown; 0 none
    };
    // An absolute path is accepted when it leads into the file's own folder. For `../tri.dae` the
    // test writes no file, yet 578 is expected and not 579, so leaving the folder counts before
    // being absent. The last case links the KML file to itself: it exists and lies inside the
    // folder, and fails when read as COLLADA.
    const Case cases[] = {
        {"at the root", placemark("models/tri.dae"), 0, 0},
        {"in a Folder", "<Folder>" + placemark("models/tri.dae") + "</Folder>", 0, 0},
        {"backslashes", placemark("models\\tri.dae"), 0, 0},
        {"absolute path", placemark((folder / "models/tri.dae").string()), 0, 0},
        {"in a Document", "<Document>" + placemark("models/tri.dae") + "</Document>", 3, 580},
        {"no placemark", "<Folder/>", 3, 580},
        {"no Model", "<Placemark><Link><href>models/tri.dae</href></Link></Placemark>", 3, 580},
        {"no Link", "<Placemark><Model><href>models/tri.dae</href></Model></Placemark>", 3, 580},
        {"no href", "<Placemark><Model><Link/></Model></Placemark>", 3, 580},
        {"missing model file", placemark("models/none.dae"), 3, 579},
        {"outside its folder", placemark("../tri.dae"), 3, 578},
        {"not COLLADA", placemark("p.kml"), 1, 0},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        Doc d;
        EXPECT_EQ(loadKml(kml(kOgc, c.inside), d.doc), c.result) << c.what;
        // A refusal says why: no model link, a link leading out of the folder, a missing file.
        EXPECT_EQ(ui.messages.size(), c.message ? 1u : 0u) << c.what;
        // Where no message is expected `c.message` is 0, and the count of messages numbered 0 must
        // be 0 as well.
        EXPECT_EQ(ui.count(c.message), c.message ? 1 : 0) << c.what;
    }
    ui.messages.clear();
    Doc noRoot, broken, missing;
    // The root's name is compared with its case: `KML` with the right namespace counts as a
    // damaged file (1), not as a refused one (3).
    EXPECT_EQ(loadKml("<?xml version=\"1.0\"?><KML xmlns=\"http://www.opengis.net/kml/2.2\"/>", noRoot.doc), 1);
    // Sixty characters are the 39 of the declaration with its newline, the 12 of `<kml xmlns="`
    // and the first 9 of the namespace, so the text ends inside an attribute value.
    EXPECT_EQ(loadKml(kml(kOgc, placemark("models/tri.dae")).substr(0, 60), broken.doc), 1);
    EXPECT_EQ(loadKML(folder / "none.kml", &missing.doc), 1);
    EXPECT_TRUE(ui.messages.empty()) << "a damaged or missing file is left to the caller's message";
}

// Runs archives through `loadKMZ` and checks after each that the unpack folder is gone, for
// successes and refusals alike. `doc.kml` counts at the archive's root only.
TEST_F(Kml, KmzUnpacksDocKmlAndRemovesItsFolder)
{
    const std::string doc = kml(kOgc, placemark("models/tri.dae"));
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        int result;
        const char* message;
    };
    // In the escaping case the archive does hold an entry named `../tri.dae`, and the link is
    // refused all the same. In the last case 0120777 is the Unix mode of a symbolic link (0120000)
    // with full permissions (0777), and the entry's text is the link's target; such an entry does
    // not count as a `doc.kml`.
    const Case cases[] = {
        {"doc.kml at the root", {{"doc.kml", doc}, {"models/tri.dae", inchModel()}}, 0, nullptr},
        {"doc.kml in a subfolder", {{"files/doc.kml", doc}, {"models/tri.dae", inchModel()}}, 3, "Error: Cannot find doc.kml"},
        {"model escaping the folder", {{"doc.kml", kml(kOgc, placemark("../tri.dae"))}, {"../tri.dae", inchModel()}}, 3,
         "Failed to open the file.\nThe model link of the placemark leads outside the folder of the file:\n../tri.dae"},
        {"a doc.kml that is a link", {{"doc.kml", "/etc/passwd", false, 0120777}}, 3, "Error: Cannot find doc.kml"},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        fs::path file = folder / "m.kmz";
        writeZipArchive(file, c.entries);
        Doc d;
        EXPECT_EQ(loadKMZ(file, &d.doc), c.result) << c.what;
        EXPECT_EQ(d.doc.model->objects.size(), c.result == 0 ? 1u : 0u) << c.what;
        if (c.message) {
            // An assertion that stops the test, because the next line reads the first message.
            ASSERT_EQ(ui.messages.size(), 1u) << c.what;
            EXPECT_EQ(ui.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(ui.messages.empty()) << c.what;
        }
        EXPECT_DOUBLE_EQ(d.doc.importDefaultScale, 0.0);
        EXPECT_TRUE(unpackRootEmpty()) << c.what;
    }
    ui.messages.clear();
    Doc broken;
    // The bytes `PK\3\4` open a ZIP entry, so the file looks like an archive by its start and
    // fails when it is unpacked.
    fs::path notZip = writeTestFile(folder, "bad.kmz", "PK\3\4 but nothing more");
    EXPECT_EQ(loadKMZ(notZip, &broken.doc), 3);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error: Failed to unzip");
    EXPECT_TRUE(unpackRootEmpty());

    // A model file left by an earlier import is never found by a later one.
    writeZipArchive(folder / "second.kmz", {{"doc.kml", doc}});
    Doc second;
    // The archive lacks the model, although `folder/models/tri.dae` from `SetUp` lies right beside
    // it. Result 3 shows that the link is followed inside the unpacked files and not from the
    // place of the KMZ.
    EXPECT_EQ(loadKMZ(folder / "second.kmz", &second.doc), 3);
    EXPECT_TRUE(second.doc.model->objects.empty());
}

// Sends one cube through `importModelFile` as DAE, KML and KMZ and expects the same joined model
// from the three, so the steps after loading must treat these formats alike.
TEST_F(Kml, ColladaRowsJoinIsolatedEdgesAndLinkTwins)
{
    const bool savedWeld = bAutoMergeOrphanEdgesWhenOpenModel;
    // With the setting off, joined edges can come only from what the import does for these formats
    // by itself.
    bAutoMergeOrphanEdgesWhenOpenModel = false;
    // A cube around the origin as a soup of six quads (24 separate vertices).
    const char* corners[6][4] = {{"-1 -1 -1", "-1 1 -1", "1 1 -1", "1 -1 -1"}, {"-1 -1 1", "1 -1 1", "1 1 1", "-1 1 1"},
                                 {"-1 -1 -1", "1 -1 -1", "1 -1 1", "-1 -1 1"}, {"1 -1 -1", "1 1 -1", "1 1 1", "1 -1 1"},
                                 {"1 1 -1", "-1 1 -1", "-1 1 1", "1 1 1"}, {"-1 1 -1", "-1 -1 -1", "-1 -1 1", "-1 1 1"}};
    std::string positions, p;
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) {
            // Positions and indices are written in step, so index `4 * f + k` names the corner
            // just added: face 2, corner 3 is vertex 11. Each cube corner is written three times,
            // once per quad that meets there.
            positions += std::string(corners[f][k]) + " ";
            p += std::to_string(4 * f + k) + " ";
        }
    const std::string cube = collada(daeGeometries(daeGeometry("cube", positions, daePolylist("cube", "m", 6, "4 4 4 4 4 4", p))) +
                                     daeScene(daeNode("cube")));
    writeTestFile(folder / "models", "cube.dae", cube);
    const std::string doc = kml(kOgc, placemark("models/cube.dae"));
    writeZipArchive(folder / "cube.kmz", {{"doc.kml", doc}, {"models/cube.dae", cube}});
    const fs::path files[] = {folder / "models/cube.dae", writeTestFile(folder, "cube.kml", doc), folder / "cube.kmz"};
    for (const fs::path& file : files) {
        ui.messages.clear();
        Doc d;
        d.doc.documentPath = file.string();
        ASSERT_EQ(importModelFile(file, &d.doc, false), 0) << file;
        ASSERT_EQ(d.doc.model->objects.size(), 1u);
        EXPECT_EQ(ui.count(236), 1) << file;
        // Six quads have 24 sides. Joined in pairs they give the 12 edges of a cube; left isolated
        // they would stay 24.
        EXPECT_EQ(d.doc.model->objects[0]->edges.size(), 12u) << file;
        int mirrored = 0;
        for (const CEdge* e : d.doc.model->objects[0]->edges)
            mirrored += e->mirror != nullptr;
        // Of a cube's 12 edges 4 cross a middle plane and the other 8 lie in pairs on its two
        // sides, which is why 8 is the least to expect.
        EXPECT_GE(mirrored, 8) << file;
    }
    bAutoMergeOrphanEdgesWhenOpenModel = savedWeld;
}

// The pictures of a model in a KMZ are looked for as those of a COLLADA file of its own: where
// its URI names them, then by their name beside the model; one found nowhere is named.
TEST_F(Kml, KmzPicturesAreFoundByTheirUris)
{
    const std::string doc = kml(kOgc, placemark("models/m.dae"));
    struct Case {
        const char* initFrom;
        const char* entry; // of the picture in the archive
        bool found;
    };
    // The cases cover an absolute path of another machine, found by its file name beside the
    // model; percent escapes for a slash and a blank; and backslashes with a name in capitals. In
    // the last one the archive holds a different picture, which must not stand in for the one
    // named.
    const Case cases[] = {
        {"file:///C:/Users/anna/Textures/wood.tga", "models/wood.tga", true},
        {"..%2Fimages/Dach%20Ziegel.tga", "images/Dach Ziegel.tga", true},
        {"file://..\\images\\WOOD.TGA", "images/wood.tga", true},
        {"../images/gone.tga", "images/wood.tga", false},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        writeZipArchive(folder / "m.kmz", {{"doc.kml", doc},
                                           {"models/m.dae", texturedTriangleDae(c.initFrom)},
                                           {c.entry, tgaImage(2, 1, 200, 100, 50)}});
        Doc d;
        ASSERT_EQ(loadKMZ(folder / "m.kmz", &d.doc), 0) << c.initFrom;
        ASSERT_EQ(d.doc.model->materials.size(), 1u);
        const CMaterial& wood = *d.doc.model->materials[0];
        ASSERT_EQ(static_cast<bool>(wood.textureImage), c.found) << c.initFrom;
        if (c.found) {
            // Read after `loadKMZ` has returned and removed its folder, so the picture must be
            // held in memory by then.
            EXPECT_EQ(wood.textureImage->width, 2);
            EXPECT_TRUE(ui.messages.empty()) << c.initFrom;
        } else {
            ASSERT_EQ(ui.messages.size(), 1u) << c.initFrom;
            // The message names the picture as the model writes it, not by a path in the unpack
            // folder, which no longer exists.
            EXPECT_EQ(ui.messages[0].text, formatString(880, {c.initFrom}));
        }
        EXPECT_TRUE(unpackRootEmpty()) << c.initFrom;
    }
}

// A model placed mirrored inside a KMZ (a component flipped in its modeller) comes in with its
// faces outward; the placemark's own scale, negative or not, is not applied.
TEST_F(Kml, MirroredModelsInAKmzKeepTheirFacesOutward)
{
    // A scale of -1 along one axis turns the winding of the faces round, so the import has to turn
    // them back for the outside to stay outside.
    const std::string cube = collada(daeGeometries(daeUnitCube("cube", "polylist")) +
                                     daeScene("<node><scale>-1 1 1</scale><instance_geometry url=\"#cube\"/></node>"));
    const std::string doc = kml(kOgc, "<Placemark><Model><Scale><x>-1</x><y>1</y><z>1</z></Scale>"
                                      "<Link><href>models/cube.dae</href></Link></Model></Placemark>");
    writeZipArchive(folder / "flipped.kmz", {{"doc.kml", doc}, {"models/cube.dae", cube}});
    Doc d;
    d.doc.documentPath = (folder / "flipped.kmz").string();
    ASSERT_EQ(importModelFile(folder / "flipped.kmz", &d.doc, false), 0);
    ASSERT_EQ(d.doc.model->objects.size(), 1u);
    const CModelObject& object = *d.doc.model->objects[0];
    // Needed before the loop, which would pass without checking anything if there were no edges.
    ASSERT_EQ(object.edges.size(), 12u);
    for (const CEdge* edge : object.edges)
        EXPECT_TRUE(edge->convex) << "every fold of a cube is a mountain";
    double lowest = 0;
    for (const CVertex* v : object.vertices)
        lowest = std::min(lowest, v->z);
    // The file's x becomes the model's z. The node turns the range 0..1 into -1..0, so the lowest
    // is -1. If the placemark's x scale of -1 were applied too, the two would cancel and the
    // lowest would stay 0.
    EXPECT_DOUBLE_EQ(lowest, -1.0) << "the file's x, mirrored by the node alone";
}

} // namespace
