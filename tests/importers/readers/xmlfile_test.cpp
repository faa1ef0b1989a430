// XML files read with their long number texts left out of the parser's tree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ImportTestFiles.h"
#include "importers/readers/XmlFile.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> tokens(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::string_view(" \t\n\r\v\f").find(text[i]) != std::string_view::npos)
            ++i;
        const std::size_t start = i;
        while (i < text.size() && std::string_view(" \t\n\r\v\f").find(text[i]) == std::string_view::npos)
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The next element after `e` in document order below `root`.
const TiXmlElement* nextElement(const TiXmlNode* node, const TiXmlNode* root)
{
    for (;;) {
        if (node->FirstChild()) {
            node = node->FirstChild();
        } else {
            while (node != root && !node->NextSibling())
                node = node->Parent();
            if (node == root)
                return nullptr;
            node = node->NextSibling();
        }
        if (const TiXmlElement* e = node->ToElement())
            return e;
    }
}

class XmlLongTextsTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTempFolder("xml"); }

    // Loads `text` whole and with its long texts left out; both must agree on whether the file
    // is read and, when it is, on every element's name, attributes and text (and the tokens of
    // the text). Returns how many texts were left out, -1 when the file was not read.
    int compare(const std::string& text)
    {
        const fs::path file = writeTestFile(folder, "m.xml", text);
        TiXmlDocument whole, part;
        XmlLongTexts longTexts;
        const bool wholeRead = loadXmlFile(file, whole);
        const bool partRead = loadXmlFile(file, part, nullptr, &longTexts);
        EXPECT_EQ(partRead, wholeRead);
        if (!wholeRead || !partRead)
            return -1;
        const TiXmlElement* a = whole.FirstChildElement();
        const TiXmlElement* b = part.FirstChildElement();
        while (a && b) {
            EXPECT_STREQ(a->Value(), b->Value());
            const TiXmlAttribute* x = a->FirstAttribute();
            const TiXmlAttribute* y = b->FirstAttribute();
            for (; x && y; x = x->Next(), y = y->Next()) {
                EXPECT_STREQ(x->Name(), y->Name());
                EXPECT_STREQ(x->Value(), y->Value());
            }
            EXPECT_TRUE(!x && !y) << a->Value();
            // Tokens first: they are read before the text is condensed, and again after.
            EXPECT_EQ(tokens(longTexts.tokens(b)), tokens(elementText(a))) << a->Value();
            EXPECT_EQ(longTexts.text(b), elementText(a)) << a->Value();
            EXPECT_EQ(tokens(longTexts.tokens(b)), tokens(elementText(a))) << a->Value();
            a = nextElement(a, &whole);
            b = nextElement(b, &part);
        }
        EXPECT_TRUE(!a && !b);
        return static_cast<int>(longTexts.count());
    }

    fs::path folder;
};

TEST_F(XmlLongTextsTest, TextsReadAsTheWholeTreeHoldsThem)
{
    // A long text of numbers with every kind of blank, and a short one.
    std::string numbers;
    for (int i = 0; i < 40; ++i)
        numbers += std::to_string(i * 37 - 500) + (i % 3 ? ".25e-2" : "") + (i % 4 == 0 ? " \t" : i % 4 == 1 ? "\n" : i % 4 == 2 ? "\v\f " : "  ");
    const std::string n = numbers + "+1.5E+3 -.5";
    const std::string shortText = "1 2 3";
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    struct Case {
        std::string text;
        int leftOut;
    } cases[] = {
        {head + "<a><p>" + n + "</p></a>", 1},
        {head + "<a><p>\n\t " + n + " \n\n</p><q count=\"2\">" + n + "</q></a>", 2},
        {"<a>\r\n<p>" + n + "\r\n" + n + "\r</p></a>", 1},                       // line ends the parser turns into LF
        {"<a><p>" + n + "<!-- 1 2 -->" + n + "</p></a>", 2},                     // two texts around a comment
        {"<a><p><!-- 1 2 -->" + n + "</p></a>", 1},                              // the element's text is the comment
        {"<a><p>" + n + "<q>" + shortText + "</q>" + n + "</p></a>", 2},         // around a child
        {"<a x='>' y=\"<b>" + n + "</b>\"><p>" + n + "</p></a>", 1},            // markup inside attribute values
        {"<a><p><![CDATA[" + n + "]]></p><q><![CDATA[ <x>" + n + "</x> ]]></q></a>", 0},
        {"<a><p>" + n + "&amp;" + n + "</p><q>" + n + "&#32;1</q></a>", 0},      // entities: in the tree
        {"<a><p>" + n + "</p><q>&#49;" + n + "</q></a>", 0},                     // a reference leads a text
        {"<a><p>" + n + "</p><q>&#1;2</q></a>", 0},
        {"<a><p>" + n + "</p><q>\x01" "2</q></a>", 0},                          // the stand-in's byte itself
        {"<a><p>" + n + "</p><q a='\x01'/></a>", 0},
        {"<a><p>" + n + "</p><q>2&#50;</q></a>", 1},                             // a reference inside a text
        {"<a><p>" + n + " x</p><q>" + n + "e</q><r>" + shortText + "</r></a>", 1}, // letters (an exponent is one)
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b='\xE9'><p>" + n + "</p>\xE9</a>", 1},
        {"\xEF\xBB\xBF<a><p>\xEF\xBB\xBF" + n + "</p></a>", 1},
        {"<a><p>" + n + "</p><!-- <q>" + n + "</q> --><?pi " + n + "?></a>", 1},
        {"<a><p>" + n + "</q></a>", -1},                                         // not well-formed
        {"<a><p>" + n + "</p>", -1},
        {"<a><p>" + n + "</p></a>" + n, 1},                                      // text after the root
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare(c.text), c.leftOut) << c.text;
}

TEST_F(XmlLongTextsTest, RandomDocumentsReadAsTheWholeTreeHoldsThem)
{
    // Pieces of markup among long number texts, in random order: whatever the parser makes of
    // them, the tree with the long texts left out reads the same.
    const std::string n = " 1 2.5 -3e4\t+5 .6 7E-1 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25\n";
    const char* pieces[] = {"<a>", "</a>", "<b x='>'>", "</b>", "<c/>", "<!--", "-->", "<![CDATA[", "]]>",
                            "&#", "&#49;", "&amp;", "x;", "<?x?>", "<!DOCTYPE x>", " ", "\r\n", "\xEF\xBB\xBF",
                            "e", "1", "<", ">", "'", "\"", "=", "/", "\xC3\xA9", "\x01", "<p>", "</p>"};
    std::mt19937 rng(11);
    int read = 0, leftOut = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string text = "<r>";
        for (int k = 1 + static_cast<int>(rng() % 16); k > 0; --k)
            text += rng() % 3 == 0 ? n : pieces[rng() % std::size(pieces)];
        text += "</r>";
        const int count = compare(text);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << text;
            return;
        }
        read += count >= 0 ? 1 : 0;
        leftOut += count > 0 ? 1 : 0;
    }
    EXPECT_GT(read, 300);
    EXPECT_GT(leftOut, 80);
}

} // namespace
