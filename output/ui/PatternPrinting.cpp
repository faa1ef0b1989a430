/*
 * Prints and previews the pattern page by page through one shared drawing routine. A run starts
 * with preparePrinting(), which resets the global placement and rebuilds the used pages;
 * printPatternPages() then settles scale and offsets for the printer and draws the chosen pages.
 * On a page the bitmap comes first and crosses, caption, texts, fold lines and registration marks
 * go over it. The placement lives in globals that the page drawing reads, so the order of these
 * steps matters.
 */
#include "output/ui/PatternPrinting.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/document/UsedPages.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "output/OutputProgress.h"
#include "output/PageParts.h"
#include "output/PrintLayout.h"
#include "patternview/DeviceMath.h"
#include "patternview/PatternPainter.h"
#include "patternview/PatternRenderer.h"
#include "patternview/TextDrawing.h"
#include "platform/Strings.h"

namespace {

constexpr int kMaxPrintTile = 8000;

PrinterMetrics metricsOf(const QPrinter& printer)
{
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    PrinterMetrics m;
    m.physicalWidth = paper.width();
    m.physicalHeight = paper.height();
    m.offsetX = page.left() - paper.left();
    m.offsetY = page.top() - paper.top();
    m.printableWidth = page.width();
    m.printableHeight = page.height();
    m.dpiX = printer.logicalDpiX();
    m.dpiY = printer.logicalDpiY();
    return m;
}

double screenDpi(bool horizontal)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dpi is assumed.
    if (screen == nullptr)
        return 96.0;
    return horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
}

