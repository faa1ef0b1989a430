/*
 * Tests the text tool, edit mode 5, in the pattern view: clicking, dragging, double-clicking and
 * the cursor. The fixture builds a small scene and replaces the editTextElement callback, so a
 * request to edit is stored in a list and no dialog opens. Most tests feed presses, moves and
 * releases straight to the gesture handler, then look at that list, the selection, the undo list
 * and the element positions. The last test has no such replacement and goes from a real mouse
 * click through the real dialog to the new text in the pattern.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternGestures.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"

namespace {

// A square part of 40 mm at (20, 20) and a text at (100, 20) in an 800 x 600 view at zoom 2
// with the text tool; the text dialog is recorded instead of shown.
class TextToolScene : public ::testing::Test {
protected:
    // The order matters: the object needs the model, the part needs both pattern and object, and
    // the extent and page count are updated only once both elements are in place. The edit mode is
    // kept in the global and in the view, so both are set.
    void SetUp() override
    {
        resetOptionsToDefaults();
        setModifiedFlag(false);
        doc->model = new CModel(doc.get());
        object = new CModelObject(doc->model);
        doc->model->objects.push_back(object);
        doc->pattern = new CPattern;
        part = patternfix::squarePart(*doc->pattern, *object, 20, 20, 40);
        text = pvfix::addText(*doc->pattern, 100, 20, 30, 10);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(false);
        view.resize(800, 600);
        state().setClientSize(800, 600);
        state().zoom = 2.0;
        g_editMode = 5;
        view.setEditMode(5);
        // Takes the place of opening the dialog. A null text in the record means that a new text
        // was requested at that point.
        g().editTextElement = [this](TKstring* t, const QPoint& p) { edits.push_back({t, p}); };
    }
    void TearDown() override { pvfix::resetViewGlobals(); }
    PatternViewState& state() { return view.state(); }
    PatternGestures& g() { return view.gestures(); }
    QPoint px(const qvx::Vec2& page) { return state().pageToScreen(page); }
    // Calls the handlers directly, without Qt events. The release passes no button flag because
    // the button is already up by then.
    void click(const QPoint& at)
    {
        g().lButtonDown(kMouseFlagLeft, at);
        g().lButtonUp(0, at);
    }
    // A single move straight to the end point is enough for the gesture to count as a drag.
    void drag(const QPoint& from, const QPoint& to)
    {
        g().lButtonDown(kMouseFlagLeft, from);
        g().mouseMove(kMouseFlagLeft, to);
        g().lButtonUp(0, to);
    }

    // The point is in client pixels, as the handler received it, not in page units. The comparison
    // operator lets whole records be compared in one check.
    struct Edit {
        TKstring* text;
        QPoint at;
        bool operator==(const Edit&) const = default;
    };
    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    CModelObject* object = nullptr;
    TKpart* part = nullptr;
    TKstring* text = nullptr;
    CVuzovuduView view{nullptr};
    std::vector<Edit> edits;
};

TEST_F(TextToolScene, AClickEditsTheTextUnderItOrPlacesANewOne)
{
    // The part spans 20 to 60 on both axes, so (40, 40) is its centre. The text spans (100, 20) to
    // (130, 30) with its centre at (115, 25), and (100, 120) touches neither.
    struct Case {
        const char* what;
        qvx::Vec2 at;
        bool onText;
    } cases[] = {
        {"part", {40, 40}, false},
        {"text", {115, 25}, true},
        {"empty paper", {100, 120}, false},
    };
    for (const Case& c : cases) {
        edits.clear();
        click(px(c.at));
        ASSERT_EQ(edits.size(), 1u) << c.what;
        // A click on the part counts like one on empty paper: a new text is requested there, and
        // the part is not edited.
        EXPECT_EQ(edits[0], (Edit{c.onText ? text : nullptr, px(c.at)})) << c.what;
        // What the press selected is released again.
        EXPECT_TRUE(doc->selection.empty()) << c.what;
    }
    // A link text is edited like any other, never opened.
    text->lines = {"https://example.org"};
    edits.clear();
    click(px({115, 25}));
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(doc->undoList.empty());
}

TEST_F(TextToolScene, DraggingMovesTextsAndPartsWithOneUndoStep)
{
    // Snapping would round the new positions to the grid and spoil the exact values below.
    bSnapToGrid = false;
    // At zoom 2 a move of (40, 20) pixels is (20, 10) page units, which takes the text from (100,
    // 20) to (120, 30).
    drag(px({115, 25}), px({115, 25}) + QPoint(40, 20));
    EXPECT_NEAR(text->x, 120.0, 1e-9);
    EXPECT_NEAR(text->y, 30.0, 1e-9);
    EXPECT_EQ(doc->undoList.size(), 1u);
    EXPECT_TRUE(isModified());
    EXPECT_TRUE(doc->selection.empty());
    // Once the mouse has moved the text, the release must not request an edit as a click would.
    EXPECT_TRUE(edits.empty());

    // 20 pixels to the left are 10 page units, so the part goes from x = 20 to 10 and adds its own
    // undo step.
    drag(px({40, 40}), px({40, 40}) + QPoint(-20, 0));
    EXPECT_NEAR(part->x, 10.0, 1e-9);
    EXPECT_EQ(doc->undoList.size(), 2u);
    EXPECT_TRUE(doc->selection.empty());
    // A drag that starts on empty paper moves nothing.
    drag(px({100, 120}), px({100, 120}) + QPoint(40, 0));
    EXPECT_NEAR(text->x, 120.0, 1e-9);
    EXPECT_EQ(doc->undoList.size(), 2u);
}

TEST_F(TextToolScene, DoubleClickEditsOnlyTexts)
{
    // Selected beforehand to show the difference: a double click on the part leaves the selection
    // alone, while one on the text requests an edit and clears it.
    doc->selectOnly(part);
    EXPECT_FALSE(g().lButtonDblClk(kMouseFlagLeft, px({40, 40})));
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{part});
    EXPECT_FALSE(g().lButtonDblClk(kMouseFlagLeft, px({115, 25})));
    EXPECT_EQ(edits, (std::vector<Edit>{{text, px({115, 25})}}));
    EXPECT_TRUE(doc->selection.empty());
}

TEST_F(TextToolScene, TheToolShowsItsOwnCursor)
{
    pvfix::moveMouse(view, px({40, 40}));
    EXPECT_EQ(view.currentCursorKind(), ViewCursor::Tool);
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    // Away from the text tool, the view has to go back to the default cursor over empty paper.
    view.setEditMode(1);
    g_editMode = 1;
    pvfix::moveMouse(view, px({100, 120}));
    EXPECT_EQ(view.currentCursorKind(), ViewCursor::Default);
}

// The whole way through the real text dialog: a click on empty paper, a line typed, OK.
TEST(TextToolDialog, AClickOnEmptyPaperPlacesTheTypedText)
{
    pvfix::UnfoldedDocument doc;
    bSnapToGrid = false;
    g_showGuide = false;
    CVuzovuduView view(nullptr);
    view.resize(800, 600);
    view.state().setClientSize(800, 600);
    g_editMode = 5;
    view.setEditMode(5);
    const QPoint at(40, 40);
    // Guards the premise of the test: if an element lay under this pixel, the click might edit or
    // select it instead of placing a new text.
    ASSERT_EQ(view.state().picker.elementAt(at, kPickAny), nullptr);
    bool shown = false;
    // Queued before the click because the modal dialog blocks until it is closed; the timer then
    // fires inside its event loop. If no dialog is up, the function returns early and shown stays
    // false, which fails the check below.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        shown = true;
        dialog->findChild<QPlainTextEdit*>("ctl_1017")->setPlainText("typed here");
        dialog->accept();
    });
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(shown);
    ASSERT_EQ(doc.pattern().texts.size(), 1u);
    const TKstring* placed = doc.pattern().texts[0];
    EXPECT_EQ(placed->lines, std::vector<std::string>{"typed here"});
    // The text must sit at the page point under the click, and placing it through the dialog must
    // cost exactly one undo step.
    const qvx::Vec2 page = view.state().screenToPage(at);
    EXPECT_NEAR(placed->x, page.x, 1e-9);
    EXPECT_NEAR(placed->y, page.y, 1e-9);
    EXPECT_EQ(doc->undoList.size(), 1u);
    // There is no fixture here, so the edit mode and the other view globals are reset by hand for
    // the tests that follow.
    pvfix::resetViewGlobals();
}

} // namespace
