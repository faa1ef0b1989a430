/*
 * Holds the elements of a flat pattern (parts, texts, images and groups) and moves, turns, scales,
 * measures, ungroups and copies them. The pattern owns its elements through lists by kind; a
 * group's members and an element's owner only refer to them and have to be kept in step. Moving,
 * turning and measuring a group first lists its nested groups and then works through that list
 * instead of recursing. Copying pairs source and copy through twin, from which copyPattern
 * rebuilds the group links.
 */
#include "core/pattern/Pattern.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>

#include "core/model/Material.h"
#include "core/pattern/CornerWalk.h"
#include "core/pattern/CurrentDocument.h"
#include "core/pattern/UndoSnapshot.h"
#include "core/settings/DocumentSettings.h"
#include "platform/Strings.h"

namespace {

// Moves the element's box so that its centre turns about the pivot.
void rotateBoxCentre(TKelement& element, const qvx::Vec2& pivot, double angle)
{
    const qvx::Vec2 c = element.centre();
    const qvx::Vec2 turned = pivot + rotateVector(c - pivot, angle);
    // x and y are the box's low corner, so half the size is taken off the turned centre: a 4 by 2
    // box centred on (10, 5) gets x 8 and y 4.
    element.x = turned.x - element.width / 2.0;
    element.y = turned.y - element.height / 2.0;
}

template <typename T>
void deleteAll(std::vector<T*>& list)
{
    for (T* item : list)
        delete item;
    list.clear();
}

} // namespace

// ---- TKelement

TKelement::TKelement(TKelement* source)
    : x(source->x), y(source->y), width(source->width), height(source->height), selected(source->selected),
      kind(source->kind), owner(nullptr), twin(source)
{
    // The link goes both ways and replaces any earlier twin of the source. owner starts null,
    // since the source's owner is not part of the copy; copyPattern sets it afterwards.
    source->twin = this;
}

void TKelement::move(double dx, double dy)
{
    x += dx;
    y += dy;
}

void TKelement::updateBounds() {}

void TKelement::rotate(const qvx::Vec2&, double) {}

TKelement* TKelement::topOwner()
{
    // A second walker at half speed stops a damaged owner chain that loops.
    TKelement* top = this;
    TKelement* slow = this;
    // slow advances on every second step. Without a loop top stays ahead and the last owner is
    // returned; in a loop top catches up with slow and the walk ends on some member of the loop.
    for (bool step = false; top->owner != nullptr; step = !step) {
        top = top->owner;
        if (step)
            slow = slow->owner;
        if (top == slow)
            break;
    }
    return top;
}

// ---- TKstring

TKstring::TKstring() : fontFace(loadString(158))
{
    kind = kElementText;
}

TKstring::TKstring(TKstring* source)
    : TKelement(static_cast<TKelement*>(source)), lines(source->lines), fontFace(source->fontFace),
      fontSize(source->fontSize), lineSpacing(source->lineSpacing), colour(source->colour)
{
    kind = kElementText;
}

void TKstring::rotate(const qvx::Vec2& pivot, double angle)
{
    rotateBoxCentre(*this, pivot, angle);
}

// ---- TKimage

TKimage::TKimage()
{
    kind = kElementImage;
}

TKimage::TKimage(TKimage* source) : TKelement(static_cast<TKelement*>(source)), material(source->material)
{
    kind = kElementImage;
}

void TKimage::rotate(const qvx::Vec2& pivot, double angle)
{
    rotateBoxCentre(*this, pivot, angle);
}

// ---- TKgroup

TKgroup::TKgroup()
{
    kind = kElementGroup;
}

TKgroup::TKgroup(TKgroup* source) : TKelement(static_cast<TKelement*>(source))
{
    kind = kElementGroup;
}

// Groups nest without limit, so the walks below keep their own lists instead of recursing.

