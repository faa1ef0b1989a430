/*
 * Builds the clipboard block for the selected texts and images, and puts new elements into the
 * pattern from a pasted block, a single picture or the current selection. New elements go straight
 * into the pattern's lists. Insertion and selection are separate steps: insertClipboardBlock only
 * collects what it adds, and finishInsertedElements must then run once on that list to record the
 * undo step and select the result. duplicateSelectedElements does both steps itself.
 */
#include "core/document/ElementClipboard.h"

#include <algorithm>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Material.h"
#include "core/pattern/Pattern.h"
#include "core/pattern/UndoSnapshot.h"

namespace {

constexpr double kMMPerInch = 25.4;
constexpr double kInsertDotsPerInch = 72.0;
constexpr int kRepaintHint = 0;

bool anySelected(const CPattern& pattern)
{
    auto selected = [](const TKelement* e) { return e->selected != 0; };
    return std::any_of(pattern.texts.begin(), pattern.texts.end(), selected) ||
           std::any_of(pattern.imagesInFront.begin(), pattern.imagesInFront.end(), selected) ||
           std::any_of(pattern.imagesBehind.begin(), pattern.imagesBehind.end(), selected);
}

} // namespace

std::optional<std::vector<std::uint8_t>> elementBlockForCopy(const GFdoc* doc, bool viewerMode)
{
    if (viewerMode || doc == nullptr || doc->pattern == nullptr || !anySelected(*doc->pattern))
        return std::nullopt;
    return writeClipboardBlock(clipboardBlockFromSelection(*doc->pattern));
}

TKimage* addImageElement(GFdoc& doc, std::shared_ptr<const CRGBImage> picture, const qvx::Vec2& centre)
{
    if (doc.pattern == nullptr)
        return nullptr;
    // The size is read before the picture is moved into the material. A null picture counts as 0
    // by 0 and gives an element without extent.
    const int w = picture ? picture->width : 0;
    const int h = picture ? picture->height : 0;
    auto* material = new CMaterial;
    material->setTextureImage(std::move(picture));
    doc.pattern->imageMaterials.push_back(material);
    auto* image = new TKimage;
    image->material = material;
    doc.pattern->imagesInFront.push_back(image);
    // A picture 144 pixels wide becomes 144 / 72 * 25.4 = 50.8 mm. The width is limited before the
    // height is derived from it, so a limited picture keeps its proportions.
    double width = w / kInsertDotsPerInch * kMMPerInch;
    const double printable = doc.settings.paper.getPrintableWidth();
    if (printable > 0.0 && width > printable)
        width = printable;
    image->width = width;
    image->height = w > 0 ? width * h / w : 0.0;
    image->x = centre.x - image->width / 2.0;
    image->y = centre.y - image->height / 2.0;
    return image;
}

void insertClipboardBlock(GFdoc& doc, const ClipboardBlock& block, std::vector<TKelement*>& newElements)
{
    if (doc.pattern == nullptr)
        return;
    for (const ClipboardText& t : block.texts) {
        auto* text = new TKstring;
        text->x = t.x + kPasteOffsetMM;
        text->y = t.y + kPasteOffsetMM;
        text->width = t.width;
        text->height = t.height;
        text->colour = t.colour;
        text->fontFace = t.fontFace;
        text->fontSize = t.fontSize;
        text->lineSpacing = t.lineSpacing;
        text->lines = t.lines;
        doc.pattern->texts.push_back(text);
        newElements.push_back(text);
    }
    for (const ClipboardImage& stored : block.images) {
        // The result needs no null check, because addImageElement returns null only without a
        // pattern, which was ruled out above. The size and centre it works out are replaced by the
        // stored box.
        TKimage* image = addImageElement(doc, std::make_unique<CRGBImage>(stored.picture), {});
        image->x = stored.x + kPasteOffsetMM;
        image->y = stored.y + kPictureDropMM;
        image->width = stored.width;
        image->height = stored.height;
        newElements.push_back(image);
    }
}

void finishInsertedElements(GFdoc& doc, const std::vector<TKelement*>& newElements)
{
    if (newElements.empty())
        return;
    coreUi().refresh(RefreshTarget::PageGrid);
    doc.pushUndo(kUndoPatternEdit);
    // The old selection goes first, so that only the new elements end up selected.
    doc.clearSelection(true);
    for (TKelement* element : newElements)
        doc.addToSelection(element, true);
    coreUi().updateAllViews(kRepaintHint);
}

bool duplicateSelectedElements(GFdoc* doc, bool viewerMode)
{
    if (viewerMode || doc == nullptr || doc->pattern == nullptr || doc->selection.empty())
        return false;
    CPattern& pattern = *doc->pattern;
    std::vector<TKelement*> copies;
    // The copies are gathered in a list of their own, so the selection being walked changes only
    // after the loop, in finishInsertedElements.
    for (TKelement* element : doc->selection) {
        TKelement* copy = nullptr;
        if (element->kind == kElementText) {
            auto* text = new TKstring(*static_cast<TKstring*>(element));
            pattern.texts.push_back(text);
            copy = text;
        } else if (element->kind == kElementImage) {
            auto* source = static_cast<TKimage*>(element);
            auto* image = new TKimage(*source);
            const bool inFront =
                std::find(pattern.imagesInFront.begin(), pattern.imagesInFront.end(), source) != pattern.imagesInFront.end();
            (inFront ? pattern.imagesInFront : pattern.imagesBehind).push_back(image);
            copy = image;
        } else {
            continue; // parts and groups are not duplicated
        }
        // Whatever the source had, the copy starts unselected, outside a group and without a twin;
        // finishInsertedElements selects it later.
        copy->selected = 0;
        copy->owner = nullptr;
        copy->twin = nullptr;
        copy->move(kPasteOffsetMM, kPasteOffsetMM);
        copies.push_back(copy);
    }
    // A selection of only parts and groups ends here, before an undo step is recorded.
    if (copies.empty())
        return false;
    finishInsertedElements(*doc, copies);
    return true;
}
