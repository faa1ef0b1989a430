// The pattern, display, document, file and help commands in the program's own window, on a
// model opened and unfolded as a user does it.

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/CommandHandlers.h"
#include "app/DocumentInfoDialogs.h"
#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/UsedPages.h"
#include "core/model/Model.h"
#include "core/pattern/CornerWalk.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/Pattern.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "core/settings/SettingsFile.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "output/ui/PatternPrinting.h"
#include "output/ui/SaveFileDialog.h"
#include "patternview/ui/PartsListDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/app/AppDialogDriver.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ProgramWindow.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"
#include "workfile/SaveWorkFile.h"

namespace {

// Extends the program window fixture with a log of the views' update hints and with helpers that
// read the 2D view, set up a selection or a text directly in the document, and turn a printed PDF
// into an image.
class PatternCommands : public ProgramWindowTest {
protected:
    PatternCommands() : ProgramWindowTest("cmds") {}
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        // A fatal assertion in the base SetUp leaves that function only, so without this check the
        // code below would go on to use a frame that may not exist.
        if (HasFatalFailure())
            return;
        // The frame is the connection's context object, so the connection ends with the frame. The
        // lambda writes to the fixture, which owns the list.
        QObject::connect(&viewSignals(), &ViewSignals::updateHint, frame.get(),
                         [this](int hint, QWidget*) { hints.push_back(hint); });
    }

    // Returns the live state, not a copy: a test that keeps the reference sees the zoom change
    // after a later command.
    PatternViewState& view() { return CVuzovuduView::instance()->state(); }
    QImage grab2D()
    {
        // Repaints and other posted events still waiting are handled first, so the picture shows
        // the result of the command before it. The fixed pixel format lets two grabs be compared
        // directly.
        QCoreApplication::processEvents();
        return frame->pane(1)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QString sizePane() { return frame->findChild<QLabel*>(QStringLiteral("status_pane1"))->text(); }
    // Replaces the whole selection with the parts at these indexes. An index past the end throws
    // from at(). As no command made the change, the command states are refreshed by hand before a
    // test runs a command on the selection.
    void selectParts(std::initializer_list<size_t> indexes)
    {
        g_pGFdoc->clearSelection(false);
        for (size_t i : indexes) g_pGFdoc->addToSelection(g_pGFdoc->pattern->parts.at(i), false);
        frame->updateCommandStates();
    }
    // Puts a text of 20 x 8 straight into the pattern's list, without a command and so without an
    // undo step. The list holds the pointer from then on; callers keep the result just to look at
    // it or select it.
    TKstring* addText(double x, double y, int size)
    {
        auto* text = new TKstring;
        text->lines = {"label"};
        text->fontSize = size;
        text->x = x;
        text->y = y;
        text->width = 20;
        text->height = 8;
        g_pGFdoc->pattern->texts.push_back(text);
        return text;
    }
    // Renders page 1 of a PDF at 10 pixels per millimetre.
    QImage renderPdf(const std::filesystem::path& pdf)
    {
        const std::filesystem::path stem = folder / "page";
        // 254 dots per inch divided by 25.4 mm per inch gives the 10 pixels per millimetre that
        // dark() counts on. With -singlefile the tool writes page.png, with no page number in the
        // name.
        const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), QStringLiteral("-singlefile"),
                                          QString::fromStdString(pdf.string()), QString::fromStdString(stem.string())});
        EXPECT_EQ(rc, 0);
        // Each call overwrites the same page.png, but the image is loaded into memory here, so one
        // returned earlier stays valid. If the file can't be read the image is null, and dark()
        // answers false for it everywhere.
        return QImage(QString::fromStdString(stem.string() + ".png")).convertToFormat(QImage::Format_RGB32);
    }

    // Hints in the order they were sent. A test clears the list just before its command, so that
    // front() is the first hint of that command.
    std::vector<int> hints;
};


// Tells whether the rendered page is dark at a position in millimetres from its top left corner.
// 12.34 mm becomes pixel 123. A position outside the image counts as not dark, so a wrong position
// makes an EXPECT_TRUE fail but lets an EXPECT_FALSE pass.
bool dark(const QImage& image, double xMM, double yMM)
{
    const QPoint p(static_cast<int>(std::lround(xMM * 10.0)), static_cast<int>(std::lround(yMM * 10.0)));
    if (!image.rect().contains(p)) return false;
    return qGray(image.pixel(p)) < 100;
}

} // namespace