// The begin step: scale and offsets from the printer's metrics and the user's answers.
void beginPrinting(const QPrinter& printer, const GFdoc& doc, PrintAnswers* remembered)
{
    // The callback answers the placement's yes/no questions by message number. With a memory
    // given, a question is shown once and its answer reused, so a preview that repaints does not
    // ask again; without one it is shown each time.
    const PrintPlacement placement = choosePrintPlacement(metricsOf(printer), doc.settings.paper, [remembered](int id) {
        if (remembered)
            if (auto it = remembered->given.find(id); it != remembered->given.end())
                return it->second;
        const bool yes = showMessage(id, MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
        if (remembered)
            remembered->given[id] = yes;
        return yes;
    });
    // Kept in globals because drawPatternPage() reads them for each page.
    printScale = placement.scale;
    printOffsetX = placement.offsetX;
    printOffsetY = placement.offsetY;
}

// The page's drawing on a painter that is clipped to the paper.
bool drawPatternPage(QPainter& painter, const QPrinter& printer, GFdoc& doc, CPatternRenderer& renderer, int n,
                     bool preview, OutputProgress* progress)
{
    const CPaper& paper = doc.settings.paper;
    const double printW = paper.getPrintableWidth(), printH = paper.getPrintableHeight();
    // No printable area means nothing to draw; true is returned because false would stand for a
    // cancelled job.
    if (!(printW > 0.0) || !(printH > 0.0))
        return true;
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    // Device pixels per millimetre: 600 dpi gives 600 / 25.4, about 23.6.
    const double px = dpiX / 25.4, py = dpiY / 25.4;
    const PageCell cell = getUsedPage(n);
    // The page's top left corner in pattern millimetres. With a printable area of 190 x 277,
    // column 1 and row 2 start at (190, 554).
    const qvx::Vec2 pageOrigin(cell.column * printW, cell.row * printH);
    const PrintBitmap bitmap =
        printBitmapSize(printW, printH, printScale, dpiX, dpiY, iResolutionID, preview, screenDpi(true), screenDpi(false));
    // Device pixels per bitmap pixel, for placing the tiles: with a factor of 2, a tile starting
    // at bitmap column 8000 lands at device column 16000.
    const double e = static_cast<double>(bitmap.deviceWidth) / bitmap.width;
    // Bitmap pixels per pattern millimetre, which is the scale the renderer draws at.
    const double k = bitmap.width / printW;
    const QPoint areaCorner(truncToDevice(px * printOffsetX), truncToDevice(py * printOffsetY));

    // Faces, textures and images (and translucent fold lines) as bitmap tiles.
    painter.save();
    // Moves the origin to the printed area, so the clip and the tile positions below count from
    // its corner.
    painter.translate(areaCorner);
    painter.setClipRect(QRect(0, 0, truncToDevice(printW * printScale * px), truncToDevice(printH * printScale * py)),
                        Qt::IntersectClip);
    const std::vector<Tile> tiles = bitmapTiles(bitmap.width, bitmap.height, kMaxPrintTile);
    QImage tile(tiles.front().width, tiles.front().height, QImage::Format_RGB32);
    // Fold lines are drawn in one place only: translucent ones here in the bitmap, others later as
    // vectors, and neither when printing without fold lines.
    const bool linesInBitmap = !printWithoutFoldLines && bLineAlpha;
    for (const Tile& t : tiles) {
        if (progress != nullptr && !progress->keepAlive()) {
            // Balances the save() above, so the caller gets its painter back unchanged on a cancel
            // too.
            painter.restore();
            return false;
        }
        // Each tile starts at its own pattern position; dividing by k turns its bitmap offset back
        // into millimetres.
        renderer.renderToImage(tile, k, {pageOrigin.x + t.x / k, pageOrigin.y + t.y / k}, false, linesInBitmap);
        painter.drawImage(QRect(truncToDevice(t.x * e), truncToDevice(t.y * e), truncToDevice(t.width * e),
                                truncToDevice(t.height * e)),
                          tile);
    }
    painter.restore();

    // Alignment crosses at the corners of the printed area.
    if (bPrintTombo && usedPageCount != 1) {
        painter.save();
        painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::FlatCap));
        // Arms reach 20 mm to each side of the centre and are not affected by the print scale.
        const int armX = truncToDevice(20 * px), armY = truncToDevice(20 * py);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // i picks the left or right edge and j the top or bottom one. The print scale
                // applies to the area's size but not to its offset.
                const QPoint c(truncToDevice((printOffsetX + i * printW * printScale) * px),
                               truncToDevice((printOffsetY + j * printH * printScale) * py));
                painter.drawLine(c.x() - armX, c.y(), c.x() + armX, c.y());
                painter.drawLine(c.x(), c.y() - armY, c.x(), c.y() + armY);
            }
        painter.restore();
    }

    // Page caption 2 mm below the printed area, centred on it.
    if (bPrintPageNumber) {
        painter.save();
        QFont font(QString::fromStdString(loadString(158)));
        font.setPointSizeF(10);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString caption = QString::fromStdString(pageCaption(n, usedPageCount, cell));
        const double x = (printW * 0.5 * printScale + printOffsetX) * px;
        const double y = (printH * printScale + printOffsetY) * py + 2 * py;
        // A very wide box centred on x lets the alignment centre the caption without measuring the
        // text.
        const QRectF box(x - 1e5, y, 2e5, 1e5);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, caption);
        painter.restore();
    }

    // Texts and vector fold lines, clipped to the printed area, from the pattern origin.
    {
        painter.save();
        // Has to be set before the translation below, because its corners are given in paper
        // coordinates.
        painter.setClipRect(QRect(areaCorner, QPoint(truncToDevice((printW * printScale + printOffsetX) * px),
                                                     truncToDevice((printH * printScale + printOffsetY) * py))),
                            Qt::IntersectClip);
        painter.translate(areaCorner);
        QPainterPatternPainter device(painter);
        TextRenderParams params;
        params.nonAntialiased = true;
        params.minimumLabelSize = 3.0;
        // The negative page origin shifts the whole pattern so that this page's part falls into
        // the clip.
        drawTextElements(device, doc, px * printScale, -pageOrigin, params);
        if (!printWithoutFoldLines && !bLineAlpha) {
            // Texts got this shift as an argument; the lines need it on the painter, so it follows
            // the text drawing.
            painter.translate(truncToDevice(-pageOrigin.x * px * printScale), truncToDevice(-pageOrigin.y * py * printScale));
            renderer.drawLinesGdi(device, px * printScale, py * printScale);
        }
        painter.restore();
    }

    // Registration marks at their places on the paper, whatever the scale.
    if (bShowRegistrationMark) {
        painter.save();
        RegistrationMarks marks;
        // Uses the full paper size rather than the printable area, and leaves the print scale out.
        marks.build(paper.getPaperWidth(), paper.getPaperHeight());
        // At least 1 device pixel, so that a thin setting does not truncate to 0. At 600 dpi a
        // thickness of 0.5 gives 23.6 x 0.5 x 0.5 = 5.9, truncated to 5.
        painter.setPen(QPen(Qt::black, std::max(1, truncToDevice(px * CutTomboThicknessMM * 0.5))));
        if (marks.hasSquare)
            painter.fillRect(QRect(truncToDevice(marks.squareX * px), truncToDevice(marks.squareY * py),
                                   truncToDevice(marks.squareSize * px), truncToDevice(marks.squareSize * py)),
                             Qt::black);
        for (const CornerMark& mark : marks.cornerMarks) {
            const QPointF points[3] = {{mark.points[0].x * px, mark.points[0].y * py},
                                       {mark.points[1].x * px, mark.points[1].y * py},
                                       {mark.points[2].x * px, mark.points[2].y * py}};
            painter.drawPolyline(points, 3);
        }
        painter.restore();
    }
    return true;
}

} // namespace

// Has to run before printPatternPages(), which refuses to print while no used pages are counted.
// Returns that count so the caller can stop at 0.
int preparePrinting(GFdoc& doc, bool preview)
{
    printScale = 1.0;
    printOffsetX = printOffsetY = 0.0;
    rebuildUsedPages(&doc);
    printPreviewActive = preview;
    return usedPageCount;
}

