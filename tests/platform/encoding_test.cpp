#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextEncoding.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

std::string repeat(const std::string& s, int n)
{
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

} // namespace

TEST(TextEncoding, Utf8AndUtf16RoundTrip)
{
    struct {
        std::string utf8;
        std::u16string utf16;
        std::vector<std::uint8_t> le;
        std::u32string utf32;
    } cases[] = {
        {"", u"", {}, U""},
        {"A\xC3\xA9", u"A\u00E9", {0x41, 0, 0xE9, 0}, U"A\u00E9"},
        {"\xE6\x97\xA5", u"\u65E5", {0xE5, 0x65}, U"\u65E5"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}, U"\U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), {0x61, 0, 0, 0, 0x62, 0}, std::u32string(U"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(utf8ToUtf32(c.utf8), c.utf32);
        std::string appended;
        for (const char32_t u : c.utf32)
            appendUtf8(appended, u);
        EXPECT_EQ(appended, c.utf8);
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(utf8ToUtf16le(c.utf8), c.le);
        EXPECT_EQ(utf16leToUtf8(c.le), c.utf8);
        EXPECT_TRUE(isValidUtf8(c.utf8));
    }
}

TEST(TextEncoding, IllFormedUtf8BecomesReplacementCharacters)
{
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\x80", kFFFD},
        {"a\xC3", "a" + kFFFD},                        // cut short at the end
        {"a\xE6\x97" "b", "a" + kFFFD + "b"},          // one replacement for the broken sequence
        {"\xC0\xAF", repeat(kFFFD, 2)},                // overlong
        {"\xED\xA0\x80", repeat(kFFFD, 3)},            // encoded surrogate
        {"\xF4\x90\x80\x80", repeat(kFFFD, 4)},        // above U+10FFFF
        {"\xFF\xFE", repeat(kFFFD, 2)},
        {"\xE6\x97\xC3\xA9", kFFFD + "\xC3\xA9"},      // a new lead byte ends the broken sequence
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(isValidUtf8(c.in));
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.in)), c.out);
        EXPECT_EQ(utf8ToUtf32(c.in), utf8ToUtf32(c.out));
    }
}

TEST(TextEncoding, IllFormedUtf16BecomesReplacementCharacters)
{
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', char16_t(0xD83D)}), "a" + kFFFD);           // high surrogate at the end
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xDE00), u'b'}), kFFFD + "b");           // lone low surrogate
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xD83D), u'c'}), kFFFD + "c");           // high without low
    EXPECT_EQ(utf16leToUtf8(std::vector<std::uint8_t>{0x41, 0, 0x42}), "A" + kFFFD);        // odd byte count
    EXPECT_EQ(utf16leToUtf8(nullptr, 4), "");
}

TEST(TextEncoding, Utf32BytesOfEitherOrder)
{
    const std::uint8_t little[] = {0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 0x00, 0xD8, 0, 0, 0, 0, 0x11, 0, 0x42};
    EXPECT_EQ(utf32BytesToUtf8(little, sizeof little, false), "A\xF0\x9F\x98\x80" + kFFFD + kFFFD); // surrogate, above U+10FFFF, a byte left out
    const std::uint8_t big[] = {0, 0, 0, 0x41, 0, 0x01, 0xF6, 0x00};
    EXPECT_EQ(utf32BytesToUtf8(big, sizeof big, true), "A\xF0\x9F\x98\x80");
}