TEST_F(PatternCommands, DisplayTogglesInvertTheirFlagAndShowInTheView)
{
    openAndUnfold(writeTwoCubes(folder));
    GFdoc& doc = *g_pGFdoc;
    // One toggle command. The flag is a function and not a value because it is read again after
    // each run of the command.
    struct Case {
        int id;
        std::function<bool()> flag;
        bool visible; // the 2D view changes
        int hint;
    };
    // The rows with a doc.settings flag belong to the open document, the others to the program.
    // Turning the flaps on or off is the one row that sends hint 12; the rest send 0.
    const Case cases[] = {
        {32914, [] { return g_showGrid; }, true, 0},
        {33024, [] { return bSnapToGrid; }, false, 0},
        {32915, [] { return g_showGuide; }, true, 0},
        {32856, [] { return g_showPageNumbers; }, true, 0},
        {32927, [] { return bDispPartsName; }, true, 0},
        {32935, [] { return bApplyTransparencyToEdgeDraw; }, false, 0},
        {32815, [&] { return doc.settings.showEdgeIds; }, true, 0},
        {32948, [&] { return doc.settings.showFoldAngles; }, true, 0},
        {32924, [&] { return doc.settings.bleed; }, true, 0},
        {32774, [] { return bShowRegistrationMark; }, true, 0},
        {33012, [] { return bDarkMode; }, true, 0},
        {32822, [&] { return doc.settings.drawFlaps; }, true, 12},
        {33015, [&] { return doc.settings.omitFlatEdges; }, false, 0},
        {33000, [] { return g_autoMergeFlaps; }, false, 0},
        {32906, [] { return g_checkOverlaps; }, false, 0},
    };
    // Every row runs its command twice, so the next row starts again from the unmodified document
    // and the flags it was opened with.
    for (const Case& c : cases) {
        const bool before = c.flag();
        const int undoSteps = doc.undoStepCount();
        // Grabbed before the command, as the picture to compare with once the flag has changed.
        const QImage picture = grab2D();
        hints.clear();
        ASSERT_TRUE(frame->runCommand(c.id)) << c.id;
        EXPECT_EQ(c.flag(), !before) << c.id;
        EXPECT_EQ(doc.undoStepCount(), undoSteps) << c.id << " records no undo step";
        // The document's own display settings are saved with it: they mark it; the program's do not.
        const bool savedWithDocument = c.id == 32815 || c.id == 32948 || c.id == 32924 || c.id == 32822 || c.id == 33015;
        // Five ids count as document settings: 32815, 32948, 32924, 32822 and 33015. For the other
        // ten the document has to stay unmodified although the view may change.
        EXPECT_EQ(isModified(), savedWithDocument) << c.id;
        ASSERT_FALSE(hints.empty()) << c.id;
        // Only the first hint is checked; a command may send more after it.
        EXPECT_EQ(hints.front(), c.hint) << c.id;
        EXPECT_EQ(frame->commandAction(c.id)->isChecked(), !before) << c.id;
        // Not every command needs a check box in this bar. Where there is one, it has to follow
        // the flag just as the menu action does.
        if (auto* box = frame->dialogBar(1005)->findChild<QCheckBox*>(QStringLiteral("ctl_%1").arg(c.id))) {
            EXPECT_EQ(box->isChecked(), !before) << c.id;
        }
        if (c.visible) {
            EXPECT_NE(grab2D(), picture) << c.id << " shows in the 2D view";
        }
        // This setting is held twice, in the document and in a program global, and the command has
        // to change both.
        if (c.id == 33015) {
            EXPECT_EQ(bOmitFlatEdge, !before);
        }
        ASSERT_TRUE(frame->runCommand(c.id));
        EXPECT_EQ(c.flag(), before) << c.id;
        EXPECT_FALSE(isModified()) << c.id << " switched back: the saved state again";
    }
}

TEST_F(PatternCommands, OverlapCheckFlagsAtOnceAndKeepsFlagsWhenOff)
{
    openAndUnfold(writeTwoCubes(folder));
    TKpart* a = g_pGFdoc->pattern->parts[0];
    TKpart* b = g_pGFdoc->pattern->parts[1];
    // move() takes an offset, not a target. With a at 10 and b at 40 the offset is -29, which puts
    // b at 11, one millimetre from a, so that the two parts overlap.
    b->move(a->x - b->x + 1.0, a->y - b->y + 1.0);
    // Moving a part directly doesn't set the flags, so those found below come from the command.
    ASSERT_FALSE(a->overlapping || b->overlapping);
    // Set by hand so that the next run of the toggle switches the check on, whatever the option
    // was before.
    g_checkOverlaps = false;
    ASSERT_TRUE(frame->runCommand(32906));
    EXPECT_TRUE(a->overlapping && b->overlapping) << "flagged when switched on";
    // The parts no longer overlap after this move, yet the flags are expected to stay: switching
    // off neither checks again nor clears. A set flag can therefore be out of date while the check
    // is off.
    b->move(200.0, 0.0);
    ASSERT_TRUE(frame->runCommand(32906));
    EXPECT_TRUE(a->overlapping && b->overlapping) << "switching off leaves the flags";
}

TEST_F(PatternCommands, GridLinesLieOnTheSheetGrid)
{
    openAndUnfold(writeUnitCubeObj(folder));
    // The first picture must have no grid whatever the option was, and the toggle that follows
    // must switch it on.
    g_showGrid = false;
    const QImage without = grab2D();
    ASSERT_TRUE(frame->runCommand(32914));
    const QImage with = grab2D();
    const PatternViewState& v = view();
    const double g = dGridSizeMM;
    // The zoom is in pixels per millimetre, so this product is the distance between two grid lines
    // on the screen.
    ASSERT_GE(g * v.zoom, 2.0);
    // Screen positions of the grid lines, from the sheet grid's origin both ways.
    auto onLine = [&](int pixel, bool vertical) {
        // Goes from the pixel to millimetres, rounds to the nearest grid line and maps that line
        // back to the screen. With a grid of 5 mm, a pixel at 12.1 mm gives k = 2, the line at 10
        // mm, and the pixel is compared with where that line is drawn.
        const qvx::Vec2 page = v.screenToPage(vertical ? QPoint(pixel, 0) : QPoint(0, pixel));
        const double mm = vertical ? page.x : page.y;
        const double k = std::round(mm / g);
        const QPoint line = v.pageToScreen(vertical ? qvx::Vec2(k * g, 0.0) : qvx::Vec2(0.0, k * g));
        return std::abs((vertical ? line.x() : line.y()) - pixel) <= 1;
    };
    int changed = 0, offGrid = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                // Comparing the two pictures leaves just what the grid added, so the parts and the
                // sheet border don't have to be known here.
                ++changed;
                // A pixel of a vertical line matches in x alone and one of a horizontal line in y
                // alone, so it is off the grid only if both fail.
                if (!onLine(x, true) && !onLine(y, false)) ++offGrid;
            }
    // Without this, a grid that isn't drawn at all would pass the next check with 0 of 0 pixels.
    EXPECT_GT(changed, 100);
    EXPECT_EQ(offGrid, 0) << "of " << changed << " changed pixels";
}

