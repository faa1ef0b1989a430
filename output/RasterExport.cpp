/*
 * Turns the pattern into pictures, either as files or as an image in memory. An area in
 * millimetres and a size in pixels go in, and the scale is taken from the width alone, so the
 * height has to suit the area's proportions. The size fields propose such a pair and keep it
 * linked while one of them is edited. Both file exports draw a piece, encode it and hand its file
 * to PendingFiles, and commitAll gives the names only after the last piece succeeded. The renderer
 * lives for one export and is shared by its pieces.
 */
#include "output/RasterExport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/document/Document.h"
#include "core/document/UsedPages.h"
#include "core/hooks/CoreUi.h"
#include "core/model/ModelGlobals.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/Pattern.h"
#include "core/pictures/ImageCodec.h"
#include "core/settings/Options.h"
#include "output/OutputProgress.h"
#include "output/PageParts.h"
#include "output/PendingFiles.h"
#include "output/SheetFiles.h"
#include "patternview/PatternRenderer.h"
#include "platform/AtomicFile.h"
#include "platform/Format.h"

namespace {

// Largest bitmap an export makes: 4 GiB of 32-bit pixels (32768 x 32768). Larger pictures are
// refused up front rather than failing part-way through the drawing.
constexpr std::int64_t kMaxBitmapBytes = std::int64_t{4} << 30;

// trunc(value) as an int, clamped to the int range (0 for not-a-number).
int truncToInt(double value)
{
    // Only not-a-number differs from itself. It is caught here, and the range below, because
    // converting such a double to int is undefined.
    if (!(value == value))
        return 0;
    const double t = std::trunc(value);
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// Pixels per millimetre of a whole-pattern picture: the area fills the width less the borders.
// A picture no wider than its borders shows only white.
double wholePictureScale(int width, const PictureArea& area)
{
    // 1010 pixels for a 500 mm wide area give (1010 - 10) / 500 = 2 pixels per millimetre. The
    // area's width must not be 0, which the callers check with isUsable() first.
    const double s = (width - 2.0 * kPictureBorder) / area.width;
    // The tiny scale stays above 0 because callers divide the border by it: 5 / 1e-6 shifts the
    // origin by 5,000,000 mm, which moves the pattern out of the picture.
    return s > 0.0 ? s : 1e-6;
}

} // namespace

PictureArea wholePatternArea(GFdoc& doc)
{
    PictureArea area;
    // Without a pattern the area stays all 0, which isUsable() reports as not usable.
    if (doc.pattern == nullptr)
        return area;
    // Must come before the extent is read, or the area could be that of an earlier state of the
    // pattern.
    doc.pattern->updateExtent(true);
    const PatternExtent& e = doc.pattern->extent;
    area = {e.x, e.y, e.width, e.height};
    if (doc.settings.bleed && g_faceDrawMode == 0 && !bPaintFlapWithNeighboringFaceInsteadOfOffsetFill) {
        // The corner moves out by one bleed width and the size grows by two: 3 mm around 200 x 100
        // gives 206 x 106.
        const double grow = iVirtualFlapHeightMM;
        area.x -= grow;
        area.y -= grow;
        area.width += 2.0 * grow;
        area.height += 2.0 * grow;
    }
    return area;
}

PictureArea printablePageArea(const GFdoc& doc)
{
    return {0.0, 0.0, doc.settings.paper.getPrintableWidth(), doc.settings.paper.getPrintableHeight()};
}

ImageSizeFields ImageSizeFields::start(const PictureArea& area, int maxSize, int marginX, int marginY)
{
    const double W = area.width, H = area.height;
    ImageSizeFields f;
    f.maxSize = maxSize;
    f.margin = marginX;
    // The area's width must be above 0 here, since the proportions and the resolution are found by
    // dividing by it.
    f.aspect = H / W;
    f.referenceWidth = truncToInt(W / 25.4 * 72.0);
    const int availableWidth = maxSize - 2 * marginX;
    const int availableHeight = maxSize - 2 * marginY;
    int width;
    double height;
    double resolution;
    // Width is fitted first. For 508 x 254 mm, maxSize 1010 and margins of 5, the reference width
    // is 1440 but only 1000 pixels are available, so the area becomes 1000 x 500 at 50 pixels per
    // inch.
    if (f.referenceWidth <= availableWidth) {
        width = f.referenceWidth;
        height = H / 25.4 * 72.0;
        resolution = 72.0;
    } else {
        width = availableWidth;
        height = availableWidth / (W / H);
        resolution = truncToInt(availableWidth / W * 25.4 + 0.5);
    }
    int wholeHeight;
    // The height may still be too large after the width fits. 254 x 508 mm under the same limits
    // starts as 720 x 1440 and is cut to 500 x 1000. This step only makes the width smaller, so
    // the first limit still holds.
    if (truncToInt(height) > availableHeight) {
        wholeHeight = availableHeight;
        width = truncToInt(availableHeight * (W / H));
        resolution = truncToInt(width / W * 25.4 + 0.5);
    } else {
        wholeHeight = truncToInt(height);
    }
    // Margins are added last, so the resolution above describes the area without its border.
    f.width = 2 * marginX + width;
    f.height = 2 * marginY + wholeHeight;
    f.resolution = resolution;
    return f;
}

// The margins are taken off before the proportions apply and put back afterwards: with margin 5
// and aspect 0.5, a width of 1010 gives a height of 10 + 500 = 510. No edit is held to maxSize;
// acceptable() tests that separately.
void ImageSizeFields::widthEdited(int newWidth)
{
    width = newWidth;
    // The value is already stored, so the fields hold an unusable size until the next edit, and
    // acceptable() refuses it.
    if (newWidth <= 0)
        return;
    height = 2 * margin + truncToInt((newWidth - 2 * margin) * aspect + 0.5);
    resolution = truncToInt(static_cast<double>(newWidth) / referenceWidth * 72.0 + 0.5);
}

// The reverse of widthEdited(): the width comes from the height, and the resolution then comes
// from that new width, so the order of the two steps matters.
void ImageSizeFields::heightEdited(int newHeight)
{
    height = newHeight;
    if (newHeight <= 0)
        return;
    width = 2 * margin + truncToInt((newHeight - 2 * margin) / aspect + 0.5);
    resolution = truncToInt(static_cast<double>(width) / referenceWidth * 72.0 + 0.5);
}

void ImageSizeFields::resolutionEdited(double pixelsPerInch)
{
    resolution = pixelsPerInch;
    // Written as a negation so that not-a-number is turned away as well.
    if (!(pixelsPerInch > 0.0))
        return;
    // Both sizes start from the reference width rather than from the current fields, so rounding
    // from earlier edits does not build up. A reference of 1440 at 100 pixels per inch with margin
    // 5 gives 2010.
    width = 2 * margin + truncToInt(referenceWidth * pixelsPerInch / 72.0 + 0.5);
    height = 2 * margin + truncToInt(referenceWidth * aspect * pixelsPerInch / 72.0 + 0.5);
}

bool ImageSizeFields::acceptable() const
{
    const int least = std::max(1, 2 * margin);
    return width >= least && width <= maxSize && height >= least && height <= maxSize;
}

std::vector<ImageTile> exportImageTiles(int width, int height)
{
    std::vector<ImageTile> tiles;
    if (width <= 0 || height <= 0)
        return tiles;
    // Rounds up, so a remainder gets its own tile: 12000 pixels make 3 columns, the last 2000
    // wide, while 10000 make exactly 2.
    const int columns = (width + kExportTileSide - 1) / kExportTileSide;
    const int rows = (height + kExportTileSide - 1) / kExportTileSide;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            ImageTile tile;
            tile.column = column;
            tile.row = row;
            tile.x = column * kExportTileSide;
            tile.y = row * kExportTileSide;
            tile.width = std::min(kExportTileSide, width - tile.x);
            tile.height = std::min(kExportTileSide, height - tile.y);
            tiles.push_back(tile);
        }
    return tiles;
}