namespace {

// The group and every group nested in it, each owner before its member groups. A member group
// is taken only from the group it names as its owner, so every group is listed once and no owner
// chain can loop back into the walk: one pass over the members, without a set of the groups
// seen, however deep the chain.
std::vector<TKgroup*> nestedGroups(TKgroup* top)
{
    std::vector<TKgroup*> order{top};
    // An index is used because push_back may move the vector's storage while the list is still
    // growing.
    for (size_t i = 0; i < order.size(); ++i) {
        TKgroup* group = order[i];
        for (TKelement* member : group->members)
            if (member->kind == kElementGroup && member->owner == group && member != top)
                order.push_back(static_cast<TKgroup*>(member));
    }
    return order;
}

} // namespace

void TKgroup::move(double dx, double dy)
{
    for (TKgroup* group : nestedGroups(this)) {
        // Shifts only the group's own box. Member groups are passed over below because each has
        // its own entry in the list and would otherwise move twice.
        group->TKelement::move(dx, dy);
        for (TKelement* member : group->members)
            if (member->kind != kElementGroup)
                member->move(dx, dy);
    }
}

void TKgroup::updateBounds()
{
    const std::vector<TKgroup*> order = nestedGroups(this);
    // Inner groups come after their owners in the list, so walking it backwards finishes
    // every member group before the group that holds it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TKgroup& group = **it;
        if (group.members.empty())
            continue;
        double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
        for (TKelement* member : group.members) {
            if (member->kind != kElementGroup)
                member->updateBounds();
            // Member groups already have their new boxes here. Members spanning x 10 to 30 and 25
            // to 60 give x 10 and width 50.
            minX = std::min(minX, member->x);
            minY = std::min(minY, member->y);
            maxX = std::max(maxX, member->x + member->width);
            maxY = std::max(maxY, member->y + member->height);
        }
        group.x = minX;
        group.y = minY;
        group.width = maxX - minX;
        group.height = maxY - minY;
    }
}

void TKgroup::rotate(const qvx::Vec2& pivot, double angle)
{
    // Turning a member group about the pivot and then its members about the group's new
    // centre puts every element's centre where turning it about the pivot directly does, so
    // the elements that are not groups are turned directly and the boxes rebuilt after.
    for (TKgroup* group : nestedGroups(this)) {
        for (TKelement* member : group->members) {
            // A member group with members is left out because updateBounds rebuilds its box from
            // them. An empty one has nothing to rebuild from, so its box is turned here like a
            // single element.
            if (member->kind == kElementGroup && !static_cast<TKgroup*>(member)->members.empty())
                continue;
            const qvx::Vec2 c = member->centre();
            const qvx::Vec2 turned = pivot + rotateVector(c - pivot, angle);
            // A centre at (10, 0) turned 90 degrees about (0, 0) moves by (-10, 10). rotate then
            // gets the new centre as its pivot, so a text or image stays where the move put it.
            member->move(turned.x - c.x, turned.y - c.y);
            member->rotate(turned, angle);
        }
    }
    updateBounds();
}

// ---- deletion by kind

void deleteElement(TKelement* element)
{
    if (element == nullptr)
        return;
    // kind alone selects the cast, so it must match the element's real class; deleting through
    // that type runs the right destructor.
    switch (element->kind) {
    case kElementPart:
        delete static_cast<TKpart*>(element);
        break;
    case kElementText:
        delete static_cast<TKstring*>(element);
        break;
    case kElementImage:
        delete static_cast<TKimage*>(element);
        break;
    case kElementGroup:
        delete static_cast<TKgroup*>(element);
        break;
    default:
        delete element;
        break;
    }
}

// ---- CPattern

CPattern::~CPattern()
{
    // Each element is freed through the list of its kind, so it must stand in one list only or it
    // would be deleted twice.
    deleteAll(parts);
    deleteAll(texts);
    deleteAll(imagesInFront);
    deleteAll(imagesBehind);
    deleteAll(imageMaterials);
    deleteAll(groups);
}

