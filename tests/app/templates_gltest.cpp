// The templates the program ships, used as a newcomer meets them: the quick-start guide that the
// first launch opens in the chosen language, and the reference figure that Load Reference Model
// offers from the program's templates folder.

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/KovrelDoc.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Model.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/RecordingPainter.h"
#include "patternview/ui/PatternViewDrawing.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/SettingsStore.h"
#include "platform/Strings.h"
#include "tests/app/AppFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "view3d/KovrelView.h"

namespace fs = std::filesystem;

namespace {

// The templates as the repository ships them.
const fs::path kShippedTemplates = fs::path(PLIVOTA_TEST_DATA) / ".." / ".." / "app" / "templates";

// Runs `action` on every modal dialog that shows from now on, once each.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QDialog*)> action) : action_(std::move(action))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->property("driven").toBool()) return;
            dialog->setProperty("driven", true);
            action_(dialog);
        });
        timer_.start(10);
    }

private:
    std::function<void(QDialog*)> action_;
    QTimer timer_;
};

// The shipped templates copied to templates/ beside this test program, where the program looks.
class TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        folder = fs::path(getModuleDirectory()) / "templates";
        fs::remove_all(folder);
        fs::copy(kShippedTemplates, folder, fs::copy_options::recursive);
    }
    void TearDown() override
    {
        setUiLanguage(LangEnglish);
        iUI_Language = 0;
        fs::remove_all(folder);
        resetShellState();
    }
    fs::path folder;
    RecordingCoreUi ui;
};

std::size_t textLineCount(const CPattern& pattern)
{
    std::size_t n = 0;
    for (const TKstring* text : pattern.texts) n += text->lines.size();
    return n;
}

