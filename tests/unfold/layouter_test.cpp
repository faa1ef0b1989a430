#include "unfold/Layouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr double kPw = 180.0; // A4 portrait with 15 mm margins
constexpr double kPh = 267.0;

// A current document with a model object to hang faces on and an empty pattern; the options
// are back at their defaults before and after.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        previous_ = g_pGFdoc;
        doc_ = new GFdoc;
        g_pGFdoc = doc_;
        doc_->model = new CModel(doc_);
        object_ = new CModelObject(doc_->model);
        doc_->model->objects.push_back(object_);
        doc_->pattern = new CPattern;
        ASSERT_DOUBLE_EQ(doc_->settings.paper.getPrintableWidth(), kPw);
        ASSERT_DOUBLE_EQ(doc_->settings.paper.getPrintableHeight(), kPh);
    }
    void TearDown() override
    {
        g_pGFdoc = previous_;
        delete doc_;
        resetOptionsToDefaults();
    }

    CPattern& pattern() { return *doc_->pattern; }

    // A one-face rectangular part w x h at (x, y) whose four sides are outline edges.
    TKpart* addPart(double w, double h, int material = -1, double x = 0, double y = 0)
    {
        auto* face = new CFace(object_);
        face->materialIndex = material;
        object_->faces.push_back(face);
        const qvx::Vec2 corners[4] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
        for (const qvx::Vec2& p : corners) {
            auto* v = new CVertex(p.x, 0.0, p.y);
            object_->vertices.push_back(v);
            auto* c = new CHalfEdge(v, face);
            c->pos2D = p;
            c->hasFlap = false;
            face->corners.push_back(c);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            face->corners[i]->next = face->corners[(i + 1) % 4];
        }
        face->normal = {0, -1, 0};
        auto* part = new TKpart(&pattern(), object_);
        pattern().parts.push_back(part);
        part->faces.push_back(face);
        face->part = part;
        for (CHalfEdge* c : face->corners) {
            auto* record = new CPartEdge;
            record->thisSide = c;
            record->lineKind = kLineCut;
            c->partEdge = record;
            part->edges.push_back(record);
        }
        part->x = x;
        part->y = y;
        part->updateBounds();
        return part;
    }

    struct Placement {
        double x, y, width, height;
        std::vector<qvx::Vec2> corners;
        bool operator==(const Placement&) const = default;
    };
    std::vector<Placement> placements()
    {
        std::vector<Placement> out;
        for (const TKpart* part : pattern().parts) {
            Placement p{part->x, part->y, part->width, part->height, {}};
            for (const CHalfEdge* c : part->faces[0]->corners)
                p.corners.push_back(c->pos2D);
            out.push_back(p);
        }
        return out;
    }

    int layout() { return CLayouter2(&pattern()).layoutParts(nullptr); }

    GFdoc* doc_ = nullptr;
    GFdoc* previous_ = nullptr;
    CModelObject* object_ = nullptr;
};

bool onOnePage(const TKpart* p)
{
    return std::floor(p->x / kPw) == std::floor((p->x + p->width - 1e-9) / kPw) &&
           std::floor(p->y / kPh) == std::floor((p->y + p->height - 1e-9) / kPh);
}