TEST_F(PatternCommands, ThresholdEditAppliesOnLeavingAndOnEnter)
{
    openAndUnfold(writeUnitCubeObj(folder));
    // The settings are written directly, so the controls learn of them through
    // updateCommandStates() below, which also has to enable the spin box.
    g_pGFdoc->settings.omitFlatEdges = true;
    g_pGFdoc->settings.flatEdgeAngle = 175;
    frame->updateCommandStates();
    auto* spin = frame->dialogBar(1005)->findChild<QSpinBox*>(QStringLiteral("ctl_1301"));
    // The line edit that shows the spin box's text; its content is checked apart from the value in
    // the settings.
    auto* edit = frame->dialogBar(1005)->findChild<QLineEdit*>(QStringLiteral("ctl_1052"));
    ASSERT_TRUE(spin && edit && spin->isEnabled());
    frame->activateWindow();
    // Keyboard focus is given only to widgets of the active window, and this test depends on focus
    // moving out of the spin box and back.
    QApplication::setActiveWindow(frame.get());
    // Selects the old text, deletes it and types the new one, as a user would. An empty argument
    // leaves the field blank. Neither Enter nor a change of focus is part of it, so nothing is
    // applied yet.
    auto typeInto = [&](const QString& text) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(spin, text);
    };

    // Above the range: refused by name once the focus has left, which it then gets back with the
    // refused text to correct.
    typeInto(QStringLiteral("250"));
    // Typing alone doesn't judge the number: 250 stands in the field until the focus leaves.
    EXPECT_EQ(edit->text(), QStringLiteral("250"));
    frame->pane(1)->setFocus();
    // The focus may come back later from the event loop, hence the wait. It can land on the spin
    // box or on the edit inside it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin->hasFocus() || edit->hasFocus(); }, kEventWaitMs));
    EXPECT_EQ(edit->text(), QStringLiteral("250"));
    EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, 175);

    typeInto(QString());
    frame->pane(1)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("175")) << "an empty edit keeps the threshold";
    EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, 175);

    typeInto(QStringLiteral("90"));
    // Enter applies the value while the focus is still in the field, the second of the two ways to
    // commit.
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, 90) << "Enter applies";
    EXPECT_EQ(edit->text(), QStringLiteral("90"));

    // The spin's arrows apply their step.
    spin->stepBy(1);
    EXPECT_EQ(g_pGFdoc->settings.flatEdgeAngle, 91);
    // The threshold is kept in the document and in a program global; both have to move from 90 to
    // 91.
    EXPECT_EQ(iFlatEdgeAngle, 91);
    EXPECT_TRUE(isModified()); // the threshold is saved with the document
}

TEST_F(PatternCommands, RegistrationMarksReachTheViewPdfAndPreview)
{
    openAndUnfold(writeUnitCubeObj(folder));
    // Set before build(), which works out the marks for the type chosen, so that the test and the
    // program use the same shapes.
    cutTomboType = 0; // square and two corner marks
    const CPaper& paper = g_pGFdoc->settings.paper;
    RegistrationMarks marks;
    // The expected positions come from the same class the program draws with, in millimetres from
    // the sheet's corner.
    marks.build(paper.getPaperWidth(), paper.getPaperHeight());
    ASSERT_TRUE(marks.hasSquare);
    ASSERT_FALSE(marks.cornerMarks.empty());
    const CornerMark corner = marks.cornerMarks.front();
    // The middle of the line from points[0] to points[1], the corner of the L. If they are at (10,
    // 30) and (10, 10), this is (10, 20), a place that is dark only if the arm is drawn and not
    // just its ends.
    const qvx::Vec2 arm = (corner.points[0] + corner.points[1]) * 0.5;

    // Prints through the real command and returns page 1 as an image. The handler has to be queued
    // before the command runs, because the command doesn't return until its file dialog is closed.
    auto printToPdf = [&](const char* name) {
        const std::filesystem::path pdf = folder / name;
        // The automatic answerer is off while the handler serves the dialog, so that the two don't
        // both answer it.
        answerer.enabled = false;
        onNextModal([pdf](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            files->selectFile(QString::fromStdString(pdf.string()));
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base class still reaches the file dialog's own version, as the function is virtual.
            static_cast<QDialog*>(files)->accept();
        });
        EXPECT_TRUE(frame->runCommand(32955));
        answerer.enabled = true;
        return renderPdf(pdf);
    };
    const QImage plain = printToPdf("plain.pdf");
    // Shows that the spot is blank without marks, so a dark pixel there later is the mark itself
    // and not part of the pattern.
    EXPECT_FALSE(dark(plain, corner.points[1].x, corner.points[1].y));

    // In the 2D view the marks sit on the first sheet, whose printable area starts at (0, 0); the
    // last corner mark lies away from the parts.
    const CornerMark& last = marks.cornerMarks.back();
    // Mark positions count from the sheet's edge and view positions from the printable area, so
    // the margins are subtracted: with a margin of 15, a mark at 200 is at 185 in the view.
    const QPoint mark = view().pageToScreen({last.points[1].x - paper.marginSide, last.points[1].y - paper.marginTop});
    // Takes the darkest of the 3 x 3 pixels around the mark, since a thin line may be drawn one
    // pixel away from the rounded position.
    auto darkAround = [mark](const QImage& image) {
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, qGray(image.pixel(mark + QPoint(dx, dy))));
        return darkest < 100;
    };
    const QImage viewWithout = grab2D();
    EXPECT_FALSE(darkAround(viewWithout));
    ASSERT_TRUE(frame->runCommand(32774));
    const QImage viewWith = grab2D();
    EXPECT_NE(viewWith, viewWithout);
    EXPECT_TRUE(darkAround(viewWith)) << "the last corner mark in the 2D view";

    const QImage marked = printToPdf("marked.pdf");
    EXPECT_TRUE(dark(marked, marks.squareX + 2.5, marks.squareY + 2.5)) << "the square";
    EXPECT_TRUE(dark(marked, corner.points[1].x, corner.points[1].y)) << "the corner of the L";
    EXPECT_TRUE(dark(marked, arm.x, arm.y)) << "its arm";

    // The preview draws its pages with the same code as printing: here onto a PDF printer.
    const std::filesystem::path previewPdf = folder / "preview.pdf";
    {
        // The printer lives in a block of its own, so it is destroyed before the PDF is rendered
        // below.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(previewPdf.string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Puts the origin at the paper's edge instead of inside the printer's margins, so that
        // positions on the page agree with those of the marks.
        printer.setFullPage(true);
        // Has to come before the pages are printed, and has to report at least 1.
        ASSERT_GE(preparePrinting(*g_pGFdoc, true), 1);
        ASSERT_TRUE(printPatternPages(printer, *g_pGFdoc, true));
        // This is a program-wide flag, so it is put back by hand before the test goes on.
        printPreviewActive = false;
    }
    const QImage preview = renderPdf(previewPdf);
    EXPECT_TRUE(dark(preview, corner.points[1].x, corner.points[1].y)) << "the corner mark in the preview";
}

