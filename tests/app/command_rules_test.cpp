/*
 * Pins down when commands are enabled, which check marks they show, and what the command, menu and
 * toolbar tables contain. The rule tests build small CommandState values by hand and pass them to
 * the rule functions, so they need no window or document. The table test compares sizes and
 * cross-references between the tables, so adding or removing a command means updating its numbers.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/CommandRules.h"
#include "app/CommandTable.h"

namespace {

// Named states the table below refers to.
CommandState noModel() { return {}; }
// A model that has not been unfolded: no pattern, not in viewer mode, and the other fields at
// their defaults.
CommandState designStage()
{
    CommandState s;
    s.model = true;
    return s;
}
CommandState withPattern()
{
    CommandState s;
    s.model = true;
    s.pattern = true;
    return s;
}
// Viewer mode with a model, with or without a pattern. The undo and redo cases depend on that
// difference.
CommandState viewer(bool pattern)
{
    CommandState s;
    s.model = true;
    s.pattern = pattern;
    s.viewerMode = true;
    return s;
}

} // namespace

TEST(CommandRules, TableOfRulesAndStates)
{
    // Without a pattern the viewer is expected to go by the 3D step counts; the 2D counts stay at
    // their defaults here.
    CommandState undo3D = viewer(false);
    undo3D.undo3DSteps = 2;
    undo3D.redo3DSteps = 1;
    // One step against two marks the threshold of U: a single undo step is expected to leave Undo
    // off, while one redo step is enough for R.
    CommandState oneUndo = withPattern();
    oneUndo.undoSteps = 1;
    CommandState twoUndo = withPattern();
    twoUndo.undoSteps = 2;
    twoUndo.redoSteps = 1;
    // Both counts are well above the thresholds, so when U and R are off in this state, viewer
    // mode with a pattern is the reason.
    CommandState viewerUndo = viewer(true);
    viewerUndo.undoSteps = 3;
    viewerUndo.redoSteps = 2;
    CommandState animating = designStage();
    animating.animation = true;
    CommandState oneText = withPattern();
    oneText.selectionCount = 1;
    CommandState twoTexts = withPattern();
    twoTexts.selectionCount = 2;
    // Same selection count as oneText, so only the group flag can make UG differ between the two;
    // part does the same for F.
    CommandState group = withPattern();
    group.selectionCount = 1;
    group.selectionHasGroup = true;
    CommandState part = withPattern();
    part.selectionCount = 1;
    part.selectionHasPart = true;
    CommandState hideFlat = designStage();
    hideFlat.hideFlatFolds = true;
    // A reference model without a main model, which shows that RM does not depend on the latter.
    CommandState reference = noModel();
    reference.referenceModel = true;
    CommandState previous = designStage();
    previous.referenceModelPathKnown = true;

    // Each row is a rule, a state and the expected result. The states are copied into the rows, so
    // a row is independent of later changes to the variables above.
    struct Case {
        const char* name;
        CommandRule rule;
        CommandState state;
        bool enabled;
    } cases[] = {
        {"A without model", CommandRule::A, noModel(), true},
        {"M without model", CommandRule::M, noModel(), false},
        {"M design", CommandRule::M, designStage(), true},
        {"P design", CommandRule::P, designStage(), false},
        {"P viewer", CommandRule::P, viewer(true), true},
        {"Me viewer", CommandRule::Me, viewer(false), false},
        {"Pe viewer", CommandRule::Pe, viewer(true), false},
        {"Pe pattern", CommandRule::Pe, withPattern(), true},
        {"D design", CommandRule::D, designStage(), true},
        {"D pattern", CommandRule::D, withPattern(), false},
        {"D viewer", CommandRule::D, viewer(false), false},
        {"MPe pattern", CommandRule::MPe, withPattern(), true},
        {"MPe design", CommandRule::MPe, designStage(), false},
        {"Ma design", CommandRule::Ma, designStage(), true},
        {"Ma animation", CommandRule::Ma, animating, false},
        {"S1 none", CommandRule::S1, withPattern(), false},
        {"S1 one", CommandRule::S1, oneText, true},
        {"S2 one", CommandRule::S2, oneText, false},
        {"S2 two", CommandRule::S2, twoTexts, true},
        {"G two", CommandRule::G, twoTexts, true},
        {"UG text", CommandRule::UG, oneText, false},
        {"UG group", CommandRule::UG, group, true},
        {"F text", CommandRule::F, oneText, false},
        {"F part", CommandRule::F, part, true},
        {"U one step", CommandRule::U, oneUndo, false},
        {"U two steps", CommandRule::U, twoUndo, true},
        {"U viewer pattern", CommandRule::U, viewerUndo, false},
        {"U viewer 3D", CommandRule::U, undo3D, true},
        {"R pattern", CommandRule::R, twoUndo, true},
        {"R viewer pattern", CommandRule::R, viewerUndo, false},
        {"R viewer without pattern, 3D redo", CommandRule::R, undo3D, true},
        {"R nothing", CommandRule::R, noModel(), false},
        {"T off", CommandRule::T, designStage(), false},
        {"T on", CommandRule::T, hideFlat, true},
        {"RM none", CommandRule::RM, designStage(), false},
        {"RM loaded", CommandRule::RM, reference, true},
        {"previous without path", CommandRule::MaPrevious, designStage(), false},
        {"previous with path", CommandRule::MaPrevious, previous, true},
    };
    // The row's name is printed on failure, as the loop gives every row the same source line.
    for (const Case& c : cases) EXPECT_EQ(ruleAllows(c.rule, c.state), c.enabled) << c.name;

    // The selection that allows G in the table, now with viewer mode on: the one changed field
    // must turn the rule off.
    CommandState g = twoTexts;
    g.viewerMode = true;
    EXPECT_FALSE(ruleAllows(CommandRule::G, g));
}

TEST(CommandRules, CommandsOfTheTable)
{
    // The result of findCommand is dereferenced unchecked, so each id used here has to exist in
    // the command table.
    auto enabled = [](int id, const CommandState& s) { return ruleAllows(findCommand(id)->rule, s); };
    // Viewer mode keeps the two viewing tools of the 2D view.
    for (int id : {32858, 32944}) EXPECT_TRUE(enabled(id, viewer(true))) << id;
    // These ids must stay off even though the state has both a model and a pattern; viewer mode
    // alone rules them out.
    for (int id : {32829, 32826, 32839, 32879, 32812, 32851}) EXPECT_FALSE(enabled(id, viewer(true))) << id;
    // Without a model only the A commands are on; the print and registration settings among them.
    EXPECT_TRUE(enabled(32773, noModel()));
    EXPECT_TRUE(enabled(32883, noModel()));
    EXPECT_FALSE(enabled(32849, noModel()));
    EXPECT_FALSE(enabled(57644, noModel()));
    EXPECT_TRUE(enabled(32914, noModel())); // Ctrl+B grid

    // One state serves all the check marks below: edit mode 3 and edge method 1 are set, the rest
    // is as in the design stage.
    CommandState s = designStage();
    s.modelEditMode = 3;
    s.edgeSelectMethod = 1;
    EXPECT_EQ(commandCheckState(32823, s), true);
    EXPECT_EQ(commandCheckState(32813, s), false);
    EXPECT_EQ(commandCheckState(32830, s), true);
    EXPECT_EQ(commandCheckState(32825, s), false); // faces shown
    // nullopt means the command has no check mark at all, which differs from false, a mark that is
    // currently off.
    EXPECT_EQ(commandCheckState(57601, s), std::nullopt);
}

TEST(CommandRules, SingleViewTarget)
{
    // The same state is changed step by step, so each expectation builds on the lines before it.
    // Without a pattern the target is 1.
    CommandState s = designStage();
    EXPECT_EQ(nextSingleViewTarget(s), 1);
    s.pattern = true;
    EXPECT_EQ(nextSingleViewTarget(s), 0);
    // With a pattern the split ratio decides: 0.0 leads to 1, and 1.0 leads back to 0, so repeated
    // use alternates between the views.
    s.splitRatio = 0.0;
    EXPECT_EQ(nextSingleViewTarget(s), 1);
    s.splitRatio = 1.0;
    EXPECT_EQ(nextSingleViewTarget(s), 0);
}

TEST(CommandTable, CountsAndShape)
{
    const auto& table = commandTable();
    EXPECT_EQ(table.size(), 128u);
    std::set<int> ids;
    // insert reports false for an id already present. The filled set is used again below to look
    // up the ids of menus and toolbars.
    for (const CommandDef& def : table) EXPECT_TRUE(ids.insert(def.id).second) << "duplicate " << def.id;

    // Every menu entry names a command of the table; 32773 is the only one in two menus.
    std::multiset<int> inMenus;
    // A multiset keeps the second entry of 32773; a plain set would drop it and the total would be
    // one lower.
    for (const MenuEntry& e : mainMenuEntries())
        if (e.kind == MenuEntry::Command) inMenus.insert(e.id);
    EXPECT_EQ(inMenus.size(), 99u); // the settings-file export and import in the Settings menu
    EXPECT_EQ(inMenus.count(32773), 2u);
    for (int id : inMenus) EXPECT_TRUE(ids.count(id)) << id;
    // One entry is subtracted for the id listed twice: 99 - 1 = 98 different commands in menus,
    // and 128 - 98 = 30 outside them.
    EXPECT_EQ(table.size() - (inMenus.size() - 1), 30u); // bar-only commands

    EXPECT_EQ(acceleratorTable().size(), 33u);
    EXPECT_EQ(toolbarButtons(1000).size(), 23u);
    EXPECT_EQ(toolbarButtons(1001).size(), 18u);
    EXPECT_EQ(toolbarButtons(1002).size(), 14u);
    EXPECT_EQ(toolbarButtons(1004).size(), 17u);
    std::vector<int> separators;
    // A commandId of 0 marks a separator. The first toolbar has 23 entries, 5 of them separators,
    // which leaves 18 buttons.
    for (size_t i = 0; i < toolbarButtons(1000).size(); ++i)
        if (toolbarButtons(1000)[i].commandId == 0) separators.push_back(static_cast<int>(i));
    EXPECT_EQ(separators, (std::vector<int>{2, 8, 11, 17, 20}));
    std::vector<int> pictures;
    // Positions 12 to 16 are the last five of this bar's 17 entries. Their pictures do not follow
    // the button order, so the exact sequence is checked.
    for (int pos = 12; pos <= 16; ++pos) pictures.push_back(toolbarButtons(1004)[pos].pictureOrWidth);
    EXPECT_EQ(pictures, (std::vector<int>{15, 16, 12, 13, 14}));
    for (int bar : {1000, 1001, 1002, 1004})
        for (const ToolbarButton& b : toolbarButtons(bar))
            if (b.commandId) {
                // Separators are skipped above because their id 0 stands for no command; every
                // other button must lead to a row of the table.
                EXPECT_TRUE(ids.count(b.commandId)) << b.commandId;
            }
    EXPECT_EQ(displayOptionsChecks().size(), 15u);
}
