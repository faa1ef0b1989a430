/*
 * Checks how a GFdoc takes its first settings from the global options, counts pages, names
 * objects, materials and parts, notices a changed source model, and how display colours reach the
 * current model. Tests that depend on the global current document hold a CurrentDocument; the
 * others build a plain GFdoc on the stack. The options, the document pointer and the face colour
 * sink are globals shared by the whole test program, so what a test changes there has to be put
 * back before the next one runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

using patternfix::CurrentDocument;

namespace {

// Every test starts from the default options and leaves them so.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { resetOptionsToDefaults(); }
    void TearDown() override { resetOptionsToDefaults(); }
};

} // namespace

TEST_F(DocumentTest, NewDocumentStartsFromTheCurrentOptions)
{
    g_optionPaper.paperType = 1;
    g_optionPaper.marginSide = 7;
    iMountainLineStyle = 0;
    dValleyDot[1] = 4.5;
    bDrawFlaps = false;
    dDefaultFlapHeightMM = 6.5;
    iFlatEdgeAngle = 170;
    GFdoc doc;
    EXPECT_EQ(doc.pagesAcross, 1);
    EXPECT_EQ(doc.pagesDown, 1);
    EXPECT_EQ(doc.pattern, nullptr);
    EXPECT_EQ(doc.model, nullptr);
    EXPECT_EQ(doc.modelScale, -1.0);
    EXPECT_EQ(doc.settings.paper.paperType, 1);
    EXPECT_EQ(doc.settings.paper.marginSide, 7);
    EXPECT_EQ(doc.settings.mountainLineStyle, 0);
    EXPECT_EQ(doc.settings.valleyDash[1], 4.5);
    EXPECT_FALSE(doc.settings.drawFlaps);
    EXPECT_EQ(doc.settings.defaultFlapHeightMM, 6.5);
    EXPECT_EQ(doc.settings.flatEdgeAngle, 170);
    EXPECT_FALSE(doc.settings.showEdgeIds); // not taken from the options
    EXPECT_EQ(doc.animationStep, 0.05);
    EXPECT_EQ(doc.referenceModelHeightMM, 1600.0);
}

TEST_F(DocumentTest, NewHalfEdgesTakeTheCurrentDocumentsFlapHeight)
{
    // The half-edge is handed no document, so its flap height can only come from global state. The
    // option has to be set before the document is built, because the document copies it at
    // construction.
    dDefaultFlapHeightMM = 4.25;
    CurrentDocument doc;
    CVertex v(0, 0, 0);
    CHalfEdge h(&v, nullptr);
    EXPECT_EQ(h.flapHeight, 4.25);
}

TEST_F(DocumentTest, PageCountKeepsAPatternEndingOnTheBorderOnOnePage)
{
    CurrentDocument doc; // A4 portrait, 15 mm margins: 180 x 267 printable
    doc->pattern = new CPattern;
    doc->updatePageCount(true);
    EXPECT_EQ(doc->pagesAcross, 1); // no elements: one page, not an undefined count
    EXPECT_EQ(doc->pagesDown, 1);

    auto* text = new TKstring;
    doc->pattern->texts.push_back(text);
    struct Case {
        double right, bottom;
        int across, down;
    };
    // A printable page is 180 x 267, so a pattern ending exactly at 180 or 267 still fits on one
    // page, and one ending at 360.0 fits on two. An excess of 0.2 mm opens another page: 360.2 is
    // past 2 x 180 and 534.2 is past 2 x 267, so both give 3.
    for (const Case& c : {Case{180.0, 267.0, 1, 1}, Case{180.2, 267.2, 2, 2}, Case{360.0, 10, 2, 1}, Case{360.2, 534.2, 3, 3}}) {
        text->x = c.right - 20;
        text->width = 20;
        text->y = c.bottom - 10;
        text->height = 10;
        doc->updatePageCount(false);
        EXPECT_EQ(doc->pagesAcross, c.across) << c.right;
        EXPECT_EQ(doc->pagesDown, c.down) << c.bottom;
    }
    delete doc->pattern;
    doc->pattern = nullptr;
    // The last case left three pages across, so a result of 1 shows that a missing pattern resets
    // the count instead of keeping the old one.
    doc->updatePageCount(true);
    EXPECT_EQ(doc->pagesAcross, 1);
}

TEST_F(DocumentTest, ObjectAndMaterialNames)
{
    struct Case {
        std::vector<std::string> names, expected;
    };
    // Names are settled in list order and the first holder keeps its name. In the third case the
    // second "A" becomes "A-2", so the object that already had that name moves on to "A-2-2". In
    // the fourth, "A-2" is taken, so the repeats get "A-3" and "A-4". Empty names have a counter
    // of their own.
    for (const Case& c : {Case{{"Box", "", "Box", ""}, {"Box", "Object-1", "Box-2", "Object-2"}},
                          Case{{"Object-1", ""}, {"Object-1", "Object-1-2"}},
                          Case{{"A", "A", "A-2"}, {"A", "A-2", "A-2-2"}},
                          Case{{"A", "A-2", "A", "A", ""}, {"A", "A-2", "A-3", "A-4", "Object-1"}}}) {
        GFdoc doc;
        doc.model = new CModel(&doc);
        for (const std::string& name : c.names)
            fixtures::addObject(*doc.model, {}, false, name);
        // The number counts unnamed materials, not positions: the third material becomes
        // "Pattern-2" because "Wood" uses up no number.
        doc.model->materials = {new CMaterial, new CMaterial, new CMaterial};
        doc.model->materials[1]->name = "Wood";
        doc.makeObjectNamesUnique();
        std::vector<std::string> names;
        for (const CModelObject* o : doc.model->objects)
            names.push_back(o->name);
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(doc.model->materials[0]->name, "Pattern-1");
        EXPECT_EQ(doc.model->materials[1]->name, "Wood");
        EXPECT_EQ(doc.model->materials[2]->name, "Pattern-2");
    }
}

TEST_F(DocumentTest, PartsAreNamedAfterTheirObjects)
{
    GFdoc doc;
    doc.model = new CModel(&doc);
    CModelObject* box = fixtures::addObject(*doc.model, {}, false, "Box");
    CModelObject* ball = fixtures::addObject(*doc.model, {}, false, "Ball");
    doc.pattern = new CPattern;
    // Box gets three parts and Ball one. Only an object with several parts has its parts numbered,
    // in pattern order.
    for (CModelObject* o : {box, ball, box, box})
        doc.pattern->parts.push_back(new TKpart(doc.pattern, o));
    EXPECT_EQ(doc.pattern->parts[0]->name, "part#");
    doc.namePartsAfterObjects();
    EXPECT_EQ(doc.pattern->parts[0]->name, "Box-1");
    EXPECT_EQ(doc.pattern->parts[1]->name, "Ball");
    EXPECT_EQ(doc.pattern->parts[2]->name, "Box-2");
    EXPECT_EQ(doc.pattern->parts[3]->name, "Box-3");
}

TEST_F(DocumentTest, SourceFileChangeTest)
{
    const auto folder = makeTempFolder("src");
    auto touch = [](const std::filesystem::path& p) { std::ofstream(p) << "x"; };
    const auto obj = folder / "model.obj";
    const auto zdk = folder / "model.zdk";
    const auto upper = folder / "model.ZDK";
    for (const auto& p : {obj, zdk, upper})
        touch(p);
    GFdoc doc;
    struct Case {
        std::filesystem::path path;
        std::int64_t storedOffset; // stored time relative to the file's time
        bool changed;
    };
    // Only a file that exists and whose time differs from the stored one counts as changed. The
    // ".zdk" ending is exempt, and that comparison is case-sensitive, so "model.ZDK" is still
    // reported.
    for (const Case& c : {Case{folder / "missing.obj", -1000, false}, Case{zdk, -1000, false}, Case{obj, 0, false},
                          Case{obj, -1000, true}, Case{upper, -1000, true}}) {
        doc.sourceModelPath = c.path.string();
        doc.sourceModelWriteTime = getFileWriteTime(c.path.string()) + c.storedOffset;
        EXPECT_EQ(doc.isFileChangedOnDisk(), c.changed) << c.path << " " << c.storedOffset;
    }
}

TEST_F(DocumentTest, FirstDocumentIsCreatedOnce)
{
    // The global pointer is cleared so that the first call has to create a document and the second
    // has to find it.
    GFdoc* saved = g_pGFdoc;
    g_pGFdoc = nullptr;
    GFdoc* first = createFirstDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(createFirstDocument(), first);
    delete first;
    g_pGFdoc = saved;
}

TEST_F(DocumentTest, ColourZeroReachesTheCurrentModelsBuiltInMaterial)
{
    installFaceColorSink();
    {
        CurrentDocument doc;
        setDisplayColor(0, 0x336699); // no model yet: only the table changes
        doc->model = new CModel(doc.get());
        EXPECT_EQ(currentModelBuiltInMaterial(), &doc->model->defaultMaterial);
        setDisplayColor(0, 0x0000FF); // red
        // The reference binds to the model's own member, so the later checks read live values
        // after each colour change.
        const CMaterial& material = doc->model->defaultMaterial;
        EXPECT_FLOAT_EQ(material.diffuse[0], 1.0f);
        EXPECT_FLOAT_EQ(material.diffuse[1], 0.0f);
        EXPECT_FLOAT_EQ(material.displayColour[2], 0.0f);
        // The reset has to go through the sink as well: green rises from 0 to 1 with no other
        // call.
        resetDisplayColors();
        EXPECT_FLOAT_EQ(material.diffuse[1], 1.0f);
    }
    setFaceColorSink(nullptr);
}

