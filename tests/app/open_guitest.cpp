#include <fstream>

#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/ModelScale.h"
#include "app/RecentFiles.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "core/records/RecordPool.h"
#include "core/settings/Options.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "importers/readers/XmlFile.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/PngFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "view3d/SizeSetDialog.h"
#include "workfile/Lock.h"
#include "workfile/SaveWorkFile.h"

namespace {

// The process's resident memory in bytes.
std::int64_t residentBytes()
{
    std::ifstream in("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The peak of the resident memory since the last resetResidentPeak, in bytes.
void resetResidentPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
std::int64_t residentPeakBytes()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    std::int64_t kb = 0;
    while (in >> key) {
        if (key == "VmHWM:") {
            in >> kb;
            break;
        }
        in.ignore(1 << 20, '\n');
    }
    return kb * 1024;
}

class OpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        folder = makeTempFolder("open");
    }
    void TearDown() override
    {
        setSizeSetDialog({});
        setCoordinatesWizard({});
        resetShellState();
    }
    QString pane(CMainFrame& frame, int index)
    {
        return frame.findChild<QLabel*>(QStringLiteral("status_pane%1").arg(index))->text();
    }

    std::filesystem::path folder;
    RecordingCoreUi ui;
};

} // namespace

TEST_F(OpenTest, FailuresChangeNothing)
{
    CMainFrame frame;
    const auto cube = writeUnitCubeObj(folder);
    ASSERT_TRUE(frame.document().openDocumentPath(cube.string()));
    GFdoc* const current = g_pGFdoc;
    const QString title = frame.windowTitle();
    const auto recent = recentFileList();
    const std::string lastDir = sLastDataOpenedDir;
    ui.messages.clear();

    writeAll(folder / "model.xyz", "x");
    // Files refused by a limit or a link: the message names the reason.
    std::string deep;
    for (int i = 0; i < kMaxXmlDepth + 1000; ++i) deep += "<a>";
    writeAll(folder / "deep.dae", deep);
    const std::string placemark = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark>"
                                  "<Model><Link><href>models/gone.dae</href></Link></Model></Placemark></kml>";
    writeAll(folder / "gone.kml", placemark);
    struct Case {
        std::filesystem::path path;
        std::vector<int> messages;
    } cases[] = {
        {folder / "missing.obj", {195}},
        {folder / "model.xyz", {189}},
        {writeZdkHeader(folder, "newer.zdk", 7), {207}},
        {writeZdkHeader(folder, "older.zdk", 3), {113}},
        {writeDegenerateObj(folder), {170, 113}},
        {folder / "nothing", {195}},
        {folder / "deep.dae", {573}},
        {folder / "gone.kml", {579}},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        EXPECT_FALSE(frame.document().openDocumentPath(c.path.string())) << c.path;
        std::vector<int> shown;
        for (const auto& m : ui.messages) shown.push_back(m.stringId);
        EXPECT_EQ(shown, c.messages) << c.path;
        for (const auto& m : ui.messages) {
            if (m.stringId == 573) {
                EXPECT_EQ(m.text, formatString(573, {kMaxXmlDepth}));
            }
            if (m.stringId == 579) {
                EXPECT_EQ(m.text, formatString(579, {"models/gone.dae"}));
            }
        }
        EXPECT_EQ(g_pGFdoc, current) << c.path;
        EXPECT_EQ(frame.windowTitle(), title);
        EXPECT_EQ(recentFileList(), recent);
        EXPECT_EQ(sLastDataOpenedDir, lastDir);
    }
}

// A model that fails only after its records are made (an OBJ cut short inside its last vertex)
// leaves the open document as it was and gives the memory its reading took back to the system.
TEST_F(OpenTest, AFailedOpenGivesItsMemoryBack)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    GFdoc* const current = g_pGFdoc;
    std::string obj;
    for (int i = 0; i < 100000; ++i)
        obj += "v " + std::to_string(i % 300) + " " + std::to_string(i / 300) + " 0\n";
    for (int i = 0; i < 300000; ++i)
        obj += "f " + std::to_string(i % 99998 + 1) + " " + std::to_string(i % 99998 + 2) + " " + std::to_string(i % 99998 + 3) + "\n";
    obj += "v 1 2";
    writeAll(folder / "late.obj", obj);
    obj = std::string();
    recordpool::giveBackFreeMemory();
    const std::int64_t before = residentBytes();
    resetResidentPeak();
    ui.messages.clear();
    EXPECT_FALSE(frame.document().openDocumentPath((folder / "late.obj").string()));
    EXPECT_GT(residentPeakBytes() - before, std::int64_t{150} << 20) << "the records were made before the failure";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 113);
    EXPECT_EQ(g_pGFdoc, current);
    EXPECT_EQ(current->model->objects.size(), 1u);
    if (!recordpool::pooling())
        return; // records come from the heap, which keeps what it frees on its own terms
    EXPECT_LT(residentBytes() - before, std::int64_t{32} << 20)
        << "peak " << ((residentPeakBytes() - before) >> 20) << " MiB above the start";
}

