/*
 * Checks the binary clipboard block for texts and pictures, then the copying, pasting and
 * duplicating of document elements built on it. The format tests turn a ClipboardBlock into bytes
 * with writeClipboardBlock() and read them back as an optional that is empty when the bytes are
 * refused. Blocks with broken counts, sizes or strings are put together by hand with put() and
 * putBox(). The element tests work on a current document, and look at its lists, selection and
 * undo list as well as at the block.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ClipboardFormat.h"
#include "core/document/Document.h"
#include "core/document/ElementClipboard.h"
#include "core/model/Material.h"
#include "core/pattern/Pattern.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

ClipboardText oneLineText()
{
    ClipboardText t;
    t.x = 1;
    t.y = 2;
    t.width = 3;
    t.height = 4;
    t.colour = 0x00112233;
    t.fontFace = "Segoe UI";
    t.fontSize = 12;
    t.lineSpacing = 2;
    t.lines = {"AB"};
    return t;
}

// Fills the pixel bytes with a run that starts at seed and wraps at 256, so that pictures with
// different seeds can be told apart after a round trip.
ClipboardImage picture(int w, int h, std::uint8_t seed)
{
    ClipboardImage image;
    image.x = 10;
    image.y = 20;
    image.width = 30;
    image.height = 40;
    image.picture = CRGBImage(w, h);
    for (std::size_t i = 0; i < image.picture.pixels.size(); ++i)
        image.picture.pixels[i] = static_cast<std::uint8_t>(seed + i);
    return image;
}

// The type of v decides how many bytes are written: 1.5 gives eight, a std::int32_t four. Callers
// that pass plain integer literals therefore name T, so that the width of the field is plain.
template <typename T>
void put(Bytes& out, T v)
{
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

// Four doubles, 32 bytes: the place and size that stand at the head of each text and each image.
void putBox(Bytes& out)
{
    for (int i = 0; i < 4; ++i)
        put(out, 1.5);
}

std::optional<ClipboardBlock> read(const Bytes& b)
{
    return readClipboardBlock(b.data(), b.size());
}

TKimage* addPicture(GFdoc& doc, int w, bool behind)
{
    TKimage* image = addImageElement(doc, std::make_unique<CRGBImage>(w, 1), {50, 50});
    // addImageElement() appends to the front list. The pointer is taken off there before it goes
    // to the back list, so the image is in one list only.
    if (behind) {
        doc.pattern->imagesInFront.pop_back();
        doc.pattern->imagesBehind.push_back(image);
    }
    return image;
}

} // namespace

TEST(ClipboardFormat, BlockWithOneTextIs88Bytes)
{
    ClipboardBlock block;
    block.texts.push_back(oneLineText());
    const Bytes bytes = writeClipboardBlock(block);
    // Text count 4, box 32, colour 4, font name 4 + 16, three numbers 12, the line "AB" 4 + 4,
    // then the two image counts 8: 88 in all.
    ASSERT_EQ(bytes.size(), 88u);
    // The font name starts at 4 + 32 + 4 = 40. Its header ends in the length, 8 units for "Segoe
    // UI", and the units follow with the low byte first.
    const Bytes fontStart(bytes.begin() + 40, bytes.begin() + 44);
    EXPECT_EQ(fontStart, (Bytes{0xFF, 0xFE, 0xFF, 0x08}));
    EXPECT_EQ(bytes[44], 'S');
    EXPECT_EQ(bytes[45], 0);
}

TEST(ClipboardFormat, BlockWithOneTinyImageIs58Bytes)
{
    ClipboardBlock block;
    block.images.push_back(picture(2, 1, 7));
    block.frontCount = 1;
    const Bytes bytes = writeClipboardBlock(block);
    // Three counts 12, box 32, width and height 8, and 2 x 1 pixels of three bytes 6: 58 in all.
    ASSERT_EQ(bytes.size(), 58u);
    // The three counts are adjacent only because there are no texts; otherwise the texts would
    // stand between the first count and the other two.
    std::int32_t counts[3];
    std::memcpy(counts, bytes.data(), sizeof counts);
    EXPECT_EQ(counts[0], 0); // texts
    EXPECT_EQ(counts[1], 1); // front
    EXPECT_EQ(counts[2], 0); // back
}

TEST(ClipboardFormat, StringLengthForms)
{
    struct Case {
        std::size_t units;
        Bytes header;
    };
    // The cases sit on the borders between length forms. Up to 254 the length is one byte; from
    // 255 on that byte is 0xFF and a 16-bit length follows, so 300 = 0x012C is stored as 2C 01. At
    // 65534 the 16-bit field is 0xFFFF as well and a 32-bit length follows, because 0xFFFE in that
    // field would read as the marker of a wide string.
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
        {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes out;
        appendClipboardString(out, std::string(c.units, 'a'));
        ASSERT_EQ(out.size(), c.header.size() + 2 * c.units) << c.units;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.header.size())), c.header) << c.units;
    }
}

TEST(ClipboardFormat, RoundTrip)
{
    ClipboardBlock block;
    block.texts.push_back(oneLineText());
    ClipboardText second = oneLineText();
    second.fontFace = "Noto Sans CJK JP";
    // Covers characters outside ASCII, an empty line that must not be dropped, and a line long
    // enough for the 16-bit length.
    second.lines = {"Grüße ✓", "", std::string(300, 'x')};
    block.texts.push_back(second);
    block.images = {picture(2, 1, 1), picture(3, 2, 50), picture(1, 1, 9)};
    // The front images come first in the list: pictures 0 and 1 are in front, picture 2 is behind.
    block.frontCount = 2;

    const auto back = read(writeClipboardBlock(block));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->texts.size(), 2u);
    EXPECT_EQ(back->texts[1].fontFace, second.fontFace);
    EXPECT_EQ(back->texts[1].lines, second.lines);
    EXPECT_EQ(back->texts[0].colour, 0x00112233u);
    EXPECT_EQ(back->texts[0].y, 2.0);
    EXPECT_EQ(back->frontCount, 2);
    ASSERT_EQ(back->images.size(), 3u);
    EXPECT_EQ(back->images[1].picture.width, 3);
    EXPECT_EQ(back->images[1].picture.pixels, block.images[1].picture.pixels);
}

TEST(ClipboardFormat, EveryShortBlockIsRejected)
{
    ClipboardBlock block;
    block.texts.push_back(oneLineText());
    block.images = {picture(2, 2, 3)};
    const Bytes bytes = writeClipboardBlock(block);
    // Tries each prefix, from no bytes at all to one byte short, so the cut falls inside counts,
    // string headers and pixels in turn. The full block is read afterwards to show that only the
    // cut caused the refusals.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(readClipboardBlock(bytes.data(), n)) << n;
    EXPECT_TRUE(read(bytes));
}

TEST(ClipboardFormat, ImpossibleCountsAndSizesAreRejected)
{
    auto countsOnly = [](std::int32_t t, std::int32_t f, std::int32_t b) {
        Bytes out;
        put(out, t);
        put(out, f);
        put(out, b);
        return out;
    };
    auto oneImage = [](std::int32_t w, std::int32_t h, std::size_t pixelBytes) {
        Bytes out;
        put<std::int32_t>(out, 0);
        put<std::int32_t>(out, 1);
        put<std::int32_t>(out, 0);
        putBox(out);
        put(out, w);
        put(out, h);
        out.resize(out.size() + pixelBytes, 0x80);
        return out;
    };
    // The 64 zero bytes after the font name leave something to read, so a bad length has to be
    // caught by its value and not by the data simply ending.
    auto textWithFont = [](Bytes font) {
        Bytes out;
        put<std::int32_t>(out, 1);
        putBox(out);
        put<std::uint32_t>(out, 0);
        out.insert(out.end(), font.begin(), font.end());
        out.resize(out.size() + 64, 0);
        return out;
    };
    // Several cases aim at overflow in the checks themselves. 0x40000000 + 0x40000000 does not fit
    // a signed 32-bit sum, and 65536 x 65536 is 0 in 32 bits, so a size worked out that way would
    // seem to fit in the 64 bytes given.
    const Bytes cases[] = {
        countsOnly(0x7FFFFFFF, 0, 0),
        countsOnly(-1, 0, 0),
        countsOnly(0, -1, 0),
        countsOnly(0, 0, 0x7FFFFFFF),
        countsOnly(0, 0x40000000, 0x40000000),
        oneImage(-2, 1, 64),
        oneImage(0x7FFFFFFF, 0x7FFFFFFF, 64),
        oneImage(65536, 65536, 64),
        oneImage(4, 4, 47), // one byte short of its pixels
        textWithFont({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFF, 0x7F}), // 64-bit length
        textWithFont({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}), // two markers
        textWithFont({0xFF, 0xFE, 0xFF, 0x7F}),             // 127 units in 64 bytes
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FALSE(read(cases[i])) << "case " << i;
    // The counterpart of the 47-byte case: 4 x 4 pixels of three bytes need exactly 48.
    EXPECT_TRUE(read(oneImage(4, 4, 48)));
}

TEST(ClipboardFormat, NarrowStringsAreRead)
{
    Bytes out;
    put<std::int32_t>(out, 1);
    putBox(out);
    put<std::uint32_t>(out, 0xFF);
    // A string without the FF FE FF marker has a plain length byte and one byte per character: 5
    // and then "Arial".
    out.insert(out.end(), {5, 'A', 'r', 'i', 'a', 'l'});
    put<std::int32_t>(out, 10);
    put<std::int32_t>(out, 3);
    // The number of lines, after the font size and line spacing; one line string follows.
    put<std::int32_t>(out, 1);
    out.insert(out.end(), {2, 'h', 'i'});
    put<std::int32_t>(out, 0);
    put<std::int32_t>(out, 0);
    const auto block = read(out);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->texts.at(0).fontFace, "Arial");
    EXPECT_EQ(block->texts[0].lines, std::vector<std::string>{"hi"});
}

TEST(ElementClipboard, CopiesSelectedTextsAndImagesAndPastesThemOffsetInFront)
{
    patternfix::CurrentDocument doc;
    doc->pattern = new CPattern;
    auto* text = new TKstring;
    text->x = 7;
    text->y = 8;
    text->lines = {"hello"};
    doc->pattern->texts.push_back(text);
    doc->pattern->texts.push_back(new TKstring); // not selected
    TKimage* a = addPicture(*doc, 72, false);
    TKimage* b = addPicture(*doc, 144, false);
    TKimage* c = addPicture(*doc, 36, true);
    addPicture(*doc, 10, false); // not selected
    // Selected in an order unlike that of the lists, so the checks below can tell which of the two
    // the block follows.
    for (TKelement* e : std::vector<TKelement*>{c, text, b, a})
        doc->addToSelection(e, false);
    EXPECT_NEAR(a->width, 25.4, 1e-12); // 72 pixels at 72 dots per inch
    EXPECT_NEAR(a->height, 25.4 / 72, 1e-12);

    const auto bytes = elementBlockForCopy(doc.get(), false);
    ASSERT_TRUE(bytes);
    const auto block = readClipboardBlock(bytes->data(), bytes->size());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->texts.size(), 1u);
    // a and b are in front; c comes from the back list and so stands third.
    EXPECT_EQ(block->frontCount, 2);
    ASSERT_EQ(block->images.size(), 3u);
    EXPECT_EQ(block->images[0].picture.width, 72); // list order, not selection order
    EXPECT_EQ(block->images[2].picture.width, 36);

    const std::size_t undoBefore = doc->undoList.size();
    // Pastes the same block twice. The text must land at 7 + 5 = 12 both times, not at 17 in the
    // second round, and each round adds one undo entry.
    for (int round = 0; round < 2; ++round) {
        std::vector<TKelement*> pasted;
        insertClipboardBlock(*doc, *block, pasted);
        finishInsertedElements(*doc, pasted);
        // The text comes first and the images after it in block order, so pasted[3] is the copy of
        // c.
        ASSERT_EQ(pasted.size(), 4u);
        EXPECT_EQ(pasted[0]->x, 12.0); // from the stored box, never cumulative
        EXPECT_EQ(pasted[0]->y, 13.0);
        EXPECT_EQ(pasted[3]->x, c->x + 5.0);
        EXPECT_EQ(pasted[3]->y, c->y + 10.0); // pictures drop 10 mm
        EXPECT_EQ(pasted[3]->width, c->width);
        EXPECT_EQ(doc->selection, pasted);
        EXPECT_EQ(doc->pattern->imagesInFront.back(), pasted[3]); // a back image pasted in front
        EXPECT_EQ(static_cast<TKimage*>(pasted[3])->material->textureImage->width, 36);
    }
    EXPECT_EQ(doc->pattern->imagesBehind.size(), 1u);
    EXPECT_EQ(doc->undoList.size(), undoBefore + 2);
}

TEST(ElementClipboard, NothingToCopyWithoutSelectedTextsOrImages)
{
    patternfix::CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::cube()).release();
    doc->pattern = new CPattern;
    TKpart* part = patternfix::layOutPart(*doc->pattern, {doc->model->objects[0]->faces[0]});
    doc->addToSelection(part, false);
    EXPECT_FALSE(elementBlockForCopy(doc.get(), false));
    auto* text = new TKstring;
    doc->pattern->texts.push_back(text);
    doc->addToSelection(text, false);
    // The part is still selected; it is passed over, and the text alone is enough for a block.
    EXPECT_TRUE(elementBlockForCopy(doc.get(), false));
    EXPECT_FALSE(elementBlockForCopy(doc.get(), true)); // viewer mode
    EXPECT_FALSE(elementBlockForCopy(nullptr, false));
}

TEST(ElementClipboard, DuplicateKeepsImagesInTheirListAndSkipsParts)
{
    patternfix::CurrentDocument doc;
    doc->model = fixtures::buildModel(fixtures::cube()).release();
    doc->pattern = new CPattern;
    TKpart* part = patternfix::layOutPart(*doc->pattern, {doc->model->objects[0]->faces[0]});
    doc->addToSelection(part, false);
    EXPECT_FALSE(duplicateSelectedElements(doc.get(), false));
    EXPECT_EQ(doc->pattern->parts.size(), 1u);

    TKimage* behind = addPicture(*doc, 20, true);
    doc->clearSelection(false);
    doc->addToSelection(part, false);
    doc->addToSelection(behind, false);
    EXPECT_FALSE(duplicateSelectedElements(doc.get(), true)); // viewer mode
    ASSERT_TRUE(duplicateSelectedElements(doc.get(), false));
    ASSERT_EQ(doc->pattern->imagesBehind.size(), 2u);
    EXPECT_TRUE(doc->pattern->imagesInFront.empty());
    TKimage* copy = doc->pattern->imagesBehind[1];
    // The same material object, not a copy of it: original and duplicate share the pointer.
    EXPECT_EQ(copy->material, behind->material);
    EXPECT_EQ(copy->x, behind->x + 5.0);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{copy});
    EXPECT_FALSE(behind->selected);
    // One entry in total, so the refused calls left no undo step behind.
    EXPECT_EQ(doc->undoList.size(), 1u);
}
