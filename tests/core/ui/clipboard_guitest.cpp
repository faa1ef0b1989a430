/*
 * Runs copy and paste through the application's Qt clipboard and checks which content a paste
 * takes, where the new element lands and how many undo steps it costs. The calls take no document,
 * so each test first sets one up with PatternDoc and then looks for the outcome in its pattern,
 * selection and undo list. The clipboard is shared by the whole process and outlives a test, so
 * each test fills it before it pastes or compares.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include "core/document/ClipboardFormat.h"
#include "core/document/Document.h"
#include "core/model/Material.h"
#include "core/pattern/Pattern.h"
#include "core/ui/Clipboard.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PatternFixtures.h"

namespace {

struct PatternDoc {
    patternfix::CurrentDocument doc;
    PatternDoc() { doc->pattern = new CPattern; }
};

TKstring* selectedText(GFdoc& doc, double x, double y)
{
    auto* text = new TKstring;
    text->x = x;
    text->y = y;
    text->lines = {"AB"};
    doc.pattern->texts.push_back(text);
    doc.addToSelection(text, false);
    return text;
}

// The QByteArray copies the bytes, so a temporary vector will do. The result has no owner until
// the clipboard's setMimeData takes it over.
QMimeData* privateBlock(const std::vector<std::uint8_t>& bytes)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kElementClipboardMimeType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    return data;
}

} // namespace

TEST(Clipboard, CopyAndPasteThroughTheClipboard)
{
    PatternDoc d;
    selectedText(*d.doc, 10, 20);
    ASSERT_TRUE(copyElementsToClipboard(false));
    const PasteView view;
    // The second round shows that a paste leaves the block as it was: both land at 10 + 5 and 20 +
    // 5, not the second at 20 and 30.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pasteFromClipboard(view));
        TKstring* pasted = d.doc->pattern->texts.back();
        EXPECT_EQ(pasted->x, 15.0);
        EXPECT_EQ(pasted->y, 25.0);
        EXPECT_EQ(pasted->lines, std::vector<std::string>{"AB"});
        EXPECT_EQ(d.doc->selection, std::vector<TKelement*>{pasted});
    }
    EXPECT_EQ(d.doc->pattern->texts.size(), 3u);
    // Two pastes make two steps, so the copy recorded none.
    EXPECT_EQ(d.doc->undoList.size(), 2u);
    EXPECT_FALSE(pasteFromClipboard(PasteView{true, {}, {}, {}})); // viewer mode
}

TEST(Clipboard, ABitmapWinsOverThePrivateBlockAndRecordsOneStep)
{
    PatternDoc d;
    ClipboardBlock block;
    // One text in the block, so that an empty text list after the paste proves the bitmap was
    // preferred.
    block.texts.push_back(ClipboardText{});
    QMimeData* data = privateBlock(writeClipboardBlock(block));
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);

    PasteView view;
    view.visibleCentre = {100, 50};
    ASSERT_TRUE(pasteFromClipboard(view));
    EXPECT_TRUE(d.doc->pattern->texts.empty());
    ASSERT_EQ(d.doc->pattern->imagesInFront.size(), 1u);
    TKimage* pasted = d.doc->pattern->imagesInFront[0];
    // Two pixels at 72 to the inch, in millimetres: about 0.706.
    EXPECT_NEAR(pasted->width, 2 / 72.0 * 25.4, 1e-12);
    EXPECT_NEAR(pasted->centre().x, 100.0, 1e-12);
    EXPECT_NEAR(pasted->centre().y, 50.0, 1e-12);
    ASSERT_TRUE(pasted->material->textureImage);
    // Three bytes a pixel, where the RGB32 image holds four.
    EXPECT_EQ(pasted->material->textureImage->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0}));
    EXPECT_EQ(d.doc->undoList.size(), 1u);
    EXPECT_EQ(d.doc->selection, std::vector<TKelement*>{pasted});
}

TEST(Clipboard, PlainTextBecomesATextElement)
{
    PatternDoc d;
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    PasteView view;
    view.clientCentre = {30, 40};
    ASSERT_TRUE(pasteFromClipboard(view));
    ASSERT_EQ(d.doc->pattern->texts.size(), 1u);
    const TKstring* text = d.doc->pattern->texts[0];
    EXPECT_EQ(text->lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(text->x, 30.0);
    EXPECT_EQ(text->y, 40.0);
    EXPECT_GT(text->width, 0.0);
    EXPECT_GT(text->height, 0.0);
    EXPECT_EQ(d.doc->undoList.size(), 1u);
}

TEST(Clipboard, NothingSelectedLeavesTheClipboardAlone)
{
    PatternDoc d;
    QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    EXPECT_FALSE(copyElementsToClipboard(false));
    // Selected only now, so the first refusal is due to the empty selection and the second to
    // viewer mode alone.
    selectedText(*d.doc, 0, 0);
    EXPECT_FALSE(copyElementsToClipboard(true)); // viewer mode
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
}

TEST(Clipboard, ADamagedBlockInsertsNothing)
{
    PatternDoc d;
    // The MIME type is the right one, so the refusal has to come from reading the bytes.
    QGuiApplication::clipboard()->setMimeData(privateBlock({1, 0, 0, 0, 0xFF}));
    EXPECT_FALSE(pasteFromClipboard(PasteView{}));
    EXPECT_TRUE(d.doc->pattern->texts.empty());
    EXPECT_TRUE(d.doc->undoList.empty());
}