TEST_F(OpenTest, SuccessResetsTheWindow)
{
    CMainFrame frame;
    std::vector<int> hints;
    QObject::connect(&viewSignals(), &ViewSignals::updateHint, &frame, [&hints](int hint, QWidget*) { hints.push_back(hint); });
    g_editMode = 4;
    const auto cube = writeUnitCubeObj(folder);
    ASSERT_TRUE(frame.document().openDocumentPath(cube.string()));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("cube - Plivota Doderore 6"));
    EXPECT_EQ(g_editMode, 1);
    EXPECT_EQ(g_modelEditMode, 1);
    EXPECT_DOUBLE_EQ(g_guideLinePos.x, 90.0);
    EXPECT_DOUBLE_EQ(g_guideLinePos.y, 133.5);
    // One model step, copied only when the first edit begins.
    EXPECT_EQ(g_pGFdoc->undo3DStepCount(), 1);
    EXPECT_TRUE(g_pGFdoc->undo3DList.empty());
    EXPECT_TRUE(g_pGFdoc->undoList.empty());
    EXPECT_FALSE(isModified());
    EXPECT_EQ(recentFileList().front(), cube.string());
    EXPECT_EQ(sLastDataOpenedDir, cube.parent_path().string() + "/");
    // The scale question was cancelled: the proposal still becomes the model scale.
    EXPECT_DOUBLE_EQ(g_pGFdoc->modelScale, 10.0);
    EXPECT_DOUBLE_EQ(dDefaultScaleBeforeUnfold, 10.0);
    EXPECT_NE(std::find(hints.begin(), hints.end(), 1000), hints.end());
}

TEST_F(OpenTest, LockedCopyOpensInViewerMode)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    ReadOnlyExportChoice choice;
    choice.withPassword = false;
    const auto locked = folder / "locked.zdk";
    ASSERT_EQ(exportReadOnlyCopy(*g_pGFdoc, locked, choice), 0);
    ui.messages.clear();
    ASSERT_TRUE(frame.document().openDocumentPath(locked.string()));
    EXPECT_TRUE(viewerMode);
    EXPECT_EQ(g_editMode, 6);
    EXPECT_EQ(ui.count(247), 1); // no pattern data
    EXPECT_TRUE(g_pGFdoc->undo3DList.empty());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("locked - Plivota Doderore 6"));
}

TEST_F(OpenTest, ScaleProposal)
{
    struct {
        double hint, extent, g;
    } cases[] = {{0, 0.5, 100}, {0, 2, 10}, {0, 5000, 0.1}, {0, 10, 1}, {0, 1000, 1}, {1000, 2, 1000},
                 {0, 0, 1}, {0, std::numeric_limits<double>::infinity(), 1}, {0, std::nan(""), 1}};
    for (const auto& c : cases) EXPECT_NEAR(proposeModelScale(c.hint, c.extent), c.g, c.g * 1e-12) << c.extent;

    // OK with "Keep aspect ratio" takes the typed factor; in inch mode it is per inch.
    CMainFrame frame;
    iLengthUnitID = 1;
    SizeSetRequest seen;
    setSizeSetDialog([&seen](QWidget*, SizeSetRequest& r) {
        seen = r;
        r.scaleText = "2.54";
        r.resultKeepAspect = true;
        return true;
    });
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    EXPECT_EQ(seen.scaleText, "0.393701");
    EXPECT_EQ(seen.widthText, "0.39");
    EXPECT_NEAR(g_pGFdoc->modelScale, 64.516, 1e-9);
    EXPECT_NEAR(dDefaultScaleBeforeUnfold, 64.516, 1e-9);
}

