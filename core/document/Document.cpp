/*
 * Creates and tears down the document and does the bookkeeping that spans its model and pattern:
 * page counts, names, removal of objects with their parts, and the check for a newer source file.
 * The free accessors go through g_pGFdoc and give null or a fallback while there is no document.
 * Parts point to model objects, so teardown and object removal deal with the pattern first and the
 * model afterwards. Part names are built from object names, so makeObjectNamesUnique has to run
 * before namePartsAfterObjects for its results to reach the parts.
 */
#include "core/document/Document.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <system_error>

#include "core/document/ObjectDeletion.h"
#include "core/hooks/CoreUi.h"
#include "core/model/FacePlane.h"
#include "core/model/Model.h"
#include "core/model/ObjectNames.h"
#include "core/paths/PathUtils.h"
#include "core/pattern/CurrentDocument.h"
#include "core/pattern/Pattern.h"
#include "core/records/FlatTable.h"
#include "core/records/ParallelRanges.h"
#include "core/settings/DisplayColors.h"
#include "core/settings/Options.h"
#include "platform/Format.h"
#include "platform/Strings.h"

GFdoc* g_pGFdoc = nullptr;

namespace {

// Looks up the document at each call, so the one function registered by the constructor serves
// whichever document is current.
double currentDocumentFlapHeight()
{
    return g_pGFdoc != nullptr ? g_pGFdoc->settings.defaultFlapHeightMM : kFallbackFlapHeight;
}

template <typename Container>
void deleteAllOf(Container& list)
{
    for (auto* item : list)
        delete item;
    list.clear();
}

// Page count along one axis for an extent ending at `end` on pages of size `page`.
std::int32_t pagesFor(double end, double page)
{
    if (!(page > 0.0))
        return 1;
    // The slack of 0.1 keeps a sliver from opening a new page: an extent ending at 200.05 on pages
    // of 200 gives 1, while 201 gives 2.
    const double pages = std::ceil((end - 0.1) / page);
    if (!(pages >= 1.0)) // also NaN
        return 1;
    constexpr double kMaxPages = 1000000.0;
    // Capped before the cast, because converting a double outside the range of int32 is undefined;
    // an infinite extent ends up at the cap as well.
    return static_cast<std::int32_t>(std::min(pages, kMaxPages));
}

} // namespace

GFdoc* createFirstDocument()
{
    if (g_pGFdoc == nullptr)
        g_pGFdoc = new GFdoc;
    return g_pGFdoc;
}

CMaterial* currentModelBuiltInMaterial()
{
    return g_pGFdoc && g_pGFdoc->model ? &g_pGFdoc->model->defaultMaterial : nullptr;
}

void installFaceColorSink()
{
    // The material is looked up each time a colour arrives, so the sink keeps no pointer to a
    // model that may since have been replaced.
    setFaceColorSink([](std::uint32_t color) {
        if (CMaterial* material = currentModelBuiltInMaterial())
            applyFaceColor(*material, color);
    });
}

DocumentSettings* currentDocumentSettings() { return g_pGFdoc != nullptr ? &g_pGFdoc->settings : nullptr; }

CModel* currentDocumentModel() { return g_pGFdoc != nullptr ? g_pGFdoc->model : nullptr; }

// All but the last of these are program-wide variables, not part of the document, so the change
// stays in force for other documents until the caller puts the values back.
void applyAutomaticUnfoldOptions(GFdoc& doc)
{
    bUnfoldFitOnePage = false;
    bPackPartsTightly = false;
    bNotCrossPaperBorder = true;
    bCalcFlapSizeAuto = true;
    iUnfoldMethod = 0;
    bUnfoldSymmetrically = true;
    bUnfoldSeparateMaterials = true;
    doc.settings.drawFlaps = true;
}

// ---- construction

DocumentSettings::DocumentSettings() = default;
DocumentSettings::~DocumentSettings() = default;

