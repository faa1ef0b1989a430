/*
 * Checks how a line is split into fields by character class, and how the readers over a FILE feed
 * their lines into that splitting. A split or readLine fills the fields, which are then read by
 * index until the next line replaces them. readLine returns the number of fields, 0 for a blank
 * line and -1 at the end, so loops must test for a negative value. Character classes, the quote
 * character and the encoding belong to the separator, are set before the split they should affect,
 * and stay for later lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "importers/files/LineFields.h"

namespace {

std::vector<std::string> fieldsOf(const StringSeparator& s)
{
    std::vector<std::string> out;
    for (int i = 0; i < s.count(); ++i)
        out.emplace_back(s.field(i));
    return out;
}

using Fields = std::vector<std::string>;

// Blanks separate fields, while characters such as "(" and "=" are fields of their own. Quotes
// group text and also start a new field without a blank before them, so x"a(b c"y gives x, a(b c
// and y. An empty pair of quotes is one empty field, where a blank line has none.
TEST(StringSeparator, SplitsByCharacterClass)
{
    using namespace std::string_view_literals;
    // The line is a string_view so that the cases with a NUL keep the characters after it.
    struct Case {
        std::string_view line;
        Fields fields;
    } cases[] = {
        {"Object \"my obj\" {", {"Object", "my obj", "{"}},
        {"V(1,2)", {"V", "(", "1", ",", "2", ")"}},
        {"a  b", {"a", "b"}},
        {"", {}},
        {" \t  ", {}},
        {"\"\"", {""}},
        {"x\"a(b c\"y", {"x", "a(b c", "y"}},
        {"k=v;", {"k", "=", "v", ";"}},
        {"abc\r\ndef", {"abc"}},
        {"\"open (quote\nrest", {"open (quote"}},
        {"-1.5e3 0x1F", {"-1.5e3", "0x1F"}},
        // A NUL ends a quoted name's text, and the line elsewhere.
        {"Object \"A\0B\" {"sv, {"Object", "A", "{"}},
        {"Object \"\0B\" {"sv, {"Object", "", "{"}},
        {"a\0b c"sv, {"a"}},
    };
    for (const Case& c : cases) {
        StringSeparator s;
        EXPECT_EQ(s.split(c.line), static_cast<int>(c.fields.size())) << c.line;
        EXPECT_EQ(fieldsOf(s), c.fields) << c.line;
    }
}

TEST(StringSeparator, OtherClassesDropCharactersEvenInQuotes)
{
    StringSeparator s;
    // A class 3 character is removed without separating its neighbours, so a#b becomes the single
    // field ab.
    s.setCharClass('#', 3);
    s.setCharClass(200, 1); // codes above 127 are not written
    EXPECT_EQ(s.getCharClass(200), 0);
    s.split("a#b \"c#d\"");
    EXPECT_EQ(fieldsOf(s), (Fields{"ab", "cd"}));

    unsigned char table[StringSeparator::kClassTableSize];
    s.getClassTable(table);
    // Class 1 makes a character a field of its own, and class 2 makes it a separator.
    EXPECT_EQ(table[static_cast<unsigned char>('(')], 1);
    EXPECT_EQ(table[static_cast<unsigned char>(' ')], 2);
    // Only one quote character is in force, so the double quote becomes ordinary text and stays in
    // the second field.
    s.setQuoteChar('\'');
    s.split("'a b' \"c");
    EXPECT_EQ(fieldsOf(s), (Fields{"a b", "\"c"}));
}

TEST(StringSeparator, DoubleByteCharactersStayWhole)
{
    StringSeparator s;
    // In code page 932 the byte 0x83 leads a double-byte character, so the byte after it must not
    // be looked up in the class table. In 1252, below, it is a character by itself and the same
    // "(" is split off.
    s.setCodePage(932);
    // Trail bytes with the values of "(" and of the quote character.
    s.split("n \x83( \x83\" x");
    EXPECT_EQ(fieldsOf(s), (Fields{"n", "\x83(", "\x83\"", "x"}));
    // A lead byte at the end of the line stands alone.
    s.split("ab\x83");
    EXPECT_EQ(fieldsOf(s), (Fields{"ab\x83"}));

    StringSeparator western;
    western.setCodePage(1252);
    western.split("\x83(");
    EXPECT_EQ(fieldsOf(western), (Fields{"\x83", "("}));
}

TEST(StringSeparator, Utf8SequencesStayWholeAndNeverPassTheLineEnd)
{
    StringSeparator s;
    s.setUtf8();
    s.split("\"\xE3\x81\x82\xE3\x81\x84 x\" y");
    EXPECT_EQ(fieldsOf(s), (Fields{"\xE3\x81\x82\xE3\x81\x84 x", "y"}));

    // Cut short by the end of the text or of the line.
    std::string cut = "a \xF0\x9F";
    s.split(std::string_view(cut));
    EXPECT_EQ(fieldsOf(s), (Fields{"a", "\xF0\x9F"}));
    s.split("\xFF\nrest");
    EXPECT_EQ(fieldsOf(s), (Fields{"\xFF"}));
}

TEST(StringSeparator, FieldAccess)
{
    StringSeparator s;
    s.split("object 12 -7x ff 2.5 ,");
    EXPECT_TRUE(s.isKeyword("OBJECT", 6));
    // The length has to match as well: the field has 6 letters, not 7.
    EXPECT_FALSE(s.isKeyword("object", 7));
    EXPECT_TRUE(s.fieldEquals(5, ","));
    // A missing field is not equal to an empty one, although field() returns "" for it.
    EXPECT_FALSE(s.fieldEquals(6, ""));
    EXPECT_EQ(s.fieldInt(1), 12);
    EXPECT_EQ(s.fieldInt(2), -7);
    EXPECT_EQ(s.fieldHex(3), 0xFFu);
    EXPECT_DOUBLE_EQ(s.fieldDouble(4), 2.5);
    // Indexes outside the line, negative ones included, read as 0 or "" instead of failing.
    EXPECT_EQ(s.fieldInt(9), 0);
    EXPECT_DOUBLE_EQ(s.fieldDouble(-1), 0.0);
    EXPECT_STREQ(s.field(9), "");

    s.setField(8, "late");
    EXPECT_EQ(s.count(), 6); // the count is that of the last line
}

// The stream reads straight from `data`, so the text is copied into the object and must live as
// long as the file. The destructor closes the file before the members go.
struct Stream {
    explicit Stream(const std::string& text) : data(text)
    {
        file = fmemopen(data.data(), data.size(), "rb");
        // fmemopen may refuse a size of zero, so an empty text gets an empty temporary file.
        if (data.empty())
            file = std::tmpfile();
    }
    ~Stream()
    {
        if (file)
            std::fclose(file);
    }
    std::string data;
    std::FILE* file = nullptr;
};

template <class Reader>
std::vector<std::string> readAllLines(const std::string& text, std::vector<int>* counts = nullptr)
{
    Stream in(text);
    Reader r(in.file);
    std::vector<std::string> lines;
    int n;
    // Blank lines return 0 and must not end the loop.
    while ((n = r.readLine()) >= 0) {
        lines.emplace_back(r.currentLine());
        if (counts)
            counts->push_back(n);
    }
    // Once the end is reached, the count stays at -1 and so does each further readLine.
    EXPECT_EQ(r.count(), -1);
    EXPECT_EQ(r.readLine(), -1);
    return lines;
}

TEST(FileStringSeparator, EveryKindOfLineEnd)
{
    std::vector<int> counts;
    // "\r\n" is one line end, while a lone "\r" or "\n" is one too, so "\n\n" yields an empty
    // line. The line of two blanks keeps its text but has no fields, and the last line needs no
    // line end.
    auto lines = readAllLines<FileStringSeparator>("a b\r\nc\rd\n\n  \ne", &counts);
    EXPECT_EQ(lines, (Fields{"a b", "c", "d", "", "  ", "e"}));
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 1, 0, 0, 1}));

    EXPECT_EQ(readAllLines<MacFileString>("one\rtwo\rthree\r"), (Fields{"one", "two", "three"}));
    EXPECT_TRUE(readAllLines<FileStringSeparator>("").empty());
}

TEST(FileStringSeparator, MultiByteCharactersDoNotSwallowLineEnds)
{
    // 0xE3 announces three bytes in UTF-8. If the line end were taken as one of them, the line "X"
    // would be joined to this one.
    Stream in("\xE3\nX\n\x83\nY");
    FileStringSeparator r(in.file);
    r.setUtf8();
    EXPECT_EQ(r.readLine(), 1);
    EXPECT_STREQ(r.currentLine(), "\xE3");
    EXPECT_EQ(r.readLine(), 1);
    EXPECT_STREQ(r.currentLine(), "X");

    Stream legacy("\x83\nY\n\x83(\n");
    FileStringSeparator l(legacy.file);
    l.setCodePage(932);
    EXPECT_EQ(l.readLine(), 1);
    EXPECT_STREQ(l.currentLine(), "\x83");
    EXPECT_EQ(l.readLine(), 1);
    EXPECT_EQ(l.readLine(), 1);
    EXPECT_STREQ(l.field(0), "\x83(");
}

TEST(AsciiFileString, ReadsLinesOfAnyLength)
{
    const std::string longLine(20000, 'x');
    EXPECT_EQ(readAllLines<AsciiFileString>("a\r\n" + longLine + "\nb"), (Fields{"a", longLine, "b"}));
    // The last line, longer than any buffer and without a line end, is still returned.
    EXPECT_EQ(readAllLines<AsciiFileString>("a\n" + longLine), (Fields{"a", longLine}));
}

TEST(AsciiFileString, ByteOrderMarkSwitchesToUtf8)
{
    // The mark is removed from the first line and switches the reader to UTF-8, overriding the
    // code page set below. The parentheses lie inside quotes, so the line has three fields.
    Stream in("\xEF\xBB\xBFObject \"\xE6\x97\xA5\xE6\x9C\xAC(1)\" {\n\xEF\xBB\xBFx\n");
    AsciiFileString r(in.file);
    r.setCodePage(932); // would otherwise take 0xE6 as a double-byte lead
    EXPECT_EQ(r.readLine(), 3);
    EXPECT_TRUE(r.isUtf8());
    EXPECT_STREQ(r.currentLine(), "Object \"\xE6\x97\xA5\xE6\x9C\xAC(1)\" {");
    EXPECT_STREQ(r.field(1), "\xE6\x97\xA5\xE6\x9C\xAC(1)");
    // Only the first line's mark counts.
    EXPECT_EQ(r.readLine(), 1);
    EXPECT_STREQ(r.field(0), "\xEF\xBB\xBFx");
    EXPECT_EQ(r.readLine(), -1);
    // Two lines were returned, yet the number is 3 after the call that met the end.
    EXPECT_EQ(r.linesRead(), 3);
}

TEST(AsciiFileString, WithoutMarkStaysInLegacyMode)
{
    Stream in("Object \"a\"\n");
    AsciiFileString r(in.file);
    r.readLine();
    EXPECT_FALSE(r.isUtf8());
}

} // namespace