// A proposal always lies within the sizes the Set Scale dialog accepts (1 to 50,000 mm): a hint
// that would take the model past them is brought back by powers of ten; one that keeps it within
// is taken as it is.
TEST_F(OpenTest, ScaleProposalLiesWithinTheDialogsLimits)
{
    struct {
        double hint, extent, g;
    } cases[] = {{1000, 273.0131, 100}, // 1 unit = 1 m, a model of 273 m
                 {1000, 1e6, 0.01},     // 1,000 km
                 {1000, 50, 1000},      // 50 m: at the limit, kept
                 {1000, 50.001, 100},
                 {1, 0.5, 10},          // 1 unit = 1 mm, half a millimetre
                 {1, 0.002, 1000},
                 {25.4, 3000, 2.54},
                 {1e300, 1e10, 1e-6},
                 {1, 5e-324, 1},        // no finite factor fits: the hint as it was
                 {1000, 0, 1000}};
    for (const auto& c : cases)
        EXPECT_NEAR(proposeModelScale(c.hint, c.extent), c.g, c.g * 1e-12) << c.hint << " " << c.extent;

    // Opened: a Blender file (1 unit = 1 m) of a model 273 m tall. OK in the real dialog, with
    // what it proposes, is accepted and becomes the scale.
    writeAll(folder / "tower.obj", "# Blender v2.93 OBJ File\nv 0 0 0\nv 40 0 0\nv 40 273.0131 0\nv 0 273.0131 0\n"
                                    "v 0 0 30\nv 40 0 30\nv 40 273.0131 30\nv 0 273.0131 30\n"
                                    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
    CMainFrame frame;
    SizeSetRequest seen;
    bool accepted = false;
    setSizeSetDialog([&](QWidget*, SizeSetRequest& r) {
        seen = r;
        CSizeSetDialog dialog;
        dialog.scaleMMPerUnit = r.scaleMMPerUnit;
        dialog.widthText = r.widthText;
        dialog.heightText = r.heightText;
        dialog.depthText = r.depthText;
        dialog.scaleText = r.scaleText;
        dialog.prepare();
        dialog.accept();
        accepted = dialog.result() == QDialog::Accepted;
        r.scaleText = dialog.scaleText;
        r.resultKeepAspect = dialog.resultKeepAspect;
        return accepted;
    });
    ASSERT_TRUE(frame.document().openDocumentPath((folder / "tower.obj").string()));
    EXPECT_EQ(seen.scaleText, "100");
    const std::vector<std::string> sizes{seen.widthText, seen.heightText, seen.depthText};
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), "27301.3"), sizes.end()) << seen.heightText;
    EXPECT_TRUE(accepted);
    EXPECT_EQ(ui.count(197), 0);
    EXPECT_DOUBLE_EQ(g_pGFdoc->modelScale, 100.0);
}

TEST_F(OpenTest, SaveQuestion)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    CKovrelDoc& doc = frame.document();
    EXPECT_TRUE(doc.saveModified()); // not modified: no question
    EXPECT_TRUE(ui.messages.empty() || ui.messages.back().stringId != 221);

    setModifiedFlag(true);
    int saves = 0;
    bool written = false;
    doc.saveForQuestion = [&] {
        ++saves;
        return written;
    };
    // Yes whose save writes nothing counts as Cancel and keeps the mark.
    ui.answers = {MsgResult::Yes};
    EXPECT_FALSE(doc.saveModified());
    EXPECT_TRUE(isModified());
    EXPECT_EQ(ui.messages.back().text, "Save the changes to cube.zdk?");
    written = true;
    ui.answers = {MsgResult::Yes};
    EXPECT_TRUE(doc.saveModified());
    EXPECT_EQ(saves, 2);
    ui.answers = {MsgResult::Cancel};
    EXPECT_FALSE(doc.saveModified());
    ui.answers = {MsgResult::No};
    EXPECT_TRUE(doc.saveModified());
    EXPECT_TRUE(isModified()); // No saves nothing: the document still differs from its file

    // Viewer mode: an unlocked document is still asked and Yes writes it.
    setModifiedFlag(true);
    viewerMode = true;
    ui.answers = {MsgResult::Yes};
    const int before = ui.count(221);
    EXPECT_TRUE(doc.saveModified());
    EXPECT_EQ(ui.count(221), before + 1);
    EXPECT_EQ(saves, 3);
}

