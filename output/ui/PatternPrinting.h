#pragma once

// Printing and print preview of the pattern: one used page per printed page, the document's
// paper scaled down to the printer's paper on request, faces and textures as bitmaps, fold lines
// in the bitmap or as vector lines, texts as text, with alignment crosses, page captions and
// registration marks as the options choose.

#include <map>

class CPatternRenderer;
class GFdoc;
class OutputProgress;
class QPainter;
class QPrintPreviewWidget;
class QPrinter;
class QWidget;

// The program's printer: Printer Setup edits it, printing and preview print on it, so the
// printer, paper and orientation chosen once stay for the run.
QPrinter& programPrinter();

// Print (57607, 57608): rebuilds the used pages, shows the print dialog with pages 1 to
// usedPageCount and prints. Nothing without a pattern or without used pages.
void printPattern(QWidget* parent, GFdoc* doc);
// Print Preview (57609): the same pages in a preview window; printPreviewActive is set while it
// is open.
void previewPattern(QWidget* parent, GFdoc* doc);

// The answers to the begin step's questions, kept for one preview: its repaints ask nothing again.
struct PrintAnswers {
    std::map<int, bool> given; // string id -> Yes
};

// Runs a print job on a prepared printer: the begin step (questions 232 and 233 through coreUi,
// or from `remembered` when it holds the answer; new answers are added to it) and every page of
// the printer's range (all used pages when the range is empty), each drawing only the parts that
// reach it, with the progress window. The used pages must be current. False when nothing could
// be printed or the user cancelled (the job is then aborted; a PDF file of it is removed).
bool printPatternPages(QPrinter& printer, GFdoc& doc, bool preview, PrintAnswers* remembered = nullptr);

// One printed page n (1-based) on a painter over the whole sheet of `printer` (full-page mode),
// cut at the edges of the printer's paper.
// With `progress`, window events go through between the bitmap tiles; false when the user
// cancelled there (the page is then incomplete).
bool printPatternPage(QPainter& painter, const QPrinter& printer, GFdoc& doc, CPatternRenderer& renderer, int n,
                      bool preview, OutputProgress* progress = nullptr);

// A preview widget over `printer` that draws the pattern's pages (printPreviewActive set by the
// caller), asking the begin step's questions once. The printer is put into full-page mode.
QPrintPreviewWidget* createPatternPreview(QPrinter& printer, GFdoc& doc, QWidget* parent);

// The preparation shared by printing, preview and the tests: print scale 1, no offsets, used
// pages rebuilt. Returns usedPageCount.
int preparePrinting(GFdoc& doc, bool preview);
