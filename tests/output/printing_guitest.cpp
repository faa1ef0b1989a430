/*
 * Prints an unfolded cube through the real printing code into PDF files and previews, then
 * examines the result as pixels, text or PDF operators with command line tools. A print first
 * calls preparePrinting(), which returns the page count, and then printPatternPages(), which may
 * ask about the paper and leaves scale and offsets in globals. A recording user interface supplies
 * the answers and logs messages and progress. Because options and the preview flag are global too,
 * tests that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <filesystem>

#include "core/document/ShellState.h"
#include "core/document/UsedPages.h"
#include "core/settings/Options.h"
#include "output/PrintLayout.h"
#include "output/ui/PatternPrinting.h"
#include "output/ui/PrintToPdfCommand.h"
#include "output/ui/SaveFileDialog.h"
#include "patternview/PatternRenderer.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestDoubles.h"

using namespace outtest;

namespace {

// A4 with 5 mm margins leaves a printable region of 200 x 287 mm at (5, 5), on which the expected
// scales and offsets in the tests depend.
void setUpPdfPrinter(QPrinter& printer, const std::string& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
}

// The limit of 80 out of 255 lets only nearly black pixels pass, so grey pixels from smoothed
// edges do not count.
bool isDark(QRgb c)
{
    return qGray(c) < 80;
}

} // namespace

TEST(Printing, CubeOnA4WithMarksAndCaption)
{
    UnfoldedCube cube;
    ASSERT_NE(cube.part, nullptr);
    bShowRegistrationMark = true;
    cutTomboType = 0;
    bPrintPageNumber = true;
    RecordingCoreUi ui;
    const std::string folder = tempFolder("print");
    const std::string pdf = folder + "/printed.pdf";
    {
        // The printer lives only in this block, so it is destroyed, and the file finished, before
        // the tools below open it.
        QPrinter printer(QPrinter::HighResolution);
        setUpPdfPrinter(printer, pdf);
        ASSERT_EQ(preparePrinting(*cube.doc, false), 1);
        ASSERT_TRUE(printPatternPages(printer, *cube.doc, false));
    }
    EXPECT_TRUE(ui.messages.empty()); // 200 x 287 mm holds 180 x 267 mm: no question
    EXPECT_DOUBLE_EQ(printScale, 1.0);
    // At scale 1 the offset equals the document's margin: 15 mm on each side leaves 180 of 210 mm.
    EXPECT_DOUBLE_EQ(printOffsetX, 15.0);
    EXPECT_DOUBLE_EQ(printOffsetY, 15.0);

    // 254 dpi makes one millimetre exactly 10 pixels, so the 210 mm wide page is 2100 pixels wide
    // and positions can be read as tenths of a millimetre.
    const ToolResult raster = runTool("pdftoppm", {"-r", "254", "-png", "-singlefile", pdf, folder + "/page"});
    ASSERT_EQ(raster.exitCode, 0) << raster.output;
    QImage page(QString::fromStdString(folder + "/page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 2100);
    // The registration square: 5 mm (50 pixels) of black from (159, 159).
    EXPECT_TRUE(isDark(page.pixel(159, 159)));
    // The square ends near 209. The samples at 207 and 212 stay a few pixels away from that edge
    // so that rounding cannot tip the result.
    EXPECT_TRUE(isDark(page.pixel(207, 207)));
    EXPECT_FALSE(isDark(page.pixel(155, 155)));
    EXPECT_FALSE(isDark(page.pixel(212, 212)));
    // Something of the cube is drawn inside the printed area.
    int dark = 0;
    // Scans the printed area, 15 to 195 mm across and 15 to 282 mm down, at every third pixel.
    // Rows up to 230 are left out because the registration square would otherwise count as part of
    // the cube.
    for (int y = 150; y < 2820; y += 3)
        for (int x = 150; x < 1950; x += 3)
            dark += y > 230 && isDark(page.pixel(x, y));
    EXPECT_GT(dark, 100);

    // The "-" sends the text to standard output. The caption is found only if it was written as
    // real text and not painted into the page's bitmap.
    const ToolResult text = runTool("pdftotext", {pdf, "-"});
    EXPECT_NE(text.output.find("1/1 (row1 col1)"), std::string::npos) << text.output;
    resetOptionsToDefaults();
}

TEST(Printing, APaperMismatchAsksAndScales)
{
    UnfoldedCube cube;
    cube.doc->settings.paper.paperType = 1; // A3 document on an A4 printer
    RecordingCoreUi ui;
    // Yes means scaling to the printer's paper: 210 / 297 = 0.707.
    ui.answers = {MsgResult::Yes};
    QPrinter printer(QPrinter::HighResolution);
    setUpPdfPrinter(printer, tempFolder("printscale") + "/a3.pdf");
    preparePrinting(*cube.doc, false);
    ASSERT_TRUE(printPatternPages(printer, *cube.doc, false));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].stringId, 232);
    EXPECT_NEAR(printScale, 0.707, 0.001);
}

// The registration marks sit at their places on the paper whatever the print scale.
TEST(Printing, RegistrationSquareKeepsItsPlaceWhenScaled)
{
    UnfoldedCube cube;
    cube.doc->settings.paper.paperType = 1; // A3 document on an A4 printer: scale 0.707
    bShowRegistrationMark = true;
    cutTomboType = 0;
    RecordingCoreUi ui;
    ui.answers = {MsgResult::Yes};
    const std::string folder = tempFolder("printmarks");
    const std::string pdf = folder + "/scaled.pdf";
    {
        QPrinter printer(QPrinter::HighResolution);
        setUpPdfPrinter(printer, pdf);
        preparePrinting(*cube.doc, false);
        ASSERT_TRUE(printPatternPages(printer, *cube.doc, false));
    }
    // Without this check the test could pass at scale 1, where the square's position proves
    // nothing.
    ASSERT_NEAR(printScale, 0.707, 0.001);
    const ToolResult raster = runTool("pdftoppm", {"-r", "254", "-png", "-singlefile", pdf, folder + "/page"});
    ASSERT_EQ(raster.exitCode, 0) << raster.output;
    QImage page(QString::fromStdString(folder + "/page.png"));
    ASSERT_FALSE(page.isNull());
    // The same 5 mm square from (159, 159) as at scale 1.
    EXPECT_TRUE(isDark(page.pixel(159, 159)));
    // A square scaled along with the page would be only about 35 pixels wide. Starting at 159 it
    // would end near 194, and this pixel would be white.
    EXPECT_TRUE(isDark(page.pixel(207, 207)));
    EXPECT_FALSE(isDark(page.pixel(155, 155)));
    EXPECT_FALSE(isDark(page.pixel(212, 212)));
    resetOptionsToDefaults();
}

TEST(Printing, PreviewShowsEveryUsedPage)
{
    UnfoldedCube cube;
    // With this off, blank pages count as well, so a document of 3 x 1 pages gives 3 although it
    // holds a single cube.
    bNoPrintBrankPage = false;
    cube.doc->pagesAcross = 3;
    cube.doc->pagesDown = 1;
    QPrinter printer(QPrinter::HighResolution);
    setUpPdfPrinter(printer, tempFolder("preview") + "/p.pdf");
    ASSERT_EQ(preparePrinting(*cube.doc, true), 3);
    EXPECT_TRUE(printPreviewActive);
    QPrintPreviewWidget* preview = createPatternPreview(printer, *cube.doc, nullptr);
    // The widget has its pages drawn by this call, so the page count is read only afterwards.
    preview->updatePreview();
    EXPECT_EQ(preview->pageCount(), 3);
    delete preview;

    bool activeWhileOpen = false;
    // Stays -1 if the dialog or its preview widget is never found, which differs from a preview
    // with no pages.
    int pagesShown = -1;
    // Looks at the preview once it is on the screen, then closes it.
    QTimer look;
    // previewPattern() blocks while its dialog is open, so the check has to run from a timer
    // inside the dialog's own event loop. It tries again every 10 ms until the dialog is visible,
    // and stops itself before closing it.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(w); dialog && dialog->isVisible()) {
                look.stop();
                activeWhileOpen = printPreviewActive;
                if (auto* widget = dialog->findChild<QPrintPreviewWidget*>())
                    pagesShown = widget->pageCount();
                dialog->reject();
            }
    });
    look.start(10);
    previewPattern(nullptr, cube.doc.get());
    EXPECT_TRUE(activeWhileOpen);
    EXPECT_EQ(pagesShown, 3);
    // The flag must be down again once the dialog has closed.
    EXPECT_FALSE(printPreviewActive);
    resetOptionsToDefaults();
}

TEST(Printing, PreviewAsksTheBeginQuestionOnce)
{
    UnfoldedCube cube;
    cube.doc->settings.paper.paperType = 1; // A3 document on an A4 printer
    RecordingCoreUi ui;
    // The answers are used in order: Yes for the first preview, No for the second. If a repaint
    // asked again, it would take the No and the scale would jump to 1.
    ui.answers = {MsgResult::Yes, MsgResult::No};
    QPrinter printer(QPrinter::HighResolution);
    setUpPdfPrinter(printer, tempFolder("previewonce") + "/p.pdf");
    ASSERT_EQ(preparePrinting(*cube.doc, true), 1);
    QPrintPreviewWidget* preview = createPatternPreview(printer, *cube.doc, nullptr);
    preview->updatePreview();
    preview->updatePreview();
    preview->setZoomFactor(2.0);
    preview->updatePreview();
    EXPECT_EQ(ui.count(232), 1);
    EXPECT_NEAR(printScale, 0.707, 0.001); // every repaint keeps the first answer
    delete preview;

    // A new preview asks again.
    preview = createPatternPreview(printer, *cube.doc, nullptr);
    preview->updatePreview();
    // The count runs over the whole test, so 2 means one question for each preview widget.
    EXPECT_EQ(ui.count(232), 2);
    EXPECT_DOUBLE_EQ(printScale, 1.0);
    delete preview;
    // preparePrinting() was called for a preview and raised this flag; it is lowered by hand for
    // the tests that follow.
    printPreviewActive = false;
}

// Fold lines are drawn into the page's bitmap ("bLineAlpha" on) or as vector strokes (off), never
// both, and not at all after Print Settings chose thickness 0.
TEST(Printing, FoldLinesEitherInTheBitmapOrAsVectors)
{
    UnfoldedCube cube;
    bPrintPageNumber = false;
    bShowRegistrationMark = false;
    const std::string folder = tempFolder("printlines");
    struct Result {
        int strokes = 0;
        std::string image;
    };
    // Prints the cube once with the given settings and returns two traces of the fold lines: the
    // number of stroke operators in the PDF and the bytes of the page's bitmap.
    auto print = [&](const std::string& name, bool alpha, bool without) {
        bLineAlpha = alpha;
        printWithoutFoldLines = without;
        const std::string pdf = folder + "/" + name + ".pdf";
        {
            QPrinter printer(QPrinter::HighResolution);
            setUpPdfPrinter(printer, pdf);
            // Must follow setUpPdfPrinter(), which sets 300 dpi and would overwrite this value.
            printer.setResolution(150);
            preparePrinting(*cube.doc, false);
            EXPECT_TRUE(printPatternPages(printer, *cube.doc, false));
        }
        const std::string plain = folder + "/" + name + ".qdf";
        // The QDF form holds the page content uncompressed, so drawing operators can be searched
        // for as plain text.
        const ToolResult qdf = runTool("qpdf", {"--qdf", "--object-streams=disable", pdf, plain});
        EXPECT_EQ(qdf.exitCode, 0) << qdf.output;
        const ToolResult images = runTool("pdfimages", {"-png", pdf, folder + "/" + name});
        EXPECT_EQ(images.exitCode, 0) << images.output;
        Result r;
        const std::string content = readFile(plain);
        // S is the PDF operator that strokes a path. It is counted both alone on a line and at the
        // end of a line after other operators.
        r.strokes = countOf(content, "\nS\n") + countOf(content, " S\n");
        // pdfimages numbers its output from 000, so this is the first image in the file.
        r.image = readFile(folder + "/" + name + "-000.png");
        EXPECT_FALSE(r.image.empty()) << name;
        return r;
    };
    // The run without fold lines is the reference for the others: an equal bitmap means no line
    // was painted into it.
    const Result none = print("none", false, true);
    const Result vector = print("vector", false, false);
    const Result bitmap = print("bitmap", true, false);
    const Result noneAlpha = print("nonealpha", true, true);
    EXPECT_EQ(none.strokes, 0);
    EXPECT_EQ(noneAlpha.strokes, 0);
    EXPECT_EQ(bitmap.strokes, 0);
    EXPECT_GT(vector.strokes, 0);
    EXPECT_EQ(vector.image, none.image);    // vector lines leave the bitmap as it is
    EXPECT_NE(bitmap.image, none.image);    // bitmap lines are in it
    EXPECT_EQ(noneAlpha.image, none.image); // thickness 0: in neither
    printWithoutFoldLines = false;
    resetOptionsToDefaults();
}

TEST(PrintToPdf, ChosenNameGetsThePdfExtensionAndFailuresShow203)
{
    UnfoldedCube cube;
    cube.doc->documentPath = "/x/plan.zdk";
    const std::string folder = tempFolder("printpdf");
    RecordingCoreUi ui;
    // The asker below captures this string by reference, so assigning a new name changes what the
    // next command receives.
    std::string answer = folder + "/plan.pdf.bak";
    SaveFileRequest seen;
    // Takes the place of the file dialog: it keeps the request for the checks and returns the
    // prepared name at once.
    setSaveFileAsker([&](QWidget*, SaveFileRequest& request) -> std::optional<QString> {
        seen = request;
        return QString::fromStdString(answer);
    });
    printToPdfCommand(nullptr, cube.doc.get());
    EXPECT_EQ(seen.proposedName, "plan");
    EXPECT_EQ(seen.filters, QStringList{"PDF File (*.pdf)"});
    // The name ends in ".bak", so ".pdf" is appended although it occurs earlier in the name.
    // "plan.PDF" below is kept as it is, because the case of the extension does not matter.
    EXPECT_TRUE(std::filesystem::exists(folder + "/plan.pdf.bak.pdf"));
    answer = folder + "/plan.PDF";
    printToPdfCommand(nullptr, cube.doc.get());
    EXPECT_TRUE(std::filesystem::exists(folder + "/plan.PDF"));
    EXPECT_TRUE(ui.messages.empty());
    // The folder "missing" was not created, so the file cannot be written and message 203 appears.
    answer = folder + "/missing/plan.pdf";
    printToPdfCommand(nullptr, cube.doc.get());
    EXPECT_EQ(ui.count(203), 1);
    // The asker refers to local variables of this test and must not outlive them.
    setSaveFileAsker({});
}

// Printing shows the progress window page by page; Cancel aborts the job and leaves no file of a
// job printed into a PDF file.
TEST(Printing, ProgressPerPageAndCancelLeavesNoFile)
{
    UnfoldedCube cube;
    bNoPrintBrankPage = false;
    cube.doc->pagesAcross = 3;
    cube.doc->pagesDown = 1;
    {
        RecordingCoreUi ui;
        const std::string folder = tempFolder("printprogress");
        QPrinter printer(QPrinter::HighResolution);
        setUpPdfPrinter(printer, folder + "/all.pdf");
        ASSERT_EQ(preparePrinting(*cube.doc, false), 3);
        ASSERT_TRUE(printPatternPages(printer, *cube.doc, false));
        ASSERT_EQ(ui.progressLogs.size(), 1u);
        EXPECT_EQ(ui.progressLogs.front().upper, 3);
        // The position is the number of pages already done when a page starts, so the last one is
        // 2 and not 3.
        EXPECT_EQ(ui.progressLogs.front().positions, (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(std::filesystem::exists(folder + "/all.pdf"));
    }
    // Cancels at each of the three pages in turn; even a cancel at the last page must make the job
    // fail.
    for (const int cancelAfter : {1, 2, 3}) {
        SCOPED_TRACE(cancelAfter);
        RecordingCoreUi ui;
        ui.cancelProgressAfterPumps = cancelAfter;
        const std::string folder = tempFolder("printcancel");
        {
            QPrinter printer(QPrinter::HighResolution);
            setUpPdfPrinter(printer, folder + "/cancelled.pdf");
            ASSERT_EQ(preparePrinting(*cube.doc, false), 3);
            EXPECT_FALSE(printPatternPages(printer, *cube.doc, false));
        }
        // Checked after the printer is destroyed, so a file written or left behind at that point
        // would be found too.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    resetOptionsToDefaults();
}

// A page draws nothing past the printer's paper, where the printer prints nothing either: a
// document on larger paper printed at scale 1 ("No" to the scale question) is cut at the paper's
// edges. The preview shows a page as it was drawn, so it shows no more than the paper.
TEST(Printing, APageDrawsNothingPastThePaper)
{
    struct Case {
        const char* what;
        int paperType;
        int landscape;
        MsgResult answer;
    };
    const Case cases[] = {
        {"A3 on A4 at scale 1", 1, 0, MsgResult::No},
        {"A4 landscape on A4 portrait at scale 1", 0, 1, MsgResult::No},
        {"A3 on A4 scaled to the paper", 1, 0, MsgResult::Yes},
    };
    // A colour the page itself does not use, so a pixel that differs from it was drawn on, white
    // paper included.
    const QRgb outside = qRgb(255, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnfoldedCube cube;
        ASSERT_NE(cube.part, nullptr);
        // The part from 150 mm on: across the right edge of A4 paper at scale 1.
        cube.part->move(150.0 - cube.part->x, 20.0 - cube.part->y);
        // The move above is a shift, target minus present position. The extent is refreshed after
        // it and before preparePrinting() counts the pages.
        cube.doc->pattern->updateExtent(true);
        cube.doc->settings.paper.paperType = c.paperType;
        cube.doc->settings.paper.landscape = c.landscape;
        RecordingCoreUi ui;
        ui.answers = {c.answer};
        QPrinter printer(QPrinter::HighResolution);
        setUpPdfPrinter(printer, tempFolder("printpaper") + "/page.pdf");
        // At 40 dpi an A4 page is only about 331 x 468 pixels, which keeps the loop over every
        // pixel short.
        printer.setResolution(40);
        ASSERT_GE(preparePrinting(*cube.doc, true), 1);
        PrintAnswers answers;
        // This run gets the paper question answered and the scale settled before a single page is
        // drawn on the canvas below.
        ASSERT_TRUE(printPatternPages(printer, *cube.doc, true, &answers)); // the begin step
        ASSERT_EQ(ui.count(232), 1);

        // The first page drawn, as the preview records it, on a canvas twice the paper's size.
        const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
        ASSERT_GT(paper.width(), 100);
        QImage canvas(paper.width() * 2, paper.height() * 2, QImage::Format_RGB32);
        canvas.fill(outside);
        {
            QPainter painter(&canvas);
            CPatternRenderer renderer(cube.doc.get());
            ASSERT_TRUE(printPatternPage(painter, printer, *cube.doc, renderer, 1, true));
        }
        int drawnOutside = 0, drawnInside = 0, inkAtTheRightEdge = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const bool drawn = canvas.pixel(x, y) != outside;
                if (x < paper.width() && y < paper.height()) {
                    drawnInside += drawn;
                    // Counts pixels in the paper's last column that are neither untouched nor
                    // white, which means part of the pattern reaches the edge.
                    inkAtTheRightEdge += x == paper.width() - 1 && drawn && canvas.pixel(x, y) != qRgb(255, 255, 255);
                } else {
                    drawnOutside += drawn;
                }
            }
        EXPECT_EQ(drawnOutside, 0);
        // A page that drew nothing would also leave the outside untouched, so over half of the
        // paper must have been painted.
        EXPECT_GT(drawnInside, paper.width() * paper.height() / 2);
        // At scale 1 the part runs on to the paper's edge and is cut there, not moved.
        if (c.answer == MsgResult::No) {
            EXPECT_GT(inkAtTheRightEdge, 0);
        }
    }
    printPreviewActive = false;
    resetOptionsToDefaults();
}