// Unlinks the element without deleting it. Once it is out of the lists the destructor no longer
// frees it, so the caller has to keep or delete it.
void CPattern::detachElement(TKelement* element)
{
    if (element == nullptr)
        return;
    if (element->kind == kElementPart)
        eraseElement(parts, static_cast<const TKpart*>(element));
    if (element->kind == kElementText)
        eraseElement(texts, static_cast<const TKstring*>(element));
    if (element->kind == kElementImage) {
        eraseElement(imagesInFront, static_cast<const TKimage*>(element));
        eraseElement(imagesBehind, static_cast<const TKimage*>(element));
    }
    if (element->kind == kElementGroup) {
        auto* group = static_cast<TKgroup*>(element);
        eraseElement(groups, static_cast<const TKgroup*>(group));
        for (TKelement* member : group->members)
            if (member->owner == group)
                member->owner = group->owner;
    }
    if (element->owner != nullptr) {
        eraseElement(element->owner->members, static_cast<const TKelement*>(element));
        element->owner = nullptr;
    }
}

void CPattern::scale(double factor, bool withTexts, bool withImages)
{
    for (TKpart* part : parts) {
        part->x *= factor;
        part->y *= factor;
        part->width *= factor;
        part->height *= factor;
        forEachCorner(part->faces, [factor](CHalfEdge* corner) { corner->pos2D *= factor; });
    }
    extent.width *= factor;
    extent.height *= factor;
    patternScale *= factor;
    // A separate pass, so that the flap outlines are computed when all corners and patternScale
    // already have their new values.
    for (TKpart* part : parts) {
        forEachCorner(part->faces, [factor](CHalfEdge* corner) {
            corner->flapHeight *= factor;
            computeFlapOutline(*corner);
        });
    }
    // The default flap height lives in the document settings, so scaling a pattern also changes
    // the current document.
    if (DocumentSettings* settings = currentDocumentSettings())
        settings->defaultFlapHeightMM *= factor;
    if (withImages) {
        for (auto* list : {&imagesInFront, &imagesBehind}) {
            for (TKimage* image : *list) {
                image->x *= factor;
                image->y *= factor;
                image->width *= factor;
                image->height *= factor;
            }
        }
    }
    if (withTexts) {
        for (TKstring* text : texts) {
            text->x *= factor;
            text->y *= factor;
        }
        scaleTexts(factor);
    }
}

void CPattern::setScale(double newScale, bool withTexts)
{
    // The ratio takes the present scale to the new one: from 2 to 3 the factor is 1.5.
    // patternScale must not be zero. Images keep their place and size.
    scale(newScale / patternScale, withTexts, false);
}

void CPattern::scaleTexts(double factor)
{
    for (TKstring* text : texts) {
        text->width *= factor;
        text->height *= factor;
        // Cutting to whole sizes loses the fraction, so scaling by 0.5 and then by 2 turns 15 into
        // 7 and then 14. A size of 12 times 0.3 gives 3, which is raised to the minimum of 5.
        text->fontSize = static_cast<std::int32_t>(std::trunc(text->fontSize * factor));
        if (text->fontSize < 5)
            text->fontSize = 5;
        // The product is rounded to a tenth, then cut to a whole number: 15 times 1.25 becomes 188
        // tenths and ends as 18.
        const double tenths = std::trunc(text->lineSpacing * 10.0 * factor + 0.5);
        text->lineSpacing = static_cast<std::int32_t>(std::trunc(tenths * 0.1));
    }
}

double CPattern::updateExtent(bool refreshBounds)
{
    if (refreshBounds) {
        for (TKpart* part : parts)
            part->updateBounds();
        // Groups without an owner are enough, since their updateBounds also covers the groups
        // nested in them.
        for (TKgroup* group : groups)
            if (group->owner == nullptr)
                group->updateBounds();
    }
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    bool any = false;
    auto widen = [&](const TKelement* e) {
        any = true;
        minX = std::min(minX, e->x);
        minY = std::min(minY, e->y);
        maxX = std::max(maxX, e->x + e->width);
        maxY = std::max(maxY, e->y + e->height);
    };
    for (const TKpart* part : parts)
        widen(part);
    for (const TKstring* text : texts)
        widen(text);
    for (const TKimage* image : imagesBehind)
        widen(image);
    for (const TKimage* image : imagesInFront)
        widen(image);
    // Without elements the extent is empty rather than an inverted box.
    extent = any ? PatternExtent{minX, minY, maxX - minX, maxY - minY} : PatternExtent{};
    return extent.height;
}

