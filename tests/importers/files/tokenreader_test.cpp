/*
 * Checks the basic input helpers of the model importers: cutting text into tokens, reading numbers
 * from the front of a token, changing path separators and loading regular files. nextToken passes
 * over blanks and line ends, while restOfLine takes what is left of the current line, so a keyword
 * is read with the first and free text after it with the second. FileBytes loads a whole file with
 * read, the remainder of an open stream with readRest, and text with readText. Recognised UTF-16
 * comes out of readText as UTF-8 behind a byte-order mark, the same three bytes that
 * skipByteOrderMark passes over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ImportTestFiles.h"
#include "importers/files/FileBytes.h"
#include "importers/files/ModelPaths.h"
#include "importers/files/TokenReader.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestEnv.h"

TEST(TokenReader, TokensAndRestsOfLines)
{
    TokenReader in;
    in.openMemory("\xEF\xBB\xBFv 1 2\r\nmtllib  two words.mtl \r\n\tf 1/2 3\nlast");
    // Has to come before the first token, or the mark's bytes would stand in front of "v".
    in.skipByteOrderMark();
    std::string token, rest;
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token, "v");
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token, "1");
    ASSERT_TRUE(in.restOfLine(rest));
    // The blank after the token is kept and the "\r\n" is dropped. Callers that want a bare name
    // have to trim it themselves, as the "mtllib" line shows with blanks at both ends.
    EXPECT_EQ(rest, " 2");
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token, "mtllib");
    ASSERT_TRUE(in.restOfLine(rest));
    EXPECT_EQ(rest, "  two words.mtl ");
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token, "f");
    // In the middle of a line, readLine returns only the remainder, just as restOfLine does.
    ASSERT_TRUE(in.readLine(rest));
    EXPECT_EQ(rest, " 1/2 3");
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token, "last");
    EXPECT_FALSE(in.nextToken(token));
    EXPECT_FALSE(in.restOfLine(rest));
}

TEST(TokenReader, LinesLongerThanTheBufferAreReadWhole)
{
    std::filesystem::path folder = makeTempFolder();
    std::string longWord(1'000'000, 'a');
    std::string content = "# " + longWord + "\nnext " + longWord + "b\n";
    TokenReader in;
    ASSERT_TRUE(in.open(writeTestFile(folder, "long.txt", content)));
    EXPECT_EQ(in.size(), content.size());
    std::string token, rest;
    ASSERT_TRUE(in.nextToken(token));
    ASSERT_TRUE(in.restOfLine(rest));
    // The extra character is the blank that followed "#".
    EXPECT_EQ(rest.size(), longWord.size() + 1);
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token, "next");
    ASSERT_TRUE(in.nextToken(token));
    EXPECT_EQ(token.size(), longWord.size() + 1);
    EXPECT_EQ(token.back(), 'b');
    // nextToken stops at the line end without consuming it, so the position is that of the last
    // byte, the "\n".
    EXPECT_EQ(in.position(), content.size() - 1);
}

TEST(TokenReader, NumbersAreReadFromTheirLeadingCharacters)
{
    // Parsing stops at the first character that doesn't fit, so "1,5" is 1 whatever the decimal
    // sign of the locale. Text without a number in front, such as "--1", gives 0.
    struct Case {
        const char* text;
        double value;
    } doubles[] = {{"1.5", 1.5}, {"-2e3", -2000}, {"+.25", 0.25}, {"1,5", 1}, {"abc", 0}, {"", 0}, {"7x", 7}, {"--1", 0}};
    for (const Case& c : doubles)
        EXPECT_DOUBLE_EQ(leadingDouble(c.text), c.value) << c.text;
    // Out-of-range numbers stay finite, so no infinite coordinate reaches the model.
    EXPECT_EQ(leadingDouble("1e999"), std::numeric_limits<double>::max());
    EXPECT_EQ(leadingDouble("-1e999"), -std::numeric_limits<double>::max());

    // Values beyond the range of int are held at its limits. The lowest one is written as
    // -2147483647 - 1 because 2147483648 itself doesn't fit an int.
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {{"12", 12}, {"-3", -3}, {"+4/5", 4}, {"x", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const IntCase& c : ints)
        EXPECT_EQ(leadingInt(c.text), c.value) << c.text;
}

TEST(ModelPaths, SeparatorsOfPathsWrittenInModelFiles)
{
    EXPECT_EQ(forwardSlashes("a\\b\\c.png"), "a/b/c.png");
    // Only pairs are reduced to one. Single backslashes stay and aren't turned into "/".
    EXPECT_EQ(collapseDoubleBackslashes("a\\\\b\\c"), "a\\b\\c");
}



TEST(FileBytes, OnlyRegularFilesOfBoundedSizeAreOpened)
{
    std::filesystem::path folder = makeTempFolder();
    std::filesystem::path file = writeTestFile(folder, "a.txt", "12345");
    std::uint64_t size = 0;
    // The bound is inclusive: 5 bytes pass a limit of 5 and fail a limit of 4 below. The caller
    // closes the returned file.
    std::FILE* f = openRegularFile(file, 5, &size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size, 5u);
    std::fclose(f);
    EXPECT_EQ(openRegularFile(file, 4, &size), nullptr);
    // With the largest possible bound, size can't be the reason for refusing, so the kind of file
    // must be. Reading /dev/zero to its end would never finish.
    EXPECT_EQ(openRegularFile(folder, UINT64_MAX, &size), nullptr);
    EXPECT_EQ(openRegularFile("/dev/zero", UINT64_MAX, &size), nullptr);
    EXPECT_FALSE(isReadableRegularFile("/dev/null", UINT64_MAX));
    EXPECT_TRUE(isReadableRegularFile(file, 5));
}

// A text file is read as UTF-16 when its first bytes show it without a byte-order mark (an ASCII
// character with a zero byte beside it, and no character of zero); other text stays as it is.
TEST(FileBytes, TextFilesInUtf16WithoutAMark)
{
    using namespace std::string_literals;
    // In the odd-length case the last byte has no partner and is dropped. Its literal is split
    // before the 1, since "\01" would be read as a single octal escape.
    const struct {
        const char* what;
        std::string bytes, text;
    } cases[] = {
        {"little-endian", "o\0 \0W\0\xFC\0r\0\n\0"s, "\xEF\xBB\xBFo W\xC3\xBCr\n"},
        {"big-endian", "\0o\0 \x7A\xCB\0\n"s, "\xEF\xBB\xBFo \xE7\xAB\x8B\n"},
        {"an odd last byte", "v\0 \0""1"s, "\xEF\xBB\xBFv "},
        {"8-bit text", "o W\xFCrfel\n", "o W\xFCrfel\n"},
        {"UTF-8", "o W\xC3\xBCrfel\n", "o W\xC3\xBCrfel\n"},
        {"a zero character after the first", "A\0\0\0\x01\x02"s, "A\0\0\0\x01\x02"s},
        {"a zero byte first", "\0\0A\0"s, "\0\0A\0"s},
    };
    const std::filesystem::path folder = makeTempFolder("utf16");
    for (const auto& c : cases) {
        FileBytes bytes;
        ASSERT_TRUE(bytes.readText(writeTestFile(folder, "t.txt", c.bytes))) << c.what;
        EXPECT_EQ(std::string(bytes.view()), c.text) << c.what;
    }
}


TEST(FileBytes, LargeFilesReadInPiecesKeepEveryByteInOrder)
{
    std::filesystem::path folder = makeTempFolder();
    // Sizes around the one from which a file is read in pieces on several threads.
    struct Case {
        std::size_t fileBytes;
        std::size_t skipped; // read through the stream first, as a header
        std::size_t asked;   // what the reader was told remains (more than there is: a file that shrank)
    } cases[] = {
        {(8u << 20) - 1, 0, (8u << 20) - 1},
        {(8u << 20) + 12345, 0, (8u << 20) + 12345},
        {(9u << 20) + 7, 84, (9u << 20) + 7 - 84},
        {(9u << 20) + 7, 84, (11u << 20)},
    };
    for (const Case& c : cases) {
        std::string content(c.fileBytes, '\0');
        // The term i / 4093 shifts the pattern as it goes on, so it doesn't simply repeat after
        // 251 bytes. Pieces put in the wrong order would therefore show up as a mismatch.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 7 + i / 4093) % 251);
        const std::filesystem::path file = writeTestFile(folder, "big.bin", content);
        const std::string_view rest = std::string_view(content).substr(c.skipped);
        if (c.skipped == 0) {
            FileBytes whole;
            ASSERT_TRUE(whole.read(file));
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both buffers of several
            // megabytes.
            EXPECT_TRUE(whole.view() == rest) << c.fileBytes;
        }
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string header(c.skipped, '\0');
        // Reading the header moves the stream to byte 84 in the last two cases, so readRest has to
        // start from there and not from the beginning of the file.
        ASSERT_EQ(std::fread(header.data(), 1, header.size(), f), header.size());
        FileBytes bytes;
        ASSERT_TRUE(bytes.readRest(f, c.asked));
        // The size must be what was really read: the last case asks for 11 MiB where little more
        // than 9 MiB remain.
        EXPECT_EQ(bytes.size(), rest.size()) << c.fileBytes << " " << c.asked;
        EXPECT_TRUE(bytes.view() == rest) << c.fileBytes << " " << c.asked;
        // The stream goes on where the content ended.
        EXPECT_EQ(std::ftell(f), static_cast<long>(c.fileBytes));
        EXPECT_EQ(std::fgetc(f), EOF);
        std::fclose(f);
    }
}