TEST(TextEncoding, CodePagesConvertBothWays)
{
    struct {
        int codePage;
        std::string utf8;
        std::string bytes;
    } cases[] = {
        {932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},   {936, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {949, "\xED\x95\x9C\xEA\xB5\xAD", "\xC7\xD1\xB1\xB9"},   {950, "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},
        {1250, "\xC5\x82", "\xB3"}, {1251, "\xD0\x96", "\xC6"},  {1252, "\xE2\x82\xAC", "\x80"},
        {1253, "\xCE\xA9", "\xD9"}, {1254, "\xC4\x9F", "\xF0"},  {1255, "\xD7\x90", "\xE0"},
        {1256, "\xD8\xB9", "\xDA"}, {1257, "\xC4\x85", "\xE0"},  {1258, "\xC4\x91", "\xF0"},
        {65001, "\xC3\xA9", "\xC3\xA9"},
        // DOS, Mac and Johab code pages that drawings name.
        {437, "\xC3\xA4", "\x84"}, {850, "\xC3\x9F", "\xE1"}, {866, "\xD0\xA1", "\x91"},
        {kMacRomanCodePage, "\xC3\xA4", "\x8A"}, {kJohabCodePage, "\xEB\xB2\xBD", "\xA5\x62"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(isSupportedCodePage(c.codePage));
        EXPECT_EQ(codePageToUtf8("x" + c.bytes, c.codePage), "x" + c.utf8) << c.codePage;
        EXPECT_EQ(utf8ToCodePage("x" + c.utf8, c.codePage), "x" + c.bytes) << c.codePage;
    }
}

TEST(TextEncoding, CodePageFailuresAreClear)
{
    EXPECT_FALSE(isSupportedCodePage(438));
    EXPECT_FALSE(codePageToUtf8("a", 438));
    EXPECT_FALSE(codePageToUtf8("a", 438, true));

    // A lead byte with nothing after it, and a character the code page cannot hold.
    EXPECT_FALSE(codePageToUtf8("a\x93", 932));
    EXPECT_EQ(codePageToUtf8("a\x93", 932, true), "a" + kFFFD);
    EXPECT_FALSE(utf8ToCodePage("a\xD0\x96" "b", 1252));
    EXPECT_EQ(utf8ToCodePage("a\xD0\x96" "b", 1252, true), "a?b");
    EXPECT_EQ(utf8ToCodePage("\xF0\x9F\x98\x80", 932, true), "?");

    // Ill-formed UTF-8 on either side.
    EXPECT_FALSE(utf8ToCodePage("a\xFF", 1252));
    EXPECT_EQ(utf8ToCodePage("a\xFF", 1252, true), "a?");
    EXPECT_FALSE(codePageToUtf8("a\xFF", 65001));
    EXPECT_EQ(codePageToUtf8("a\xFF", 65001, true), "a" + kFFFD);
}

TEST(TextEncoding, LongTextConvertsCompletely)
{
    std::string sjis = repeat("\x93\xFA\x96\x7B" "abc", 5000);
    auto utf8 = codePageToUtf8(sjis, 932);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8, repeat("\xE6\x97\xA5\xE6\x9C\xAC" "abc", 5000));
    EXPECT_EQ(utf8ToCodePage(*utf8, 932), sjis);
}

// The double-byte code pages are read by tables; they read every byte alone, every pair of bytes
// and every pair before a letter as the iconv converters do, strictly and in lossy mode, and so
// does a long run of random bytes above 127 (where each byte may start, end or break a pair).
// One pair reads better: the converter of code page 949 takes A2 E8 (no character) whole before
// it refuses it, so that its lossy reading lost the byte after it, or gave nothing at the end.
TEST(TextEncoding, DoubleByteTablesReadAsTheConverters)
{
    std::uint32_t seed = 12345;
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<char>(0x80 | (seed >> 24));
    };
    for (const int codePage : {932, 936, 949, 950}) {
        int differences = 0;
        const auto check = [&](const std::string& bytes) {
            for (const bool lossy : {false, true}) {
                const bool takenWhole = lossy && codePage == 949 && bytes.size() >= 2 && bytes.compare(0, 2, "\xA2\xE8") == 0;
                if (!takenWhole && codePageToUtf8(bytes, codePage, lossy) != codePageToUtf8ThroughIconv(bytes, codePage, lossy) &&
                    ++differences <= 5)
                    ADD_FAILURE() << codePage << (lossy ? " lossy" : "") << ": bytes "
                                  << testing::PrintToString(std::vector<unsigned char>(bytes.begin(), bytes.end()));
            }
        };
        for (int lead = 0; lead < 0x100; ++lead) {
            check(std::string(1, static_cast<char>(lead)));
            for (int second = 0; second < 0x100; ++second) {
                const std::string pair = {static_cast<char>(lead), static_cast<char>(second)};
                check(pair);
                check(pair + "A");
            }
        }
        std::string noise;
        for (int k = 0; k < 20000; ++k)
            noise += random();
        check(noise);
        EXPECT_EQ(differences, 0) << codePage;
    }
    EXPECT_EQ(codePageToUtf8("\xA2\xE8" "A", 949), std::nullopt);
    EXPECT_EQ(codePageToUtf8("\xA2\xE8" "A", 949, true), kFFFD + kFFFD + "A");
    EXPECT_EQ(codePageToUtf8("\xBA\xCE\xC7\xB0\xA2\xE8", 949, true), "\xEB\xB6\x80\xED\x92\x88" + kFFFD + kFFFD);
}
