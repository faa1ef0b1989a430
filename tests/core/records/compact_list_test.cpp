/*
 * Holds CompactList to the behaviour of std::vector, whether its values lie inside the object or
 * in an array of their own. The first test fixes object sizes and the point where inline room
 * ends. The second applies pairs of edits to a list and a vector side by side and compares them
 * after the pair, and the third passes values through copies, moves and a swap. List3 has room for
 * three values inline and List0 for none, so lengths around 3 matter most.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Model.h"
#include "core/records/CompactList.h"

namespace {

using List3 = CompactList<std::intptr_t, 3>;
using List0 = CompactList<std::intptr_t, 0>;

// Reads through begin() and end(), so a comparison of the result tests the iterators as well, for
// either list type.
template <typename List>
std::vector<std::intptr_t> valuesOf(const List& list)
{
    return std::vector<std::intptr_t>(list.begin(), list.end());
}

// One edit of a list, applied to the list and to a std::vector alike.
struct Edit {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(List3&, std::vector<std::intptr_t>&);
};

// The generic lambda is instantiated once for the list and once for the vector, so the two cannot
// receive different edits by mistake.
template <typename A, typename B, typename F>
void both(A& a, B& b, F f)
{
    f(a);
    f(b);
}

} // namespace

// The list is no larger than a std::vector of pointers with a triangle's corners inline, and the
// model's records carry it.
TEST(CompactList, Sizes)
{
    // With 8-byte pointers the sizes come to 8 bytes plus the inline slots: 8 + 3 * 8 = 32 and 8 +
    // 6 * 8 = 56. Without inline slots there is still room for one pointer, 8 + 8 = 16.
    EXPECT_EQ(sizeof(CompactList<CHalfEdge*, 3>), 32u);
    EXPECT_EQ(sizeof(CompactList<CHalfEdge*, 0>), 16u);
    EXPECT_EQ(sizeof(CompactList<CHalfEdge*, 6>), 56u);
    List3 list = {1, 2, 3};
    EXPECT_EQ(list.capacity(), 3u); // a triangle takes no memory of its own
    list.push_back(4);
    // The fourth value no longer fits inline. How far the capacity grows is left to the list.
    EXPECT_GE(list.capacity(), 4u);
}

// Every edit the model code makes gives the same values as on a std::vector, across the change
// from inline values to an array and back, from every start length.
TEST(CompactList, EditsMatchVector)
{
    // The edits must be valid for an empty list too, since an earlier edit may have cleared it:
    // erase front tests for that, and the positions size / 2 and size / 3 are then 0.
    const Edit edits[] = {
        {"push_back", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.push_back(77); }); }},
        {"insert front", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.insert(x.begin(), 55); }); }},
        {"insert middle", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.insert(x.begin() + x.size() / 2, 66); }); }},
        {"insert range", [](List3& l, std::vector<std::intptr_t>& v) {
             const std::intptr_t more[] = {9, 8, 7, 6};
             // Four values in one call take an empty list past its three inline slots in a single
             // step.
             both(l, v, [&](auto& x) { x.insert(x.end(), more, more + 4); });
         }},
        {"erase front", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { if (!x.empty()) x.erase(x.begin()); }); }},
        {"erase range", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.erase(x.begin() + x.size() / 3, x.end()); }); }},
        {"resize up", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.resize(x.size() + 5); }); }},
        {"resize down", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.resize(x.size() / 2); }); }},
        {"assign", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.assign(std::size_t{5}, std::intptr_t{3}); }); }},
        {"clear", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.clear(); }); }},
        {"reverse", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { std::reverse(x.begin(), x.end()); }); }},
        {"shrink", [](List3& l, std::vector<std::intptr_t>& v) { both(l, v, [](auto& x) { x.shrink_to_fit(); }); }},
    };
    // Start lengths 0 to 8 lie below, at and above the inline room of 3. With 12 edits in ordered
    // pairs this makes 9 * 144 = 1296 runs.
    for (std::size_t start = 0; start <= 8; ++start) {
        for (const Edit& first : edits) {
            for (const Edit& second : edits) {
                List3 list;
                std::vector<std::intptr_t> expected;
                for (std::size_t i = 0; i < start; ++i) {
                    list.push_back(static_cast<std::intptr_t>(10 + i));
                    expected.push_back(static_cast<std::intptr_t>(10 + i));
                }
                // The second edit meets the storage the first one left: from length 3, push_back
                // moves to an array, and resize down then leaves 2 values.
                first.apply(list, expected);
                second.apply(list, expected);
                const std::string what = std::to_string(start) + " " + first.name + ", " + second.name;
                ASSERT_EQ(valuesOf(list), expected) << what;
                ASSERT_EQ(list.size(), expected.size()) << what;
                ASSERT_EQ(list.empty(), expected.empty()) << what;
                // front(), back() and the last index have no meaning on an empty vector.
                if (!expected.empty()) {
                    EXPECT_EQ(list.front(), expected.front()) << what;
                    EXPECT_EQ(list.back(), expected.back()) << what;
                    EXPECT_EQ(list[expected.size() - 1], expected.back()) << what;
                    EXPECT_EQ(*list.rbegin(), expected.back()) << what;
                }
                EXPECT_TRUE(list == expected) << what;
            }
        }
    }
}

// Copies and moves keep the values, inline or not, and leave the source usable.
TEST(CompactList, CopyAndMove)
{
    // For the List3 part at the end, 0, 2 and 3 values fit inline, 4 is one too many and 20 is far
    // beyond.
    for (std::size_t n : {0u, 2u, 3u, 4u, 20u}) {
        List0 source;
        for (std::size_t i = 0; i < n; ++i)
            source.push_back(static_cast<std::intptr_t>(i * 7));
        const std::vector<std::intptr_t> expected = valuesOf(source);

        List0 copy(source);
        EXPECT_EQ(valuesOf(copy), expected);
        // Starts with five values, so the assignment has to replace a longer content in some
        // rounds and a shorter one in others.
        List0 assigned = {5, 6, 7, 8, 9};
        assigned = source;
        EXPECT_TRUE(assigned == copy);

        List0 moved(std::move(copy));
        EXPECT_EQ(valuesOf(moved), expected);
        // Stricter than the usual "valid but unspecified" state after a move: the source must be
        // empty.
        EXPECT_TRUE(copy.empty());
        copy.push_back(1); // a moved-from list takes values again
        EXPECT_EQ(copy.size(), 1u);

        List0 target = {1};
        target = std::move(moved);
        EXPECT_EQ(valuesOf(target), expected);
        // copy holds the 1 pushed above and target the moved values. After the swap target has
        // that 1; its own initial 1 was already replaced by the move assignment.
        swap(target, copy);
        EXPECT_EQ(valuesOf(copy), expected);
        EXPECT_EQ(valuesOf(target), std::vector<std::intptr_t>{1});

        List3 inlineCopy(source.begin(), source.end());
        EXPECT_EQ(valuesOf(inlineCopy), expected);
        // Inline values live in the object itself, so this move must carry them over, whereas an
        // array can change hands.
        List3 inlineMoved(std::move(inlineCopy));
        EXPECT_EQ(valuesOf(inlineMoved), expected);
    }
}
