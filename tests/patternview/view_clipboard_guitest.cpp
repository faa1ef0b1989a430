/*
 * Drives copy and paste in the pattern view with real key events and the system clipboard, then
 * checks the pattern, the selection, the undo list and the clipboard text. The fixture shows a
 * focused view in a window with competing shortcuts, so every test can tell a key the view used
 * from one it let through. Tests put texts straight into the pattern or data on the clipboard,
 * press keys, and read the results from the document.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/Clipboard.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"

namespace {

using Lines = std::vector<std::string>;

// The unfolded cube in a pattern view inside a window whose Ctrl+C and Ctrl+V shortcuts count
// the keys that reach them.
class ClipboardKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // With zero margins the view fills the 800 x 600 window, which the tests rely on when they
        // expect its centre at pixel (400, 300).
        layout->addWidget(view);
        for (auto [action, key] : {std::pair{&copyShortcut, QKeySequence("Ctrl+C")}, {&pasteShortcut, QKeySequence("Ctrl+V")}}) {
            action->setShortcut(key);
            window.addAction(action);
        }
        // Qt offers a key to the focused widget before it triggers a shortcut, so a counter rises
        // only when the view declines the key.
        QObject::connect(&copyShortcut, &QAction::triggered, [this] { ++windowCopies; });
        QObject::connect(&pasteShortcut, &QAction::triggered, [this] { ++windowPastes; });
        window.resize(800, 600);
        window.show();
        // A fatal failure here makes googletest skip the test body, so no keys are sent to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        view->setFocus();
        // A known text that a copy would replace: finding it unchanged later proves that nothing
        // was written to the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    }
    void TearDown() override
    {
        // This global outlives the fixture and would otherwise make the view ignore the keys in
        // the next test.
        viewerMode = false;
        resetOptionsToDefaults();
    }
    // Adds the text directly to the pattern, without an undo entry, so tests can count the entries
    // made by pasting alone.
    TKstring* selectedText(double x, double y)
    {
        auto* text = new TKstring;
        text->x = x;
        text->y = y;
        text->width = 20;
        text->height = 8;
        text->lines = {"copy me"};
        text->fontSize = 14;
        text->colour = 0x00FF0000;
        doc.pattern().texts.push_back(text);
        doc->addToSelection(text, false);
        return text;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(view, key, modifiers);
    }

    // Members are destroyed in reverse order: the window goes first and deletes its child view
    // while the document still exists.
    pvfix::UnfoldedDocument doc;
    QWidget window;
    CVuzovuduView* view = new CVuzovuduView(nullptr, &window);
    QAction copyShortcut, pasteShortcut;
    int windowCopies = 0;
    int windowPastes = 0;
};

TEST_F(ClipboardKeys, CopyAndPasteATextByTheKeys)
{
    TKstring* source = selectedText(10, 20);
    const std::size_t undoBefore = doc->undoList.size();
    press(Qt::Key_C);
    EXPECT_TRUE(doc->undoList.size() == undoBefore && source->selected); // copying changes nothing
    press(Qt::Key_V);
    ASSERT_EQ(doc.pattern().texts.size(), 2u);
    TKstring* copy = doc.pattern().texts[1];
    // A paste lands 5 further along both axes than its source: (10, 20) becomes (15, 25).
    EXPECT_EQ(copy->x, 15.0);
    EXPECT_EQ(copy->y, 25.0);
    EXPECT_EQ(copy->width, 20.0);
    EXPECT_EQ(copy->lines, Lines{"copy me"});
    EXPECT_EQ(copy->fontSize, 14);
    EXPECT_EQ(copy->colour, 0x00FF0000u);
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{copy});
    EXPECT_FALSE(source->selected);
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);
    EXPECT_TRUE(isModified());
    EXPECT_EQ(windowCopies + windowPastes, 0); // the view took both keys first

    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier); // copies the copy
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The first paste left the copy selected, so this one starts from x = 15 and gives 20.
    EXPECT_EQ(doc.pattern().texts.back()->x, 20.0);
    EXPECT_EQ(windowCopies + windowPastes, 0);
}

TEST_F(ClipboardKeys, OnlyPartsSelectedLeavesTheClipboardAndPassesTheKeyOn)
{
    doc->addToSelection(doc.pattern().parts[0], false);
    press(Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    EXPECT_EQ(windowCopies, 1);
}

TEST_F(ClipboardKeys, PastedTextSplitsIntoLinesAtTheViewCentreWithTheLastSettings)
{
    iLastTextFontSize = 18;
    sLastTextFontColor = 0x000000FF;
    struct Case {
        const char* text;
        Lines lines;
    };
    // Bare line feeds drop the blank line between the words, while CR LF pairs keep it as an empty
    // string.
    for (const Case& c : {Case{"two\n\nwords", {"two", "words"}}, Case{"two\r\n\r\nwords", {"two", "", "words"}}}) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.text));
        press(Qt::Key_V);
        const TKstring* text = doc.pattern().texts.back();
        EXPECT_EQ(text->lines, c.lines);
        EXPECT_EQ(text->fontSize, 18);
        EXPECT_EQ(text->colour, 0x000000FFu);
        EXPECT_EQ(view->state().pageToScreen({text->x, text->y}), QPoint(400, 300));
        EXPECT_EQ(doc->selection, std::vector<TKelement*>{doc.pattern().texts.back()});
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("\n\n"));
    press(Qt::Key_V);
    // Still the two texts from the loop, since line breaks alone yield no text.
    EXPECT_EQ(doc.pattern().texts.size(), 2u);
    EXPECT_EQ(windowPastes, 1); // nothing pasted: the key went on
}

TEST_F(ClipboardKeys, APictureWinsOverTextAndIsCentredInTheVisiblePart)
{
    // Shifts the page so that the middle of the visible part differs from that of the fitted view.
    view->state().panX += 30;
    auto* data = new QMimeData;
    data->setText(QStringLiteral("text"));
    QImage image(360, 180, QImage::Format_RGB32);
    image.fill(Qt::blue);
    data->setImageData(image);
    // The clipboard takes ownership of the data, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    press(Qt::Key_V);
    EXPECT_TRUE(doc.pattern().texts.empty());
    ASSERT_EQ(doc.pattern().imagesInFront.size(), 1u);
    const TKimage* pasted = doc.pattern().imagesInFront[0];
    // 360 pixels at 72 per inch are 5 inches, or 127 mm.
    EXPECT_NEAR(pasted->width, 127.0, 1e-9);
    const qvx::Vec2 centre =
        (view->state().screenToPage(QPoint(0, 0)) + view->state().screenToPage(QPoint(800, 600))) * 0.5;
    EXPECT_NEAR(pasted->centre().x, centre.x, 1e-9);
    EXPECT_NEAR(pasted->centre().y, centre.y, 1e-9);
    EXPECT_EQ(doc->undoList.size(), 1u);
}

TEST_F(ClipboardKeys, NothingInViewerMode)
{
    selectedText(10, 20);
    viewerMode = true;
    press(Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    press(Qt::Key_V);
    // The clipboard still holds pasteable text, so only viewer mode keeps the count at one.
    EXPECT_EQ(doc.pattern().texts.size(), 1u);
    EXPECT_TRUE(doc->undoList.empty());
}

} // namespace
