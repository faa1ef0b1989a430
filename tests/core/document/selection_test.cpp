/*
 * Exercises selecting, grouping and ungrouping on a document whose pattern holds four parts. The
 * tests fill the selection with addToSelection, then group or ungroup it, and check the selection
 * list, the selected flags, the owner pointers and the pattern's group list against one another.
 * Order matters throughout: the selection order becomes the member order of a group and comes back
 * when the group is dissolved. A new group replaces the selection and stays selected, so a test
 * must clear the selection before it builds an unrelated group.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

using patternfix::CurrentDocument;

namespace {

// Four parts of 10 x 10 with their left edges at 0, 20, 40 and 60. The pattern holds the parts,
// and the vector here only repeats the pointers so that tests can name them by index. The edit
// mode is a global, so it is saved at construction and put back in the destructor.
struct SelectionFixture : public ::testing::Test {
    CurrentDocument doc;
    std::vector<TKpart*> parts;
    int savedEditMode = g_editMode;

    SelectionFixture()
    {
        doc->pattern = new CPattern;
        for (int i = 0; i < 4; ++i) {
            auto* part = new TKpart(doc->pattern, nullptr);
            part->x = 20.0 * i;
            part->width = 10;
            part->height = 10;
            doc->pattern->parts.push_back(part);
            parts.push_back(part);
        }
    }
    ~SelectionFixture() override { g_editMode = savedEditMode; }

    int partSelectionRefreshes(const RecordingCoreUi& ui) const
    {
        return static_cast<int>(std::count(ui.refreshes.begin(), ui.refreshes.end(), RefreshTarget::PartSelection));
    }
};

} // namespace

TEST_F(SelectionFixture, SelectOnlyLeavesOneEntry)
{
    doc->addToSelection(parts[0], false);
    doc->addToSelection(parts[1], false);
    doc->selectOnly(parts[1]);
    ASSERT_EQ(doc->selection.size(), 1u);
    EXPECT_EQ(doc->selection[0], parts[1]);
    EXPECT_EQ(parts[0]->selected, 0);
    EXPECT_EQ(parts[1]->selected, 1);
    // Selecting the part that is already the sole entry must not add it a second time.
    doc->selectOnly(parts[1]);
    EXPECT_EQ(doc->selection.size(), 1u);
    doc->removeFromSelection(parts[1]);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(parts[1]->selected, 0);
}

TEST_F(SelectionFixture, PartListFollowsOnlyInThePartListTool)
{
    for (int tool : {1, 6}) {
        g_editMode = tool;
        // A recorder made inside the loop starts with an empty list, so the count belongs to one
        // tool only.
        RecordingCoreUi ui;
        doc->addToSelection(parts[0], true);
        doc->addToSelection(parts[1], false);
        doc->clearSelection(true);
        // Two of the three calls above pass true, which gives the 2 refreshes under tool 6. Under
        // tool 1 the same calls ask for none.
        EXPECT_EQ(partSelectionRefreshes(ui), tool == 6 ? 2 : 0) << tool;
    }
}

TEST_F(SelectionFixture, GroupingMakesOneSelectedGroupInSelectionOrder)
{
    doc->addToSelection(parts[2], false);
    doc->addToSelection(parts[0], false);
    doc->addToSelection(parts[1], false);
    doc->groupSelection();
    ASSERT_EQ(doc->pattern->groups.size(), 1u);
    TKgroup* group = doc->pattern->groups.back();
    ASSERT_EQ(doc->selection.size(), 1u);
    EXPECT_EQ(doc->selection[0], group);
    EXPECT_EQ(group->selected, 1);
    // Members follow the order of selection (2, 0, 1), not their order in the pattern.
    EXPECT_EQ(group->members, (std::vector<TKelement*>{parts[2], parts[0], parts[1]}));
    for (TKelement* m : group->members) {
        EXPECT_EQ(m->owner, group);
        EXPECT_EQ(m->selected, 0);
    }
    EXPECT_DOUBLE_EQ(group->x, 0);
    // The group's box spans its members: the rightmost, parts[2], starts at 40 and is 10 wide, so
    // it ends at 50.
    EXPECT_DOUBLE_EQ(group->width, 50);

    doc->ungroupSelection();
    EXPECT_TRUE(doc->pattern->groups.empty());
    EXPECT_EQ(doc->selection, (std::vector<TKelement*>{parts[2], parts[0], parts[1]}));
    for (TKpart* p : {parts[2], parts[0], parts[1]}) {
        EXPECT_EQ(p->owner, nullptr);
        EXPECT_EQ(p->selected, 1);
    }
}

TEST_F(SelectionFixture, SelectedGroupNestsInANewGroupAndUngroupsOneLevel)
{
    doc->addToSelection(parts[0], false);
    doc->addToSelection(parts[1], false);
    doc->groupSelection();
    TKgroup* inner = doc->pattern->groups.back();
    // The inner group is still selected here, so this makes the selection {inner, parts[2]}.
    doc->addToSelection(parts[2], false);
    doc->groupSelection();
    TKgroup* outer = doc->pattern->groups.back();
    ASSERT_EQ(doc->pattern->groups.size(), 2u);
    EXPECT_EQ(inner->owner, outer);
    EXPECT_EQ(outer->members, (std::vector<TKelement*>{inner, parts[2]}));
    EXPECT_EQ(parts[0]->topOwner(), outer);

    // Ungrouping the inner group alone first takes it out of the outer group's members.
    doc->selectOnly(inner);
    doc->ungroupSelection();
    ASSERT_EQ(doc->pattern->groups.size(), 1u);
    EXPECT_EQ(outer->members, (std::vector<TKelement*>{parts[2]}));
    EXPECT_EQ(doc->selection, (std::vector<TKelement*>{parts[0], parts[1]}));
    // Ungrouping the inner group leaves the outer one with a single member. It stays until this
    // separate call dissolves it, after which the outer pointer must not be used.
    doc->pattern->dissolveSingleMemberGroups();
    EXPECT_TRUE(doc->pattern->groups.empty());
    EXPECT_EQ(parts[2]->owner, nullptr);
}

TEST_F(SelectionFixture, UngroupingTheOuterGroupSelectsTheInnerGroup)
{
    doc->addToSelection(parts[0], false);
    doc->addToSelection(parts[1], false);
    doc->groupSelection();
    TKgroup* inner = doc->pattern->groups.back();
    doc->addToSelection(parts[3], false);
    doc->groupSelection();
    doc->ungroupSelection();
    EXPECT_EQ(doc->selection, (std::vector<TKelement*>{inner, parts[3]}));
    EXPECT_EQ(inner->owner, nullptr);
    EXPECT_EQ(inner->members.size(), 2u);
}

TEST_F(SelectionFixture, GroupingAMemberOfAnotherGroupMovesIt)
{
    doc->addToSelection(parts[0], false);
    doc->addToSelection(parts[1], false);
    doc->groupSelection();
    TKgroup* first = doc->pattern->groups.back();
    // Without this the first group would still be selected and would itself become a member of the
    // second.
    doc->clearSelection(false);
    doc->addToSelection(parts[1], false);
    doc->addToSelection(parts[2], false);
    doc->groupSelection();
    TKgroup* second = doc->pattern->groups.back();
    // A member has one owner, so joining the second group takes it out of the first, which remains
    // with one member.
    EXPECT_EQ(first->members, (std::vector<TKelement*>{parts[0]}));
    EXPECT_EQ(parts[1]->owner, second);
}

TEST_F(SelectionFixture, UngroupingTwoGroupsSelectsAllMembers)
{
    doc->addToSelection(parts[0], false);
    doc->addToSelection(parts[1], false);
    doc->groupSelection();
    TKgroup* a = doc->pattern->groups.back();
    doc->clearSelection(false);
    doc->addToSelection(parts[2], false);
    doc->addToSelection(parts[3], false);
    doc->groupSelection();
    // The newer group is already selected and this one comes second, so parts 2 and 3 precede
    // parts 0 and 1 in the result.
    doc->addToSelection(a, false);
    doc->ungroupSelection();
    EXPECT_TRUE(doc->pattern->groups.empty());
    EXPECT_EQ(doc->selection, (std::vector<TKelement*>{parts[2], parts[3], parts[0], parts[1]}));
}