TEST_F(PatternCommands, SelectAllGroupAndUngroup)
{
    openAndUnfold(writeTwoCubes(folder));
    CPattern& pattern = *g_pGFdoc->pattern;
    ASSERT_EQ(pattern.parts.size(), 2u);
    TKstring* text = addText(10, 10, 10);
    // Starts in another mode so that the change to mode 1 by Select All can be seen.
    g_editMode = 3;
    ASSERT_TRUE(frame->runCommand(33008));
    EXPECT_EQ(g_editMode, 1);
    // Two parts and the text.
    EXPECT_EQ(g_pGFdoc->selection.size(), 3u);
    for (TKpart* part : pattern.parts) EXPECT_TRUE(part->selected);
    EXPECT_TRUE(text->selected);

    // Leaves the text out, so that it can join at the second level below.
    selectParts({0, 1});
    const int steps = g_pGFdoc->undoStepCount();
    ASSERT_TRUE(frame->runCommand(32950));
    ASSERT_EQ(pattern.groups.size(), 1u);
    TKgroup* inner = pattern.groups.front();
    // Grouping replaces the two selected parts by the one group, in a single undo step.
    EXPECT_EQ(g_pGFdoc->selection, std::vector<TKelement*>{inner});
    EXPECT_EQ(g_pGFdoc->undoStepCount(), steps + 1);

    // A selection holding a group nests it.
    g_pGFdoc->addToSelection(text, false);
    frame->updateCommandStates();
    ASSERT_TRUE(frame->runCommand(32950));
    ASSERT_EQ(pattern.groups.size(), 2u);
    // The new group is the selection's one element, which makes the cast from the element type
    // valid here.
    TKgroup* outer = static_cast<TKgroup*>(g_pGFdoc->selection.front());
    // The members keep the order in which they were selected: first the inner group, then the
    // text.
    EXPECT_EQ(outer->members, (std::vector<TKelement*>{inner, text}));
    EXPECT_EQ(inner->owner, outer);

    // Select All selects the outermost group.
    ASSERT_TRUE(frame->runCommand(33008));
    // Everything is now inside the outer group, so the five elements give a selection of one.
    EXPECT_EQ(g_pGFdoc->selection, std::vector<TKelement*>{outer});

    ASSERT_TRUE(frame->runCommand(32951));
    // Ungroup takes off one level. The outer group is gone from the pattern, while the inner one
    // stays whole, has no owner and is selected itself, not its parts.
    EXPECT_EQ(g_pGFdoc->selection, (std::vector<TKelement*>{inner, text}));
    EXPECT_EQ(inner->owner, nullptr);
    EXPECT_TRUE(inner->selected);
    EXPECT_EQ(pattern.groups, std::vector<TKgroup*>{inner});
}

TEST_F(PatternCommands, SelectAllInViewerModeFillsThePartList)
{
    openAndUnfold(writeTwoCubes(folder));
    frame->setViewerMode(true);
    // Starts from an empty selection, so that both parts found selected below come from the
    // command.
    g_pGFdoc->clearSelection(false);
    ASSERT_TRUE(frame->runCommand(33008));
    EXPECT_EQ(g_editMode, 6) << "viewer mode knows the correspondence tool only";
    QWidget* partList = frame->toolWindow(288);
    ASSERT_TRUE(partList->isVisible());
    // Found by its type, which needs no object name.
    auto* list = partList->findChild<CPartsListBox*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->selectedItems().size(), 2);
    EXPECT_EQ(g_pGFdoc->selection.size(), 2u);
    // Switched back by hand, as the mode would otherwise still be on when the window is taken
    // down.
    frame->setViewerMode(false);
}

TEST_F(PatternCommands, ZoomToSelectedAndFitAll)
{
    openAndUnfold(writeTwoCubes(folder));
    // A reference to the live state, so v.zoom below is the value after the latest command.
    PatternViewState& v = view();
    ASSERT_TRUE(frame->runCommand(32816));
    const double fitted = v.zoom;
    const SheetGrid grid = SheetGrid::of(g_pGFdoc);
    // Size in millimetres times pixels per millimetre: the whole grid of sheets has to fit the
    // view in both directions.
    EXPECT_LE(grid.Wg * fitted, v.clientWidth);
    EXPECT_LE(grid.Hg * fitted, v.clientHeight);

    selectParts({0});
    const TKpart* part = g_pGFdoc->pattern->parts[0];
    // Kept for the tolerance below, which depends on how much the command enlarges.
    const double before = v.zoom;
    ASSERT_TRUE(frame->runCommand(33007));
    const double cw = v.clientWidth, ch = v.clientHeight;
    // Half the view in whole pixels, less a border of 5 % of the width or 5.1 % of the height,
    // divided by half the part; the smaller zoom wins. A view of 800 x 600 and a part of 40 x 40
    // give (400 - 40) / 20 = 18 and (300 - 30.6) / 20 = 13.47, so the zoom is 13.47.
    const double expected = std::min((std::trunc(cw / 2) - 0.05 * cw) / (part->width / 2),
                                     (std::trunc(ch / 2) - 0.051 * ch) / (part->height / 2));
    EXPECT_NEAR(v.zoom, expected, 1e-9);
    // The box's centre comes to the view's centre (within the pixel the pan was measured in,
    // enlarged by the zoom).
    const QPoint centre = v.pageToScreen(part->centre());
    // A pan that is off by one pixel at the old zoom is off by the ratio of the zooms at the new
    // one. From 2 to 13 that is 6.5 pixels, and the 1 added covers the final rounding.
    const double tolerance = v.zoom / before + 1.0;
    EXPECT_NEAR(centre.x(), cw / 2, tolerance);
    EXPECT_NEAR(centre.y(), ch / 2, tolerance);

    // A box without size keeps the zoom.
    TKstring* point = addText(50, 50, 10);
    // A size of zero would be the divisor in the formula above, so this case has to be caught
    // before dividing.
    point->width = point->height = 0;
    g_pGFdoc->clearSelection(false);
    g_pGFdoc->addToSelection(point, false);
    const double zoom = v.zoom;
    ASSERT_TRUE(frame->runCommand(33007));
    // Compared exactly, since the zoom must be left untouched and not worked out anew.
    EXPECT_EQ(v.zoom, zoom);

    ASSERT_TRUE(frame->runCommand(32816));
    EXPECT_DOUBLE_EQ(v.zoom, fitted);
}

