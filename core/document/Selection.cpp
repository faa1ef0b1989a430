/*
 * Keeps the document's selection list in step with the `selected` flag of its elements, and builds
 * and dissolves groups from that list. The other functions rest on adding and clearing, whose
 * `mirror` argument lets a caller make several changes and refresh the part list at the last one.
 * Grouping and ungrouping change `owner`, `members` and the pattern's group list together.
 */
#include <algorithm>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/pattern/Pattern.h"

int g_editMode = 0;

namespace {

constexpr int kPartListTool = 6;

// In the part list tool the part list shows the same items selected as the pattern.
void mirrorIntoPartList(bool mirror)
{
    if (mirror && g_editMode == kPartListTool)
        coreUi().refresh(RefreshTarget::PartSelection);
}

} // namespace

void GFdoc::addToSelection(TKelement* element, bool mirror)
{
    if (element == nullptr)
        return;
    selection.push_back(element);
    element->selected = 1;
    mirrorIntoPartList(mirror);
}

void GFdoc::clearSelection(bool mirror)
{
    for (TKelement* element : selection)
        element->selected = 0;
    selection.clear();
    mirrorIntoPartList(mirror);
}

void GFdoc::selectOnly(TKelement* element)
{
    clearSelection(false);
    addToSelection(element, true);
}

void GFdoc::removeFromSelection(TKelement* element)
{
    if (element == nullptr)
        return;
    eraseElement(selection, static_cast<const TKelement*>(element));
    element->selected = 0;
    mirrorIntoPartList(true);
}

void GFdoc::groupSelection()
{
    if (pattern == nullptr || selection.empty())
        return;
    auto* group = new TKgroup;
    pattern->groups.push_back(group);
    for (TKelement* element : selection) {
        // An element belongs to one group at a time: leave the previous one first.
        if (element->owner != nullptr)
            eraseElement(element->owner->members, static_cast<const TKelement*>(element));
        group->members.push_back(element);
        element->owner = group;
    }
    // The bounds depend on the members, so they are worked out once the last one is in.
    group->updateBounds();
    clearSelection(true);
    addToSelection(group, true);
}

void GFdoc::ungroupSelection()
{
    std::vector<TKgroup*> groups;
    // Adding does not look for duplicates, so a group may be listed twice; taking it once here
    // keeps it from being deleted twice below.
    for (TKelement* element : selection)
        if (element->kind == kElementGroup &&
            std::find(groups.begin(), groups.end(), static_cast<TKgroup*>(element)) == groups.end())
            groups.push_back(static_cast<TKgroup*>(element));
    // Clearing writes to the selected elements, so it has to come before the groups among them are
    // deleted.
    clearSelection(true);
    for (TKgroup* group : groups) {
        for (TKelement* member : group->members) {
            member->owner = nullptr;
            addToSelection(member, true);
        }
        // The group leaves its own owner's members before it is deleted.
        if (group->owner != nullptr)
            eraseElement(group->owner->members, static_cast<const TKelement*>(group));
        if (pattern != nullptr)
            eraseElement(pattern->groups, static_cast<const TKgroup*>(group));
        delete group;
    }
}