TEST_F(OpenTest, DropKeepsTheOldMarkUntilReplaced)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    GFdoc* const current = g_pGFdoc;
    setModifiedFlag(true);
    // No: then the dropped file does not exist; the old document stays modified.
    ui.answers = {MsgResult::No};
    frame.document().openDocumentFile((folder / "gone.obj").string());
    EXPECT_EQ(g_pGFdoc, current);
    EXPECT_TRUE(isModified());
    // Cancel opens nothing.
    ui.answers = {MsgResult::Cancel};
    frame.document().openDocumentFile(writeUnitCubeObj(folder, "other.obj").string());
    EXPECT_EQ(g_pGFdoc, current);
    // No, then a good file replaces the document and clears the mark.
    ui.answers = {MsgResult::No};
    frame.document().openDocumentFile((folder / "other.obj").string());
    EXPECT_NE(g_pGFdoc, current);
    EXPECT_FALSE(isModified());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("other - Plivota Doderore 6"));
}

TEST_F(OpenTest, RealWindowWithCubeArgument)
{
    for (int unit : {0, 1}) {
        resetShellState();
        iLengthUnitID = unit;
        CMainFrame frame;
        const auto cube = writeUnitCubeObj(folder);
        startMainWindow(frame, cube.string(), false, false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        if (unit == 0) {
            EXPECT_EQ(pane(frame, 1), QStringLiteral("H10mm W10mm D10mm"));
        } else {
            EXPECT_EQ(pane(frame, 1), QStringLiteral("H0.39in W0.39in D0.39in"));
        }
        EXPECT_EQ(pane(frame, 0), QStringLiteral("Click the cutting edge. Click again to cancel."));
    }
    resetShellState();
    CMainFrame empty;
    startMainWindow(empty, "", false, false);
    EXPECT_EQ(pane(empty, 0), QStringLiteral("Open a file."));
    EXPECT_EQ(pane(empty, 1), QString());
}

TEST_F(OpenTest, CommandLine)
{
    struct {
        const char* line;
        const char* path;
    } paths[] = {{"/x/a b.zdk", "/x/a b.zdk"}, {"\"/x/a.zdk\"", "/x/a.zdk"}, {"\"/x/a.zdk\" b", "/x/a.zdk\" "},
                 {"\"\"", ""}, {"\"", ""}};
    for (const auto& p : paths) EXPECT_EQ(commandLinePath(p.line), p.path) << p.line;
    EXPECT_EQ(rawCommandLine({"/x/a", "b.obj"}), "/x/a b.obj");
    EXPECT_TRUE(commandLineShowsSplash({"/x/a.zdk"}));
    EXPECT_FALSE(commandLineShowsSplash({"-Embedding"}));

    CMainFrame frame;
    for (const char* line : {"\"\"", "\"/x/a.zdk\" b"}) {
        ui.messages.clear();
        runStartupQuestionsAndOpen(frame, line);
        ASSERT_EQ(ui.messages.size(), 1u) << line;
        EXPECT_EQ(ui.messages[0].stringId, 195);
        EXPECT_EQ(ui.messages[0].text, "File does not exist.");
    }
}

// A work file opens as one by its first bytes, whatever its name, from the command line and when
// dropped; other files keep their reader by extension.
TEST_F(OpenTest, WorkFilesAreKnownByTheirFirstBytes)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    const auto saved = folder / "saved.zdk";
    ASSERT_TRUE(saveWorkFile(*g_pGFdoc, saved, false));
    const std::string work = readAll(saved);
    const std::string obj = readAll(writeUnitCubeObj(folder));

    struct Case {
        const char* name;
        bool dropped;
        QString title;
    } opened[] = {
        {"cube_noext", false, QStringLiteral("cube_noext - Plivota Doderore 6")},
        {"cube.obj", false, QStringLiteral("cube - Plivota Doderore 6")},
        {"cube.png", true, QStringLiteral("cube - Plivota Doderore 6")},
        {"cube.txt", true, QStringLiteral("cube - Plivota Doderore 6")},
        {"cube.ZDK", false, QStringLiteral("cube - Plivota Doderore 6")},
    };
    for (const Case& c : opened) {
        const auto path = folder / c.name;
        writeAll(path, work);
        ui.messages.clear();
        GFdoc* const before = g_pGFdoc;
        if (c.dropped)
            frame.document().openDocumentFile(path.string());
        else
            runStartupQuestionsAndOpen(frame, path.string());
        EXPECT_TRUE(ui.messages.empty()) << c.name << ": " << ui.messages.front().text;
        ASSERT_NE(g_pGFdoc, before) << c.name;
        EXPECT_TRUE(g_pGFdoc->hasWorkFilePath) << c.name;
        EXPECT_EQ(g_pGFdoc->documentPath, path.string());
        ASSERT_NE(g_pGFdoc->model, nullptr);
        EXPECT_EQ(g_pGFdoc->model->objects.size(), 1u) << c.name;
        EXPECT_EQ(frame.windowTitle(), c.title);
    }

    // Files that do not start as a work file: the reader of their extension, or none.
    writeAll(folder / "obj_noext", obj);
    const struct {
        std::filesystem::path path;
        int message;
    } refused[] = {
        {folder / "obj_noext", 189},
        {writeZdkHeader(folder, "older_noext", 3), 189},
        {writeZdkHeader(folder, "newer_noext", 7), 207},
    };
    for (const auto& c : refused) {
        ui.messages.clear();
        GFdoc* const before = g_pGFdoc;
        runStartupQuestionsAndOpen(frame, c.path.string());
        ASSERT_EQ(ui.messages.size(), 1u) << c.path;
        EXPECT_EQ(ui.messages[0].stringId, c.message) << c.path;
        EXPECT_EQ(g_pGFdoc, before);
    }
}