TEST_F(PatternCommands, ScaleUpAndDownTenPercent)
{
    openAndUnfold(writeUnitCubeObj(folder));
    GFdoc& doc = *g_pGFdoc;
    // The unit cube's edge of 1 becomes 10 mm at this scale, which is the size the status bar
    // shows below.
    ASSERT_DOUBLE_EQ(doc.modelScale, 10.0);
    frame->refreshStatusBar();
    EXPECT_TRUE(sizePane().startsWith(QStringLiteral("H10mm W10mm D10mm"))) << sizePane().toStdString();

    TKstring* text = addText(10, 10, 10);
    // Already at the smallest size, to see that scaling up and down again doesn't take it below 5.
    TKstring* small = addText(40, 10, 5);
    auto* image = new TKimage;
    image->x = 60;
    image->width = 20;
    image->height = 10;
    // Added directly like the texts, to show that scaling leaves images alone.
    doc.pattern->imagesInFront.push_back(image);
    double flap = 0.0;
    // Keeps the height of the last corner visited. The walk after scaling goes over the same
    // faces, so the same corner is compared.
    forEachCorner(doc.pattern->parts[0]->faces, [&](CHalfEdge* corner) { flap = corner->flapHeight; });
    const double defaultFlap = doc.settings.defaultFlapHeightMM;
    const int steps = doc.undoStepCount();

    frame->activateWindow();
    // The scale commands are tried through their keys here, and shortcuts work only in the active
    // window.
    QApplication::setActiveWindow(frame.get());
    frame->pane(1)->setFocus();
    QTest::keyClick(frame->pane(1), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(doc.modelScale, 11.0, 1e-9);
    EXPECT_TRUE(sizePane().startsWith(QStringLiteral("H11mm W11mm D11mm"))) << sizePane().toStdString();
    // 10 points times 1.1; the flaps and the default flap height grow by the same factor, all in
    // one undo step.
    EXPECT_EQ(text->fontSize, 11);
    EXPECT_EQ(image->width, 20) << "images keep their size";
    double flapAfter = 0.0;
    forEachCorner(doc.pattern->parts[0]->faces, [&](CHalfEdge* corner) { flapAfter = corner->flapHeight; });
    EXPECT_NEAR(flapAfter, flap * 1.1, 1e-9);
    EXPECT_NEAR(doc.settings.defaultFlapHeightMM, defaultFlap * 1.1, 1e-9);
    EXPECT_EQ(doc.undoStepCount(), steps + 1);
    EXPECT_TRUE(isModified());

    QTest::keyClick(frame->pane(1), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    // Scaling down divides by 1.1 and doesn't take off 10 %, so 11 comes back to 10 and not to
    // 9.9.
    EXPECT_NEAR(doc.modelScale, 10.0, 1e-9);
    EXPECT_EQ(small->fontSize, 5) << "texts stay at least 5 points";

    QTest::keyClick(frame->pane(1), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // The steps above were made by key, so the command states are refreshed before Undo is asked
    // for by its own key.
    frame->updateCommandStates();
    QTest::keyClick(frame->pane(1), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(sizePane().startsWith(QStringLiteral("H10mm W10mm D10mm"))) << sizePane().toStdString();

    // Scale Up stops below 50000 mm; Scale Down still works there.
    doc.modelScale = 45455.0;
    // The scale is held by the document and by the pattern, so both are set to keep them equal.
    doc.pattern->patternScale = 45455.0;
    const int stepsAtLimit = doc.undoStepCount();
    // 45455 x 1.1 is 50000.5, just over the limit. The command still counts as run, but changes no
    // scale and records no undo step.
    ASSERT_TRUE(frame->runCommand(32889));
    EXPECT_EQ(doc.modelScale, 45455.0);
    EXPECT_EQ(doc.undoStepCount(), stepsAtLimit);
    ASSERT_TRUE(frame->runCommand(32890));
    EXPECT_NEAR(doc.modelScale, 45455.0 / 1.1, 1e-6);
}

TEST_F(PatternCommands, CuttingScaleKeepsThePrintableAreaCentred)
{
    openAndUnfold(writeUnitCubeObj(folder));
    CPaper& paper = g_pGFdoc->settings.paper;
    // Back to the default paper, so the numbers below don't depend on the document opened.
    paper = CPaper();
    paper.marginSide = paper.marginTop = 15;
    g_cuttingScalePercent = 100;
    reducePatternForCutting(50);
    // The paper is 210 x 297. With margins of 15 the printable width is 180; at 50 % it becomes
    // 90, and centring it leaves (210 - 90) / 2 = 60 on each side.
    EXPECT_EQ(paper.marginSide, 60);
    // In height 267 becomes 133.5, and (297 - 133.5) / 2 = 81.75 is cut to the whole number 81.
    EXPECT_EQ(paper.marginTop, 81);
    EXPECT_EQ(g_cuttingScalePercent, 50);
    // Back to 100 % doubles the printable area: the margins would go below 0 and stop there.
    paper.marginSide = paper.marginTop = 15;
    reducePatternForCutting(100);
    // From 50 to 100 % the width of 180 becomes 360, and (210 - 360) / 2 = -75 is raised to 0. The
    // height gives -118.5 and is raised to 0 too.
    EXPECT_EQ(paper.marginSide, 0);
    EXPECT_EQ(paper.marginTop, 0);

    // The command runs the "Reduce Pattern Size" dialog and sends hint 5.
    answerer.enabled = false;
    // Queued before the command, which waits inside its dialog until the handler has accepted it.
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QSpinBox*>(QStringLiteral("ctl_1053"))->setValue(80);
        dialog->accept();
    });
    hints.clear();
    ASSERT_TRUE(frame->runCommand(32886));
    EXPECT_EQ(g_cuttingScalePercent, 80);
    EXPECT_EQ(hints.front(), 5);
}

TEST_F(PatternCommands, DocumentAndAuthorInformation)
{
    openAndUnfold(writeTwoCubes(folder));
    // With one of the two cubes hidden, a count over the shown objects (6 faces) differs from one
    // over the whole model (12).
    g_pGFdoc->model->objects[1]->visible = false;
    answerer.enabled = false;
    // The texts are copied out while the dialog is open, since its fields may no longer exist once
    // the command has returned.
    std::map<int, QString> shown;
    onNextModal([&shown](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("dlg_191"));
        for (int id : {1170, 1014, 1178, 1023, 1035, 1031, 1028})
            shown[id] = dialog->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(id))->text();
        dialog->accept();
    });
    ASSERT_TRUE(frame->runCommand(32834));
    EXPECT_EQ(shown[1170], QStringLiteral("A4 Portrait"));
    EXPECT_EQ(shown[1014], QStringLiteral("6")) << "faces of the shown objects";
    EXPECT_EQ(shown[1035], QStringLiteral("2"));
    EXPECT_EQ(shown[1178], QStringLiteral("2"));
    EXPECT_EQ(shown[1023], QStringLiteral("1"));
    EXPECT_EQ(shown[1031], QStringLiteral("0"));
    EXPECT_EQ(shown[1028], QStringLiteral("None"));

    // Author texts: OK stores them and marks the document modified.
    onNextModal([](QDialog* dialog) {
        // An editable document offers Cancel next to OK; the locked one below must not.
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("ctl_2"))->isVisible());
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1056"))->setText(QStringLiteral("Ann"));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("ctl_1061"))->setPlainText(QStringLiteral("two\nlines"));
        dialog->accept();
    });
    ASSERT_TRUE(frame->runCommand(32925));
    EXPECT_EQ(g_pGFdoc->author, "Ann");
    EXPECT_EQ(g_pGFdoc->comment, "two\nlines");
    EXPECT_TRUE(isModified());

    // A locked document shows OK only and keeps its texts.
    g_pGFdoc->lockState = 2;
    // Clears the mark left by the author texts, so the check at the end speaks for the locked
    // dialog alone.
    setModifiedFlag(false);
    // Starts as true, so the test also fails if the handler is never run.
    bool cancelShown = true;
    onNextModal([&cancelShown](QDialog* dialog) {
        cancelShown = dialog->findChild<QPushButton*>(QStringLiteral("ctl_2"))->isVisible();
        // Typed and accepted on purpose: the locked document has to discard the new name even
        // though the dialog ends with OK.
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1056"))->setText(QStringLiteral("Bob"));
        dialog->accept();
    });
    ASSERT_TRUE(frame->runCommand(32925));
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(g_pGFdoc->author, "Ann");
    EXPECT_FALSE(isModified());
    // Unlocked again so that the lock doesn't reach the window's closing.
    g_pGFdoc->lockState = 0;
}