bool printPatternPage(QPainter& painter, const QPrinter& printer, GFdoc& doc, CPatternRenderer& renderer, int n,
                      bool preview, OutputProgress* progress)
{
    // Nothing past the paper: the printer prints nothing there, and the preview shows the page as
    // it was drawn, so it shows what the printer prints.
    painter.save();
    // The inner drawing intersects its own clips with this one, so none of them can widen it.
    painter.setClipRect(QRectF(QPointF(0, 0), printer.paperRect(QPrinter::DevicePixel).size()));
    const bool done = drawPatternPage(painter, printer, doc, renderer, n, preview, progress);
    painter.restore();
    return done;
}

bool printPatternPages(QPrinter& printer, GFdoc& doc, bool preview, PrintAnswers* remembered)
{
    if (usedPageCount < 1 || doc.pattern == nullptr)
        return false;
    // Puts the painter's origin at the paper's corner, which the offsets and marks are measured
    // from.
    printer.setFullPage(true);
    beginPrinting(printer, doc, remembered);
    int first = printer.fromPage(), last = printer.toPage();
    // QPrinter reports 0 when no range was chosen; all used pages are printed then.
    if (first < 1 || last < 1) {
        first = 1;
        last = usedPageCount;
    }
    // A range may ask for more than there is: pages 2 to 9 with 5 used pages become 2 to 5.
    last = std::min(last, static_cast<int>(usedPageCount));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    CPatternRenderer renderer(&doc);
    OutputProgress progress(kPrintingProgressTitle, last - first + 1);
    // How far beyond its page a part can still matter, given the bleed.
    const double reach = pagePartReach(doc.settings.bleed);
    bool cancelled = false;
    for (int n = first; n <= last && !cancelled; ++n) {
        if (!progress.step(n - first)) {
            cancelled = true;
            break;
        }
        // Beginning the painter already opened the first page, so only later ones need a new one.
        if (n > first)
            printer.newPage();
        // Set anew for each page, so the renderer is restricted to the parts that reach it.
        renderer.limitToParts(partsReachingPage(*doc.pattern, doc.settings.paper, getUsedPage(n), reach));
        // A false result from the drawing means cancelled and ends the loop through its condition.
        cancelled = !printPatternPage(painter, printer, doc, renderer, n, preview, &progress);
    }
    renderer.clearCaches();
    if (cancelled) {
        // The job is aborted before the painter ends, so that ending it does not complete the
        // print.
        printer.abort();
        painter.end();
        // A job printed into a file leaves nothing of itself.
        if (!preview && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        return false;
    }
    // The result of end() tells whether the job was finished properly.
    return painter.end();
}

// The widget uses the printer and document by reference, so both have to outlive it.
// preparePrinting() must have run before it paints, or the page count is missing.
QPrintPreviewWidget* createPatternPreview(QPrinter& printer, GFdoc& doc, QWidget* parent)
{
    printer.setFullPage(true);
    auto* preview = new QPrintPreviewWidget(&printer, parent);
    // Shared with the connected handler, which keeps the answers alive for later repaints after
    // this function returns.
    auto answers = std::make_shared<PrintAnswers>();
    QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview,
                     [&doc, answers](QPrinter* target) { printPatternPages(*target, doc, true, answers.get()); });
    return preview;
}

// Creates the printer on first use and returns the same one afterwards, so settings made in one
// print or preview dialog carry over to the next.
QPrinter& programPrinter()
{
    static QPrinter* printer = nullptr;
    if (printer == nullptr) {
        printer = new QPrinter(QPrinter::HighResolution);
        // Freed with the application, while the print system is still there.
        qAddPostRoutine([] {
            delete printer;
            // Cleared so that a later call would create a new printer instead of using the deleted
            // one.
            printer = nullptr;
        });
    }
    return *printer;
}

void printPattern(QWidget* parent, GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    const int pages = preparePrinting(*doc, false);
    if (pages < 1)
        return;
    QPrinter& printer = programPrinter();
    QPrintDialog dialog(&printer, parent);
    // Limits the dialog to the used pages, which are numbered from 1, and proposes all of them.
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printPatternPages(printer, *doc, false);
}

void previewPattern(QWidget* parent, GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr)
        return;
    if (preparePrinting(*doc, true) < 1) {
        // preparePrinting() has already raised the flag, so leaving without a preview has to lower
        // it again.
        printPreviewActive = false;
        return;
    }
    QPrinter& printer = programPrinter();
    printer.setFullPage(true);
    QPrintPreviewDialog dialog(&printer, parent);
    // Lasts as long as this preview: repaints reuse the answers, and the next preview asks afresh.
    PrintAnswers answers;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [doc, &answers](QPrinter* target) { printPatternPages(*target, *doc, true, &answers); });
    // Blocks until the dialog closes, so the preview flag stays raised through its repaints.
    dialog.exec();
    printPreviewActive = false;
}
