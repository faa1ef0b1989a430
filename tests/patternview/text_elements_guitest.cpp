/*
 * Exercises the text elements of a pattern: splitting strings into lines, placing texts from a
 * string or a file, the data behind the text dialog, duplicating, finding, and clicking on links.
 * The tests usually put TKstring objects straight into the pattern, call a function with the view
 * state, and then check the pattern, selection, undo list and recorded messages. The functions get
 * the view but not the document, so a test needs its document set up before it calls them.
 * Last-used font, colour and spacing are globals that the dialog functions both read and write,
 * which makes them state shared between tests. Tests of real widgets send key and mouse events and
 * find the controls by object name.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternViewState.h"
#include "patternview/TextElements.h"
#include "patternview/ui/DialogTextFind.h"
#include "patternview/ui/TextInputDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/patternview/PatternViewFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

using Lines = std::vector<std::string>;

// Members are built in the order doc, ui, view and destroyed in reverse, so the document and the
// message recorder exist for the whole life of the view state.
class TextView : public ::testing::Test {
protected:
    // The client size is set before the fit so that the fit has an area to work with. Clearing the
    // modified flag comes last, so that isModified() in a test reports only what that test did.
    void SetUp() override
    {
        view.setClientSize(800, 600);
        view.fitToPaper();
        setModifiedFlag(false);
    }
    // Several tests overwrite the iLast... and sLast... globals, and applyTextDialog leaves
    // g_textSettingsUsed true. Without this reset those values would leak into the next test.
    void TearDown() override
    {
        resetOptionsToDefaults();
        g_textSettingsUsed = false;
    }
    // Pushes the text straight into the pattern, so it adds no undo step and selects nothing. It
    // is measured first because centre(), and with it each click and pan check, needs a width and
    // height.
    TKstring* text(const Lines& lines, double x = 10, double y = 20)
    {
        auto* t = new TKstring;
        t->lines = lines;
        t->x = x;
        t->y = y;
        measureTextElement(*t, nullptr);
        doc.pattern().texts.push_back(t);
        return t;
    }
    // Binary mode keeps the CR and LF bytes exactly as given on each platform. The stream is a
    // temporary that closes at the end of its statement, so the file is complete on disk before
    // the path is returned.
    std::string file(const std::string& bytes)
    {
        const std::string path = (makeTempFolder() / "t.txt").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    pvfix::UnfoldedDocument doc;
    RecordingCoreUi ui;
    PatternViewState view;
};

TEST(TextLines, SplitAtLineFeedsSkippingEmptyPiecesAndTrailingCarriageReturns)
{
    struct Case {
        const char* text;
        Lines lines;
    };
    // Emptiness is judged before carriage returns are stripped. "one\r\n\r\ntwo" splits into
    // "one\r", "\r" and "two", and the middle piece survives as an empty line, while the empty
    // piece in "one\n\ntwo\n" is dropped. All trailing carriage returns go, so "a\r\r" becomes
    // "a".
    const Case cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "two"}},
        {"one\r\n\r\ntwo", {"one", "", "two"}},
        {"a\r\r\nb\r", {"a", "b"}},
        {"\n\n", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitTextLines(c.text), c.lines) << c.text;
}

TEST_F(TextView, TextFromAStringTakesTheLastSettings)
{
    iLastTextFontSize = 20;
    sLastTextFontName = "DejaVu Sans";
    sLastTextFontColor = 0x00112233;
    // Deliberately large: the element is expected to carry a spacing of 1000, not the stored 2000.
    iLastTextLineSpaceMM = 2000;
    const QPoint at(400, 300);
    TKstring* t = makeTextElementFromText(view, "ab\ncd", at);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lines, (Lines{"ab", "cd"}));
    EXPECT_EQ(t->fontSize, 20);
    EXPECT_EQ(t->fontFace, "DejaVu Sans");
    EXPECT_EQ(t->colour, 0x00112233u);
    EXPECT_EQ(t->lineSpacing, 1000);
    EXPECT_EQ(t->x, view.screenToPage(at).x);
    EXPECT_EQ(t->y, view.screenToPage(at).y);
    EXPECT_GT(t->width, 0.0);
    // Two lines and the spacing between them.
    TKstring one = *t;
    // The copy keeps font and spacing, so measuring it with one line gives the height of a line
    // with no spacing in it.
    one.lines = {"ab"};
    measureTextElement(one, nullptr);
    EXPECT_NEAR(t->height, 2 * one.height + 1000, 1e-9);
    // Making a text records no undo step, unlike placeTextFileAtCursor and applyTextDialog, which
    // add one for each change.
    EXPECT_TRUE(doc->undoList.empty());

    iLastTextFontSize = 4; // out of range: 36
    EXPECT_EQ(makeTextElementFromText(view, "x", at)->fontSize, 36);
    // "\r\n" yields the piece "\r", which is stripped to an empty line, so there is still a text
    // to make. "\n\n" yields only empty pieces, hence no lines and a null result that callers must
    // check for.
    EXPECT_EQ(makeTextElementFromText(view, "\r\n", at)->lines, Lines{""}); // one empty line
    EXPECT_EQ(makeTextElementFromText(view, "\n\n", at), nullptr);            // no line at all
    EXPECT_EQ(makeTextElementFromText(view, "", at), nullptr);
}

TEST_F(TextView, ATextFileGivesOneTextPerParagraphWithOneUndoStep)
{
    // Already selected before the file is placed, to show that the new texts join the selection
    // instead of replacing it.
    TKstring* before = text({"selected"});
    doc->addToSelection(before, false);
    const std::size_t undoBefore = doc->undoList.size();
    // The leading bytes are a UTF-8 byte order mark, which must not reach the first line. The
    // literal is broken after it because a hex escape would swallow the "f" of "first" as another
    // digit. The three blank lines count as one paragraph break, and 0xFF, never valid in UTF-8,
    // must come back as U+FFFD, the bytes EF BF BD.
    const std::string path = file("\xEF\xBB\xBF" "first\r\nline two\r\n\r\n\r\n\r\nsecond \xFF end");
    ASSERT_TRUE(placeTextFileAtCursor(view, path, QPoint(100, 100)));
    auto& texts = doc.pattern().texts;
    ASSERT_EQ(texts.size(), 3u);
    const TKstring* a = texts[1];
    const TKstring* b = texts[2];
    EXPECT_EQ(a->lines, (Lines{"first", "line two"}));
    EXPECT_EQ(b->lines, (Lines{"second \xEF\xBF\xBD end"}));
    // The second paragraph starts 5 page units below the bottom of the first, in the same column.
    // The tolerance is one screen pixel expressed in page units.
    EXPECT_NEAR(b->y, a->y + a->height + 5.0, 1.0 / view.zoom);
    EXPECT_NEAR(b->x, a->x, 1.0 / view.zoom);
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);
    // The earlier selection stays in front and the new texts follow in file order.
    EXPECT_EQ(doc->selection, (std::vector<TKelement*>{before, texts[1], texts[2]}));
    EXPECT_TRUE(isModified());
}

TEST_F(TextView, UnreadableTextFilesShowString113AndChangeNothing)
{
    // One byte over the limit, so this is the smallest file that has to be refused. The other two
    // paths are a folder and a file that does not exist.
    const std::string big = file(std::string(kMaxTextFileBytes + 1, 'a'));
    for (const std::string& path : {big, makeTempFolder().string(), std::string("/no/such/file.txt")}) {
        EXPECT_FALSE(placeTextFileAtCursor(view, path, QPoint(0, 0)));
    }
    // One message for each of the three failures.
    EXPECT_EQ(ui.count(113), 3);
    EXPECT_TRUE(doc.pattern().texts.empty());
    EXPECT_TRUE(doc->undoList.empty());
}

TEST_F(TextView, DialogValuesInInches)
{
    // With this unit the dialog shows line spacing in points, while the element keeps it in
    // millimetres: 2 / 25.4 * 72 = 5.669291.
    iLengthUnitID = 1;
    TKstring* t = text({"a", "b"});
    t->lineSpacing = 2;
    t->fontSize = 36;
    const TextDialogData edit = textDialogDataFor(view, t);
    // Caption 154 stands for editing an existing text and 152 for a new one; the input dialog test
    // below shows the titles they turn into.
    EXPECT_EQ(edit.captionId, 154);
    EXPECT_EQ(edit.text, "a\r\nb");
    EXPECT_EQ(edit.sizeText, "36");
    EXPECT_EQ(edit.spacingText, "5.669291"); // 2 mm in points, as kept
    view.textDefaults.lineSpacing = 2;
    const TextDialogData fresh = textDialogDataFor(view, nullptr);
    EXPECT_EQ(fresh.captionId, 152);
    EXPECT_EQ(fresh.spacingText, "5.669291");
    EXPECT_TRUE(fresh.points);

    // Points typed are kept as the nearest whole millimetre; what the dialog shows reads back as it.
    TextDialogData result = edit;
    result.colour = 0x0000FF;
    const double x = t->x, y = t->y;
    // Typed points are converted by 25.4 / 72 and rounded: 14 gives 4.94 and so 5, 8 gives 2.82
    // and so 3, 6 gives 2.12 and so 2. Feeding back the displayed 5.669291 must give 2 again, or
    // opening and confirming the dialog would change the text.
    for (const auto& [typed, mm] : {std::pair{"14", 5}, std::pair{"5.669291", 2}, std::pair{"8", 3}, std::pair{"6", 2}}) {
        SCOPED_TRACE(typed);
        result.spacingText = typed;
        ASSERT_EQ(applyTextDialog(view, t, {}, result), t);
        EXPECT_EQ(t->lineSpacing, mm);
    }
    // The point argument counts only for new texts. An existing one stays where it was, although
    // an empty point was passed.
    EXPECT_EQ(t->x, x);
    EXPECT_EQ(t->y, y);
    EXPECT_EQ(t->colour, 0x0000FFu);
    // Applying the dialog also records the values as last used and as the defaults of this view,
    // from which later new texts start.
    EXPECT_TRUE(g_textSettingsUsed);
    EXPECT_EQ(iLastTextLineSpaceMM, 2);
    EXPECT_EQ(sLastTextFontColor, 0x0000FFu);
    EXPECT_EQ(iLastTextFontSize, 36);
    EXPECT_EQ(view.textDefaults.colour, 0x0000FFu);
}

TEST_F(TextView, StoredSettingsFillOnlyTheFirstNewText)
{
    // The flag is used up by the first request for a new text: that call takes the stored values
    // and clears the flag. The next call returns to the view's own defaults, 10 and "Segoe UI", so
    // the stored values are not carried over into them.
    bLoadLastTextInfo = true;
    iLastTextFontSize = 48;
    sLastTextFontName = "Stored Face";
    EXPECT_EQ(textDialogDataFor(view, nullptr).sizeText, "48");
    EXPECT_FALSE(bLoadLastTextInfo);
    const TextDialogData second = textDialogDataFor(view, nullptr);
    EXPECT_EQ(second.sizeText, "10");
    EXPECT_EQ(second.face, "Segoe UI");
}

TEST_F(TextView, NewTextsAreCreatedAtThePointAndEmptiedTextsDeleted)
{
    const std::size_t undoBefore = doc->undoList.size();
    TextDialogData data = textDialogDataFor(view, nullptr);
    // Nothing but line breaks counts as empty here, so no text is made and no undo step is added.
    // This differs from makeTextElementFromText, which turns "\r\n" into a text with one empty
    // line.
    data.text = "\r\n\r\n";
    EXPECT_EQ(applyTextDialog(view, nullptr, QPoint(10, 10), data), nullptr);
    EXPECT_EQ(doc->undoList.size(), undoBefore);
    data.text = "hello";
    TKstring* created = applyTextDialog(view, nullptr, QPoint(200, 150), data);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->x, view.screenToPage(QPoint(200, 150)).x);
    EXPECT_GT(created->width, 0.0);
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);

    TKstring* other = text({"other"});
    doc->addToSelection(created, false);
    doc->addToSelection(other, false);
    doc->groupSelection();
    doc->clearSelection(false);
    // Selected again so that the deletion below has to clean up three places: the pattern's list,
    // the selection and the group.
    doc->addToSelection(created, false);
    TKgroup* group = doc.pattern().groups.at(0);
    data.text = "\r\n";
    // Confirming an existing text with empty content deletes it and returns null. The group lives
    // on with its one remaining member.
    EXPECT_EQ(applyTextDialog(view, created, {}, data), nullptr);
    EXPECT_EQ(doc.pattern().texts, std::vector<TKstring*>{other});
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(group->members, std::vector<TKelement*>{other});
    // One step for creating and one for deleting; grouping and selecting add none.
    EXPECT_EQ(doc->undoList.size(), undoBefore + 2);
}

TEST_F(TextView, DuplicateKeepsTheGroupAndLeavesNothingSelected)
{
    TKstring* a = text({"a"});
    TKstring* b = text({"b"}, 50, 50);
    doc->addToSelection(a, false);
    doc->addToSelection(b, false);
    doc->groupSelection();
    doc->clearSelection(false);
    // Only one member of the group is selected, so only that text is copied, yet the copy has to
    // join the group.
    doc->addToSelection(a, false);
    const std::size_t undoBefore = doc->undoList.size();
    ASSERT_TRUE(duplicateSelectedText(view));
    // The copy is appended, so it is the last text in the pattern.
    TKstring* copy = doc.pattern().texts.back();
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->lines, a->lines);
    // The copy is shifted by 5 page units on both axes, so it does not cover the original exactly.
    EXPECT_EQ(copy->x, a->x + 5);
    EXPECT_EQ(copy->y, a->y + 5);
    EXPECT_EQ(copy->owner, a->owner);
    EXPECT_EQ(a->owner->members.back(), copy);
    EXPECT_EQ(copy->selected, 0);
    EXPECT_TRUE(doc->selection.empty());
    EXPECT_EQ(doc->undoList.size(), undoBefore + 1);
    // The first call left the selection empty, so there is nothing to copy and the call reports
    // false.
    EXPECT_FALSE(duplicateSelectedText(view)); // nothing selected
}

TEST_F(TextView, FindNextIgnoresCaseWrapsOnceAndPansWithoutZooming)
{
    // The match is on the second line and in other letter case, so a search of the first line
    // only, or an exact comparison, would miss it.
    TKstring* a = text({"xx", "A HELLO B"}, 10, 10);
    text({"nothing"}, 100, 10);
    TKstring* c = text({"say Hello"}, 150, 200);
    const double zoom = view.zoom;
    EXPECT_EQ(findNextText(view, "hello"), a);
    EXPECT_EQ(findNextText(view, "hello"), c);
    // The hit is moved to the middle of the 800 x 600 client, (400, 300), within a pixel, while
    // the zoom stays as it was.
    const QPoint centre = view.pageToScreen(c->centre());
    EXPECT_NEAR(centre.x(), 400, 1);
    EXPECT_NEAR(centre.y(), 300, 1);
    EXPECT_EQ(view.zoom, zoom);
    EXPECT_EQ(findNextText(view, "hello"), a); // wraps
    EXPECT_EQ(doc->selection, std::vector<TKelement*>{a});
    EXPECT_EQ(findNextText(view, "SAY"), c);
    EXPECT_EQ(findNextText(view, "say"), c); // the only match is found again, after all the others
    EXPECT_EQ(findNextText(view, "absent"), nullptr);
    EXPECT_EQ(ui.messages.back().text, "Text not found.");
    // A failed search also drops the selection left by the previous hit.
    EXPECT_TRUE(doc->selection.empty());
}

TEST_F(TextView, FindTextWindowStepsThroughTheMatchesAndStaysOpen)
{
    CVuzovuduView pane(nullptr);
    // The pane is never shown, so its state is given the client size directly as well.
    pane.resize(800, 600);
    pane.state().setClientSize(800, 600);
    TKstring* a = text({"Label one"});
    TKstring* b = text({"label two"}, 60, 60);
    CDialogTextFind find;
    find.show();
    auto* edit = find.findChild<QLineEdit*>("ctl_1056");
    // Return on an empty field must not start a search, which would otherwise report "Text not
    // found."
    QTest::keyClick(edit, Qt::Key_Return); // empty: nothing
    EXPECT_TRUE(ui.messages.empty());
    QTest::keyClicks(edit, "LABEL");
    // The third Return wraps from the last match back to the first.
    for (TKstring* expected : {a, b, a}) {
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(doc->selection, std::vector<TKelement*>{expected});
    }
    EXPECT_TRUE(find.isVisible());
    EXPECT_EQ(edit->text(), "LABEL");
}

// Records the addresses handed to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Has to be a slot of a Q_OBJECT class because QDesktopServices calls the handler by its name.
    // That is also why the generated moc file is included at the end.
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(TextView, ClickingALinkTextAsksAndOpensOnlyWellFormedAddresses)
{
    UrlRecorder recorder;
    // Unregisters the handlers in a destructor so that it happens even when an ASSERT leaves the
    // test early. Declared after the recorder, it is destroyed first, so no handler outlives the
    // object it points to.
    struct Unset {
        ~Unset()
        {
            QDesktopServices::unsetUrlHandler("http");
            QDesktopServices::unsetUrlHandler("https");
        }
    } unset;
    QDesktopServices::setUrlHandler("http", &recorder, "open");
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    CVuzovuduView pane(nullptr);
    pane.resize(800, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.state().fitToPaper();
    // The upper-case scheme must still be recognised as a link, and the percent sequence must
    // appear unchanged in the question.
    TKstring* link = text({"HTTPS://example.com/100%25s", "more"}, 10, 10);
    TKstring* broken = text({"http://"}, 100, 10);
    TKstring* second = text({"see", "http://example.com"}, 100, 100);
    auto click = [&](TKstring* t) { QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.state().pageToScreen(t->centre())); };

    // One answer is queued, so the first click is declined. The second click finds the queue used
    // up and goes on to open the address.
    ui.answers = {MsgResult::No};
    click(link);
    EXPECT_TRUE(recorder.opened.empty());
    click(link);
    ASSERT_EQ(ui.count(346), 2);
    EXPECT_EQ(ui.messages.back().text,
              "Do you want to open the following URL in your browser?\nHTTPS://example.com/100%25s");
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0].host(), "example.com");
    click(broken); // asked, but never handed to the desktop
    EXPECT_EQ(ui.count(346), 3);
    click(second); // a link on the second line is no link
    EXPECT_EQ(ui.count(346), 3);
    EXPECT_EQ(recorder.opened.size(), 1u);
}

TEST_F(TextView, InputDialogKeysSizesAndFaces)
{
    TextDialogData data = textDialogDataFor(view, nullptr);
    // The proposed face, "Segoe UI", is not in this list, so the dialog has to choose another.
    const QStringList fonts{"Installed Face", "Other"};
    {
        CTextInputDialog dialog(data, fonts);
        EXPECT_EQ(dialog.windowTitle(), "Input Text");
        auto* sizes = dialog.findChild<QComboBox*>("ctl_1137");
        QStringList items;
        for (int i = 0; i < sizes->count(); ++i)
            items << sizes->itemText(i);
        EXPECT_EQ(items.join(' '), "8 10 12 14 16 24 32 48 64 72");
        dialog.show();
        auto* edit = dialog.findChild<QPlainTextEdit*>("ctl_1017");
        edit->setFocus();
        QTest::keyClicks(edit, "one");
        // Shift+Return breaks the line, while plain Return confirms the dialog.
        QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(edit, "two");
        // Size 4 is refused with message 120 and the dialog stays open for correction.
        // makeTextElementFromText instead replaces the same size by 36.
        sizes->setEditText("4");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(ui.count(120), 1);
        EXPECT_TRUE(dialog.isVisible());
        sizes->setEditText("12");
        // Differs from the offered name only in letter case, which is enough for it not to count
        // as chosen.
        dialog.findChild<QComboBox*>("ctl_1118")->setEditText("installed face");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
        EXPECT_EQ(dialog.values().text, "one\r\ntwo");
        // Not one of the offered names: the proposed face instead.
        EXPECT_EQ(dialog.values().face, proposedFontFace("installed face", fonts).toStdString());
        EXPECT_EQ(dialog.values().sizeText, "12");
    }
    data.captionId = 154;
    CTextInputDialog dialog(data, fonts);
    EXPECT_EQ(dialog.windowTitle(), "Edit Text");
    dialog.findChild<QComboBox*>("ctl_1118")->setEditText("Installed Face");
    dialog.accept();
    EXPECT_EQ(dialog.values().face, "Installed Face");
}

TEST_F(TextView, AMissingFaceIsProposedAsThePlatformsSansFace)
{
    // QFontInfo reports the family the platform really resolves to, not the one asked for, so the
    // expected name is found at run time instead of being fixed in the test.
    QFont probe(QStringLiteral("sans-serif"));
    probe.setStyleHint(QFont::SansSerif);
    const QString sans = QFontInfo(probe).family();
    ASSERT_FALSE(sans.isEmpty());
    TextDialogData data = textDialogDataFor(view, nullptr);
    ASSERT_EQ(data.face, "Segoe UI"); // the built-in default, which this machine lacks
    // The order of preference is the wanted face if it is offered, then the platform's sans face,
    // then the first name in sorted order, "Alpha" although "Zeta" is listed first. With an empty
    // list the wanted face stays.
    struct {
        std::string face;
        QStringList fonts;
        QString proposed;
    } cases[] = {
        {"Segoe UI", {"Zeta", sans, "Alpha"}, sans},
        {"Zeta", {"Zeta", sans, "Alpha"}, "Zeta"},  // an installed face stays
        {"Segoe UI", {"Zeta", "Alpha"}, "Alpha"},   // no sans face offered: the first name
        {"Segoe UI", {}, "Segoe UI"},               // nothing offered: nothing to choose
    };
    for (const auto& c : cases) {
        data.face = c.face;
        CTextInputDialog dialog(data, c.fonts);
        EXPECT_EQ(dialog.findChild<QComboBox*>("ctl_1118")->currentText(), c.proposed) << c.face;
        dialog.accept();
        EXPECT_EQ(QString::fromStdString(dialog.values().face), c.proposed) << c.face;
    }
    // The window's own list: the default face is offered and proposed when Segoe UI is missing.
    if (!installedFontNames().contains(QStringLiteral("Segoe UI"))) {
        data.face = "Segoe UI";
        CTextInputDialog dialog(data, installedFontNames());
        // The list depends on the machine, so the only thing checked is that the missing face is
        // not proposed.
        EXPECT_NE(dialog.findChild<QComboBox*>("ctl_1118")->currentText(), QStringLiteral("Segoe UI"));
    }
}

TEST_F(TextView, ColourButtonOffersTheSixteenCustomColours)
{
    iCustomColors[3] = 0x00332211; // red 0x11, green 0x22, blue 0x33
    CTextInputDialog dialog(textDialogDataFor(view, nullptr), {"Face"});
    QColor offered;
    // Queued before the click because the click does not return until the colour dialog closes.
    // The timer fires inside that dialog's own event loop, where it is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(colours, nullptr);
        offered = QColorDialog::customColor(3);
        // Changes a custom colour while the dialog is open, to show that the sixteen slots are
        // copied back to iCustomColors afterwards.
        QColorDialog::setCustomColor(5, QColor(1, 2, 3));
        colours->setCurrentColor(QColor(0x40, 0x80, 0xC0));
        colours->accept();
    });
    dialog.findChild<QPushButton*>("ctl_1121")->click();
    EXPECT_EQ(offered, QColor(0x11, 0x22, 0x33));
    // Colours are stored with red in the lowest byte, so (1, 2, 3) becomes 0x00030201 and the
    // chosen (0x40, 0x80, 0xC0) becomes 0x00C08040.
    EXPECT_EQ(iCustomColors[5], 0x00030201u);
    EXPECT_EQ(dialog.values().colour, 0x00C08040u);
}

} // namespace

#include "text_elements_guitest.moc"
