/*
 * Runs the pattern export commands from the save dialog to the written files, then reads the
 * results back with Qt and outside tools. A modal dialog blocks the test, so its answer is queued
 * on a timer before the command starts. SaveAnswer stands in for the file dialog, and a replaced
 * CoreUi records messages by string number, which the tests count. The asker, the CoreUi and the
 * export options are shared by the whole process, so SaveAnswer and ProgressWindowUi undo their
 * replacement in their destructors and have to outlive the command they serve.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <regex>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/UsedPages.h"
#include "core/model/Material.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/Options.h"
#include "core/ui/ProgressWindow.h"
#include "output/OutputProgress.h"
#include "output/RasterExport.h"
#include "output/ui/CuttingExportCommand.h"
#include "output/ui/PatternExportCommands.h"
#include "output/ui/PrintToPdfCommand.h"
#include "output/ui/SaveFileDialog.h"
#include "platform/Paths.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

using namespace outtest;
namespace fs = std::filesystem;

namespace {

QLineEdit* edit(QWidget& dialog, int id)
{
    return dialog.findChild<QLineEdit*>(QString("ctl_%1").arg(id));
}

// The id must belong to a push button of the dialog, as the result of the search is used without a
// check. In these dialogs 1 is OK and 2 is Cancel.
void click(QWidget& dialog, int id)
{
    dialog.findChild<QPushButton*>(QString("ctl_%1").arg(id))->click();
}

// Runs `action` on the picture-size dialog once it is shown.
void whenSizeDialogShown(std::function<void(QDialog&)> action)
{
    // Call this before the command that opens the dialog: the timer fires in the next event loop,
    // which should be the dialog's own. If the size dialog is not up at that moment, the failure
    // below is reported, so the checks inside action cannot be skipped unnoticed.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && w->objectName() == "dlg_106") {
                action(*dialog);
                return;
            }
        ADD_FAILURE() << "no size dialog";
    });
}

// Answers the save dialog with `path` (nothing when empty) and keeps what it was asked.
struct SaveAnswer {
    // The asker keeps a pointer to this object, so a SaveAnswer must stay in one place and outlive
    // the command it answers. Filters are numbered from 1, and a chosenFilter of 0 leaves the
    // proposed one.
    explicit SaveAnswer(QString answer, int chosenFilter = 0) : path(std::move(answer))
    {
        setSaveFileAsker([this, chosenFilter](QWidget*, SaveFileRequest& request) -> std::optional<QString> {
            ++asked;
            // Copied before the index is changed, so seen keeps what the command proposed and not
            // what the user chose.
            seen = request;
            if (chosenFilter > 0)
                request.filterIndex = chosenFilter;
            if (path.isEmpty())
                return std::nullopt;
            return path;
        });
    }
    // An empty asker brings back the real dialog and drops the pointer to this object.
    ~SaveAnswer() { setSaveFileAsker({}); }
    QString path;
    SaveFileRequest seen;
    // 0 after a command means that it stopped before asking for a name.
    int asked = 0;
};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Three parts on a 2 x 2 sheet of A4 pages (180 x 267 mm printable): pages (0, 0), (1, 0) and
// (0, 1) are used.
struct ThreePages : EmptyPatternDocument {
    ThreePages()
    {
        // The printable page is 180 x 267 mm, so x = 190 falls on the second page across and y =
        // 280 on the second page down, each 20 mm square wholly on its page. Page (1, 1) stays
        // empty, so the tests expect three files and not four.
        patternfix::squarePart(*doc->pattern, object(), 10, 10, 20);
        patternfix::squarePart(*doc->pattern, object(), 190, 10, 20);
        patternfix::squarePart(*doc->pattern, object(), 10, 280, 20);
        doc->pagesAcross = 2;
        doc->pagesDown = 2;
    }
};

QSize pictureSize(const std::string& file, const char* format)
{
    // The reader gets format and size from the file's header, so large tiles need not be decoded.
    QImageReader reader(q(file));
    EXPECT_EQ(reader.format(), QByteArray(format)) << file;
    return reader.size();
}

} // namespace

TEST(ExportPatternCommand, AsksWithTheFiltersOfTheCommandAndDispatchesOnTheExtension)
{
    Pattern300x200 d;
    RecordingCoreUi ui;
    const std::string folder = tempFolder("export_cmd");
    d.doc->documentPath = "/models/kitty.zdk";

    // In viewer mode the command returns without asking for a name. The flag is global, so it is
    // put back at once.
    viewerMode = true;
    {
        SaveAnswer answer(q(folder + "/a.svg"));
        exportPatternCommand(nullptr, d.doc.get(), false);
        EXPECT_EQ(answer.asked, 0);
    }
    viewerMode = false;

    // Filter numbers start at 1, so 4 is the JPEG entry. It must come back as the proposed filter,
    // and the choice of 1 made in the dialog must replace it.
    iExportPattern_FileFilterIndex = 4;
    {
        SaveAnswer answer(q(folder + "/cat.DXF"), 1);
        exportPatternCommand(nullptr, d.doc.get(), false);
        EXPECT_EQ(answer.seen.filters, (QStringList{"DXF (*.dxf)", "SVG (*.svg)", "PNG (*.png)", "JPEG (*.jpg *.jpeg)",
                                                    "BMP (*.bmp)", "TIFF (*.tiff)", "EPS (*.eps)", "EMF (*.emf)"}));
        EXPECT_EQ(answer.seen.filterIndex, 4);
        EXPECT_EQ(answer.seen.filters.size(), OptionLimits::exportFileTypeMax); // the types the option takes
        // The suffix is png although the proposed filter is JPEG; askSaveFileName gives a bare
        // name the extension of the chosen type, as the SaveFileDialog test checks.
        EXPECT_EQ(answer.seen.defaultSuffix, "png");
        EXPECT_EQ(answer.seen.proposedName, "kitty");
    }
    EXPECT_EQ(iExportPattern_FileFilterIndex, 1);
    // The extension in capitals is recognised, and the file keeps the name as typed.
    EXPECT_NE(readFile(folder + "/cat.DXF").find("SECTION"), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());

    // A name the table does not know: string 189, nothing written.
    {
        SaveAnswer answer(q(folder + "/cat.gif"));
        exportPatternCommand(nullptr, d.doc.get(), false);
    }
    EXPECT_EQ(ui.count(189), 1);
    EXPECT_FALSE(fs::exists(folder + "/cat.gif"));


    // A writer that fails: string 203 once.
    {
        SaveAnswer answer(q(folder + "/missing/cat.svg"));
        exportPatternCommand(nullptr, d.doc.get(), false);
    }
    {
        SaveAnswer answer(q(folder + "/missing/cat.emf"));
        exportPatternCommand(nullptr, d.doc.get(), false);
    }
    // One message for the SVG writer and one for the EMF writer.
    EXPECT_EQ(ui.count(203), 2);

    // EMF through the command: a metafile the converter reads.
    {
        SaveAnswer answer(q(folder + "/cat.emf"));
        exportPatternCommand(nullptr, d.doc.get(), false);
    }
    const ToolResult convert = runTool("emf2svg-conv", {"-i", folder + "/cat.emf", "-o", folder + "/cat.emf.svg"});
    EXPECT_EQ(convert.exitCode, 0) << convert.output;
    EXPECT_NE(readFile(folder + "/cat.emf.svg").find("<svg"), std::string::npos);

    // EPS: the options first; Cancel writes nothing, OK writes the file.
    for (int button : {2, 1}) {
        // Cancel (2) goes first, because after OK (1) the file would already be there and its
        // absence could not be checked.
        QTimer::singleShot(0, [button] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                click(*dialog, button);
        });
        SaveAnswer answer(q(folder + "/cat.eps"));
        exportPatternCommand(nullptr, d.doc.get(), false);
        EXPECT_EQ(fs::exists(folder + "/cat.eps"), button == 1);
    }
    EXPECT_EQ(readFile(folder + "/cat.eps").rfind("%!PS-Adobe", 0), 0u);
    // Removed so that the per-sheet run below can show that it writes no cat.eps.
    fs::remove(folder + "/cat.eps");

    iExportPatternPerSheet_FileFilterIndex = 1;
    {
        // The name's extension decides, not the filter: 7 is TIFF, yet .eps is looked up and
        // refused. The chosen filter is stored all the same, in the per-sheet option, while the
        // single-file option stays 1.
        SaveAnswer answer(q(folder + "/cat.eps"), 7);
        exportPatternCommand(nullptr, d.doc.get(), true);
        EXPECT_EQ(answer.seen.filters, (QStringList{"DXF (*.dxf)", "SVG (*.svg)", "PDF (*.pdf)", "PNG (*.png)",
                                                    "JPEG (*.jpg *.jpeg)", "BMP (*.bmp)", "TIFF (*.tiff)"}));
        EXPECT_EQ(answer.seen.filterIndex, 1);
        EXPECT_EQ(answer.seen.filters.size(), OptionLimits::exportSheetsFileTypeMax);
    }
    EXPECT_EQ(iExportPatternPerSheet_FileFilterIndex, 7);
    EXPECT_EQ(iExportPattern_FileFilterIndex, 1);
    EXPECT_EQ(ui.count(189), 2); // EPS is not a per-sheet output
    EXPECT_FALSE(fs::exists(folder + "/cat.eps"));

    // Without a pattern nothing is asked.
    delete d.doc->pattern;
    // Cleared after the delete, so neither the commands nor the document's teardown meet a
    // dangling pointer.
    d.doc->pattern = nullptr;
    SaveAnswer answer(q(folder + "/b.svg"));
    exportPatternCommand(nullptr, d.doc.get(), false);
    exportPatternCommand(nullptr, d.doc.get(), true);
    EXPECT_EQ(answer.asked, 0);
}

namespace {

// The program's own progress window behind the CoreUi seam; messages are recorded.
class ProgressWindowUi final : public CoreUi {
public:
    // setCoreUi returns the one in force, which the destructor puts back; nested replacements
    // therefore have to end in reverse order.
    ProgressWindowUi() { previous_ = setCoreUi(this); }
    ~ProgressWindowUi() override { setCoreUi(previous_); }
    MsgResult message(int stringId, const std::string&, MsgButtons, MsgIcon) override
    {
        messages.push_back(stringId);
        // Notes whether a progress window was on screen at the time of the message. The sheet test
        // uses this to check that the cutting export's question comes before the window opens.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CProgressWnd*>(w) != nullptr && w->isVisible())
                ++messagesOverAProgressWindow;
        // OK at once, so an export that asks goes on and no message box blocks the test.
        return MsgResult::Ok;
    }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string& title) override
    {
        // Without a parent it is a top-level widget, which is how noteProgressWindow finds it.
        return std::make_unique<CProgressWnd>(nullptr, title);
    }
    std::vector<int> messages;
    int messagesOverAProgressWindow = 0; // shown while a progress window was visible

private:
    CoreUi* previous_ = nullptr;
};

// What the user saw of the progress window during one export.
struct SeenWindow {
    bool shown = false;
    QString caption;
    bool cancelShown = false;
    // The bar's maximum: the number of parts in a single-file export, of sheets in a per-sheet
    // one.
    int upper = 0;
};

// The first shown progress window's caption, Cancel button and bar range go into `seen`, and its
// Cancel is pressed when `cancel` is set, as a person watching the export would.
void noteProgressWindow(SeenWindow& seen, bool cancel)
{
    // Runs on each tick of a 0 ms timer, so it is called many times during one export. seen.shown
    // makes it act once: it records the first visible window and presses Cancel on that same tick.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<CProgressWnd*>(w);
        if (window == nullptr || !window->isVisible() || seen.shown)
            continue;
        seen = {true, window->windowTitle(), window->cancelButton()->isVisible(), window->bar()->maximum()};
        if (cancel)
            window->cancelButton()->click();
    }
}

} // namespace

// The single-file vector exports show the progress window over the parts; its Cancel writes
// nothing (no file, no temporary file, no message), and without Cancel the file is written.
TEST(ExportPatternCommand, VectorFilesShowTheProgressWindowAndCancelWritesNothing)
{
    EmptyPatternDocument d;
    // Ten by ten squares of 20 mm, 30 mm apart: part 37 lies at x = 210, y = 90. The hundred parts
    // are the bar's expected maximum.
    for (int i = 0; i < 100; ++i)
        patternfix::squarePart(*d.doc->pattern, d.object(), (i % 10) * 30.0, (i / 10) * 30.0, 20);
    d.doc->pattern->updateExtent(true);
    ProgressWindowUi ui;
    for (const char* extension : {".svg", ".dxf", ".eps", ".emf"}) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(extension) + (cancel ? " cancelled" : ""));
            const std::string folder = tempFolder("vector_window");
            SeenWindow seen;
            // Accepts the EPS options, then looks at the progress window (and cancels) when the
            // export lets window events through.
            QTimer user;
            // With an interval of 0 the timer ticks in each pass of the event loop, so it depends
            // on the export letting events through; an export that does not would leave seen.shown
            // false.
            user.setInterval(0);
            QObject::connect(&user, &QTimer::timeout, [&] {
                // The EPS options are a modal dialog and must be accepted before the export and
                // its window can start.
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    click(*dialog, 1);
                    return;
                }
                noteProgressWindow(seen, cancel);
            });
            user.start();
            {
                SaveAnswer answer(q(folder + "/many" + extension));
                exportPatternCommand(nullptr, d.doc.get(), false);
            }
            user.stop();
            EXPECT_TRUE(seen.shown);
            EXPECT_TRUE(seen.caption.startsWith(kExportingProgressTitle)) << seen.caption.toStdString();
            EXPECT_TRUE(seen.cancelShown);
            EXPECT_EQ(seen.upper, 100);
            // The whole folder is checked and not just the chosen name, because a left-over
            // temporary file would have another name.
            if (cancel)
                EXPECT_TRUE(fs::is_empty(folder));
            else
                EXPECT_GT(fs::file_size(folder + "/many" + extension), 0u);
            EXPECT_TRUE(ui.messages.empty());
        }
    }
    // The window is gone once the export is over.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CProgressWnd*>(w), nullptr);
}

// The per-sheet SVG and DXF files and the cutting-plotter DXF files show the progress window
// over the sheets; its Cancel leaves no file of the series and says nothing, and without Cancel
// every sheet is written. The cutting export's question about lines of style None comes before
// the window.
TEST(ExportPatternCommand, SheetFilesShowTheProgressWindowAndCancelWritesNothing)
{
    EmptyPatternDocument d;
    for (int i = 0; i < 100; ++i)
        patternfix::squarePart(*d.doc->pattern, d.object(), (i % 10) * 30.0, (i / 10) * 30.0, 20);
    d.doc->pattern->updateExtent(true);
    // Extent, page count and used pages are brought up to date in this order once the parts are in
    // place. The grid is 290 mm each way, more than a printable A4 page of 180 x 267 mm, so it
    // needs several sheets.
    d.doc->updatePageCount(true);
    d.doc->settings.valleyLineStyle = 1; // None: the cutting export asks
    rebuildUsedPages(d.doc.get());
    // usedPageCount is global, so the expected number is copied before the exports run.
    const int sheets = usedPageCount;
    ASSERT_GT(sheets, 1);
    ProgressWindowUi ui;
    struct Case {
        const char* name;
        bool cutting;
    };
    for (const Case& c : {Case{"many.svg", false}, Case{"many.dxf", false}, Case{"cut.dxf", true}}) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? " cancelled" : ""));
            const std::string folder = tempFolder("sheet_window");
            // One ui serves the whole test, so what the previous round recorded must go.
            ui.messages.clear();
            ui.messagesOverAProgressWindow = 0;
            SeenWindow seen;
            QTimer user;
            user.setInterval(0);
            QObject::connect(&user, &QTimer::timeout, [&] {
                // No dialog has to be accepted here: the cutting export's question goes to ui,
                // which answers it.
                noteProgressWindow(seen, cancel);
            });
            user.start();
            {
                SaveAnswer answer(q(folder + "/" + c.name));
                if (c.cutting)
                    exportDxfForCuttingCommand(nullptr, d.doc.get());
                else
                    exportPatternCommand(nullptr, d.doc.get(), true);
            }
            user.stop();
            EXPECT_TRUE(seen.shown);
            EXPECT_TRUE(seen.caption.startsWith(kExportingProgressTitle)) << seen.caption.toStdString();
            EXPECT_TRUE(seen.cancelShown);
            EXPECT_EQ(seen.upper, sheets);
            if (cancel)
                EXPECT_TRUE(fs::is_empty(folder));
            else
                EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())),
                          sheets);
            // The question is recorded as string 0, once, with or without Cancel; the other
            // exports say nothing.
            EXPECT_EQ(ui.messages, c.cutting ? std::vector<int>{0} : std::vector<int>{});
            EXPECT_EQ(ui.messagesOverAProgressWindow, 0);
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CProgressWnd*>(w), nullptr);
}

TEST(ExportPatternCommand, PerSheetVectorFilesAndOnePdf)
{
    ThreePages d;
    RecordingCoreUi ui;
    const std::string folder = tempFolder("per_sheet");
    {
        // cat.svg serves as a stem for the series: the numbers count the used pages, so the empty
        // page leaves no fourth file.
        SaveAnswer answer(q(folder + "/cat.svg"));
        exportPatternCommand(nullptr, d.doc.get(), true);
    }
    for (const char* name : {"cat_001.svg", "cat_002.svg", "cat_003.svg"})
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(folder + "/cat_004.svg"));
    EXPECT_FALSE(fs::exists(folder + "/cat.svg"));
    {
        // The stem keeps its capitals, while the extension is written in lower case.
        SaveAnswer answer(q(folder + "/Cut.DXF"));
        exportPatternCommand(nullptr, d.doc.get(), true);
    }
    EXPECT_TRUE(fs::exists(folder + "/Cut_003.dxf"));
    {
        // Unlike SVG and DXF, PDF gives one file with a page for each used sheet.
        SaveAnswer answer(q(folder + "/all.pdf"));
        exportPatternCommand(nullptr, d.doc.get(), true);
    }
    const ToolResult info = runTool("pdfinfo", {folder + "/all.pdf"});
    // The line end is part of the pattern, so 30 pages would not pass for 3.
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +3\n"))) << info.output;
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ExportPatternCommand, PerSheetPicturesAskFirstAndNameEachPage)
{
    ThreePages d;
    RecordingCoreUi ui;
    const std::string folder = tempFolder("per_sheet_png");
    // Runs one export with the size dialog set to the given width. 180 mm at 72 pixels per inch is
    // 510.2 and 267 mm is 756.9, both cut down to whole pixels.
    auto runWithWidth = [&](const char* width) {
        whenSizeDialogShown([width](QDialog& dialog) {
            // One printable page: 180 x 267 mm at 72 pixels per inch.
            EXPECT_EQ(edit(dialog, 1016)->text(), "510");
            EXPECT_EQ(edit(dialog, 1021)->text(), "756");
            edit(dialog, 1016)->setText(width);
            click(dialog, 1);
        });
        SaveAnswer answer(q(folder + "/CAT.PNG"));
        exportPatternCommand(nullptr, d.doc.get(), true);
    };

    ui.answers = {MsgResult::Cancel};
    runWithWidth("100");
    EXPECT_EQ(ui.count(303), 1);
    EXPECT_TRUE(fs::is_empty(folder));

    ui.answers = {MsgResult::Ok};
    runWithWidth("100");
    ASSERT_EQ(ui.messages.back().stringId, 303);
    EXPECT_EQ(ui.messages.back().buttons, MsgButtons::OkCancel);
    // The height follows the typed width: 100 x 267 / 180 = 148.3, so 148.
    for (const char* name : {"CAT_001.png", "CAT_002.png", "CAT_003.png"})
        EXPECT_EQ(pictureSize(folder + "/" + name, "png"), QSize(100, 148)) << name;
    EXPECT_FALSE(fs::exists(folder + "/CAT.PNG"));

    // The first page's file exists: string 343, and No writes nothing.
    fs::remove(folder + "/CAT_002.png");
    // The answers go to the messages in order: OK to 303, No to 343.
    ui.answers = {MsgResult::Ok, MsgResult::No};
    runWithWidth("50");
    EXPECT_EQ(ui.count(343), 1);
    EXPECT_FALSE(fs::exists(folder + "/CAT_002.png"));
    // Still 100 wide and not 50, so the old file was left alone.
    EXPECT_EQ(pictureSize(folder + "/CAT_001.png", "png"), QSize(100, 148));

    // A page picture too large to hold: string 328 and nothing written.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // 50000 is the largest side the size dialog takes, but its square is 2.5 billion pixels, about
    // 10 GB at four bytes each. The call goes past the dialogs straight to the writer, which must
    // report the failure and return false.
    EXPECT_FALSE(exportPatternImagePerSheet(*d.doc, folder + "/big.png", 50000, 50000));
    EXPECT_EQ(ui.count(328), 1);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PictureSizeDialog, LinkedFieldsAndRefusedSizes)
{
    Pattern300x200 d;
    RecordingCoreUi ui;
    int width = 0, height = 0;
    whenSizeDialogShown([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Pattern Output Size");
        // 300 mm at 72 pixels per inch is 850.4 and 200 mm is 566.9, cut down to 850 and 566.
        EXPECT_EQ(edit(dialog, 1016)->text(), "850");
        EXPECT_EQ(edit(dialog, 1021)->text(), "566");
        EXPECT_EQ(edit(dialog, 1025)->text(), "72");
        // The new resolution is applied to the millimetres and not to the pixels shown: 200 mm
        // gives 1133.9 and so 1133, where doubling 566 would give 1132.
        edit(dialog, 1025)->setText("144");
        EXPECT_EQ(edit(dialog, 1016)->text(), "1700");
        EXPECT_EQ(edit(dialog, 1021)->text(), "1133");
        // The new width must not write back into the resolution field that caused it.
        EXPECT_EQ(edit(dialog, 1025)->text(), "144");
        click(dialog, 1);
    });
    // The two zeros are the margins in pixels, for which the clipboard's dialog below passes 5 and
    // 5.
    ASSERT_TRUE(askPatternImageSize(nullptr, *d.doc, &width, &height, kMaxExportImageSide, 0, 0, false));
    EXPECT_EQ(width, 1700);
    EXPECT_EQ(height, 1133);

    // A width of 0 in a file dialog is refused and the dialog stays open.
    whenSizeDialogShown([&ui](QDialog& dialog) {
        edit(dialog, 1016)->setText("0");
        click(dialog, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ui.count(199), 1);
        // Without this Cancel the dialog would stay open and the test would hang in its event
        // loop.
        click(dialog, 2);
    });
    EXPECT_FALSE(askPatternImageSize(nullptr, *d.doc, &width, &height, kMaxExportImageSide, 0, 0, false));
    EXPECT_EQ(ui.messages.back().text, "Specify a value between 1 and 50000 pixels as the size of the image.");

    // The clipboard's dialog for a 1600 x 1000 mm pattern, and a width below both margins.
    EmptyPatternDocument large;
    // At 72 pixels per inch 1600 mm would be 4535 pixels, past the clipboard's limit, so the width
    // starts at 4096. Less two margins of 5 that leaves 4086 for 1600 mm, and 1000 mm take
    // 2553.75, cut to 2553; with the margins the height is 2563. The resolution comes out near 65.
    patternfix::squarePart(*large.doc->pattern, large.object(), 0, 0, 1000);
    patternfix::squarePart(*large.doc->pattern, large.object(), 1000, 0, 600);
    whenSizeDialogShown([&ui](QDialog& dialog) {
        EXPECT_EQ(edit(dialog, 1016)->text(), "4096");
        EXPECT_EQ(edit(dialog, 1021)->text(), "2563");
        EXPECT_EQ(edit(dialog, 1025)->text(), "65");
        // Two margins of 5 take 10 pixels, so a width of 9 leaves nothing for the pattern.
        edit(dialog, 1016)->setText("9");
        click(dialog, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ui.count(199), 2);
        click(dialog, 2);
    });
    EXPECT_FALSE(askPatternImageSize(nullptr, *large.doc, &width, &height, kMaxClipboardImageSide, 5, 5, false));
    EXPECT_EQ(ui.messages.back().text, "Specify a value between 1 and 4096 pixels as the size of the image.");
}

TEST(PictureTiles, LargePicturesAreSavedInTilesAfterAMessage)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    RecordingCoreUi ui;
    const std::string folder = tempFolder("tiles");
    const PictureArea area = wholePatternArea(*cube.doc);

    // Tiles are 5000 pixels a side: 12000 needs three across and 7000 two down.
    EXPECT_TRUE(announceImageTiles(12000, 7000));
    ASSERT_EQ(ui.count(395), 1);
    EXPECT_EQ(ui.messages.back().text, "The image will be split into 3 x 2 files and saved.");
    ASSERT_TRUE(exportPatternImageTiled(*cube.doc, folder + "/cat.png", 12000, 7000, area));
    // Names carry the column and then the row, from 00. The last column is 12000 - 10000 = 2000
    // wide and the last row 7000 - 5000 = 2000 high, so the corner tile is 2000 x 2000.
    const std::pair<const char*, QSize> tiles[] = {
        {"cat_(00_00).png", {5000, 5000}}, {"cat_(01_00).png", {5000, 5000}}, {"cat_(02_00).png", {2000, 5000}},
        {"cat_(00_01).png", {5000, 2000}}, {"cat_(01_01).png", {5000, 2000}}, {"cat_(02_01).png", {2000, 2000}},
    };
    for (const auto& [name, size] : tiles)
        EXPECT_EQ(pictureSize(folder + "/" + name, "png"), size) << name;
    EXPECT_FALSE(fs::exists(folder + "/cat.png"));

    // One tile: no suffix, no message.
    EXPECT_TRUE(announceImageTiles(4000, 3000));
    EXPECT_EQ(ui.count(395), 1);
    ASSERT_TRUE(exportPatternImageTiled(*cube.doc, folder + "/one.tiff", 400, 300, area));
    EXPECT_EQ(pictureSize(folder + "/one.tiff", "tiff"), QSize(400, 300));
    ASSERT_TRUE(exportPatternImageTiled(*cube.doc, folder + "/one.jpeg", 400, 300, area));
    EXPECT_EQ(pictureSize(folder + "/one.jpeg", "jpeg"), QSize(400, 300));
    ASSERT_TRUE(exportPatternImageTiled(*cube.doc, folder + "/one.bmp", 400, 300, area));
    EXPECT_EQ(pictureSize(folder + "/one.bmp", "bmp"), QSize(400, 300));

    // A save that fails: string 328 once and the export stops.
    EXPECT_FALSE(exportPatternImageTiled(*cube.doc, folder + "/missing/cat.png", 12000, 7000, area));
    // Six tiles would fail alike; a single message shows that the first failure ends the export.
    EXPECT_EQ(ui.count(328), 1);
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

TEST(ExportPatternCommand, AWholePatternPictureHasAWhiteBorderOfFivePixels)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    RecordingCoreUi ui;
    const std::string folder = tempFolder("whole_png");
    whenSizeDialogShown([](QDialog& dialog) { click(dialog, 1); });
    {
        SaveAnswer answer(q(folder + "/cube.png"));
        exportPatternCommand(nullptr, cube.doc.get(), false);
    }
    EXPECT_TRUE(ui.messages.empty());
    const QImage picture(q(folder + "/cube.png"));
    ASSERT_FALSE(picture.isNull());
    // Margins of 0 here: for a file the 5-pixel border lies inside the given size, where the
    // clipboard adds it outside.
    const ImageSizeFields start = ImageSizeFields::start(wholePatternArea(*cube.doc), kMaxExportImageSide, 0, 0);
    EXPECT_EQ(picture.size(), QSize(start.width, start.height));
    // A grey value below 250 of 255 counts as drawn; the slack lets a faint tint pass as white.
    auto darkInColumn = [&](int x) {
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 250)
                return true;
        return false;
    };
    auto darkInRow = [&](int y) {
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 250)
                return true;
        return false;
    };
    // Pixels 0 to 3 stay white; the outline lies on the border's inner edge at 5.0, so its
    // antialiased edge may tint pixel 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(darkInColumn(i)) << i;
        EXPECT_FALSE(darkInRow(i)) << i;
        EXPECT_FALSE(darkInColumn(picture.width() - 1 - i)) << i;
    }
    // Without these two checks an empty white picture would pass.
    EXPECT_TRUE(darkInColumn(5));
    EXPECT_TRUE(darkInRow(5));
}

TEST(CopyPatternToClipboard, ThePictureOfTheChosenSize)
{
    Pattern300x200 d;
    RecordingCoreUi ui;
    // An image left from before must not be taken for the result.
    QGuiApplication::clipboard()->clear();
    whenSizeDialogShown([](QDialog& dialog) {
        EXPECT_EQ(edit(dialog, 1016)->text(), "860"); // 850 and both 5-pixel margins
        EXPECT_EQ(edit(dialog, 1021)->text(), "576");
        click(dialog, 1);
    });
    copyPatternToClipboardCommand(nullptr, d.doc.get());
    const QImage picture = QGuiApplication::clipboard()->image();
    ASSERT_EQ(picture.size(), QSize(860, 576));
    EXPECT_EQ(qGray(picture.pixel(2, 2)), 255);
    EXPECT_LT(qGray(picture.pixel(5, 300)), 250); // the big square's left side
    EXPECT_TRUE(ui.messages.empty());
}

TEST(TextureEditingExport, OnlyACompletedExportChangesTheDocumentAndAsOneUndoStep)
{
    Pattern300x200 d;
    RecordingCoreUi ui;
    GFdoc& doc = *d.doc;
    doc.documentPath = "/models/cat.zdk";
    // The texture as the document was opened: two materials, the second on every face.
    CMaterial* plain = new CMaterial();
    CMaterial* fur = new CMaterial();
    fur->name = "fur";
    doc.model->materials = {plain, fur};
    // Known coordinates on each corner let a new layout be told from the opened state. Both
    // numbers are exact in binary, so asOpened may compare them for equality.
    for (CFace* face : d.object().faces) {
        face->materialIndex = 1;
        for (CHalfEdge* corner : face->corners) {
            corner->u = 0.25;
            corner->v = 0.5;
        }
    }
    // The document has an earlier undo step and then counts as saved, so undoing the export must
    // bring back both the number of steps and the unmodified flag.
    doc.pushUndo(kUndoPatternEdit);
    setModifiedFlag(false);
    const std::size_t steps = doc.undoList.size();
    const std::string folder = tempFolder("texture");
    // Read again after Undo and Redo, so the test relies on the half-edges keeping their
    // addresses.
    CHalfEdge* bottomRight = d.small->faces.front()->corners[2];
    auto asOpened = [&](const char* when) {
        SCOPED_TRACE(when);
        // Compared by address: Undo has to bring back the same two material objects, not copies.
        EXPECT_EQ(doc.model->materials, (std::vector<CMaterial*>{plain, fur}));
        for (CFace* face : d.object().faces) {
            EXPECT_EQ(face->materialIndex, 1);
            for (CHalfEdge* corner : face->corners)
                EXPECT_EQ(std::make_pair(corner->u, corner->v), std::make_pair(0.25, 0.5));
        }
        EXPECT_EQ(doc.undoList.size(), steps);
        EXPECT_FALSE(isModified());
    };
    auto exportTo = [&](const std::string& picture) {
        // OK answers the opening message 301; an empty picture name then stands for Cancel in the
        // file dialog.
        ui.answers = {MsgResult::Ok};
        SaveAnswer answer(q(picture));
        exportModelForTextureEditingCommand(nullptr, &doc);
        return answer.seen;
    };

    // Cancel at the opening message changes nothing.
    ui.answers = {MsgResult::Cancel};
    {
        SaveAnswer answer(q(folder + "/cat.png"));
        exportModelForTextureEditingCommand(nullptr, &doc);
        EXPECT_EQ(answer.asked, 0);
    }
    EXPECT_EQ(ui.messages.front().stringId, 301);
    asOpened("cancelled at the message");

    // Cancel at the picture's file dialog: no files, the texture kept.
    const SaveFileRequest seen = exportTo("");
    EXPECT_EQ(seen.defaultSuffix, "jpg");
    EXPECT_EQ(seen.proposedName, "cat.jpg");
    // filterIndex counts from 1, so it must be at least 1 before 1 is taken off for the list.
    ASSERT_GE(seen.filterIndex, 1);
    EXPECT_TRUE(seen.filters.at(seen.filterIndex - 1).startsWith("JPEG Files (*.jpg"));
    EXPECT_EQ(seen.filters.back(), "All Files (*.*)");
    EXPECT_TRUE(fs::is_empty(folder));
    asOpened("cancelled at the file dialog");

    // A picture that cannot be saved (string 328) ends the export; the texture is kept.
    exportTo(folder + "/missing/cat.png");
    // No 203 beside the 328: the export ends at the picture and reports nothing about the model
    // file.
    EXPECT_EQ(ui.count(328), 1);
    EXPECT_EQ(ui.count(203), 0);
    EXPECT_FALSE(fs::exists(folder + "/missing"));
    asOpened("picture not written");

    // A model file that cannot be written (a folder in its place, string 203): the same.
    fs::create_directory(folder + "/blocked.obj");
    // blocked.png itself can be written, so the failure comes at the second file. The document may
    // change once both files are done and not before.
    exportTo(folder + "/blocked.png");
    EXPECT_EQ(ui.count(203), 1);
    asOpened("model file not written");

    // A completed export: picture, model file and the new layout, one undo step.
    exportTo(folder + "/cat.png");
    EXPECT_EQ(pictureSize(folder + "/cat.png", "png"), QSize(2048, 2048));
    EXPECT_EQ(readFile(folder + "/cat.obj").rfind("# Generated by Plivota Doderore", 0), 0u);
    ASSERT_EQ(doc.model->materials.size(), 1u);
    EXPECT_NE(doc.model->materials.front(), plain);
    // The longer side of the 300 x 200 pattern fills the square picture, so its bottom right
    // corner gets u = 300 / 300 = 1 and v = 200 / 300 = 0.6667.
    EXPECT_DOUBLE_EQ(bottomRight->u, 1.0);
    EXPECT_NEAR(bottomRight->v, 0.6667, 1e-4);
    for (CFace* face : d.object().faces)
        EXPECT_EQ(face->materialIndex, 0);
    EXPECT_TRUE(isModified());
    // These are the two earlier failures; the completed export adds none.
    EXPECT_EQ(ui.count(328) + ui.count(203), 2);

    // Undo brings the texture back and the document to its saved state; Redo the layout again.
    EXPECT_EQ(doc.undo(), UndoResult::ModelReplaced);
    asOpened("undone");
    EXPECT_EQ(doc.redo(), UndoResult::ModelReplaced);
    ASSERT_EQ(doc.model->materials.size(), 1u);
    EXPECT_DOUBLE_EQ(bottomRight->u, 1.0);
    EXPECT_TRUE(isModified());
}

TEST(SaveFileDialog, ANameTypedWithoutExtensionTakesTheChosenType)
{
    const std::string folder = tempFolder("save_dialog");
    // The real dialog is wanted here, so no asker may be left in place.
    setSaveFileAsker({});
    QTimer::singleShot(0, [folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(1);
        // setCurrentIndex does not send activated, which stands for a choice by the user, so the
        // signals are sent by hand.
        emit types->activated(1);
        emit types->textActivated(types->currentText());
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(q(folder + "/cube"));
        // accept is protected in QFileDialog and is therefore called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    SaveFileRequest request;
    request.filters = nameFiltersFromPairs("DXF (*.dxf)|*.dxf|SVG (*.svg)|*.svg||");
    // A suffix that must lose: the chosen type is SVG, so cube becomes cube.svg and not cube.png.
    request.defaultSuffix = "png";
    const std::optional<QString> chosen = askSaveFileName(nullptr, request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toStdString(), folder + "/cube.svg");
    // Entry 1 of the combo box is filter 2, as filterIndex counts from 1.
    EXPECT_EQ(request.filterIndex, 2);
}

// Every export of the pattern proposes the document's folder when the user may write there, and
// never the program's own folder (the quick-start guide's): the user's documents folder instead.
TEST(ExportDialogs, ProposeAWritableFolderOutsideTheProgram)
{
    RecordingCoreUi ui;
    ui.answers = {MsgResult::Ok};
    const std::filesystem::path documents = testHome() / "Documents";
    std::filesystem::create_directories(documents);
    const std::string own = tempFolder("own");
    struct Command {
        const char* what;
        std::function<void(GFdoc*)> run;
    } commands[] = {
        {"Print to PDF", [](GFdoc* doc) { printToPdfCommand(nullptr, doc); }},
        {"Export Pattern", [](GFdoc* doc) { exportPatternCommand(nullptr, doc, false); }},
        {"Export Per Sheet", [](GFdoc* doc) { exportPatternCommand(nullptr, doc, true); }},
        {"DXF for cutting", [](GFdoc* doc) { exportDxfForCuttingCommand(nullptr, doc); }},
    };
    // The strings are compared exactly: the document's own folder comes back with a slash at the
    // end, the documents folder without. The last document lies in a folder that does not exist,
    // which counts as one the user cannot write to.
    struct Place {
        std::string documentPath;
        std::string proposed;
    } places[] = {
        {own + "/plan.zdk", own + "/"},
        {(programDataFolder() / "templates" / "quick_start_guide_en.zdk").string(), documents.string()},
        {(programDataFolder() / "quick_start_guide_en.zdk").string(), documents.string()},
        {own + "/gone/plan.zdk", documents.string()},
    };
    ThreePages d;
    for (const Place& place : places) {
        d.doc->documentPath = place.documentPath;
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.what) + " of " + place.documentPath);
            // The empty answer cancels, so the 16 rounds write no file and the request alone is
            // checked.
            SaveAnswer answer{QString()};
            command.run(d.doc.get());
            ASSERT_EQ(answer.asked, 1);
            EXPECT_EQ(answer.seen.folder.toStdString(), place.proposed);
        }
    }
}
