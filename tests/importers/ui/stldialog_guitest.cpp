/*
 * The modal STL format dialog is driven from inside its own event loop. A test first queues an
 * action with whenShown and then calls exec() or loadSTL, which blocks until that action has
 * clicked a button or closed the dialog. The first test checks the dialog alone; the second checks
 * what the import does with its answer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ImportTestFiles.h"
#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/readers/LoaderSTL.h"
#include "importers/ui/STLFormatSelectDialog.h"
#include "tests/support/TestEnv.h"

namespace {

// Looks a child up by its object name, such as "ctl_1265". The result is null when the name is
// missing or the widget is not a T.
template <typename T>
T* control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString("ctl_%1").arg(id));
}

// Runs `action` on the dialog once it is shown modally.
void whenShown(std::function<void(CSTLFormatSelectDialog&)> action)
{
    // The timer fires once an event loop runs, so this has to be called before exec(). The lambda
    // holds its own copy of the action, because whenShown has returned by then. With no visible
    // dialog the action is dropped.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<CSTLFormatSelectDialog*>(w); dialog && dialog->isVisible()) {
                action(*dialog);
                return;
            }
        }
    });
}

} // namespace

TEST(StlFormatDialog, OpensOnAutoDetectionAndOkGivesTheChoice)
{
    CSTLFormatSelectDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "STL Import Options");
    auto* binary = control<QRadioButton>(dialog, 1265);
    auto* ascii = control<QRadioButton>(dialog, 1267);
    auto* automatic = control<QRadioButton>(dialog, 1268);
    ASSERT_TRUE(binary && ascii && automatic);
    EXPECT_EQ(binary->text(), "Binary format");
    EXPECT_EQ(ascii->text(), "ASCII format");
    EXPECT_EQ(automatic->text(), "Auto detection");
    EXPECT_TRUE(automatic->isChecked());
    // The choices are 0 for binary, 1 for ASCII and 2 for auto detection.
    EXPECT_EQ(dialog.choice(), 2);

    whenShown([](CSTLFormatSelectDialog& d) { control<QPushButton>(d, 1)->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.choice(), 2);

    struct Case {
        int control;
        int choice;
    } cases[] = {{1265, 0}, {1267, 1}, {1268, 2}};
    for (const Case& c : cases) {
        CSTLFormatSelectDialog d;
        // Capturing the case by reference works because exec() returns within the same pass of the
        // loop.
        whenShown([&c](CSTLFormatSelectDialog& shown) {
            control<QRadioButton>(shown, c.control)->click();
            control<QPushButton>(shown, 1)->click();
        });
        ASSERT_EQ(d.exec(), QDialog::Accepted);
        EXPECT_EQ(d.choice(), c.choice);
    }
}

TEST(StlFormatDialog, AnythingButOkCancelsTheImport)
{
    installStlFormatDialog(nullptr);
    std::filesystem::path file = writeTestFile(makeTempFolder(), "m.stl", binaryStl({StlTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0}}));

    GFdoc cancelled;
    cancelled.model = new CModel(&cancelled);
    whenShown([](CSTLFormatSelectDialog& d) {
        // A format is picked first, to show that a pick without OK does not start the import.
        control<QRadioButton>(d, 1265)->click();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
    });
    EXPECT_EQ(loadSTL(file, &cancelled), kImportCancelled);
    EXPECT_TRUE(cancelled.model->objects.empty()) << "nothing is read";

    GFdoc closed;
    closed.model = new CModel(&closed);
    whenShown([](CSTLFormatSelectDialog& d) { d.close(); });
    EXPECT_EQ(loadSTL(file, &closed), kImportCancelled);

    GFdoc accepted;
    accepted.model = new CModel(&accepted);
    // Auto detection is left selected here, so the binary file must also be recognised to give its
    // one face.
    whenShown([](CSTLFormatSelectDialog& d) { control<QPushButton>(d, 1)->click(); });
    EXPECT_EQ(loadSTL(file, &accepted), 0);
    EXPECT_EQ(faceCount(*accepted.model), 1u);
    // The asker outlives this test, so it is cleared to keep later imports from using this dialog.
    setStlFormatAsker({});
}