void CPattern::dissolveSingleMemberGroups()
{
    // Dissolving a group hands its member to the group's owner in its place, so no other
    // group's member count changes: one pass in list order dissolves the same groups as
    // searching the list again after each one.
    std::vector<TKgroup*> dissolved;
    for (TKgroup* group : groups) {
        if (group->members.size() != 1)
            continue;
        TKelement* member = group->members.front();
        TKgroup* outer = group->owner;
        member->owner = outer;
        if (outer != nullptr) {
            // The member goes to the end of outer's list and the group leaves it, so outer's count
            // stays the same. An outer group with a single member is dissolved on its own turn,
            // whichever of the two comes first.
            outer->members.push_back(member);
            eraseElement(outer->members, static_cast<const TKelement*>(group));
        }
        group->members.clear();
        dissolved.push_back(group);
    }
    if (!dissolved.empty()) {
        const std::unordered_set<const TKgroup*> gone(dissolved.begin(), dissolved.end());
        // Erasing inside the loop above would break its iteration. The groups leave the list
        // before they are deleted, so it holds no dead pointers.
        std::erase_if(groups, [&](const TKgroup* g) { return gone.count(g) != 0; });
        for (TKgroup* group : dissolved)
            delete group;
    }
    updateExtent(true);
}

void CPattern::flagOverlappingParts()
{
    for (TKpart* part : parts)
        part->overlapping = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            if (parts[i]->overlaps(*parts[j])) {
                parts[i]->overlapping = true;
                parts[j]->overlapping = true;
            }
        }
    }
    const DocumentSettings* settings = currentDocumentSettings();
    const CPaper paper = settings != nullptr ? settings->paper : CPaper();
    const double w = paper.getPrintableWidth();
    const double h = paper.getPrintableHeight();
    // Written as negated comparisons so that a size that is not a number also stops here; a zero
    // size would be divided by below.
    if (!(w > 0.0) || !(h > 0.0))
        return;
    for (TKpart* part : parts) {
        // A part crosses a page break when its two edges fall on different pages: with w 200, x
        // 150 and width 100 the pages are 0 and 1. trunc also puts small negative positions on
        // page 0, hence the separate tests below zero.
        if (std::trunc(part->x / w) != std::trunc((part->x + part->width) / w) ||
            std::trunc((part->y + part->height) / h) != std::trunc(part->y / h) || part->y < 0.0 || part->x < 0.0)
            part->overlapping = true;
    }
}

// ---- snapshot copy

CPattern* copyPattern(CPattern& source)
{
    auto* copy = new CPattern;
    copy->patternScale = source.patternScale;
    copy->mirrored = source.mirrored;
    copy->extent = source.extent;
    for (TKpart* part : source.parts)
        copy->parts.push_back(new TKpart(copy, part, false));
    for (TKstring* text : source.texts)
        copy->texts.push_back(new TKstring(text));
    for (TKimage* image : source.imagesInFront)
        copy->imagesInFront.push_back(new TKimage(image));
    for (TKimage* image : source.imagesBehind)
        copy->imagesBehind.push_back(new TKimage(image));
    for (TKgroup* group : source.groups)
        copy->groups.push_back(new TKgroup(group));
    // Runs after all kinds are copied, so that each member's twin already points at its new copy.
    // The members are added in the source's order, and one without a twin is left out.
    for (TKgroup* group : copy->groups) {
        const auto* original = static_cast<const TKgroup*>(group->twin);
        for (TKelement* member : original->members) {
            TKelement* memberCopy = member->twin;
            if (memberCopy == nullptr)
                continue;
            memberCopy->owner = group;
            group->members.push_back(memberCopy);
        }
    }
    return copy;
}

CUndoSnapshot::~CUndoSnapshot()
{
    // A snapshot without a pattern copy is fine here, as delete ignores null.
    delete patternCopy;
    for (CModelObject* object : objects)
        deleteModelObject(object);
    for (CMaterial* material : materials)
        delete material;
}
