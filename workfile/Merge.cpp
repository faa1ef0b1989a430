/*
 * Reads a second work file into a scratch document and hands its records over to the current one.
 * The records are moved as pointers, not copied: each list is appended to its counterpart and then
 * emptied, so one document holds them afterwards. Every refusal in mergeImportedDocument comes
 * before the first change. After that the order matters: material indices are shifted before the
 * materials move, and the pattern is scaled before it is placed.
 */
#include "workfile/Merge.h"

#include <cmath>
#include <set>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "platform/Strings.h"
#include "workfile/Lock.h"
#include "workfile/OpenByVersion.h"

namespace {

bool usableScale(double scale)
{
    return std::isfinite(scale) && scale > 0.0;
}

// Appending keeps the order of the moved records, which the shifted material indices rely on.
template <typename T>
void moveAll(std::vector<T*>& from, std::vector<T*>& to)
{
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

} // namespace

int readWorkFileForMerge(const std::filesystem::path& path, GFdoc* scratch)
{
    if (!scratch)
        return 1;
    int kind = 0;
    int result = openNativeByVersion(path, scratch, true, &kind);
    if (result != 0)
        return result;
    // For this kind of reader the lock rules are applied here as a separate step, and their result
    // is passed on when it is not 0.
    if (kind == kReaderKindFormat45) {
        result = applyOldFormatLockRules(*scratch, true);
        if (result != 0)
            return result;
    }
    // A merged file becomes editable in the current document, so a lock must have been released.
    if (scratch->lockState != kLockNone || scratch->lockedTextForm) {
        showCannotMergeMessage();
        return 3;
    }
    return 0;
}

bool mergeImportedDocument(GFdoc* imported)
{
    GFdoc* current = g_pGFdoc;
    // Merging a document into itself would append each list to itself and then clear it.
    if (!imported || !current || imported == current)
        return false;
    if (imported->lockState != kLockNone || imported->lockedTextForm) {
        showCannotMergeMessage();
        return false;
    }
    CPattern* target = current->pattern;
    CPattern* source = imported->pattern;
    if ((target != nullptr) != (source != nullptr)) {
        showMessage(210, MsgButtons::Ok);
        return false;
    }
    double factor = 1.0;
    if (target && source) {
        factor = target->patternScale / source->patternScale;
        // The factor is tested as well, because two usable scales can still overflow: 1e300 /
        // 1e-300 is infinite.
        if (!usableScale(source->patternScale) || !usableScale(target->patternScale) || !usableScale(factor)) {
            showCannotMergeMessage();
            return false;
        }
    }

    // Objects and materials; the added faces' material indices follow their materials.
    if (!current->model)
        current->model = new CModel(current);
    CModel& model = *current->model;
    if (CModel* from = imported->model) {
        // Taken before the materials move: with 5 materials already present, imported index 2
        // becomes 7. Index -1 refers to no material and stays.
        const int shift = int(model.materials.size());
        for (CModelObject* object : from->objects) {
            object->model = &model;
            for (CFace* face : object->faces)
                if (face->materialIndex != -1)
                    face->materialIndex += shift;
        }
        moveAll(from->objects, model.objects);
        moveAll(from->materials, model.materials);
        if (from->highlightMaterial)
            from->highlightMaterial = nullptr;
    }
    // Since a single pattern was refused above, neither document has one here and the model was
    // all there was to merge.
    if (!target || !source)
        return true;

    // Rescale the imported pattern; the current document's default flap height stays.
    const double flapHeight = current->settings.defaultFlapHeightMM;
    // The default flap height is saved before this call and written back after it, so the call
    // cannot change it.
    source->scale(factor, true, false);
    current->settings.defaultFlapHeightMM = flapHeight;

    // Below the current pattern when it is wider than tall, else to its right.
    const double bottom = target->extent.y + target->extent.height;
    const double right = target->extent.x + target->extent.width;
    // One of the two offsets is 0. With a right edge at 300 and a bottom edge at 200 the import
    // moves down by 200; equal edges send it to the right.
    const double dx = bottom < right ? 0.0 : right;
    const double dy = bottom < right ? bottom : 0.0;
    auto place = [&](TKelement* element) {
        element->x += dx;
        element->y += dy;
    };
    for (TKpart* part : source->parts) {
        place(part);
        part->ownerPattern = target;
    }
    for (TKstring* text : source->texts)
        place(text);
    for (TKimage* image : source->imagesInFront)
        place(image);
    for (TKimage* image : source->imagesBehind)
        place(image);
    // Group boxes move with their members (the members were moved one by one above).
    for (TKgroup* group : source->groups)
        place(group);

    moveAll(source->imageMaterials, target->imageMaterials);
    moveAll(source->parts, target->parts);
    moveAll(source->texts, target->texts);
    moveAll(source->imagesInFront, target->imagesInFront);
    moveAll(source->imagesBehind, target->imagesBehind);
    moveAll(source->groups, target->groups);
    // The selection could still point to elements that now belong to the current document.
    imported->selection.clear();
    return true;
}

bool checkTextFonts(CPattern* pattern, const std::vector<std::string>& installedFamilies)
{
    if (!pattern)
        return false;
    // A set makes each lookup cheap; the match is case-sensitive, so "arial" does not stand for
    // "Arial".
    const std::set<std::string> installed(installedFamilies.begin(), installedFamilies.end());
    const std::string fallback = loadString(158);
    bool replaced = false;
    for (TKstring* text : pattern->texts) {
        if (installed.count(text->fontFace) != 0)
            continue;
        text->fontFace = fallback;
        replaced = true;
    }
    if (replaced)
        showMessage(186, MsgButtons::Ok);
    return replaced;
}