TEST_F(PatternCommands, ReadOnlyExportReopensInViewerModeAndUnlocks)
{
    openAndUnfold(writeUnitCubeObj(folder));
    g_pGFdoc->author = "Ann";
    // Kept to show that exporting the copy doesn't make the copy the current document.
    const std::string documentPath = g_pGFdoc->documentPath;
    const std::filesystem::path copy = folder / "locked.zdk";
    answerer.enabled = false;
    onNextModal([copy](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("dlg_182"));
        // The password is entered twice, in the field and in its repetition.
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1149"))->setText(QStringLiteral("secret"));
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1250"))->setText(QStringLiteral("secret"));
        dialog->findChild<QCheckBox*>(QStringLiteral("ctl_1244"))->setChecked(true);
        dialog->accept();
        // The next handler is queued from inside this one. The first dialog's loop is still
        // running here, so the command can't have reached its file dialog yet.
        onNextModal([copy](QDialog* next) {
            auto* files = qobject_cast<QFileDialog*>(next);
            ASSERT_TRUE(files);
            files->selectFile(QString::fromStdString(copy.string()));
            static_cast<QDialog*>(files)->accept();
        });
    });
    ASSERT_TRUE(frame->runCommand(32840));
    ASSERT_TRUE(std::filesystem::exists(copy));
    // The lock and the password go into the exported copy only.
    EXPECT_EQ(g_pGFdoc->lockState, 0) << "the open document stays editable";
    EXPECT_TRUE(g_pGFdoc->lockPassword.empty());
    EXPECT_EQ(g_pGFdoc->documentPath, documentPath);

    // Opened for viewing only: viewer mode, and the author information shows.
    setModifiedFlag(false);
    // Collects the names of the dialogs in the order they open, so that a missing, extra or
    // swapped one is noticed.
    QStringList seen;
    onNextModal([&seen](QDialog* dialog) {
        seen << dialog->objectName();
        // Chooses viewing in the password dialog, without entering the password. The author
        // information that follows gets its handler right after the click.
        dialog->findChild<QPushButton*>(QStringLiteral("ctl_1150"))->click();
        onNextModal([&seen](QDialog* next) {
            seen << next->objectName();
            EXPECT_EQ(next->findChild<QLineEdit*>(QStringLiteral("ctl_1056"))->text(), QStringLiteral("Ann"));
            next->accept();
        });
    });
    ASSERT_TRUE(frame->document().openDocumentPath(copy.string()));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("dlg_184"), QStringLiteral("dlg_314")}));
    EXPECT_TRUE(viewerMode);
    EXPECT_NE(g_pGFdoc->lockState, 0);

    // With its password it opens for editing.
    onNextModal([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1149"))->setText(QStringLiteral("secret"));
        dialog->accept();
    });
    // The queued handler enters the password; the answerer is on again and accepts what else the
    // open may ask.
    answerer.enabled = true;
    answerer.accept = true;
    ASSERT_TRUE(frame->document().openDocumentPath(copy.string()));
    EXPECT_EQ(g_pGFdoc->lockState, 0);
    EXPECT_FALSE(viewerMode);
}

