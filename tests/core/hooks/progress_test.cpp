/*
 * Checks the state behind a progress display: position and range give a whole percentage, the
 * percentage gives the caption, and step, cancel flag and message are kept beside them. Each test
 * builds its own state, so the tests do not depend on one another. The last one covers the rule
 * that decides whether a saved position may be used on a given screen.
 */
#include <gtest/gtest.h>

#include "core/hooks/ProgressState.h"

namespace {

TEST(ProgressState, CaptionFollowsThePercentage)
{
    ProgressState p("T");
    p.setRangeUpper(3);
    struct Step {
        int pos;
        const char* caption;
    } steps[] = {{0, "T"}, {1, "T [33%]"}, {2, "T [66%]"}, {3, "T [100%]"}, {7, "T [100%]"}, {0, "T [0%]"}};
    // The order of the steps matters: 0 on a new object leaves the bare title, while 0 after other
    // positions shows 0%. Fractions are cut, so 2 of 3 gives 66, and 7 of 3 is held at 100.
    for (const Step& s : steps) {
        p.setPosition(s.pos);
        EXPECT_EQ(p.caption(), s.caption) << s.pos;
    }
}

TEST(ProgressState, PercentOf)
{
    struct Case {
        // Only the upper side is held: 4 of 3 gives 100, but -1 of 3 gives -33. A range that is
        // empty or reversed gives 0 instead of a division.
        int pos, lower, upper, percent;
    } cases[] = {
        {0, 0, 100, 0},   {50, 0, 100, 50},        {1, 0, 3, 33},     {2, 0, 3, 66},
        {4, 0, 3, 100},   {5, 0, 0, 0},            {5, 0, -4, 0},     {-1, 0, 3, -33},
        {2000000000, 0, 2100000000, 95}, // no overflow of pos x 100
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressState::percentOf(c.pos, c.lower, c.upper), c.percent) << c.pos << "/" << c.upper;
}

TEST(ProgressState, EmptyRangeNeverChangesTheCaption)
{
    ProgressState p("Loading");
    p.setRangeUpper(0);
    p.setPosition(5);
    EXPECT_EQ(p.caption(), "Loading");
}

TEST(ProgressState, PositionsStepsAndPrevious)
{
    ProgressState p("T");
    EXPECT_EQ(p.setPosition(10), 0);
    EXPECT_EQ(p.offsetPosition(5), 10);
    EXPECT_EQ(p.position(), 15);
    EXPECT_EQ(p.setStep(4), 1);
    p.stepIt();
    EXPECT_EQ(p.position(), 19);
    // A new range puts the step back to 1, so a step of one's own has to be set after it.
    p.setRangeUpper(50);
    EXPECT_EQ(p.step(), 1);
}

TEST(ProgressState, CancelOnceAndReset)
{
    ProgressState p("T");
    p.setRangeUpper(4);
    p.setPosition(2);
    p.setMessageText("working");
    EXPECT_TRUE(p.cancel());
    EXPECT_FALSE(p.cancel()); // a second cancel changes nothing
    EXPECT_TRUE(p.cancelled());
    p.reset();
    EXPECT_FALSE(p.cancelled());
    EXPECT_EQ(p.position(), 0);
    EXPECT_EQ(p.message(), "");
    EXPECT_EQ(p.caption(), "T [0%]");
}

TEST(ProgressState, MessageIsLiteralAndCut)
{
    ProgressState p("T");
    p.setMessageText("100%s done %n %d");
    EXPECT_EQ(p.message(), "100%s done %n %d");

    p.setMessageText(std::string(600, 'x'));
    EXPECT_EQ(p.message().size(), 511u);

    // 600 two-byte characters: cut after 511 characters, not inside one.
    std::string wide;
    for (int i = 0; i < 600; ++i)
        wide += "\xC3\xA9";
    p.setMessageText(wide);
    EXPECT_EQ(p.message().size(), 1022u);
}

TEST(ProgressState, SavedPositionOnlyOnThePrimaryScreen)
{
    ScreenRect screen{0, 0, 1920, 1080};
    // The screen is half-open: 1919 is its last column and 1920 is already outside.
    struct Case {
        int x, y;
        bool usable;
    } cases[] = {{0, 0, true}, {100, 200, true}, {1919, 1079, true}, {1920, 10, false},
                 {10, 1080, false}, {-1, -1, false}, {2500, 100, false}};
    for (const Case& c : cases)
        EXPECT_EQ(savedProgressPositionUsable(c.x, c.y, screen), c.usable) << c.x << "," << c.y;
}

} // namespace
