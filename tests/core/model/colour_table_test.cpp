/*
 * Checks a shared table that turns colours into indices and back, so that a record can hold an
 * index in place of a colour. Colours are told apart by the bits of their three floats, and the
 * tests build and compare them that way. The tests do not empty the table between them, so apart
 * from the default index they check relations between indices and not fixed values.
 */
#include "core/model/ColourTable.h"
#include "core/model/Model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

RGBf fromBits(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return {std::bit_cast<float>(r), std::bit_cast<float>(g), std::bit_cast<float>(b)};
}

// Float comparison will not do here: it calls a NaN unequal to itself and -0.0 equal to 0.0, so it
// would miss a lost sign and reject a NaN that came back intact.
bool sameBits(const RGBf& a, const RGBf& b)
{
    return std::bit_cast<std::uint32_t>(a.r) == std::bit_cast<std::uint32_t>(b.r) &&
           std::bit_cast<std::uint32_t>(a.g) == std::bit_cast<std::uint32_t>(b.g) &&
           std::bit_cast<std::uint32_t>(a.b) == std::bit_cast<std::uint32_t>(b.b);
}

TEST(ColourTable, TheDefaultColourIsIndexZero)
{
    EXPECT_EQ(colourtable::kDefault, colourtable::intern(RGBf{}));
    EXPECT_TRUE(sameBits(colourtable::colour(colourtable::kDefault), RGBf{}));
    CVertex v(0, 0, 0);
    CHalfEdge h(&v, nullptr, 1.0);
    EXPECT_EQ(colourtable::kDefault, h.lineColourIndex());
    EXPECT_EQ(colourtable::kDefault, h.flapColourIndex());
}

TEST(ColourTable, ColoursKeepTheirExactBitsAndShareAnIndexOnlyWhenTheBitsAreEqual)
{
    const std::uint32_t negZero = 0x80000000u, quietNaN = 0x7fc00000u, signallingNaN = 0x7f800001u,
                        negNaNPayload = 0xffc12345u, one = 0x3f800000u, denormal = 0x00000001u;
    // The same value is placed in r, g and b in turn, so a lookup that mixed up or dropped a
    // channel would give two of these cases one index.
    const RGBf cases[] = {
        fromBits(negZero, 0, 0),      fromBits(0, negZero, 0),      fromBits(0, 0, negZero),
        fromBits(quietNaN, 0, 0),     fromBits(signallingNaN, 0, 0), fromBits(negNaNPayload, one, one),
        fromBits(0, 0, denormal),     fromBits(one, 0, 0),           fromBits(0, one, 0),
        fromBits(0, 0, one),          fromBits(one, one, one),
    };
    std::vector<std::uint32_t> indices;
    for (const RGBf& c : cases) {
        const std::uint32_t i = colourtable::intern(c);
        EXPECT_NE(colourtable::kDefault, i);
        EXPECT_TRUE(sameBits(colourtable::colour(i), c));
        EXPECT_EQ(i, colourtable::intern(c)); // the same bits again
        for (std::uint32_t j : indices)
            EXPECT_NE(i, j);
        indices.push_back(i);
    }
    // Through a record: a NaN from a file and -0.0 come back unchanged.
    CVertex v(0, 0, 0);
    CHalfEdge h(&v, nullptr, 1.0);
    h.setLineColour(cases[4]);
    h.setFlapColour(cases[0]);
    EXPECT_TRUE(sameBits(h.lineColour(), cases[4]));
    EXPECT_TRUE(sameBits(h.flapColour(), cases[0]));
    h.setLineColour(RGBf{});
    EXPECT_EQ(colourtable::kDefault, h.lineColourIndex());
}

// Threads intern overlapping sets of colours while reading colours the others have added:
// each colour ends with one index, and every index reads back its colour.
TEST(ColourTable, ThreadsInterningAtOnceAgreeOnTheIndices)
{
    constexpr int kThreads = 4, kColours = 5000; // several chunks of the table
    constexpr int kSteps[kThreads] = {1, 7919, 7927, 7933}; // prime to kColours: each visits all
    auto colourOf = [](int k) { return fromBits(0x40000000u + std::uint32_t(k), 0x12345u, 0x80000000u); };
    std::vector<std::vector<std::uint32_t>> seen(kThreads, std::vector<std::uint32_t>(kColours));
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kColours; ++n) {
                // 5000 has only the prime factors 2 and 5, so each step reaches every k exactly
                // once. With 7919 the order starts 0, 2919, 838.
                const int k = int(std::int64_t(n) * kSteps[t] % kColours); // each thread its own order
                const std::uint32_t i = colourtable::intern(colourOf(k));
                // Each thread writes only its own row, sized before the threads start, so the rows
                // need no lock.
                seen[t][k] = i;
                if (!sameBits(colourtable::colour(i), colourOf(k)))
                    ++wrong[t];
            }
        });
    // The rows and counters may be read only after all threads have been joined.
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(0, wrong[t]);
        EXPECT_EQ(seen[0], seen[t]);
    }
    for (int k = 0; k < kColours; ++k)
        EXPECT_TRUE(sameBits(colourtable::colour(seen[0][k]), colourOf(k)));
    // The default colour takes an entry too, so the count lies above the 5000 added here.
    EXPECT_GT(colourtable::size(), std::size_t(kColours));
}

} // namespace