// The options are copied into the settings, so changing an option later does not by itself change
// this document.
GFdoc::GFdoc()
{
    setDefaultFlapHeightProvider(&currentDocumentFlapHeight);
    settings.paper.copyFrom(g_optionPaper);
    settings.mountainLineStyle = iMountainLineStyle;
    settings.valleyLineStyle = iValleyLineStyle;
    settings.cutLineStyle = iCutLineStyle;
    for (int i = 0; i < 6; ++i) {
        settings.mountainDash[i] = dMountainDot[i];
        settings.valleyDash[i] = dValleyDot[i];
    }
    settings.omitFlatEdges = bOmitFlatEdge;
    settings.flatEdgeAngle = iFlatEdgeAngle;
    settings.drawFlaps = bDrawFlaps;
    settings.defaultFlapHeightMM = dDefaultFlapHeightMM;
    // A new document is its own clean point.
    emptyPatternHistory_ = newHistoryState();
    empty3DHistory_ = newHistoryState();
    // Comes last, so that the clean point covers the settings and the history states set above.
    markClean();
}

GFdoc::~GFdoc()
{
    // The selection does not own its elements, so it is emptied before the pattern is deleted.
    selection.clear();
    // The pattern and the snapshots point into the model's faces: free them first.
    delete pattern;
    pattern = nullptr;
    deleteAllOf(undoList);
    deleteAllOf(redoList);
    deleteAllOf(undo3DList);
    deleteAllOf(redo3DList);
    deleteAllOf(keptTexts);
    deleteAllOf(stashedMaterials_);
    delete model;
    model = nullptr;
    delete referenceModel;
    referenceModel = nullptr;
}

// ---- pages

void GFdoc::updatePageCount(bool refreshParts)
{
    if (pattern == nullptr) {
        pagesAcross = 1;
        pagesDown = 1;
        return;
    }
    pattern->updateExtent(refreshParts);
    const PatternExtent& e = pattern->extent;
    // Pages are counted from the origin to the far edge, so empty space before the pattern counts
    // too: x 250 and width 100 on pages of 200 give 2 pages.
    pagesAcross = pagesFor(e.x + e.width, settings.paper.getPrintableWidth());
    pagesDown = pagesFor(e.y + e.height, settings.paper.getPrintableHeight());
}

// ---- names

void listObjectNames(std::vector<std::string>& names)
{
    // Names given so far, and for each name that came again the next suffix to try: a suffix
    // once taken stays taken, so no name is tried twice however many objects share one name.
    std::unordered_set<std::string> given;
    std::unordered_map<std::string, int> nextSuffix;
    given.reserve(names.size());
    int n = 1;
    for (std::string& name : names) {
        // Only unnamed objects advance n, and the name made here still goes through the duplicate
        // test below.
        if (name.empty()) {
            name = loadString(144) + formatMessage("-%d", {n});
            ++n;
        }
        if (given.insert(name).second)
            continue;
        // Suffixes start at 2 because the first holder keeps the plain name: A, A, A becomes A,
        // A-2, A-3. Suffixed names already in use are skipped, so A, A-2, A becomes A, A-2, A-3.
        int& k = nextSuffix.try_emplace(name, 2).first->second;
        for (;; ++k) {
            std::string candidate = name + formatMessage("-%d", {k});
            if (given.insert(candidate).second) {
                name = std::move(candidate);
                ++k;
                break;
            }
        }
    }
}