bool anyLineContains(const CPattern& pattern, const std::string& part)
{
    for (const TKstring* text : pattern.texts)
        for (const std::string& line : text->lines)
            if (line.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

// A fresh settings folder with the language chosen in the launcher: the first start opens the
// guide of that language (Japanese has its own; the others read the English one), unfolded and
// with its texts on the sheet.
TEST_F(TemplatesTest, FirstLaunchOpensTheGuideOfTheChosenLanguage)
{
    const fs::path catalogs = makeTempFolder("catalogs");
    writeAll(catalogs / "plivota6_Japanese.lang", "57344\t紙工作デザイナー\n1150\tクイックスタートガイド\n");
    writeAll(catalogs / "plivota6_German.lang", "57344\tPapierbastel-Designer\n1150\tSchnellstartanleitung\n");
    struct {
        std::int32_t language;
        const char* guide;
        const char* line;
        const char* title; // the window's, with the guide's title in the language
    } cases[] = {
        {1, "quick_start_guide_ja.zdk", "クイックスタートガイド", "クイックスタートガイド - 紙工作デザイナー"},
        {4, "quick_start_guide_en.zdk", "Quick start guide", "Schnellstartanleitung - Papierbastel-Designer"},
        {0, "quick_start_guide_en.zdk", "Quick start guide", "Quick start guide - Plivota Doderore 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        resetShellState();
        resetOptionsToDefaults(); // as a program that finds no settings: first launch, no unit yet
        ASSERT_TRUE(bFirstLaunch);
        SettingsStore::user().createKey(CRegistryPaths::optionsKey());
        SettingsStore::user().writeValue(CRegistryPaths::optionsKey(), "iUI_Language",
                                         RegValue::binary(&c.language, 4));
        EXPECT_EQ(startUiLanguage(catalogs), c.language);

        const std::unique_ptr<CMainFrame> frame = createProgramWindow();
        frame->show();
        ui.messages.clear();
        ui.answers = {MsgResult::No}; // no update check
        ModalDriver acceptUnit([](QDialog* dialog) { dialog->accept(); });
        runStartupQuestionsAndOpen(*frame, "");

        GFdoc* doc = g_pGFdoc;
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(fs::path(doc->documentPath).filename(), c.guide);
        EXPECT_EQ(frame->windowTitle().toStdString(), c.title);
        // Only the update question: the guide opens without a complaint (its fonts exist).
        std::string shown;
        for (const auto& m : ui.messages)
            shown += std::to_string(m.stringId) + " " + m.text + "\n";
        ASSERT_EQ(ui.messages.size(), 1u) << shown;
        EXPECT_EQ(ui.messages[0].stringId, 362);
        ASSERT_NE(doc->model, nullptr);
        ASSERT_NE(doc->pattern, nullptr);
        EXPECT_GE(doc->pattern->parts.size(), 1u);
        EXPECT_GE(doc->pattern->texts.size(), 5u);
        EXPECT_GE(textLineCount(*doc->pattern), 9u);
        EXPECT_TRUE(anyLineContains(*doc->pattern, c.line));
        // Open, unfold, edit and print are each explained.
        for (const char* step : {"1. ", "2. ", "3. ", "4. "})
            EXPECT_TRUE(anyLineContains(*doc->pattern, step)) << step;
        // The guide prints on one page; every text lies on it, clear of the parts.
        EXPECT_EQ(doc->pagesAcross, 1);
        EXPECT_EQ(doc->pagesDown, 1);
        const double sheetHeight = doc->settings.paper.getPrintableHeight();
        for (const TKstring* text : doc->pattern->texts) {
            EXPECT_GE(text->y, 0.0);
            EXPECT_LE(text->y + text->height, sheetHeight);
            for (const TKpart* part : doc->pattern->parts)
                EXPECT_TRUE(text->y >= part->y + part->height || text->y + text->height <= part->y);
        }
        setModifiedFlag(false);
        // Opened again by its path, as the program does when it restarts for another language:
        // the same title.
        const std::string guide = doc->documentPath;
        ASSERT_TRUE(frame->document().openDocumentPath(guide));
        EXPECT_EQ(frame->windowTitle().toStdString(), c.title);
        setModifiedFlag(false);
    }
}

// The welcome lines of an empty sheet point to the guide's cube: a model opened after the guide on
// the first launch (the first session, in German) shows its empty sheet without them.
TEST_F(TemplatesTest, AModelOpenedAfterTheGuideShowsNoWelcome)
{
    resetOptionsToDefaults(); // a first launch
    iLengthUnitID = 0;
    ASSERT_EQ(setUiLanguage(4, catalogFolder()), 4);
    const std::unique_ptr<CMainFrame> frame = createProgramWindow();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ui.answers = {MsgResult::No}; // no update check
    runStartupQuestionsAndOpen(*frame, "");
    ASSERT_EQ(fs::path(g_pGFdoc->documentPath).filename(), "quick_start_guide_en.zdk");
    EXPECT_TRUE(g_pGFdoc->quickStartGuide);
    setModifiedFlag(false);

    ModalDriver acceptScale([](QDialog* dialog) { dialog->accept(); });
    ASSERT_TRUE(frame->document().openDocumentPath(writeUnitCubeObj(makeTempFolder("model")).string()));
    ASSERT_EQ(g_pGFdoc->pattern, nullptr);
    ASSERT_TRUE(bFirstLaunch);
    auto* view = CVuzovuduView::instance();
    ASSERT_NE(view, nullptr);
    RecordingPainter p;
    view->drawing().draw(p, view->state());
    for (const PaintRecord* text : p.of(PaintRecord::Kind::Text))
        for (int id : {239, 241})
            EXPECT_NE(text->text.toStdString(), loadString(id));
    EXPECT_FALSE(g_pGFdoc->quickStartGuide);
    setModifiedFlag(false);
}

// Load Reference Model starts in templates/avatar beside the program, lists the shipped figure,
// proposes its height of 170 cm and stands the figure on the ground at that height.
TEST_F(TemplatesTest, LoadReferenceModelOffersTheShippedFigure)
{
    const fs::path figure = folder / "avatar" / "standing_figure_170cm.obj";
    ASSERT_TRUE(fs::exists(figure));
    const std::unique_ptr<CMainFrame> frame = createProgramWindow();
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // The paper model: the guide's cube (a work file, so no orientation questions).
    ASSERT_TRUE(frame->document().openDocumentPath((folder / "quick_start_guide_en.zdk").string()));
    frame->updateCommandStates();

    bool listed = false;
    QString proposed;
    ModalDriver driver([&](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            EXPECT_EQ(fs::path(files->directory().absolutePath().toStdString()), fs::canonical(folder / "avatar"));
            // The dialog's own list of the folder names the figure.
            if (auto* model = files->findChild<QFileSystemModel*>()) {
                const QModelIndex root = model->index(files->directory().absolutePath());
                // The model reads the folder in the background.
                listed = QTest::qWaitFor([&] {
                    for (int row = 0; row < model->rowCount(root); ++row)
                        if (model->index(row, 0, root).data().toString() == "standing_figure_170cm.obj")
                            return true;
                    return false;
                }, kEventWaitMs);
            }
            // Picked as a person does: its name typed into the name box, then Enter.
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                ADD_FAILURE() << "no name box";
                dialog->reject();
                return;
            }
            name->setText(QStringLiteral("standing_figure_170cm.obj"));
            QTest::keyClick(name, Qt::Key_Return);
            return;
        }
        EXPECT_EQ(dialog->objectName(), QStringLiteral("dlg_507"));
        if (auto* height = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1304"))) proposed = height->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
    });
    ASSERT_TRUE(frame->runCommand(33016));

    EXPECT_TRUE(listed);
    EXPECT_EQ(proposed, QStringLiteral("170"));
    GFdoc* doc = g_pGFdoc;
    ASSERT_NE(doc->referenceModel, nullptr);
    EXPECT_EQ(fs::path(doc->referenceModelPath).filename(), "standing_figure_170cm.obj");
    EXPECT_DOUBLE_EQ(doc->referenceModelHeightMM, 1700.0);
    std::size_t faces = 0;
    for (const CModelObject* object : doc->referenceModel->objects) faces += object->faces.size();
    EXPECT_GE(faces, 2000u);
    EXPECT_LE(faces, 10000u);
    // Standing on the ground, 1700 mm tall, centred where the paper model stands.
    const CModel& figureModel = *doc->referenceModel;
    EXPECT_NEAR(figureModel.boxMin.y, 0.0, 1e-6);
    EXPECT_NEAR(figureModel.boxMax.y, 1700.0, 1e-6);
    EXPECT_NEAR(figureModel.boxMin.x + figureModel.boxMax.x, 0.0, 1e-6);
    EXPECT_NEAR(figureModel.boxMin.z + figureModel.boxMax.z, 0.0, 1e-6);
    auto* view = qobject_cast<CKovrelView*>(frame->pane(0));
    ASSERT_NE(view, nullptr);
    view->grabFramebuffer(); // draws the model and the figure without complaint
    setModifiedFlag(false);
}