std::string tileFileName(const std::string& path, int column, int row, bool singleTile)
{
    // Column comes before row, both counted from 0: column 2, row 0 adds "_(02_00)".
    const std::string suffix = singleTile ? std::string() : formatMessage("_(%02d_%02d)", {column, row});
    return getDirectoryPart(path) + getFileNamePart(path) + suffix + lowerCaseExtension(path);
}

QImage allocateExportBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // Multiplied in 64 bits because the byte count can pass the int range. Exactly 4 GiB is still
    // allowed. A full export tile needs 100 million bytes, so the limit matters for pictures made
    // in one piece.
    if (std::int64_t{width} * std::int64_t{height} * 4 > kMaxBitmapBytes)
        return {};
    return QImage(width, height, QImage::Format_RGB32); // null when the memory is not there
}

bool announceImageTiles(int width, int height)
{
    const std::vector<ImageTile> tiles = exportImageTiles(width, height);
    if (tiles.size() > 1) {
        // Tiles are listed row by row, so the last one has both the highest column and the highest
        // row.
        const int columns = tiles.back().column + 1;
        const int rows = tiles.back().row + 1;
        showMessage(395, MsgButtons::Ok, MsgIcon::Information, {columns, rows});
    }
    // Tells whether there is anything to draw; the message has only an OK button and does not
    // affect the result.
    return !tiles.empty();
}

