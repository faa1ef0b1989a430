#pragma once

// Pictures on the sheets: inserting one from a picture, from RGB pixels or from a file, the
// order of the selected picture within and between the two image lists, and the numbers behind
// the "Image Properties" dialog.

#include <memory>
#include <string>

struct CRGBImage;
class GFdoc;
class PatternViewState;
class QImage;
class TKimage;

// The operations of the image menu.
enum ImageListOperation : int {
    kImageMoveBehind = 0,  // from the in-front list to the top of the behind list
    kImageMoveInFront = 1, // from the behind list to the top of the in-front list
    kImageUp = 2,
    kImageDown = 3,
    kImageTop = 4,
    kImageBottom = 5,
    kImageDelete = 6,
};

// The first selected element when it is a picture; null otherwise.
TKimage* selectedImage(const GFdoc* doc);

// Inserts a picture in front of the pattern, centred in the visible part of the view, sized at
// 72 dots per inch (at most the printable width). The pixels come from `bitmap`, else from
// `pixels`, else from the picture file at `path`. Without `pixels` it records one undo step and
// makes the picture the only selection; with them the caller does both. Null (and nothing
// changed) when no pixels could be had or a side is larger than kMaxClipboardImageSide.
TKimage* addImageElementFromBitmap(PatternViewState& view, const std::string& path, const QImage* bitmap,
                                   std::unique_ptr<CRGBImage> pixels);

// Applies an image-menu operation to the selected picture. True when something changed; then
// one undo step was recorded, the document marked modified and a repaint requested.
bool moveImageInList(PatternViewState& view, int operation);
// The operation of an image-menu command id, -1 for another id.
int imageOperationOfCommand(int commandId);

// The "Image Properties" numbers of a picture.
struct ImageSizeForm {
    int pixelWidth = 0;
    int pixelHeight = 0;
    double width = 0.0;  // printed size in the shown unit (mm, or inches)
    double height = 0.0;
    bool keepAspect = false;
    bool inches = false;
};
// The form of a picture; the length unit option decides between mm and inches.
ImageSizeForm imageSizeFormOf(const TKimage& image);
// The other side that keeps the pixel aspect ratio.
double heightForWidth(const ImageSizeForm& form, double width);
double widthForHeight(const ImageSizeForm& form, double height);
// Sets the printed size from the form (its position stays). Sizes that are not positive and
// finite are not applied (false, nothing recorded); otherwise one undo step and a repaint.
bool applyImageSize(PatternViewState& view, TKimage& image, const ImageSizeForm& form);