// While the questions of a new model's import wait (the model's axes, then its scale), the status
// bar tells of the new model (no size before its scale is known), not of the previous one.
TEST_F(OpenTest, ImportQuestionsSeeTheNewModelInTheStatusBar)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder).string()));
    frame.refreshStatusBar();
    ASSERT_EQ(pane(frame, 1), QStringLiteral("H10mm W10mm D10mm"));

    std::vector<QString> seen;
    setCoordinatesWizard([&](QWidget*) { seen.push_back(pane(frame, 1)); });
    setSizeSetDialog([&](QWidget*, SizeSetRequest&) {
        seen.push_back(pane(frame, 1));
        return false;
    });
    ASSERT_TRUE(frame.document().openDocumentPath(writeUnitCubeObj(folder, "other.obj").string()));
    EXPECT_EQ(seen, (std::vector<QString>{QString(), QString()}));
}

// A model named from the folder the program was started in (the command line's "models/box.obj",
// a drop or a recent entry) opens as the same file from the root: its pictures are found from its
// own folder, whatever case a folder's letters are written in, and the document, the recent list
// and the last folder keep the path from the root.
TEST_F(OpenTest, AModelNamedFromTheStartFolderFindsItsPictures)
{
    const std::string png = makePng({2, 2}, [](std::uint32_t, std::uint32_t, int channel) { return channel == 0 ? 200u : 40u; });
    const struct {
        const char* written; // the picture as the MTL names it
        const char* onDisk;  // the picture as it stands, from the folder the program starts in
        bool dropped;
    } cases[] = {
        {"..\\maps\\Stein Wand.png", "maps/Stein Wand.png", false},
        {"../Textur/ÜBERSICHT.PNG", "textur/übersicht.png", false},
        {"..\\ТЕКСТУРА\\ДЕРЕВО.PNG", "текстура/дерево.png", true},
        {"..\\maps\\Gone.png", nullptr, false},
    };
    const std::filesystem::path started = std::filesystem::current_path();
    CMainFrame frame;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::filesystem::path work = folder / ("work" + std::to_string(n++));
        if (c.onDisk)
            writeAll(work / c.onDisk, png);
        writeAll(work / "models/box.mtl", std::string("newmtl stone\nKd 1 1 1\nmap_Kd ") + c.written + "\n");
        writeAll(work / "models/box.obj", "mtllib box.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl stone\nf 1/1 2/2 3/3 4/4\n");
        std::filesystem::current_path(work);
        ui.messages.clear();
        if (c.dropped)
            frame.document().openDocumentFile("./models/box.obj");
        else
            runStartupQuestionsAndOpen(frame, "models/box.obj");
        std::filesystem::current_path(started);
        ASSERT_NE(g_pGFdoc, nullptr);
        if (!c.onDisk) {
            // Named where it was looked for, from the root.
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, formatString(880, {(work / "maps/Gone.png").string()}));
            EXPECT_FALSE(g_pGFdoc->model->materials[0]->textureImage);
            continue;
        }
        for (const auto& m : ui.messages) ADD_FAILURE() << m.stringId << ": " << m.text;
        const std::string model = (work / "models/box.obj").string();
        EXPECT_EQ(g_pGFdoc->documentPath, model);
        EXPECT_EQ(recentFileList().front(), model);
        EXPECT_EQ(sLastDataOpenedDir, (work / "models").string() + "/");
        ASSERT_EQ(g_pGFdoc->model->materials.size(), 1u);
        const CMaterial& material = *g_pGFdoc->model->materials[0];
        ASSERT_TRUE(material.textureImage) << material.texturePath;
        EXPECT_EQ(material.textureImage->width, 2);
    }
}
