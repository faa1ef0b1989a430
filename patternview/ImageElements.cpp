#include "patternview/ImageElements.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QImageReader>
#include <QString>

#include "core/document/Document.h"
#include "core/document/ElementClipboard.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/pictures/ImageCodec.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "platform/Strings.h"

namespace {

constexpr double kMMPerInch = 25.4;
constexpr int kTextureHint = 14;
// "Failed to load the image file."
constexpr int kUnloadablePictureString = 920;

bool fitsSideLimit(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxClipboardImageSide && height <= kMaxClipboardImageSide;
}

void reportUnreadablePicture()
{
    coreUi().message(0, loadString(kUnloadablePictureString));
}

// The pixels of a picture file, or null (with a message when the file exists but is no usable picture).
std::shared_ptr<const CRGBImage> loadPictureFile(const std::string& path)
{
    const QSize announced = pictureFileSize(path);
    if (announced.isValid() && !fitsSideLimit(announced.width(), announced.height())) {
        reportUnreadablePicture();
        return nullptr;
    }
    CMaterial loader;
    loader.loadTexture(path);
    std::shared_ptr<const CRGBImage> picture = std::move(loader.textureImage);
    if (picture && !fitsSideLimit(picture->width, picture->height)) {
        reportUnreadablePicture();
        return nullptr;
    }
    return picture;
}

std::shared_ptr<const CRGBImage> picturePixels(const std::string& path, const QImage* bitmap,
                                               std::unique_ptr<CRGBImage> pixels)
{
    if (bitmap != nullptr) {
        if (!fitsSideLimit(bitmap->width(), bitmap->height()))
            return nullptr;
        auto picture = std::make_unique<CRGBImage>();
        if (!readBitmapPixels(*bitmap, *picture))
            return nullptr;
        return picture;
    }
    if (pixels != nullptr) {
        if (!fitsSideLimit(pixels->width, pixels->height))
            return nullptr;
        return pixels;
    }
    return loadPictureFile(path);
}

std::vector<TKimage*>* listHolding(CPattern& pattern, const TKimage* image)
{
    for (std::vector<TKimage*>* list : {&pattern.imagesInFront, &pattern.imagesBehind})
        if (std::find(list->begin(), list->end(), image) != list->end())
            return list;
    return nullptr;
}

// Moves the image from one list to the end of the other; false when it is not in `from`.
bool moveBetweenLists(std::vector<TKimage*>& from, std::vector<TKimage*>& to, TKimage* image)
{
    const auto it = std::find(from.begin(), from.end(), image);
    if (it == from.end())
        return false;
    from.erase(it);
    to.push_back(image);
    return true;
}

bool reorderWithinList(CPattern& pattern, TKimage* image, int operation)
{
    std::vector<TKimage*>* list = listHolding(pattern, image);
    if (list == nullptr)
        return false;
    const auto it = std::find(list->begin(), list->end(), image);
    switch (operation) {
    case kImageUp:
        if (it + 1 == list->end())
            return false;
        std::iter_swap(it, it + 1);
        return true;
    case kImageDown:
        if (it == list->begin())
            return false;
        std::iter_swap(it, it - 1);
        return true;
    case kImageTop:
        std::rotate(it, it + 1, list->end());
        return true;
    case kImageBottom:
        std::rotate(list->begin(), it, it + 1);
        return true;
    default:
        return false;
    }
}

void deleteImage(PatternViewState& view, GFdoc& doc, TKimage* image)
{
    CPattern& pattern = *doc.pattern;
    pattern.detachElement(image);
    doc.clearSelection(true);
    delete image;
    pattern.dissolveSingleMemberGroups();
    pattern.updateExtent(true);
    view.updatePageGrid(false);
}

} // namespace

TKimage* selectedImage(const GFdoc* doc)
{
    if (doc == nullptr || doc->pattern == nullptr || doc->selection.empty())
        return nullptr;
    TKelement* first = doc->selection.front();
    return first->kind == kElementImage ? static_cast<TKimage*>(first) : nullptr;
}