// The read-only copy gets a name of its own, and the open document's file is never replaced by
// it, not even when the user picks that file and confirms the overwrite.
TEST_F(PatternCommands, ReadOnlyExportNeverReplacesTheOpenDocument)
{
    openAndUnfold(writeUnitCubeObj(folder));
    const std::filesystem::path own = folder / "mine.zdk";
    // The document came from an OBJ file. Saving it as a work file and opening that makes this
    // work file the open document's own, which the export then tries to overwrite.
    ASSERT_TRUE(saveWorkFile(*g_pGFdoc, own, false));
    answerer.accept = true;
    ASSERT_TRUE(frame->document().openDocumentPath(own.string()));
    answerer.accept = false;
    // Read in binary, so the comparison below is byte for byte.
    auto contents = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = contents(own);
    // An unreadable file gives an empty text, and two empty texts would compare as equal at the
    // end.
    ASSERT_FALSE(before.empty());

    answerer.enabled = false;
    QString proposed;
    bool overwriteAsked = false;
    // Three dialogs follow one another: the password, the file choice and the overwrite question.
    // Each handler queues the one for the next.
    onNextModal([&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1149"))->setText(QStringLiteral("secret"));
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl_1250"))->setText(QStringLiteral("secret"));
        dialog->accept();
        onNextModal([&](QDialog* next) {
            auto* files = qobject_cast<QFileDialog*>(next);
            ASSERT_TRUE(files);
            // Read before selectFile() replaces the proposed name with the test's choice.
            proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
            files->selectFile(QString::fromStdString(own.string()));
            // The file dialog asks before it picks an existing file: the user says yes.
            onNextModal([&](QDialog* confirm) {
                // This handler had to be queued before accept() on the file dialog, because
                // accept() itself opens the question and doesn't return until it is answered.
                auto* box = qobject_cast<QMessageBox*>(confirm);
                ASSERT_TRUE(box);
                overwriteAsked = true;
                box->button(QMessageBox::Yes)->click();
            });
            static_cast<QDialog*>(files)->accept();
        });
    });
    ASSERT_TRUE(frame->runCommand(32840));
    answerer.enabled = true;
    // The proposal adds to the document's own name, so accepting it as it stands would not touch
    // the open file.
    EXPECT_EQ(proposed, QStringLiteral("mine (read-only).zdk"));
    EXPECT_TRUE(overwriteAsked);
    // Exactly one message 571: the overwrite was confirmed, yet the export was still refused.
    EXPECT_EQ(ui.count(571), 1) << "the refusal names its reason";
    EXPECT_EQ(contents(own), before) << "the open document's file is unchanged";
    EXPECT_EQ(g_pGFdoc->lockState, 0);
    EXPECT_EQ(g_pGFdoc->documentPath, own.string());
    EXPECT_FALSE(viewerMode);
}

