/*
 * Drives the modal coordinate wizard with scripted clicks and checks what it does to the model,
 * the hints and the globals. A PageDriver is set up first, and its timer then fires inside the
 * wizard's own modal loop, recording each new page and clicking the next scripted button while the
 * test is blocked in the call. After the call returns, the tests compare vertex positions, centre
 * and orientation with values taken beforehand. The view globals, edit mode and modified flag are
 * shared by the whole process, so the fixture resets them around every test.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "tests/support/TestDoubles.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/CoordinatesWizard.h"
#include "view3d/ViewGlobals.h"

namespace {

// What a page looked like when it showed.
struct Shown {
    // Object name of the dialog, which the tests use to tell the pages apart.
    std::string name;
    std::string title;
    std::string text;
    // Value of g_axisMarkerStep at the moment the page was recorded, because it is back at -1 once
    // the wizard has returned.
    int marker;
};

// Clicks the given buttons (or presses Esc for 0) on the pages as they show, one per page.
class PageDriver {
public:
    explicit PageDriver(std::deque<int> clicks) : clicks_(std::move(clicks))
    {
        // The wizard call blocks the test, so the clicks have to come from a timer that its modal
        // event loop keeps serving.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* page = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The timer ticks every 10 ms, so the same page is met many times; the mark on the
            // dialog makes sure it uses up only one entry.
            if (page == nullptr || page->property("driven").toBool())
                return;
            page->setProperty("driven", true);
            auto* text = page->findChild<QLabel*>("text");
            shown.push_back({page->objectName().toStdString(), page->windowTitle().toStdString(),
                             text ? text->text().toStdString() : std::string(), g_axisMarkerStep});
            // Runs after the page is recorded but before the click, while its buttons still exist.
            if (inspect)
                inspect(page);
            if (clicks_.empty())
                return;
            const int id = clicks_.front();
            // Removed before the click is sent, so the next page to show starts with its own
            // entry.
            clicks_.pop_front();
            if (id == 0) {
                QTest::keyClick(page, Qt::Key_Escape);
                return;
            }
            auto* button = page->findChild<QPushButton*>(QString("ctl_%1").arg(id));
            ASSERT_NE(button, nullptr) << id;
            QTest::mouseClick(button, Qt::LeftButton);
        });
        timer_.start(10);
    }
    std::vector<Shown> shown;
    // Optional check called once for each page with the open dialog.
    std::function<void(QDialog*)> inspect;

private:
    std::deque<int> clicks_;
    QTimer timer_;
};

// A box of the given sizes around `centre`.
fixtures::MeshData box(double sx, double sy, double sz, qvx::Vec3 centre)
{
    // The cube has side 1, so the factors are the full widths: with sx = 4 and centre.x = 1, the
    // corners at -0.5 and 0.5 land on x = -1 and x = 3.
    fixtures::MeshData m = fixtures::cube(0.5);
    for (qvx::Vec3& p : m.positions)
        p = {centre.x + p.x * sx, centre.y + p.y * sy, centre.z + p.z * sz};
    return m;
}

// Lists vertices object by object in stored order. Comparing two such lists by index relies on the
// wizard keeping that order.
std::vector<qvx::Vec3> positions(const CModel& model)
{
    std::vector<qvx::Vec3> out;
    for (const CModelObject* o : model.objects)
        for (const CVertex* v : o->vertices)
            out.push_back(v->pos());
    return out;
}

void expectNear(const qvx::Vec3& a, const qvx::Vec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

// Takes the values row by row. The index has already moved on when a failure message is built,
// hence i - 1.
void expectMatrix(const qvx::Mat3& m, std::initializer_list<double> values)
{
    int i = 0;
    for (double v : values)
        EXPECT_NEAR(m.m[i++], v, 1e-12) << i - 1;
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        resetViewGlobals();
        g_modelEditMode = 0;
        setModifiedFlag(false);
    }
    // A box 4 x 2 x 1 centred at (1, 2, 3).
    const fixtures::MeshData mesh = box(4, 2, 1, {1, 2, 3});
};

} // namespace

TEST_F(WizardTest, PagesShowTheirTitlesTextsButtonsAndColours)
{
    ViewDocument doc(&mesh);
    // Not passed to the wizard, yet it receives the hints, so it has to exist before the wizard
    // runs.
    RecordingCoreUi ui;
    struct Page {
        const char* name;
        const char* title;
        const char* text;
        std::vector<std::pair<int, const char*>> buttons;
        std::vector<std::pair<int, unsigned>> colours;
    };
    const Page pages[] = {
        {"dlg_139", "Change Model Coordinates (1/4)", "Flip faces? (Back faces are colored dark gray)",
         {{2, "No Flip"}, {1, "Flip"}, {3, "Close"}}, {}},
        {"dlg_128", "Change Model Coordinates (2/4)", "Adjust Front by specifying front color.",
         {{1, "Next"}, {1008, "<< Back"}, {2, "Finish"}},
         {{1003, 0x80FF80}, {1004, 0x8080FF}, {1005, 0xFF8080}, {1006, 0x80FFFF}, {1007, 0xFF80FF}}},
        {"dlg_130", "Change Model Coordinates (3/4)", "Adjust Bottom by specifying bottom color.",
         {{1, "Next"}, {1008, "<< Back"}, {2, "Finish"}}, {{1003, 0x80FF80}, {1004, 0x8080FF}, {1005, 0xFF8080}}},
        {"dlg_134", "Change Model Coordinates (4/4)", "Mirror the model left-right?",
         {{2, "Don't Mirror (Finish)"}, {1, "Mirror"}, {1008, "<< Back"}}, {}},
    };
    // No Flip, Next, Next, Don't Mirror: this visits all four pages without altering the model, so
    // the wizard returns false.
    PageDriver driver({2, 1, 1, 2});
    int page = 0;
    driver.inspect = [&](QDialog* dialog) {
        // The increment makes page 1-based for the rest of the lambda, which the default button
        // check below depends on.
        const Page& p = pages[page++];
        for (const auto& [id, text] : p.buttons) {
            auto* button = dialog->findChild<QPushButton*>(QString("ctl_%1").arg(id));
            ASSERT_NE(button, nullptr) << p.name << " " << id;
            EXPECT_EQ(button->text().toStdString(), text);
        }
        const QList<CMySimpleButton*> colours = dialog->findChildren<CMySimpleButton*>();
        // The exact count also catches surplus colour buttons; pages 1 and 4 must have none.
        ASSERT_EQ(colours.size(), static_cast<qsizetype>(p.colours.size())) << p.name;
        for (const auto& [id, colour] : p.colours) {
            auto* button = dialog->findChild<CMySimpleButton*>(QString("ctl_%1").arg(id));
            ASSERT_NE(button, nullptr) << p.name << " " << id;
            EXPECT_EQ(button->colour, colour) << p.name << " " << id;
        }
        // Next is the default on pages 2 and 3; on pages 1 and 4 it is button 2, the choice that
        // leaves the model as it is.
        const int defaultId = page == 2 || page == 3 ? 1 : 2;
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QString("ctl_%1").arg(defaultId))->isDefault()) << p.name;
    };
    EXPECT_FALSE(runCoordinatesWizard(*doc.model(), nullptr));
    // Has to stop the test on a mismatch, since the loop below indexes four entries.
    ASSERT_EQ(driver.shown.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(driver.shown[i].name, pages[i].name);
        EXPECT_EQ(driver.shown[i].title, pages[i].title);
        EXPECT_EQ(driver.shown[i].text, pages[i].text);
        // The marker step is still unset on the first page and then equals the page index: 1, 2,
        // 3.
        EXPECT_EQ(driver.shown[i].marker, i == 0 ? -1 : i);
    }
    // Hints 10, 10, 11 (the bottom view), 10 before the pages, 10 at the end.
    EXPECT_EQ(ui.hints, (std::vector<int>{10, 10, 11, 10, 10}));
    EXPECT_EQ(g_axisMarkerStep, -1);
}

TEST_F(WizardTest, ResultsOfTheClickSequences)
{
    // Each case: the clicks, the expected result and the image of the model's (x, y, z) relative to
    // its centre; the orientation matrix becomes that map times the old one (here the identity).
    struct Case {
        const char* what;
        std::deque<int> clicks;
        // Expected return value. It covers turns only: flipping the faces sets invertedFaces but
        // still returns false.
        bool changed;
        bool inverted;
        std::function<qvx::Vec3(const qvx::Vec3&)> turn;
        // One hint for each page shown, 11 for the bottom page and 10 for the others, plus a
        // closing 10 that Close on page 1 leaves out. A colour click moves on a page, so 2, 1003,
        // 2 gives 10, 10, 11 and the final 10.
        std::vector<int> hints;
    } cases[] = {
        {"Close on page 1", {3}, false, false, [](const qvx::Vec3& p) { return p; }, {10}},
        {"Esc on pages 1 and 2", {0, 0}, false, false, [](const qvx::Vec3& p) { return p; }, {10, 10, 10}},
        {"Flip, then Finish", {1, 2}, false, true, [](const qvx::Vec3& p) { return p; }, {10, 10, 10}},
        {"Flip, then Esc on page 2", {1, 0}, false, true, [](const qvx::Vec3& p) { return p; }, {10, 10, 10}},
        {"front light green", {2, 1003, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{p.z, p.y, -p.x}; }, {10, 10, 11, 10}},
        {"front light red", {2, 1004, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{-p.z, p.y, p.x}; }, {10, 10, 11, 10}},
        {"front light blue", {2, 1005, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{p.x, -p.z, p.y}; }, {10, 10, 11, 10}},
        {"front light yellow", {2, 1006, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{p.x, p.z, -p.y}; }, {10, 10, 11, 10}},
        {"front light magenta", {2, 1007, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{-p.x, p.y, -p.z}; }, {10, 10, 11, 10}},
        {"bottom light green", {2, 1, 1003, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{-p.y, p.x, p.z}; }, {10, 10, 11, 10, 10}},
        {"bottom light red", {2, 1, 1004, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{p.y, -p.x, p.z}; }, {10, 10, 11, 10, 10}},
        {"bottom light blue: upside down", {2, 1, 1005, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{-p.x, -p.y, p.z}; }, {10, 10, 11, 10, 10}},
        // Going back undoes nothing: green twice is 180 degrees about Y.
        {"green, Back, No Flip, green", {2, 1003, 1008, 1008, 2, 1003, 2}, true, false,
         [](const qvx::Vec3& p) { return qvx::Vec3{-p.x, p.y, -p.z}; }, {10, 10, 11, 10, 10, 10, 11, 10}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ViewDocument doc(&mesh);
        RecordingCoreUi ui;
        CModel& model = *doc.model();
        const qvx::Vec3 centre = model.centre;
        // Copied before the run, because the wizard moves the vertices in place.
        const std::vector<qvx::Vec3> before = positions(model);
        const std::size_t objects = model.objects.size();
        PageDriver driver(k.clicks);
        EXPECT_EQ(runCoordinatesWizard(model, nullptr), k.changed);
        EXPECT_EQ(model.invertedFaces, k.inverted);
        // The wizard must not leave extra objects behind in the model.
        EXPECT_EQ(model.objects.size(), objects);
        EXPECT_EQ(ui.hints, k.hints);
        EXPECT_EQ(g_axisMarkerStep, -1);
        const std::vector<qvx::Vec3> after = positions(model);
        ASSERT_EQ(after.size(), before.size());
        // Turns are about the model's centre, not the origin. For light green, the corner (3, 3,
        // 3.5) is (2, 1, 0.5) from the centre (1, 2, 3), turns to (0.5, 1, -2) and ends at (1.5,
        // 3, 1).
        for (std::size_t i = 0; i < before.size(); ++i)
            expectNear(after[i], centre + k.turn(before[i] - centre));
        // The images of the unit axes are the columns of the turn matrix. Light green gives x =
        // (0, 0, -1), y = (0, 1, 0), z = (1, 0, 0), so the rows are (0, 0, 1), (0, 1, 0), (-1, 0,
        // 0).
        const qvx::Vec3 x = k.turn({1, 0, 0}), y = k.turn({0, 1, 0}), z = k.turn({0, 0, 1});
        expectMatrix(model.orientation, {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z});
        expectNear(model.centre, centre);
    }
}

TEST_F(WizardTest, MirrorIsAtThePlaneXZeroAndNegatesTheFirstRow)
{
    // 100 units wide, centred at x = 50; and one less than 2 units across, whose box the axis
    // markers must not widen.
    struct Case {
        fixtures::MeshData mesh;
        qvx::Vec3 centre;
    } cases[] = {{box(100, 10, 10, {50, 0, 0}), {50, 0, 0}}, {box(0.5, 0.2, 0.1, {3, 1, 2}), {3, 1, 2}}};
    for (const Case& k : cases) {
        ViewDocument doc(&k.mesh);
        RecordingCoreUi ui;
        CModel& model = *doc.model();
        // Nine different values, so that negating a wrong row or a column would show.
        model.orientation = qvx::Mat3{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
        const qvx::Vec3 size = model.boxMax - model.boxMin;
        // The last 1 is Mirror on page 4; both earlier colour pages are passed with Next.
        PageDriver driver({2, 1, 1, 1});
        EXPECT_TRUE(runCoordinatesWizard(model, nullptr));
        EXPECT_EQ(driver.shown.back().name, "dlg_134");
        // The mirror plane is x = 0 rather than the model's centre, so a centre at x = 50 moves to
        // x = -50.
        expectNear(model.centre, {-k.centre.x, k.centre.y, k.centre.z});
        expectNear(model.boxMax - model.boxMin, size);
        expectMatrix(model.orientation, {-1, -2, -3, 4, 5, 6, 7, 8, 9});
        // Mirrored faces keep facing outwards.
        for (const CFace* f : model.objects[0]->faces) {
            // Mirroring one axis reverses the winding of the corners, which would turn normals
            // inwards if left alone. On a box, the vector from the centre to any corner of a face
            // has a positive part along that face's outward normal.
            const qvx::Vec3 out = f->corners[0]->vertex->pos() - model.centre;
            EXPECT_GT(qvx::dot(f->normal, out), 0.0);
        }
    }
}

TEST_F(WizardTest, CommandEndsTheShapeToolAndRelinksMirrorEdgesOnlyAfterAChange)
{
    // A cube centred on the origin is its own mirror image, also after a quarter turn, so its
    // edges have partners to link.
    const fixtures::MeshData symmetric = box(2, 2, 2, {0, 0, 0});
    ViewDocument doc(&symmetric);
    RecordingCoreUi ui;
    CModel& model = *doc.model();
    const std::size_t undo = doc->undo3DList.size();
    g_modelEditMode = 4;
    {
        // The block ends this driver before the next one starts; otherwise its timer could mark
        // the next page as driven with no clicks left.
        PageDriver driver({3});
        onChangeModelCoordinates(nullptr);
    }
    EXPECT_EQ(g_modelEditMode, 0);
    EXPECT_EQ(ui.refreshes, std::vector<RefreshTarget>{RefreshTarget::StatusBar});
    // The command adds a 13 before and after the single 10 of page 1.
    EXPECT_EQ(ui.hints, (std::vector<int>{13, 10, 13}));
    // No change: the mirror links stay as they were (cleared here to see whether they come back).
    for (CEdge* e : model.objects[0]->edges)
        e->mirror = nullptr;
    {
        PageDriver driver({3});
        onChangeModelCoordinates(nullptr);
    }
    for (const CEdge* e : model.objects[0]->edges)
        EXPECT_EQ(e->mirror, nullptr);
    EXPECT_FALSE(isModified()); // nothing changed
    // A turn: the links are rebuilt.
    {
        // No Flip, light green, Finish: a quarter turn about Y.
        PageDriver driver({2, 1003, 2});
        onChangeModelCoordinates(nullptr);
    }
    int linked = 0;
    for (const CEdge* e : model.objects[0]->edges)
        linked += e->mirror != nullptr;
    EXPECT_GT(linked, 0);
    EXPECT_TRUE(isModified()); // the turned model is what a save writes now
    // The command records no 3D undo step, even for a turn.
    EXPECT_EQ(doc->undo3DList.size(), undo);
}