TKimage* addImageElementFromBitmap(PatternViewState& view, const std::string& path, const QImage* bitmap,
                                   std::unique_ptr<CRGBImage> pixels)
{
    GFdoc* doc = g_pGFdoc;
    if (doc == nullptr || doc->pattern == nullptr)
        return nullptr;
    const bool fromPixels = bitmap == nullptr && pixels != nullptr;
    std::shared_ptr<const CRGBImage> picture = picturePixels(path, bitmap, std::move(pixels));
    if (picture == nullptr || picture->empty())
        return nullptr;

    view.resetEditState(true);
    const qvx::Vec2 p0 = view.screenToPage(QPoint(0, 0));
    const qvx::Vec2 p1 = view.screenToPage(QPoint(view.clientWidth, view.clientHeight));
    TKimage* image = addImageElement(*doc, std::move(picture), (p0 + p1) * 0.5);
    // The view keeps its own copies of pictures; a new material must not meet a stale one.
    if (view.onTexturesChanged)
        view.onTexturesChanged(kTextureHint);
    if (!fromPixels) {
        doc->pushUndo(kUndoPatternEdit);
        doc->selectOnly(image);
        view.requestRepaint();
    }
    return image;
}

bool moveImageInList(PatternViewState& view, int operation)
{
    GFdoc* doc = g_pGFdoc;
    TKimage* image = selectedImage(doc);
    if (image == nullptr || operation < kImageMoveBehind || operation > kImageDelete)
        return false;
    CPattern& pattern = *doc->pattern;
    bool changed = false;
    switch (operation) {
    case kImageMoveBehind:
        changed = moveBetweenLists(pattern.imagesInFront, pattern.imagesBehind, image);
        break;
    case kImageMoveInFront:
        changed = moveBetweenLists(pattern.imagesBehind, pattern.imagesInFront, image);
        break;
    case kImageDelete:
        deleteImage(view, *doc, image);
        changed = true;
        break;
    default:
        changed = reorderWithinList(pattern, image, operation);
        break;
    }
    if (!changed)
        return false;
    doc->pushUndo(kUndoPatternEdit);
    view.requestRepaint();
    return true;
}

int imageOperationOfCommand(int commandId)
{
    switch (commandId) {
    case 32803: return kImageMoveBehind;
    case 32808: return kImageMoveInFront;
    case 32795: return kImageUp;
    case 32798: return kImageDown;
    case 32797: return kImageTop;
    case 32800: return kImageBottom;
    case 32801: return kImageDelete;
    default: return -1;
    }
}

ImageSizeForm imageSizeFormOf(const TKimage& image)
{
    ImageSizeForm form;
    if (image.material != nullptr && image.material->textureImage != nullptr) {
        form.pixelWidth = image.material->textureImage->width;
        form.pixelHeight = image.material->textureImage->height;
    }
    form.inches = iLengthUnitID == 1;
    const double unit = form.inches ? kMMPerInch : 1.0;
    form.width = image.width / unit;
    form.height = image.height / unit;
    if (form.pixelWidth > 0 && form.pixelHeight > 0 && image.height != 0.0)
        form.keepAspect = std::fabs(image.width / image.height - static_cast<double>(form.pixelWidth) / form.pixelHeight) < 0.01;
    return form;
}

double heightForWidth(const ImageSizeForm& form, double width)
{
    return form.pixelWidth > 0 ? form.pixelHeight * width / form.pixelWidth : 0.0;
}

double widthForHeight(const ImageSizeForm& form, double height)
{
    return form.pixelHeight > 0 ? form.pixelWidth * height / form.pixelHeight : 0.0;
}

bool applyImageSize(PatternViewState& view, TKimage& image, const ImageSizeForm& form)
{
    const double unit = form.inches ? kMMPerInch : 1.0;
    const double width = form.width * unit;
    const double height = form.height * unit;
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    image.width = width;
    image.height = height;
    GFdoc* doc = g_pGFdoc;
    if (doc != nullptr)
        doc->pushUndo(kUndoPatternEdit);
    view.requestRepaint();
    return true;
}