TEST_F(PatternCommands, SettingsFileRoundTripAndResetToDefault)
{
    // Runs Export Settings into the given file and returns its text, so two states of the options
    // can be compared as strings. It leaves the answerer off for the rest of the test.
    auto exportTo = [&](const std::filesystem::path& path) {
        answerer.enabled = false;
        onNextModal([path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            files->selectFile(QString::fromStdString(path.string()));
            static_cast<QDialog*>(files)->accept();
        });
        EXPECT_TRUE(frame->runCommand(33002));
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Values that differ from the defaults, which are off and 5.0 for the first two as the end of
    // the test shows.
    bSnapToGrid = true;
    dGridSizeMM = 2.5;
    iEdgeIDfontSizePoint = 12;
    g_displayColors[3] = 0x123456;
    const std::string saved = exportTo(folder / "mine.settings");
    // Numbers are written with six decimals, so 2.5 appears as 2.500000. Finding it shows that the
    // file holds the options just set.
    ASSERT_NE(saved.find("dGridSizeMM=2.500000"), std::string::npos);

    resetOptionsToDefaults();
    // If the defaults gave the same text, the import below would prove nothing.
    ASSERT_NE(exportTo(folder / "defaults.settings"), saved);
    onNextModal([this](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(files);
        files->selectFile(QString::fromStdString((folder / "mine.settings").string()));
        static_cast<QDialog*>(files)->accept();
    });
    ASSERT_TRUE(frame->runCommand(33003));
    // Exports once more and compares the whole text, which covers each option in the file and not
    // just the four set above.
    EXPECT_EQ(exportTo(folder / "again.settings"), saved) << "every option comes back";

    // Reset to Default: Cancel keeps the stored options, OK removes them.
    saveAppSettings();
    // One answer is queued for the first question. The second run further down finds none left and
    // gets the message's default, OK.
    ui.answers = {MsgResult::Cancel};
    ASSERT_TRUE(frame->runCommand(32859));
    EXPECT_EQ(ui.count(173), 1);
    // Puts defaults into memory first, so that the values found after loading can have come from
    // the store alone.
    resetOptionsToDefaults();
    loadAppSettings(&frame->settingsHost());
    EXPECT_TRUE(bSnapToGrid);
    EXPECT_EQ(dGridSizeMM, 2.5);

    ASSERT_TRUE(frame->runCommand(32859));
    EXPECT_EQ(ui.count(173), 2);
    saveAppSettings(); // as at closing: nothing is stored again
    resetOptionsToDefaults();
    // The store is empty now, so loading leaves the defaults in place although the options were
    // saved just before.
    loadAppSettings(&frame->settingsHost());
    EXPECT_FALSE(bSnapToGrid);
    EXPECT_EQ(dGridSizeMM, 5.0);
}

TEST_F(PatternCommands, HelpPagesOpenOnlyHttpsAddresses)
{
    for (int id : {32780, 32874, 32884}) ASSERT_TRUE(frame->runCommand(id)) << id;
    // The addresses arrive in the order of the commands, so urls[0] belongs to 32780.
    ASSERT_EQ(urls.size(), 3u);
    for (const QUrl& url : urls) {
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << url.toString().toStdString();
        EXPECT_EQ(url.host(), QStringLiteral("www.quenbysoft.com"));
    }
    EXPECT_TRUE(urls[0].path().endsWith(QStringLiteral("contact-form/")));
    // One address for each reason to refuse: plain http, a script, no host, a local file, no
    // scheme and an empty text.
    for (const char* bad : {"http://www.quenbysoft.com/", "javascript:alert(1)", "https:///nohost", "file:///etc/passwd",
                            "www.quenbysoft.com", ""})
        EXPECT_FALSE(openProductPage(bad)) << bad;
    // Still the three from the commands: a refused address is not passed on, besides returning
    // false.
    EXPECT_EQ(urls.size(), 3u);
}

TEST_F(PatternCommands, FindTextOpensAtTheTopRightOfTheModelView)
{
    openAndUnfold(writeUnitCubeObj(folder));
    ASSERT_TRUE(frame->runCommand(33006));
    QWidget* find = frame->toolWindow(479);
    ASSERT_TRUE(find->isVisible());
    QWidget* left = frame->pane(0);
    // The tool window is a window of its own and the view is a child of the frame, so both are
    // compared in screen coordinates.
    const QPoint topRight = left->mapToGlobal(left->rect().topRight());
    // The window's outer frame counts, title bar included, with 2 pixels allowed for borders and
    // rounding.
    EXPECT_NEAR(find->frameGeometry().right(), topRight.x(), 2);
    EXPECT_NEAR(find->frameGeometry().top(), topRight.y(), 2);
}

// Every file dialog proposes a folder the user works in: the folder of the open document (or of
// the pictures last taken), except where that is the program's own templates folder, as with the
// quick-start guide open: then the user's documents folder.
TEST_F(PatternCommands, FileDialogsProposeTheUsersFolders)
{
    namespace fs = std::filesystem;
    // Has to come before the paths taken from it and live until the end of the test, as documents
    // below is a reference into it.
    const ShippedFolder shipped("templates-folder-test");
    const fs::path& documents = shipped.documents;
    const fs::path guide = shipped.path / "guide.zdk", mine = folder / "mine.zdk";
    openAndUnfold(writeUnitCubeObj(folder));
    // The same model is saved in both places, so the two cases differ in nothing but the folder.
    ASSERT_TRUE(saveWorkFile(*g_pGFdoc, guide, false));
    ASSERT_TRUE(saveWorkFile(*g_pGFdoc, mine, false));
    std::vector<std::pair<int, std::string>> proposed; // command, folder
    // The command now running; the dialog hooks read it to note which command asked.
    int command = 0;
    // The three hooks cover the three ways a command may ask for a file. Each notes the proposed
    // folder and returns no choice, so the command ends there and neither reads nor writes a file.
    g_openFileDialog = [&](QWidget*, const OpenDialogRequest& r) {
        proposed.emplace_back(command, r.folder);
        return std::string();
    };
    g_saveFileDialog = [&](QWidget*, const SaveDialogRequest& r) {
        proposed.emplace_back(command, r.folder);
        return std::string();
    };
    setSaveFileAsker([&](QWidget*, SaveFileRequest& r) -> std::optional<QString> {
        proposed.emplace_back(command, r.folder.toStdString());
        return std::nullopt;
    });
    // Takes the hooks away however the test ends, even after a fatal assertion. They refer to
    // local variables, and this object, declared after those, is destroyed before them.
    struct Restore {
        ~Restore()
        {
            g_openFileDialog = {};
            g_saveFileDialog = {};
            setSaveFileAsker({});
        }
    } restore;
    // Open, Reload 3D Model, Import Additional ZDK File, Insert Image, Import Settings, Save As,
    // Export Settings, Print to PDF, Export DXF for the Cutting Plotter, Export Pattern (single
    // file, per sheet).
    const std::vector<int> commands = {57601, 32907, 32841, 32880, 33003, 32821, 33002, 32955, 32943, 32824, 32893};
    struct Case {
        const char* what;
        fs::path document;
        std::string folder; // proposed by every dialog
    };
    // The folders are compared as text, so the user's folder needs its final slash here.
    const Case cases[] = {
        {"the quick-start guide", guide, documents.string()},
        {"the user's file", mine, folder.string() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openModel(c.document);
        // The picture folder is kept apart from the document's, so it is set for each case;
        // otherwise Insert Image would propose the folder of the case before.
        sLastTextureOpenedDir = c.document.parent_path().string() + "/"; // its pictures beside it
        // Cleared after the document is opened, so that just the dialogs of the commands are
        // counted.
        proposed.clear();
        for (const int id : commands) {
            // Set before the command runs, because the hooks are called during it.
            command = id;
            frame->updateCommandStates();
            EXPECT_TRUE(frame->runCommand(id)) << id;
        }
        std::vector<std::pair<int, std::string>> expected;
        for (const int id : commands)
            expected.emplace_back(id, c.folder);
        // Compares the pairs in order: a command that proposes another folder, opens no dialog or
        // opens two makes the lists differ.
        EXPECT_EQ(proposed, expected);
    }
}