TEST_F(LayoutTest, PartsGoToTheirPackedPlacesAndTheExtentFollows)
{
    for (int i = 0; i < 10; ++i)
        addPart(50, 50, -1, 500, 500);
    ASSERT_EQ(layout(), 0);
    const double expected[][2] = {{2.5, 2.5}, {57.5, 2.5}, {112.5, 2.5}, {2.5, 57.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(pattern().parts[i]->x, expected[i][0]);
        EXPECT_DOUBLE_EQ(pattern().parts[i]->y, expected[i][1]);
    }
    EXPECT_DOUBLE_EQ(pattern().extent.x, 2.5);
    EXPECT_DOUBLE_EQ(pattern().extent.y, 2.5);
}

TEST_F(LayoutTest, TurnsPartsThatFitAPageOnlyWhenTurned)
{
    TKpart* wide = addPart(200, 100);
    TKpart* tall = addPart(170, 600); // fits across unturned: never turned
    ASSERT_EQ(layout(), 0);
    EXPECT_NEAR(wide->width, 100, 1e-9);
    EXPECT_NEAR(wide->height, 200, 1e-9);
    EXPECT_TRUE(onOnePage(wide));
    EXPECT_NEAR(tall->width, 170, 1e-9);
    EXPECT_NEAR(tall->height, 600, 1e-9);
}

TEST_F(LayoutTest, WithoutPageAvoidanceNothingTurnsAndAllGoIntoOneStrip)
{
    bNotCrossPaperBorder = false;
    TKpart* wide = addPart(200, 100);
    TKpart* small = addPart(30, 30);
    ASSERT_EQ(layout(), 0);
    EXPECT_NEAR(wide->width, 200, 1e-9);
    EXPECT_DOUBLE_EQ(wide->x, 2.5);
    EXPECT_DOUBLE_EQ(wide->y, 2.5);
    // The strip is as wide as the widest part: the small one goes below it.
    EXPECT_DOUBLE_EQ(small->x, 2.5);
    EXPECT_DOUBLE_EQ(small->y, 107.5);
}

TEST_F(LayoutTest, SeparateMaterialsNeverShareAPage)
{
    TKpart* a = addPart(20, 20, 0);
    TKpart* b = addPart(20, 20, 3);
    TKpart* c = addPart(20, 20, 0);
    ASSERT_EQ(layout(), 0);
    EXPECT_EQ(std::floor(a->x / kPw), std::floor(c->x / kPw));
    EXPECT_EQ(std::floor(a->y / kPh), std::floor(c->y / kPh));
    EXPECT_TRUE(std::floor(a->x / kPw) != std::floor(b->x / kPw) || std::floor(a->y / kPh) != std::floor(b->y / kPh));

    bUnfoldSeparateMaterials = false;
    ASSERT_EQ(layout(), 0);
    EXPECT_LT(b->x + b->width, kPw);
    EXPECT_LT(b->y + b->height, kPh);
}

TEST_F(LayoutTest, FitToOnePageScalesTheStripOntoThePage)
{
    bUnfoldFitOnePage = true;
    doc_->model->size = 100; // spacing 5 model units
    doc_->settings.defaultFlapHeightMM = 3;
    TKpart* part = addPart(70, 20);
    TKpart* turnable = addPart(200, 10); // would be turned on pages; never in this mode
    ASSERT_EQ(layout(), 0);
    // One strip as wide as the widest part with spacing (205); the used extent is 205 x 40.
    const double factor = kPw / 205;
    EXPECT_NEAR(turnable->width, 200 * factor, 1e-9);
    EXPECT_NEAR(turnable->height, 10 * factor, 1e-9);
    EXPECT_NEAR(part->x, 2.5 * factor, 1e-9);
    EXPECT_NEAR(part->width, 70 * factor, 1e-9);
    EXPECT_NEAR(turnable->x + turnable->width + 2.5 * factor, kPw, 1e-9); // fills the width
    EXPECT_NEAR(doc_->settings.defaultFlapHeightMM, 2.6, 1e-12);          // 3 x 0.878, in tenths

    // A negative flap height (from a damaged file) ends as 0, not below.
    doc_->settings.defaultFlapHeightMM = -3;
    ASSERT_EQ(layout(), 0);
    EXPECT_EQ(doc_->settings.defaultFlapHeightMM, 0.0);

    // A flap height that does not scale to whole tenths is rounded to them.
    doc_->settings.defaultFlapHeightMM = 3.33;
    ASSERT_EQ(layout(), 0);
    const double tenths = doc_->settings.defaultFlapHeightMM * 10;
    EXPECT_NEAR(tenths, std::round(tenths), 1e-9);
}

TEST_F(LayoutTest, FitToOnePageWithNothingToMeasureDividesByNothing)
{
    bUnfoldFitOnePage = true;
    doc_->model->size = 0;
    for (bool tight : {false, true}) {
        bPackPartsTightly = tight;
        TKpart* part = addPart(0, 0);
        ASSERT_EQ(layout(), 0);
        EXPECT_TRUE(std::isfinite(part->x) && std::isfinite(part->y));
        EXPECT_TRUE(std::isfinite(doc_->settings.defaultFlapHeightMM));
    }
}

TEST_F(LayoutTest, NegativeSpacingCountsAsNone)
{
    dPartsLayoutSpaceMM = -10;
    for (bool tight : {false, true}) {
        bPackPartsTightly = tight;
        TKpart* a = addPart(40, 40);
        TKpart* b = addPart(40, 40);
        ASSERT_EQ(layout(), 0);
        EXPECT_GE(a->x, 0.0);
        EXPECT_GE(a->y, 0.0);
        EXPECT_FALSE(a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
                     b->y < a->y + a->height);
    }
}

TEST_F(LayoutTest, ProgressWindowAppearsOnlyAboveThePartCount)
{
    struct Case {
        bool tight;
        int parts;
        bool window;
    };
    for (const Case c : {Case{true, 50, false}, Case{true, 51, true}, Case{false, 500, false}, Case{false, 501, true}}) {
        bPackPartsTightly = c.tight;
        while (static_cast<int>(pattern().parts.size()) < c.parts)
            addPart(5, 5);
        RecordingCoreUi ui;
        ASSERT_EQ(layout(), 0);
        ASSERT_EQ(ui.progressLogs.size(), c.window ? 1u : 0u) << c.parts;
        if (!c.window)
            continue;
        const RecordingProgress::Log& log = ui.progressLogs.front();
        const std::string n = std::to_string(c.parts);
        EXPECT_EQ(log.title, "Laying out...");
        EXPECT_EQ(log.upper, c.parts);
        EXPECT_EQ(log.beginModalCalls, 1);
        EXPECT_TRUE(log.destroyed);
        if (c.tight) {
            ASSERT_EQ(log.messages.size(), 2u * c.parts);
            EXPECT_EQ(log.messages.front(), "Preparing...  0/" + n);
            EXPECT_EQ(log.positions.front(), 0);
            EXPECT_EQ(log.messages[c.parts], "Laying out...  0/" + n);
            EXPECT_EQ(log.messages[c.parts + 3], "Laying out...  3/" + n);
            EXPECT_EQ(log.positions[c.parts + 3], 3);
        } else {
            ASSERT_EQ(log.messages.size(), 16u); // before every 32nd part
            EXPECT_EQ(log.messages.front(), "Laying out...  0/" + n);
            EXPECT_EQ(log.messages[1], "Laying out...  32/" + n);
        }
        EXPECT_EQ(ui.count(126), 0);
    }
}

TEST_F(LayoutTest, CancelLeavesEveryPartWhereItWas)
{
    for (bool tight : {false, true}) {
        bPackPartsTightly = tight;
        while (pattern().parts.size() < 520)
            addPart(pattern().parts.size() % 7 ? 20 : 200, 100, -1, 1000, 1000); // every 7th is turned
        const auto before = placements();
        RecordingCoreUi ui;
        ui.cancelProgressAfterPumps = tight ? 550 : 2; // the tight run cancels while placing
        EXPECT_EQ(layout(), 1);
        EXPECT_EQ(ui.count(126), 1);
        EXPECT_EQ(ui.messages.size(), 1u);
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        EXPECT_TRUE(ui.progressLogs.front().destroyed);
        EXPECT_TRUE(placements() == before) << (tight ? "tight" : "rectangles");
    }
}

// A few parts a thousand pages across: the layout shows its window, reports before each of
// them, and a Cancel there leaves every part where it was.
TEST_F(LayoutTest, PartsFarLargerThanAPageShowProgressAndCanBeCancelled)
{
    for (int i = 0; i < 3; ++i)
        addPart(1000 * kPw, 1000 * kPh, -1, 50.0 * i, 10.0);
    addPart(20, 20);
    {
        RecordingCoreUi ui;
        ASSERT_EQ(layout(), 0);
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        const RecordingProgress::Log& log = ui.progressLogs.front();
        EXPECT_EQ(log.title, "Laying out...");
        EXPECT_EQ(log.messages, (std::vector<std::string>{"Laying out...  0/4", "Laying out...  1/4", "Laying out...  2/4"}));
        EXPECT_TRUE(log.destroyed);
        for (int i = 0; i < 3; ++i) {
            const TKpart* a = pattern().parts[size_t(i)];
            EXPECT_EQ(std::fmod(a->x - 2.5, kPw), 0.0) << "a block starts at a page corner";
            EXPECT_EQ(std::fmod(a->y - 2.5, kPh), 0.0);
            for (int j = 0; j < i; ++j) {
                const TKpart* b = pattern().parts[size_t(j)];
                EXPECT_FALSE(a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
                             b->y < a->y + a->height);
            }
        }
    }
    for (TKpart* part : pattern().parts) {
        part->x = 7.0;
        part->y = 9.0;
    }
    const auto before = placements();
    RecordingCoreUi ui;
    ui.cancelProgressAfterPumps = 1;
    EXPECT_EQ(layout(), 1);
    EXPECT_EQ(ui.count(126), 1);
    EXPECT_TRUE(placements() == before);
}

// The pages of a layout are bounded, with rectangles or tightly packed: parts that would need
// more pages than a layout holds (a paper of a micrometre, parts of hundreds of metres) are
// refused at once with a message, every part keeping its place and orientation, while the
// smallest paper the page settings allow still takes a grid of 1,800 parts. A layout that went
// ahead all the same would be cancelled at its first progress report, not run for minutes.
TEST_F(LayoutTest, LayoutsNeedingMorePagesThanALayoutHoldsAreRefusedAtOnce)
{
    struct Case {
        const char* what;
        double paperSide;
        int margin;
        double partSide;
        int parts;
        bool refused;
    } cases[] = {
        {"a paper of a micrometre", 0.001, 0, 20.0, 1800, true},
        {"the smallest paper the page settings allow", 50.0, 22, 20.0, 1800, false},
        {"parts of 200 m on A4", 0.0, 15, 200000.0, 600, true},
    };
    for (const Case& c : cases) {
        for (bool tight : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (tight ? ", tight" : ", rectangles"));
            TearDown();
            SetUp();
            bPackPartsTightly = tight;
            CPaper& paper = doc_->settings.paper;
            if (c.paperSide > 0.0) {
                paper.paperType = kPaperTypeCustom;
                paper.customWidth = paper.customHeight = c.paperSide;
            }
            paper.marginSide = paper.marginTop = c.margin;
            for (int i = 0; i < c.parts; ++i)
                addPart(c.partSide, c.partSide, -1, 7.0 * i, 9.0);
            addPart(200, 100, -1, 3.0, 5.0); // turned on A4 when laid out
            const auto before = placements();
            RecordingCoreUi ui;
            if (!c.refused) {
                ASSERT_EQ(layout(), 0);
                EXPECT_TRUE(ui.messages.empty());
                continue;
            }
            ui.cancelProgressAfterPumps = 1;
            ASSERT_EQ(layout(), 1);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].text.find("more than the 1000000 a layout can hold"), std::string::npos)
                << ui.messages[0].text;
            EXPECT_TRUE(ui.progressLogs.empty());
            EXPECT_TRUE(placements() == before);
        }
    }
}

