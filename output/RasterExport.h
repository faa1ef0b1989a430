#pragma once

// Pictures of the pattern: the size proposal and the linked fields of the size dialog, the whole
// pattern as one picture file or as tiles, one picture per used page, and the clipboard picture.
// Messages go through coreUi(); the windows (size dialog, wait cursor) belong to the caller.

#include <string>
#include <vector>

#include <QImage>

class GFdoc;

constexpr int kExportTileSide = 5000;      // largest tile of a picture file
constexpr int kMaxExportImageSide = 50000; // largest picture the size dialog allows for files
constexpr int kMaxClipboardImageSide = 4096;
constexpr int kPictureBorder = 5;          // white pixels around whole-pattern pictures

// The pattern rectangle a picture shows, in page millimetres.
struct PictureArea {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool isUsable() const { return width > 0.0 && height > 0.0; }
};

// The whole pattern: its extent with every part's box refreshed, grown by the bleed width on
// every side while the bleed is drawn (bleed on, faces drawn with materials, offset fill).
PictureArea wholePatternArea(GFdoc& doc);
// One printable page at the origin.
PictureArea printablePageArea(const GFdoc& doc);

// The fields of the picture-size dialog and their links. Sizes include the margin on both sides.
struct ImageSizeFields {
    int width = 0;
    int height = 0;
    double resolution = 0.0;   // pixels per inch
    int referenceWidth = 0;    // picture area's width at 72 pixels per inch, margins excluded
    int maxSize = 1024;
    int margin = 0;            // pixels on each side
    double aspect = 1.0;       // area height / width

    // The proposal for an area: 72 pixels per inch when that fits, else the largest size that
    // does (maxSize less both margins on each side).
    static ImageSizeFields start(const PictureArea& area, int maxSize, int marginX, int marginY);
    // The other fields follow an edited one; a value of 0 or less (or not a number) changes
    // nothing else.
    void widthEdited(int newWidth);
    void heightEdited(int newHeight);
    void resolutionEdited(double pixelsPerInch);
    // Width and height both between max(1, 2 x margin) and maxSize.
    bool acceptable() const;
};

// One tile of a picture file: column and row from 0, pixel rectangle within the picture.
struct ImageTile {
    int column = 0, row = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
// Tiles of at most kExportTileSide covering the picture, rows from the top, columns from the
// left; the last column and row hold the rest.
std::vector<ImageTile> exportImageTiles(int width, int height);
// folder + name + "_(cc_rr)" (none for a single tile) + the extension in lower case.
std::string tileFileName(const std::string& path, int column, int row, bool singleTile);

// A white-fillable 32-bit bitmap, or a null image when it cannot be made (too large to hold).
QImage allocateExportBitmap(int width, int height);

// The whole pattern in a width x height picture with a 5-pixel border, as one file or as tiles
// (message 395 first when there is more than one), with the progress window. A failed save shows
// string 328 and stops; a failure or a Cancel leaves none of the picture's files (the tiles are
// named only when all are done). True when every file was saved.
bool announceImageTiles(int width, int height);
bool exportPatternImageTiled(GFdoc& doc, const std::string& path, int width, int height, const PictureArea& area);

// Asks string 303 (OK, Cancel) and, when the first page's file exists, string 343 (Yes, No);
// true to go on.
bool confirmImagesPerSheet(const std::string& path);
// One width x height picture per used page, named as the per-sheet files, with the progress
// window; each page draws only the parts that reach it. A picture that cannot be made or saved
// shows string 328 and ends the series; a failure or a Cancel leaves none of its files. True
// when every page was saved.
bool exportPatternImagePerSheet(GFdoc& doc, const std::string& path, int width, int height);

// The whole pattern as a width x height picture with a 5-pixel border (clipboard copy); null
// when the bitmap cannot be made.
QImage renderPatternPicture(GFdoc& doc, int width, int height, const PictureArea& area);
