/*
 * Drives the parts list dialog through simulated Qt mouse and key events and compares it with the
 * document behind it. A scene object builds a model and a pattern of square parts, and puts the
 * global tool and viewer flag back when the test ends. Tests click rows or buttons, then compare
 * the rows with the document's selection, part names, undo list and modified flag. Changes made
 * outside the dialog reach it through viewSignals(). Menus and modal dialogs run their own event
 * loop, so the reaction to them is queued before the click that opens them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QDeadlineTimer>
#include <QTimer>

#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "core/ui/DialogResizer.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/PartsListDialog.h"
#include "platform/SettingsStore.h"
#include "tests/support/PatternFixtures.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestEnv.h"

namespace {

// A document with `n` square parts named "part#", all unselected, and the recording CoreUi.
struct ListScene {
    // The old tool and viewer flag are saved before the tool becomes 6, the value for which the
    // dialog is shown. The squares are 20 wide and start 30 apart, so three of them begin at x =
    // 10, 40 and 70 without touching.
    explicit ListScene(int n = 3)
    {
        resetOptionsToDefaults();
        savedTool = g_editMode;
        savedViewer = viewerMode;
        g_editMode = 6;
        doc->model = new CModel(doc.get());
        object = new CModelObject(doc->model);
        doc->model->objects.push_back(object);
        doc->pattern = new CPattern;
        for (int i = 0; i < n; ++i)
            patternfix::squarePart(*doc->pattern, *object, 10 + 30 * i, 10, 20);
        // The undo step comes before the flag is cleared, so a test that later finds isModified()
        // true knows its own action set it.
        doc->pushUndo(kUndoPatternEdit);
        setModifiedFlag(false); // the scene as opened
    }
    ~ListScene()
    {
        g_editMode = savedTool;
        viewerMode = savedViewer;
        setModifiedFlag(false);
        resetOptionsToDefaults();
    }
    std::vector<std::string> itemTexts(const CPartsListDialog& d) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < d.list()->count(); ++i)
            out.push_back(d.list()->item(i)->text().toStdString());
        return out;
    }
    // Collects the parts in row order, so a test can compare the result directly with
    // doc->selection, order included.
    std::vector<TKelement*> selectedItemParts(const CPartsListDialog& d) const
    {
        std::vector<TKelement*> out;
        for (int i = 0; i < d.list()->count(); ++i)
            if (d.list()->item(i)->isSelected())
                out.push_back(CPartsListBox::partOf(d.list()->item(i)));
        return out;
    }
    void clickItem(CPartsListDialog& d, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        // Item rectangles are in viewport coordinates, so the click has to go to the viewport and
        // not to the list widget itself.
        const QRect r = d.list()->visualItemRect(d.list()->item(row));
        QTest::mouseClick(d.list()->viewport(), button, Qt::NoModifier, r.center());
    }

    // Declared before doc, so it is constructed earlier and destroyed later: the recorder is there
    // for the document's whole life.
    RecordingCoreUi ui;
    patternfix::CurrentDocument doc;
    CModelObject* object = nullptr;
    int savedTool = 1;
    bool savedViewer = false;
};

// Runs `action` on the modal dialog or popup that the event loop shows next.
void whenShown(std::function<void(QWidget*)> action, QDeadlineTimer until = QDeadlineTimer(kEventWaitMs))
{
    // Call this before the action that opens the window, because that action blocks and the timer
    // then fires inside the nested event loop. A modal dialog is preferred to a popup. If neither
    // is there yet, the same deadline is passed on to the next try, so repeated tries do not
    // lengthen the total wait.
    QTimer::singleShot(10, [action, until] {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr)
            w = QApplication::activePopupWidget();
        if (w == nullptr && !until.hasExpired()) {
            whenShown(action, until);
            return;
        }
        // Reached without a window once the deadline has passed; the macro then returns from the
        // lambda, so action does not get a null widget.
        ASSERT_NE(w, nullptr);
        action(w);
    });
}

TEST(PartsList, ItemsAreDisplayNamesWithThePartAsData)
{
    ListScene s;
    // The "#" is replaced by a number counted per name: the two "A#" parts become A1 and A2, while
    // the one remaining "part#" becomes part1.
    s.doc->pattern->parts[1]->name = "A#";
    s.doc->pattern->parts[2]->name = "A#";
    s.doc->addToSelection(s.doc->pattern->parts[2], false);
    CPartsListDialog d;
    EXPECT_EQ(s.itemTexts(d), (std::vector<std::string>{"A1", "A2", "part1"}));
    // The A parts were at indices 1 and 2, yet after the dialog is built they are rows 0 and 1 and
    // still match parts[i]. The pattern's own vector is thus in list order, and an index taken
    // earlier may now mean another part. The next check therefore uses the pointer kept in
    // selection[0].
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CPartsListBox::partOf(d.list()->item(i)), s.doc->pattern->parts[static_cast<std::size_t>(i)]);
    EXPECT_EQ(s.selectedItemParts(d), std::vector<TKelement*>{s.doc->selection[0]});
    EXPECT_EQ(d.list()->selectionMode(), QAbstractItemView::MultiSelection);
}

TEST(PartsList, AClickTogglesOneItemAndTheSelectionFollows)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    s.clickItem(d, 0);
    s.clickItem(d, 2);
    EXPECT_EQ(s.doc->selection, s.selectedItemParts(d));
    EXPECT_EQ(s.doc->selection.size(), 2u);
    // Row 0 is selected already, so this second click takes out that part alone and parts[2]
    // stays.
    s.clickItem(d, 0);
    EXPECT_EQ(s.doc->selection, std::vector<TKelement*>{s.doc->pattern->parts[2]});
    EXPECT_EQ(s.doc->pattern->parts[0]->selected, 0);
    EXPECT_EQ(s.ui.hints.back(), 0);
    // The 2D selection changed elsewhere: the items follow.
    s.doc->clearSelection(false);
    s.doc->addToSelection(s.doc->pattern->parts[1], true);
    // The program's CoreUi hands the selection's refresh request on to the windows.
    ASSERT_EQ(s.ui.refreshes.back(), RefreshTarget::PartSelection);
    viewSignals().requestRefresh(RefreshTarget::PartSelection);
    EXPECT_EQ(s.selectedItemParts(d), std::vector<TKelement*>{s.doc->pattern->parts[1]});
}

TEST(PartsList, SelectAllAndDeselect)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    // ctl_1131 selects the three parts and ctl_1133 deselects them. Document and rows are both
    // checked, so one cannot change without the other.
    QTest::mouseClick(d.findChild<QPushButton*>("ctl_1131"), Qt::LeftButton);
    EXPECT_EQ(s.doc->selection.size(), 3u);
    EXPECT_EQ(s.selectedItemParts(d).size(), 3u);
    QTest::mouseClick(d.findChild<QPushButton*>("ctl_1133"), Qt::LeftButton);
    EXPECT_TRUE(s.doc->selection.empty());
    EXPECT_TRUE(s.selectedItemParts(d).empty());
    EXPECT_EQ(s.ui.hints.back(), 0);
}

TEST(PartsList, RenameOneFromTheContextMenu)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    // The scene has pushed a step already, so the test checks for one more step than this and not
    // for a fixed number.
    const std::size_t steps = s.doc->undoList.size();
    whenShown([](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        auto* rename = menu->findChild<QAction*>("cmd_32974");
        ASSERT_NE(rename, nullptr);
        EXPECT_EQ(rename->text().toStdString(), "Rename");
        // Queued while the menu is still open. The timer needs a running event loop to fire, and
        // Return is sent to the menu before control gets back to one.
        whenShown([](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("ctl_1173");
            ASSERT_NE(edit, nullptr);
            // The field holds the stored name with its "#", not the numbered text that the row
            // shows.
            EXPECT_EQ(edit->text().toStdString(), "part#");
            EXPECT_EQ(edit->maxLength(), 32);
            edit->setText("base");
            static_cast<QDialog*>(dialog)->accept();
        });
        menu->setActiveAction(rename);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Returns after the menu and the rename dialog have closed, so the checks below see the
    // finished rename. "base" sorts to the front, and the two parts left as "part#" are numbered 1
    // and 2 again.
    s.clickItem(d, 1, Qt::RightButton);
    EXPECT_EQ(s.itemTexts(d), (std::vector<std::string>{"base", "part1", "part2"}));
    EXPECT_TRUE(isModified());
    EXPECT_EQ(s.doc->undoList.size(), steps + 1);
    EXPECT_EQ(s.doc->undoList.back()->kind, kUndoPatternEdit);
}

TEST(PartsList, NoMenuInViewerModeOrOffTheItems)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    viewerMode = true;
    s.clickItem(d, 0, Qt::RightButton); // would block in the menu if one opened
    viewerMode = false;
    // The viewer flag is off again, so just the position, 3 pixels above the viewport's bottom and
    // below the three rows, can keep the menu away.
    QTest::mouseClick(d.list()->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(5, d.list()->viewport()->height() - 3));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(isModified());
}

TEST(PartsList, RenameSelectedNumbersEqualNames)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    QTest::mouseClick(d.findChild<QPushButton*>("ctl_1131"), Qt::LeftButton);
    const std::size_t steps = s.doc->undoList.size();
    // Equal names: the dialog starts with the name.
    whenShown([](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("ctl_1200");
        EXPECT_EQ(edit->text().toStdString(), "part#");
        edit->setText("leaf#");
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(d.findChild<QPushButton*>("ctl_1197"), Qt::LeftButton);
    // Three parts now share "leaf#" and are numbered 1 to 3. Renaming them together costs one undo
    // step, not three.
    EXPECT_EQ(s.itemTexts(d), (std::vector<std::string>{"leaf1", "leaf2", "leaf3"}));
    EXPECT_EQ(s.doc->pattern->parts[2]->label, "leaf3");
    EXPECT_TRUE(isModified());
    EXPECT_EQ(s.doc->undoList.size(), steps + 1);
    // Different names: the dialog starts empty; Cancel changes nothing.
    s.doc->pattern->parts[0]->name = "other";
    whenShown([](QWidget* dialog) {
        EXPECT_TRUE(dialog->findChild<QLineEdit*>("ctl_1200")->text().isEmpty());
        static_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(d.findChild<QPushButton*>("ctl_1197"), Qt::LeftButton);
    EXPECT_EQ(s.doc->undoList.size(), steps + 1);
}

TEST(PartsList, DisplayPartNamesWritesTheOption)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    // Cleared right before the click, so the true value checked below must come from the click.
    bDispPartsName = false;
    QTest::mouseClick(d.findChild<QCheckBox*>("ctl_1203"), Qt::LeftButton);
    EXPECT_TRUE(bDispPartsName);
    EXPECT_EQ(s.ui.hints.back(), 0);
}

TEST(PartsList, RefillsWhenThePatternsPartsChange)
{
    ListScene s;
    CPartsListDialog d;
    d.show();
    ASSERT_EQ(d.list()->count(), 3);
    // A part leaves the pattern; the next hint brings the list up to date.
    TKpart* gone = s.doc->pattern->parts.back();
    // The part leaves the vector before it is deleted, so the pattern holds no dangling pointer.
    // The list keeps its old row until the hint arrives.
    s.doc->pattern->parts.pop_back();
    deleteElement(gone);
    viewSignals().sendHint(0);
    EXPECT_EQ(d.list()->count(), 2);
    // Even without a hint, a click on a stale list refills it before touching any part.
    TKpart* second = s.doc->pattern->parts.back();
    s.doc->pattern->parts.pop_back();
    deleteElement(second);
    // Row 1 still stands for the part just deleted. After the refill one row is left, row 1 is
    // gone, and so nothing gets selected.
    s.clickItem(d, 1);
    EXPECT_EQ(d.list()->count(), 1);
    EXPECT_TRUE(s.doc->selection.empty());
    // Without a pattern the list is empty.
    delete s.doc->pattern;
    s.doc->pattern = nullptr;
    viewSignals().requestRefresh(RefreshTarget::PartList);
    EXPECT_EQ(d.list()->count(), 0);
}

TEST(PartsList, CloseAndCloseBoxSwitchToSelectAndMove)
{
    ListScene s;
    CPartsListDialog d;
    for (const bool viaCloseBox : {false, true}) {
        // Set again in each round, because the first close leaves the tool at 1.
        g_editMode = 6;
        d.show();
        if (viaCloseBox)
            d.close();
        else
            QTest::mouseClick(d.findChild<QPushButton*>("ctl_1"), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(g_editMode, 1);
    }
    // In viewer mode closing leaves the tool alone. The flag stays on until the scene's destructor
    // restores it.
    viewerMode = true;
    g_editMode = 6;
    d.show();
    d.close();
    EXPECT_EQ(g_editMode, 6);
}

TEST(PartsList, ShowsForThePartListTool)
{
    ListScene s;
    // Opening through the tool selects the parts, but one with a null sourceObject is left out,
    // hence parts 0 and 2 below.
    s.doc->pattern->parts[1]->sourceObject = nullptr;
    g_editMode = 1;
    CPartsListDialog d;
    // The option, the lock state and the tool change after the dialog is built, so it has to read
    // them when the refresh shows it.
    bDispPartsName = true;
    s.doc->lockState = 1;
    g_editMode = 6;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.findChild<QCheckBox*>("ctl_1203")->isChecked());
    EXPECT_FALSE(d.findChild<QPushButton*>("ctl_1197")->isVisible());
    EXPECT_EQ(s.doc->selection,
              (std::vector<TKelement*>{s.doc->pattern->parts[0], s.doc->pattern->parts[2]}));
    EXPECT_EQ(s.selectedItemParts(d), s.doc->selection);
    g_editMode = 2;
    viewSignals().requestRefresh(RefreshTarget::EditMode);
    EXPECT_FALSE(d.isVisible());
}

TEST(PartsList, ResizeAnchorsMinimumAndSavedSize)
{
    ListScene s;
    // Zero means no stored size, so the dialog opens at its designed size and start can serve as
    // the reference.
    WriteProfileInt("Window", "PartsListWidth", 0);
    WriteProfileInt("Window", "PartsListHeight", 0);
    QSize start;
    {
        CPartsListDialog d;
        d.show();
        start = d.size();
        const QRect list = d.list()->geometry();
        const QRect select = d.findChild<QWidget*>("ctl_1131")->geometry();
        const QRect check = d.findChild<QWidget*>("ctl_1203")->geometry();
        // The list takes up the full 10 and 20 pixels. The button moves by half the extra width,
        // 5, and the full 20 down, while the check box only moves down.
        d.resize(start.width() + 10, start.height() + 20);
        EXPECT_EQ(d.list()->geometry(), list.adjusted(0, 0, 10, 20));
        EXPECT_EQ(d.findChild<QWidget*>("ctl_1131")->geometry(), select.translated(5, 20));
        EXPECT_EQ(d.findChild<QWidget*>("ctl_1203")->geometry(), check.translated(0, 20));
        // Never narrower than designed; lower only by the list's height above 40 pixels.
        d.resize(50, 50);
        // With a list 200 pixels high, for example, the dialog could become 160 pixels lower,
        // leaving the list its 40.
        EXPECT_EQ(d.size(), QSize(start.width(), start.height() - (list.height() - 40)));
        EXPECT_EQ(d.resizer()->minimumSize(), d.size());
        d.resize(start.width() + 40, start.height() + 30);
        d.hide(); // the size is written when the resize settles or the window goes
    }
    EXPECT_EQ(GetProfileInt("Window", "PartsListWidth", 0), start.width() + 40);
    EXPECT_EQ(GetProfileInt("Window", "PartsListHeight", 0), start.height() + 30);
    CPartsListDialog again;
    EXPECT_EQ(again.size(), QSize(start.width() + 40, start.height() + 30));
    // A stored size below the minimum opens at the minimum.
    WriteProfileInt("Window", "PartsListWidth", 20);
    CPartsListDialog small;
    EXPECT_EQ(small.width(), start.width());
}

} // namespace
