#pragma once

// Page arithmetic of printing: the scale and offsets chosen for a printer, the bitmap and tile
// sizes of a printed page, and the caption. Pure functions; the Qt printing code applies them.

#include <functional>
#include <string>
#include <vector>

class CPaper;
struct PageCell;

// Where the top-left corner of a page's printable area lands on the paper (mm from the paper's
// physical corner) and whether no fold lines are printed at all (set by the Print Settings
// command). printScale and printPreviewActive live in core/document/ShellState.h.
extern double printOffsetX;
extern double printOffsetY;
extern bool printWithoutFoldLines;

// What the printer reports, in device pixels and dots per inch.
struct PrinterMetrics {
    double physicalWidth = 0;  // the whole sheet
    double physicalHeight = 0;
    double offsetX = 0;        // printable region's corner from the sheet's corner
    double offsetY = 0;
    double printableWidth = 0; // the printable region
    double printableHeight = 0;
    double dpiX = 0;
    double dpiY = 0;
};

struct PrintPlacement {
    double scale = 1.0;
    double offsetX = 0.0; // mm from the paper's corner
    double offsetY = 0.0;
    int askedString = 0;  // 232 or 233 when a question was asked, else 0
};

// The begin step: compares the printer's sheet and printable region with the document's paper,
// asks string 232 (paper differs by more than 5 mm) or 233 (printable area does not fit) through
// `ask` (true = Yes) and fits the area centred into the printer's region on Yes:
// scale = min(s0, horzMM / printW, vertMM / printH). Otherwise scale 1 at the document's margins.
PrintPlacement choosePrintPlacement(const PrinterMetrics& printer, const CPaper& paper,
                                    const std::function<bool(int stringId)>& ask);

// Bitmap of one printed page.
struct PrintBitmap {
    int deviceWidth = 0;     // printed area in device pixels: trunc(printW * px * scale)
    double deviceHeight = 0; // printH * deviceWidth / printW
    int width = 0;           // bitmap pixels (at least 1)
    int height = 0;
};

// Printing at `printerDpiX/Y`: the full resolution divided by 2, 4 or 8 for resolution ids 1, 2
// and 3; a preview renders at the screen's resolution instead.
PrintBitmap printBitmapSize(double printW, double printH, double scale, double printerDpiX, double printerDpiY,
                            int resolutionId, bool preview, double screenDpiX, double screenDpiY);

struct Tile {
    int x, y, width, height;
};
// Tiles of at most maxSide x maxSide covering width x height (all tiles of the bitmap's size,
// the last ones reaching beyond it), rows from the top, columns from the left: while
// y < height - 1 and x < width - 1.
std::vector<Tile> bitmapTiles(int width, int height, int maxSide);

// String 160 filled with n, the used-page count, row + 1 and column + 1.
std::string pageCaption(int n, int count, const PageCell& page);
