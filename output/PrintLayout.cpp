/*
 * Works out the numbers for printing a page and draws nothing itself. The printer's metrics are
 * turned from device pixels into millimetres and compared with the document's paper to get a scale
 * and offsets. A scale of that kind then sets the size of a page's bitmap, and a width and height
 * can be cut into equal tiles. The functions share no state: the three globals are only defined
 * here.
 */
#include "output/PrintLayout.h"

#include <algorithm>
#include <cmath>

#include "core/document/UsedPages.h"
#include "core/settings/Paper.h"
#include "platform/Strings.h"

double printOffsetX = 0.0;
double printOffsetY = 0.0;
bool printWithoutFoldLines = false;

PrintPlacement choosePrintPlacement(const PrinterMetrics& printer, const CPaper& paper,
                                    const std::function<bool(int stringId)>& ask)
{
    // Device pixels per millimetre in each direction. Everything below divides by them, so both
    // resolutions must be above 0.
    const double px = printer.dpiX / 25.4, py = printer.dpiY / 25.4;
    const double physW = printer.physicalWidth / px, physH = printer.physicalHeight / py;
    const double horzMM = printer.printableWidth / px, vertMM = printer.printableHeight / py;
    const double offXmm = printer.offsetX / px, offYmm = printer.offsetY / py;
    const double paperW = paper.getPaperWidth(), paperH = paper.getPaperHeight();
    const double printW = paper.getPrintableWidth(), printH = paper.getPrintableHeight();

    PrintPlacement placement;
    // Set before any question, so a No, or a printer that needs no question, returns scale 1 at
    // these margins.
    placement.offsetX = paper.marginSide;
    placement.offsetY = paper.marginTop;
    double s0 = 1.0;
    // The sheet is checked first, and a mismatch skips the second test, so at most one question is
    // asked. A difference of exactly 5 mm still counts as the same paper.
    if (std::fabs(physW - paperW) > 5.0 || std::fabs(physH - paperH) > 5.0) {
        placement.askedString = 232;
        if (!ask(232))
            return placement;
        // May exceed 1 on a larger sheet. A 210 x 297 document on a 148 x 210 sheet gives
        // min(0.705, 0.707) = 0.705.
        s0 = std::min(physW / paperW, physH / paperH);
    } else if (printW > horzMM || printH > vertMM) {
        placement.askedString = 233;
        if (!ask(233))
            return placement;
    } else {
        return placement;
    }
    placement.scale = std::min({s0, horzMM / printW, vertMM / printH});
    // Half of the unused room goes on each side, then the region's own corner is added to measure
    // from the sheet's edge.
    placement.offsetX = (horzMM - printW * placement.scale) / 2.0 + offXmm;
    placement.offsetY = (vertMM - printH * placement.scale) / 2.0 + offYmm;
    return placement;
}

PrintBitmap printBitmapSize(double printW, double printH, double scale, double printerDpiX, double printerDpiY,
                            int resolutionId, bool preview, double screenDpiX, double screenDpiY)
{
    PrintBitmap bitmap;
    const double px = printerDpiX / 25.4;
    bitmap.deviceWidth = static_cast<int>(std::trunc(printW * px * scale));
    // Follows from the truncated width, not from the vertical resolution, to keep the page's
    // proportions. 190 x 277 mm at 600 dpi and scale 1 gives 4488 wide and about 6543.03 high.
    bitmap.deviceHeight = printW > 0.0 ? printH * bitmap.deviceWidth / printW : 0.0;
    if (preview) {
        bitmap.width = static_cast<int>(std::trunc(screenDpiX * bitmap.deviceWidth / printerDpiX));
        bitmap.height = static_cast<int>(std::trunc(screenDpiY * std::trunc(bitmap.deviceHeight) / printerDpiY));
    } else {
        bitmap.width = bitmap.deviceWidth;
        bitmap.height = static_cast<int>(std::trunc(bitmap.deviceHeight));
        const int divisor = resolutionId == 1 ? 2 : resolutionId == 2 ? 4 : resolutionId == 3 ? 8 : 1;
        bitmap.width /= divisor;
        bitmap.height /= divisor;
    }
    // Dividing a tiny area can reach 0: 5 device pixels over 8 become 0, then 1.
    bitmap.width = std::max(bitmap.width, 1);
    bitmap.height = std::max(bitmap.height, 1);
    return bitmap;
}

std::vector<Tile> bitmapTiles(int width, int height, int maxSide)
{
    std::vector<Tile> tiles;
    // At least 1, because a step of 0 would keep the loops below from ending.
    const int tileW = std::max(1, std::min(width, maxSide));
    const int tileH = std::max(1, std::min(height, maxSide));
    for (int y = 0; y == 0 || y < height - 1; y += tileH) {
        for (int x = 0; x == 0 || x < width - 1; x += tileW)
            tiles.push_back({x, y, tileW, tileH});
    }
    return tiles;
}

std::string pageCaption(int n, int count, const PageCell& page)
{
    return formatString(160, {n, count, page.row + 1, page.column + 1});
}