bool exportPatternImageTiled(GFdoc& doc, const std::string& path, int width, int height, const PictureArea& area)
{
    const std::vector<ImageTile> tiles = exportImageTiles(width, height);
    if (tiles.empty() || !area.isUsable())
        return false;
    // Taken from the whole picture's width, not the tile's, so that all tiles share one scale and
    // join up.
    const double s = wholePictureScale(width, area);
    CPatternRenderer renderer(&doc);
    // Every tile waits, complete but unnamed, until the last one is done: a cancel or a failure
    // part-way leaves no file of this picture behind.
    PendingFiles files;
    OutputProgress progress(kExportingProgressTitle, static_cast<int>(tiles.size()));
    bool saved = true;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const ImageTile& tile = tiles[i];
        // A cancel returns without commitAll and without a message, unlike a failure, which breaks
        // out of the loop and shows string 328.
        if (!progress.step(static_cast<int>(i)))
            return false;
        QImage bitmap = allocateExportBitmap(tile.width, tile.height);
        // The tile's corner in pattern millimetres. At 2 pixels per millimetre and area.x = 0,
        // column 1 starts at 5000 / 2 - 5 / 2 = 2497.5.
        const qvx::Vec2 origin{area.x - kPictureBorder / s + tile.column * kExportTileSide / s,
                               area.y - kPictureBorder / s + tile.row * kExportTileSide / s};
        const std::string name = tileFileName(path, tile.column, tile.row, tiles.size() == 1);
        QByteArray bytes;
        auto file = std::make_unique<AtomicFileWriter>(name);
        // The tests run in order and stop at the first failure, so the file is opened only once
        // the encoded bytes are ready.
        if (bitmap.isNull() || !renderer.renderToImage(bitmap, s, origin, true, true) ||
            !encodeBitmapForPath(bitmap, name, bytes) || !file->open() ||
            !file->write(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
            saved = false;
            break;
        }
        files.add(std::move(file));
        if (!progress.keepAlive())
            return false;
    }
    saved = saved && files.commitAll();
    if (!saved)
        showMessage(328);
    renderer.clearCaches();
    return saved;
}

bool confirmImagesPerSheet(const std::string& path)
{
    if (showMessage(303, MsgButtons::OkCancel, MsgIcon::Information) != MsgResult::Ok)
        return false;
    // Only page 1 is looked up, since each series starts there. The file test comes first so that
    // the question is skipped when there is no such file.
    if (fileExists(perSheetFileName(path, 1)) &&
        showMessage(343, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
        return false;
    return true;
}

bool exportPatternImagePerSheet(GFdoc& doc, const std::string& path, int width, int height)
{
    // Has to run before usedPageCount and getUsedPage() are used below.
    rebuildUsedPages(&doc);
    const double pageWidth = doc.settings.paper.getPrintableWidth();
    const double pageHeight = doc.settings.paper.getPrintableHeight();
    // Nothing to export counts as success and shows no message.
    if (usedPageCount < 1 || doc.pattern == nullptr)
        return true;
    // One bitmap serves the whole series, so each page must be encoded before the next is drawn
    // over it.
    QImage bitmap = allocateExportBitmap(width, height);
    if (bitmap.isNull() || !(pageWidth > 0.0)) {
        showMessage(328);
        return false;
    }
    // No border here: the page's printable width fills the picture, so 2000 pixels for 200 mm give
    // 10 per millimetre.
    const double scale = width / pageWidth;
    CPatternRenderer renderer(&doc);
    const double reach = pagePartReach(doc.settings.bleed);
    // As for tiles: the pictures get their names only once every page is done.
    PendingFiles files;
    OutputProgress progress(kExportingProgressTitle, usedPageCount);
    bool saved = true;
    for (int n = 1; n <= usedPageCount; ++n) {
        if (!progress.step(n - 1))
            return false;
        const PageCell page = getUsedPage(n);
        // The renderer is kept from page to page, so its limit has to be set anew before each
        // drawing.
        renderer.limitToParts(partsReachingPage(*doc.pattern, doc.settings.paper, page, reach));
        const qvx::Vec2 origin{page.column * pageWidth, page.row * pageHeight};
        const std::string name = perSheetFileName(path, n);
        QByteArray bytes;
        auto file = std::make_unique<AtomicFileWriter>(name);
        if (!renderer.renderToImage(bitmap, scale, origin, true, true) || !encodeBitmapForPath(bitmap, name, bytes) ||
            !file->open() || !file->write(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
            saved = false;
            break;
        }
        files.add(std::move(file));
    }
    saved = saved && files.commitAll();
    if (!saved)
        showMessage(328);
    renderer.clearCaches();
    return saved;
}

QImage renderPatternPicture(GFdoc& doc, int width, int height, const PictureArea& area)
{
    QImage bitmap = allocateExportBitmap(width, height);
    if (bitmap.isNull() || !area.isUsable())
        return {};
    const double s = wholePictureScale(width, area);
    CPatternRenderer renderer(&doc);
    // The same scale and origin as the first tile of the tiled export, so both show the pattern in
    // the same place.
    const bool drawn = renderer.renderToImage(bitmap, s, {area.x - kPictureBorder / s, area.y - kPictureBorder / s}, true, true);
    renderer.clearCaches();
    return drawn ? bitmap : QImage();
}
