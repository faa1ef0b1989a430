/*
 * Tests the reference model from reading its file through the height dialog to installing,
 * clearing, showing and fading it. Small OBJ and COLLADA files are written to a temporary folder
 * and loaded into a document, while a recording UI collects the messages and hints. The remembered
 * path, height, rotation, visibility and opacity are global options, so the fixture resets them
 * around each test. Modal dialogs block the call that opens them and are therefore operated from a
 * timer, whereas the dialogs built directly in a test are shown without blocking and clicked in
 * sequence.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "importers/run/ImportBudget.h"
#include "platform/Strings.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "tests/view3d/ViewFixtures.h"
#include "view3d/ReferenceModel.h"

namespace fs = std::filesystem;

namespace {

// An OBJ box from (x0, y0, z0) to (x1, y1, z1).
std::string objBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    std::string text;
    // The bits of i choose the low or high value for x, y and z: i = 5 gives (x1, y0, z1). OBJ
    // counts vertices from 1, so that corner is number 6 in the faces. Seventeen digits bring a
    // double back unchanged.
    for (int i = 0; i < 8; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
        text += line;
    }
    return text + "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

// A COLLADA document with one tetrahedron of the given extents.
std::string daeTetra(double x, double y, double z)
{
    // One corner at the origin and one on each axis, so the extents are exactly the three
    // arguments. Four points of three numbers make the count of 12.
    char positions[200];
    std::snprintf(positions, sizeof positions, "0 0 0 %g 0 0 0 %g 0 0 0 %g", x, y, z);
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                       "<library_geometries><geometry id=\"g\"><mesh>"
                       "<source id=\"g-pos\"><float_array id=\"g-pos-array\" count=\"12\">") +
           positions +
           "</float_array></source>"
           "<vertices id=\"g-vtx\"><input semantic=\"POSITION\" source=\"#g-pos\"/></vertices>"
           "<triangles material=\"m\" count=\"4\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
           "<p>0 2 1 0 1 3 0 3 2 1 2 3</p></triangles></mesh></geometry></library_geometries>"
           "<library_visual_scenes><visual_scene id=\"s\"><node><instance_geometry url=\"#g\"/></node>"
           "</visual_scene></library_visual_scenes></COLLADA>\n";
}

// Runs `action` on every modal dialog that shows from now on, once each, until stopped.
class ModalDriver {
public:
    // The driver must exist before the call that opens the dialog, since that call returns only
    // once the dialog has closed. The dialog's own event loop keeps the timer firing meanwhile.
    // The timer is a member, so the ticks end with the driver and the captured pointer does not
    // outlive it.
    explicit ModalDriver(std::function<void(QDialog*)> action) : action_(std::move(action))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->property("driven").toBool())
                return;
            // Marked before the action runs: the timer ticks every 10 ms, and a dialog that stays
            // open, or an action that processes events, would otherwise be handled again.
            dialog->setProperty("driven", true);
            ++seen;
            action_(dialog);
        });
        timer_.start(10);
    }
    // Number of dialogs handled so far. Tests compare it to tell whether a call opened one.
    int seen = 0;

private:
    std::function<void(QDialog*)> action_;
    QTimer timer_;
};

// Finds a child widget by its object name, "ctl_" and the id. A wrong id or widget type records a
// failure but still returns null, so callers that use the result directly need an id that exists
// with that type.
template <typename T>
T* control(QWidget& dialog, int id)
{
    T* w = dialog.findChild<T*>(QString("ctl_%1").arg(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Replaces the whole text by real key events, one character at a time, so the dialog reacts to
// each intermediate text as it does to a user's typing.
void type(QWidget& dialog, int id, const QString& text)
{
    QLineEdit* edit = control<QLineEdit>(dialog, id);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class ReferenceModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetOptionsToDefaults();
        folder = makeTempFolder("figure");
    }
    // The options are global to the process, so a test's changes would otherwise reach whatever
    // test runs next.
    void TearDown() override { resetOptionsToDefaults(); }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = folder / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed to a loader. Binary mode keeps the line ends as written.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path folder;
    // Handed to the documents by address, so it is a member that outlives every document a test
    // creates.
    const fixtures::MeshData cube = fixtures::cube(1.0);
};

} // namespace

TEST_F(ReferenceModelTest, PromptsAndFailureMessage)
{
    const std::pair<int, const char*> strings[] = {
        {509, "Failed to load the reference model."},
        {33016, "Load a reference model (avatar)\nLoad Reference Model"},
        {33017, "Load the previously used reference model\nLoad Previous Reference Model"},
        {33018, "Clear the reference model\nClear Reference Model"},
        {33019, "Show or hide the reference model\nShow Reference Model"},
        {33021, "Set the opacity of the reference model\nReference Model Opacity"},
        {33022, "Open a web page about how to create your own avatar model\nHow to Create Your Own Avatar Model"},
    };
    // The whole string is compared, including the line break between the long and the short text.
    for (const auto& [id, text] : strings)
        EXPECT_EQ(loadString(id), text) << id;
}

TEST_F(ReferenceModelTest, FilesThatGiveNoFigureLeaveDocumentAndOptionsAlone)
{
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    // The figure's own message (509, a warning) but where the reader named the reason, as every
    // import names it (an error, shown by each of the two reads).
    const struct {
        std::string path;
        int stringId;
    } cases[] = {
        {write("figure.txt", objBox(0, 0, 0, 1, 17, 1)), 509},          // another extension
        {write("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nf 1 2\n"), 509}, // no face of three corners
        {write("point.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"), 509},   // size 0
        {write("empty.dae", "<COLLADA/>"), refusal::kNoFacePlaced},      // loader failure
        {(folder / "missing.obj").string(), 509},
    };
    // Recognisable values, so that a failed load that overwrites either option shows up below.
    sRefModelLastFilePath = "/kept/figure.obj";
    iRefModelLastHeightCM = 170;
    for (const auto& [path, stringId] : cases) {
        SCOPED_TRACE(path);
        ui.messages.clear();
        ui.hints.clear();
        EXPECT_EQ(loadReferenceModelFile(path, doc.get()), nullptr);
        // No ModalDriver runs here, so a height dialog would block the test: a file that gives no
        // figure has to be turned down before the dialog is reached.
        EXPECT_FALSE(loadReferenceModelFrom(nullptr, path));
        // Each file is read twice. Message 509 comes only from loadReferenceModelFrom(), hence one
        // message, while a reason named by the reader is shown by both calls, hence two.
        ASSERT_EQ(ui.messages.size(), stringId == 509 ? 1u : 2u);
        for (const auto& message : ui.messages) {
            EXPECT_EQ(message.stringId, stringId);
            EXPECT_EQ(message.icon, stringId == 509 ? MsgIcon::Warning : MsgIcon::Error);
        }
        EXPECT_TRUE(ui.hints.empty());
        EXPECT_EQ(doc->referenceModel, nullptr);
        EXPECT_EQ(doc->referenceModelGeneration, 0);
        EXPECT_EQ(sRefModelLastFilePath, "/kept/figure.obj");
        EXPECT_EQ(iRefModelLastHeightCM, 170);
        EXPECT_TRUE(bShowReferenceModel);
    }
}

// A figure is read as any import is: within the import's record budget, whose refusal names its
// reason (in place of the figure's own message); the same file loads under the program's budget.
TEST_F(ReferenceModelTest, FigureIsReadWithinTheImportBudget)
{
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    // One mesh of 40 triangles placed 50 times by one node: each placement's records take
    // many times the bytes of the element that places it.
    std::string positions, corners, placements;
    // Triangle k uses points k, k + 1 and k + 2, so 40 triangles need 42 points, or 126 numbers.
    // The second coordinate alternates between 0 and 1 while the first advances, so three
    // successive points never lie on one line.
    for (int k = 0; k < 42; ++k)
        positions += std::to_string(k) + " " + std::to_string(k % 2) + " " + std::to_string(k % 3) + " ";
    for (int k = 0; k < 40; ++k)
        corners += std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2) + " ";
    for (int k = 0; k < 50; ++k)
        placements += "<instance_geometry url=\"#g\"/>";
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        "<library_geometries><geometry id=\"g\"><mesh>"
        "<source id=\"g-pos\"><float_array id=\"g-pos-array\" count=\"126\">" + positions +
        "</float_array></source>"
        "<vertices id=\"g-vtx\"><input semantic=\"POSITION\" source=\"#g-pos\"/></vertices>"
        "<triangles material=\"m\" count=\"40\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
        "<p>" + corners + "</p></triangles></mesh></geometry></library_geometries>"
        "<library_visual_scenes><visual_scene id=\"s\"><node>" + placements +
        "</node></visual_scene></library_visual_scenes></COLLADA>\n";
    const std::string path = write("placed.dae", text);
    {
        // In force until the end of this block. The load after it runs under the usual budget
        // again, where 50 x 40 = 2000 triangles are accepted.
        const AssumedRecordFloor noFloor(1);
        // Starts as the opposite of the expected result, so the check also proves that the call
        // wrote it. The later load does the same with true.
        bool reported = false;
        EXPECT_EQ(loadReferenceModelFile(path, doc.get(), &reported), nullptr);
        EXPECT_TRUE(reported);
        EXPECT_FALSE(loadReferenceModelFrom(nullptr, path));
        ASSERT_EQ(ui.messages.size(), 2u);
        for (const auto& message : ui.messages) {
            EXPECT_EQ(message.stringId, refusal::kRecordBudget);
            EXPECT_EQ(message.icon, MsgIcon::Error);
        }
        EXPECT_EQ(doc->referenceModel, nullptr);
    }
    // Drops the two refusals, so that the final check sees only messages of the successful load.
    ui.messages.clear();
    bool reported = true;
    std::unique_ptr<CModel> model(loadReferenceModelFile(path, doc.get(), &reported));
    EXPECT_NE(model, nullptr);
    EXPECT_FALSE(reported);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ReferenceModelTest, ProposedHeightAndSizeText)
{
    ViewDocument doc(&cube);
    iRefModelLastHeightCM = 170;
    struct Case {
        const char* name;
        double y, z;
        int proposed;
    } cases[] = {
        {"a.obj", 17.54, 3, 175},   // 175.9 truncated
        {"b.OBJ", 16.04, 3, 160},   // the extension without case
        {"c.obj", 2.5, 40, 170},    // 25: below 30, the last height
        {"d.obj", 30.04, 3, 300},   // 300.9 is still 300
        {"e.obj", 30.1, 3, 170},    // 301: above 300
        {"f.obj", 1e300, 3, 170},   // far beyond any int
        {"g.DAE", 40, 17.54, 175},  // DAE: the Z extent
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // For g.DAE the file holds (17.54, 2, 40), which is read as width 2, height 40 and depth
        // 17.54. The proposal takes the depth: 10 x 17.54 + 0.5 = 175.9, cut to 175.
        const bool dae = std::string(k.name).find("AE") != std::string::npos;
        // The COLLADA loader takes the file's (x, y, z) as the model's (z, x, y).
        const std::string path = write(k.name, dae ? daeTetra(k.z, 2, k.y) : objBox(-1, 0, 0, 1, k.y, k.z));
        std::unique_ptr<CModel> model(loadReferenceModelFile(path, doc.get()));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(proposedReferenceHeightCM(*model, dae), k.proposed);
    }
    // X runs from -0.2 to 0.3, so the text must show the extent 0.50 and not the largest
    // coordinate.
    std::unique_ptr<CModel> model(loadReferenceModelFile(write("s.obj", objBox(-0.2, 0, 0, 0.3, 1.75, 0.25)), doc.get()));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(referenceSizeText(*model), "W 0.50 x H 1.75 x D 0.25");
}

TEST_F(ReferenceModelTest, InstallAndClearTakeNewIdsAndRememberTheFigure)
{
    ViewDocument doc(&cube);
    // The counter is shared by the whole process and earlier tests may have advanced it, so ids
    // are checked relative to this start.
    const int first = g_refModelIdCounter;
    // Switched off first, to see that installing a figure makes it visible again.
    bShowReferenceModel = false;
    // Each call reads the file anew and returns a separate model, which goes straight to
    // setReferenceModel() as a raw pointer.
    auto figure = [&] { return loadReferenceModelFile(write("f.obj", objBox(0, 0, 0, 1, 2, 1)), doc.get()); };
    setReferenceModel(figure(), doc.get(), "/a/f.obj", 1234.4, true);
    EXPECT_EQ(doc->referenceModelGeneration, first + 2); // the clear, then the installation
    EXPECT_EQ(doc->referenceModelPath, "/a/f.obj");
    EXPECT_EQ(doc->referenceModelHeightMM, 1234.4);
    EXPECT_TRUE(doc->referenceModelZUpToYUp);
    EXPECT_EQ(sRefModelLastFilePath, "/a/f.obj");
    // The document keeps the exact height in millimetres, while the option holds whole
    // centimetres: 1234.4 mm is remembered as 123.
    EXPECT_EQ(iRefModelLastHeightCM, 123);
    EXPECT_TRUE(bRefModelLastRotateZupToYup);
    EXPECT_TRUE(bShowReferenceModel);
    // The same file again still gets a new id.
    setReferenceModel(figure(), doc.get(), "/a/f.obj", 1600.0, false);
    EXPECT_EQ(doc->referenceModelGeneration, first + 4);
    EXPECT_EQ(iRefModelLastHeightCM, 160);

    // Created after both installations, so the single hint checked below belongs to the clearing.
    RecordingCoreUi ui;
    onClearReferenceModel();
    EXPECT_EQ(doc->referenceModel, nullptr);
    EXPECT_TRUE(doc->referenceModelPath.empty());
    EXPECT_EQ(doc->referenceModelGeneration, first + 5);
    // Clearing empties the document's path but not the remembered one, which loading the previous
    // figure depends on.
    EXPECT_EQ(sRefModelLastFilePath, "/a/f.obj");
    EXPECT_EQ(ui.hints, std::vector<int>{0});

    onShowReferenceModel();
    EXPECT_FALSE(bShowReferenceModel);
    onShowReferenceModel();
    EXPECT_TRUE(bShowReferenceModel);
}

TEST_F(ReferenceModelTest, LoadAsksTheHeightThenFitsAndInstalls)
{
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    // A COLLADA figure of extents 0.3 x 1.8 x 0.4 in the model's axes (the loader's own turn).
    const std::string dae = write("figure.dae", daeTetra(0.4, 0.3, 1.8));
    // Filled inside the dialog action, because the dialog is no longer at hand once the load has
    // returned.
    std::string size;
    {
        ModalDriver driver([&](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), "dlg_507");
            size = control<QLabel>(*dialog, 1306)->text().toStdString();
            // 10 x the Z extent is 4: the last height is proposed.
            EXPECT_EQ(control<QLineEdit>(*dialog, 1304)->text(), "160");
            EXPECT_TRUE(control<QCheckBox>(*dialog, 1305)->isChecked());
            type(*dialog, 1304, "170");
            // Button 1 accepts a dialog and button 2 cancels it, here and in the tests below.
            QTest::mouseClick(control<QPushButton>(*dialog, 1), Qt::LeftButton);
        });
        ASSERT_TRUE(loadReferenceModelFrom(nullptr, dae));
        EXPECT_EQ(driver.seen, 1);
    }
    EXPECT_EQ(size, "W 0.30 x H 1.80 x D 0.40");
    ASSERT_NE(doc->referenceModel, nullptr);
    const CModel& figure = *doc->referenceModel;
    // Turned from Z-up ((x, y, z) became (x, z, -y)), 1700 mm tall, feet on y = 0, centred on X and Z.
    EXPECT_NEAR(figure.boxMin.y, 0.0, 1e-9);
    // The turn makes the former depth 0.4 the height, so the factor is 1700 / 0.4 = 4250. It
    // applies to all axes: the width 0.3 becomes 1275 and the depth 1.8 becomes 7650.
    EXPECT_NEAR(figure.boxMax.y, 1700.0, 1e-9);
    EXPECT_NEAR(figure.boxMin.x + figure.boxMax.x, 0.0, 1e-9);
    EXPECT_NEAR(figure.boxMin.z + figure.boxMax.z, 0.0, 1e-9);
    // (The file's coordinates are floats.)
    EXPECT_NEAR(figure.boxMax.x - figure.boxMin.x, 0.3 * 1700 / 0.4, 1e-3);
    // A float holds 1.8 only to within about 6e-8. Multiplied by 4250 that exceeds 1e-9, so the
    // two horizontal extents get the wider tolerance, while the height is scaled to its target.
    EXPECT_NEAR(figure.boxMax.z - figure.boxMin.z, 1.8 * 1700 / 0.4, 1e-3);
    EXPECT_EQ(doc->referenceModelHeightMM, 1700.0);
    EXPECT_EQ(iRefModelLastHeightCM, 170);
    EXPECT_TRUE(bRefModelLastRotateZupToYup);
    EXPECT_EQ(sRefModelLastFilePath, dae);
    EXPECT_EQ(ui.hints, std::vector<int>{0});

    // Cancel frees the figure and changes nothing.
    const int id = doc->referenceModelGeneration;
    // This driver stays alive to the end of the test, so an unexpected dialog later on is
    // cancelled and counted instead of blocking.
    ModalDriver cancel([&](QDialog* dialog) { QTest::mouseClick(control<QPushButton>(*dialog, 2), Qt::LeftButton); });
    EXPECT_FALSE(loadReferenceModelFrom(nullptr, write("other.obj", objBox(0, 0, 0, 1, 17, 1))));
    EXPECT_EQ(doc->referenceModelGeneration, id);
    EXPECT_EQ(sRefModelLastFilePath, dae);

    // Load Previous shows no dialog; after Clear it still knows the file.
    onClearReferenceModel();
    const int seen = cancel.seen;
    onLoadPreviousReferenceModel(nullptr);
    EXPECT_EQ(cancel.seen, seen);
    ASSERT_NE(doc->referenceModel, nullptr);
    EXPECT_NEAR(doc->referenceModel->boxMax.y, 1700.0, 1e-9);
    // The rotation is remembered along with the path and height, so the reloaded figure is turned
    // and scaled as before without asking.
    EXPECT_TRUE(doc->referenceModelZUpToYUp);
    // A remembered file that is gone: 509.
    ui.messages.clear();
    // The remembered path still names this file, so the next attempt fails on reading and not for
    // want of a path.
    fs::remove(dae);
    onLoadPreviousReferenceModel(nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 509);
}

TEST_F(ReferenceModelTest, LoadDialogInCentimetresOrFeetAndInches)
{
    RecordingCoreUi ui;
    {
        CRefModelLoadDialog dialog;
        dialog.sizeText = "W 1.00 x H 2.00 x D 3.00";
        // prepare() fills and hides the controls without showing the dialog, so they can be
        // checked beforehand.
        dialog.prepare();
        // isHidden() tells whether a control was hidden explicitly. isVisible() would be false for
        // every control here, as the dialog itself is not shown yet.
        for (int id : {1309, 1304})
            EXPECT_FALSE(control<QWidget>(dialog, id)->isHidden()) << id;
        for (int id : {1310, 1311, 1312, 1313, 1314})
            EXPECT_TRUE(control<QWidget>(dialog, id)->isHidden()) << id;
        EXPECT_EQ(control<QLineEdit>(dialog, 1304)->text(), "160");
        dialog.show();
        // 29 and 301 lie just outside the accepted range of 30 to 300, and abc is no number. Each
        // attempt gives one message and leaves the dialog open for another.
        for (const char* wrong : {"29", "301", "abc"}) {
            type(dialog, 1304, wrong);
            QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible()) << wrong;
        }
        EXPECT_EQ(ui.messages.size(), 3u);
        // The upper limit itself is accepted.
        type(dialog, 1304, "300");
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.heightCM, 300);
    }
    // Unit 1 makes the next dialog ask for feet in 1311 and inches in 1313 instead of centimetres
    // in 1304.
    iLengthUnitID = 1;
    {
        CRefModelLoadDialog dialog;
        dialog.prepare();
        for (int id : {1309, 1304})
            EXPECT_TRUE(control<QWidget>(dialog, id)->isHidden()) << id;
        for (int id : {1310, 1311, 1312, 1313, 1314})
            EXPECT_FALSE(control<QWidget>(dialog, id)->isHidden()) << id;
        // 160 cm is 63 inches: 5 ft 3 in, and reads back as 160.
        EXPECT_EQ(control<QLineEdit>(dialog, 1311)->text(), "5");
        EXPECT_EQ(control<QLineEdit>(dialog, 1313)->text(), "3");
        dialog.show();
        ui.messages.clear();
        // Twelve inches would be another foot, so the inches field refuses it even though the
        // total height of 6 ft is within range.
        type(dialog, 1313, "12");
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ui.messages.size(), 1u);
        type(dialog, 1313, "3");
        QTest::mouseClick(control<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The way back gives 63 x 2.54 = 160.02, which comes out as the 160 it started from, so
        // accepting an unchanged height does not shift it.
        EXPECT_EQ(dialog.heightCM, 160);
    }
}

TEST_F(ReferenceModelTest, OpacityEditAndTrackbarFollowEachOtherAndCancelRestores)
{
    ViewDocument doc(&cube);
    RecordingCoreUi ui;
    iRefModelOpacityPercent = 20;
    // The constructor argument is the opacity that Cancel brings back. Edits go to the global
    // option at once, without waiting for OK.
    CRefModelOpacityDialog dialog(20);
    dialog.show();
    QLineEdit* edit = control<QLineEdit>(dialog, 1302);
    QSlider* slider = control<QSlider>(dialog, 1307);
    EXPECT_EQ(edit->text(), "20");
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    // Filling in the starting values must not count as a change, so no view is told to redraw yet.
    EXPECT_TRUE(ui.hints.empty());

    // The keys arrive singly, so the field passes through 1 and 15 before 150 exceeds the limit
    // and is rewritten as 100.
    type(dialog, 1302, "150");
    EXPECT_EQ(edit->text(), "100");
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(iRefModelOpacityPercent, 100);
    EXPECT_FALSE(ui.hints.empty());

    slider->setValue(40);
    EXPECT_EQ(edit->text(), "40");
    EXPECT_EQ(iRefModelOpacityPercent, 40);
    // Text that is not a number is ignored.
    type(dialog, 1302, "x");
    EXPECT_EQ(iRefModelOpacityPercent, 40);

    // By now the option is 40. Cancel returns it to the 20 given at construction, not to an
    // intermediate value.
    QTest::mouseClick(control<QPushButton>(dialog, 2), Qt::LeftButton);
    EXPECT_EQ(iRefModelOpacityPercent, 20);

    // OK keeps the applied value.
    CRefModelOpacityDialog kept(20);
    kept.show();
    type(kept, 1302, "0");
    QTest::mouseClick(control<QPushButton>(kept, 1), Qt::LeftButton);
    // Zero is a valid opacity at the lower end of the range, and accepting the dialog must not
    // restore the initial 20.
    EXPECT_EQ(iRefModelOpacityPercent, 0);
}