// The refusal speaks the interface language, as every other message does.
TEST_F(LayoutTest, TheRefusalOfTooManyPagesIsTranslated)
{
    const std::filesystem::path catalogs = catalogFolder();
    ASSERT_EQ(setUiLanguage(LangGerman, catalogs), LangGerman);
    CPaper& paper = doc_->settings.paper;
    paper.paperType = kPaperTypeCustom;
    paper.customWidth = paper.customHeight = 0.001;
    paper.marginSide = paper.marginTop = 0;
    for (int i = 0; i < 1800; ++i)
        addPart(20.0, 20.0, -1, 7.0 * i, 9.0);
    RecordingCoreUi ui;
    ui.cancelProgressAfterPumps = 1;
    const int result = layout();
    setUiLanguage(LangEnglish);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    // Its numbers are written the German way, as the German texts write theirs.
    const std::regex german(R"(etwa \d{1,3}(\.\d{3})+ Seiten, mehr als die 1\.000\.000, die eine Anordnung )"
                            R"(fassen kann, auf Papier von 0,0 x 0,0 mm\.)");
    EXPECT_TRUE(std::regex_search(ui.messages[0].text, german)) << ui.messages[0].text;
}

TEST_F(LayoutTest, TightPackingStartsAtCellOneOne)
{
    bPackPartsTightly = true;
    TKpart* part = addPart(50, 50, -1, 300, 300);
    ASSERT_EQ(layout(), 0);
    EXPECT_DOUBLE_EQ(part->x, 3.75);
    EXPECT_DOUBLE_EQ(part->y, 3.75);
    // A given document always means the rectangle layout.
    ASSERT_EQ(CLayouter2(&pattern()).layoutParts(doc_), 0);
    EXPECT_DOUBLE_EQ(part->x, 2.5);
}

TEST_F(LayoutTest, TightPackingIncludesDrawnFlaps)
{
    bPackPartsTightly = true;
    TKpart* a = addPart(40, 40, 0);
    TKpart* b = addPart(40, 40, 0);
    // A 10 mm flap on the right side of a (edge 2 runs from (w,h) to (w,0)).
    CHalfEdge* side = a->edges[2]->thisSide;
    side->hasFlap = true;
    side->flapHeight = 10;
    a->updateBounds();
    ASSERT_GT(a->width, 45.0);
    for (bool drawFlaps : {true, false}) {
        doc_->settings.drawFlaps = drawFlaps;
        ASSERT_EQ(layout(), 0);
        EXPECT_FALSE(a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
                     b->y < a->y + a->height);
    }
}

TEST_F(LayoutTest, EmptyPatternChangesNothing)
{
    for (bool tight : {false, true}) {
        bPackPartsTightly = tight;
        RecordingCoreUi ui;
        EXPECT_EQ(layout(), 0);
        EXPECT_TRUE(ui.progressLogs.empty());
        EXPECT_TRUE(ui.messages.empty());
    }
}

} // namespace