void GFdoc::makeObjectNamesUnique()
{
    if (model == nullptr)
        return;
    model->computeBoundingBox();
    std::vector<std::string> names;
    names.reserve(model->objects.size());
    // The names are moved out, so the objects have no usable name until the loop below puts them
    // back. That relies on listObjectNames keeping the number and order of the entries.
    for (CModelObject* object : model->objects)
        names.push_back(std::move(object->name));
    listObjectNames(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        model->objects[i]->name = std::move(names[i]);
    int m = 1;
    // Materials only get a name when they have none; equal material names are left as they are.
    for (CMaterial* material : model->materials) {
        if (material->name.empty()) {
            material->name = loadString(145) + formatMessage("-%d", {m});
            ++m;
        }
    }
    model->computeVertexShading();
}

void GFdoc::namePartsAfterObjects()
{
    if (pattern == nullptr)
        return;
    std::vector<CModelObject*> objects;
    if (model != nullptr)
        objects = model->objects;
    // Source objects are added from the parts as well, so that the counters of one that is not in
    // the model's list are also reset. An object may therefore stand in this list several times.
    for (TKpart* part : pattern->parts)
        if (part->sourceObject != nullptr)
            objects.push_back(part->sourceObject);
    for (CModelObject* object : objects) {
        object->partCount = 0;
        object->severalParts = false;
    }
    for (TKpart* part : pattern->parts)
        if (part->sourceObject != nullptr)
            ++part->sourceObject->partCount;
    // An object listed twice has a count of 0 on its second visit, so severalParts is only ever
    // set here; assigning the comparison's result instead would clear it again.
    for (CModelObject* object : objects) {
        if (object->partCount > 1)
            object->severalParts = true;
        object->partCount = 0;
    }
    // partCount now serves as a running index: an object "Box" with three parts gives Box-1, Box-2
    // and Box-3, one with a single part gives just Box. It ends at the object's number of parts
    // again. Parts without a source object keep their name.
    for (TKpart* part : pattern->parts) {
        CModelObject* object = part->sourceObject;
        if (object == nullptr)
            continue;
        if (object->severalParts)
            part->name = formatMessage("%s-%d", {object->name, object->partCount + 1});
        else
            part->name = object->name;
        ++object->partCount;
    }
}

void deleteObjectsWithParts(GFdoc& doc, const std::vector<CModelObject*>& objects)
{
    CModel* model = doc.model;
    CPattern* pattern = doc.pattern;
    if (model == nullptr || objects.empty())
        return;
    if (pattern != nullptr) {
        const std::unordered_set<const CModelObject*> doomed(objects.begin(), objects.end());
        // Serves as a set of addresses only; its entries are compared but not dereferenced, so it
        // can still be used while the parts are being freed.
        std::unordered_set<const TKelement*> goneParts;
        bool groupChanged = false;
        for (const TKpart* part : pattern->parts) {
            if (doomed.count(part->sourceObject) == 0)
                continue;
            goneParts.insert(part);
            groupChanged = groupChanged || part->owner != nullptr;
        }
        if (!goneParts.empty()) {
            const auto gone = [&goneParts](const TKelement* element) { return goneParts.count(element) != 0; };
            // The parts leave the selection and their groups before they are freed.
            const std::size_t selected = doc.selection.size();
            std::erase_if(doc.selection, gone);
            if (doc.selection.size() != selected && g_editMode == 6)
                coreUi().refresh(RefreshTarget::PartSelection);
            if (groupChanged)
                for (TKgroup* group : pattern->groups)
                    std::erase_if(group->members, gone);
            // The predicate also frees the part. That works because it is applied exactly once to
            // each entry, and the list holds plain pointers.
            std::erase_if(pattern->parts, [&gone](TKpart* part) {
                if (!gone(part))
                    return false;
                deleteElement(part);
                return true;
            });
        }
        if (groupChanged) {
            // Groups that lost members may be dissolved next, so the selection is emptied while
            // its entries can still have their flags cleared.
            doc.clearSelection(false);
            if (g_editMode == 6)
                coreUi().refresh(RefreshTarget::PartSelection);
            pattern->dissolveSingleMemberGroups();
            pattern->updateExtent(true);
        }
    }
    // The objects go only after the parts that point to them are gone.
    removeModelObjects(*model, objects);
    // The size frame and the size in the status bar follow the objects that are left.
    model->computeBoundingBox();
    model->computeVertexShading();
}

// ---- source file watch

bool GFdoc::isFileChangedOnDisk() const
{
    if (sourceModelPath.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path path(sourceModelPath);
    // With the error code this call does not throw; a missing or unreachable file counts as
    // unchanged.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    if (path.extension().string() == ".zdk")
        return false;
    // An equal or older time does not count as a change, so putting back an older copy of the file
    // goes unreported.
    return getFileWriteTime(sourceModelPath) > sourceModelWriteTime;
}
