// A message asked while a model is read is shown over the reading's progress window, in the
// program's own message boxes: parented to that window and modal over it, so that it is seen
// and its buttons can be pressed; OK, or Esc typed in it, lets the reading go on.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/QtCoreUi.h"
#include "core/hooks/CoreUi.h"
#include "core/ui/ProgressWindow.h"
#include "platform/Strings.h"
#include "tests/app/ProgramWindowTest.h"

namespace {

class ImportMessage : public ProgramWindowTest {
protected:
    ImportMessage() : ProgramWindowTest("importmessage") {}
};

// How the message box of the reading was found when it showed.
struct Asked {
    int boxes = 0;
    bool progressShown = false;   // a progress window was on the screen
    bool overProgress = false;    // the box is parented to it (its transient window)
    bool modal = false;           // modal over it (the whole program)
    bool esc = false;             // answer with Esc
    bool okWorks = false;         // its OK button (or Esc) could be pressed, and closed the box
    std::string text;
};

} // namespace

TEST_F(ImportMessage, AMessageOfAReadingIsAskedOverItsProgressWindow)
{
    // A cube whose material's texture is a link to a device, and one whose material library is a
    // folder: the reading tells of each in a message, and the model opens without them.
    const std::filesystem::path cube = writeUnitCubeObj(folder, "cube.obj");
    const std::string cubeText = readAll(cube);
    std::filesystem::create_symlink("/dev/zero", folder / "device.png");
    writeAll(folder / "device.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd device.png\n");
    writeAll(folder / "device.obj", "mtllib device.mtl\nusemtl skin\n" + cubeText);
    std::filesystem::create_directory(folder / "library.mtl");
    writeAll(folder / "library.obj", "mtllib library.mtl\n" + cubeText);
    struct Case {
        const char* file;
        const char* told; // in the message
        bool esc;         // answered with Esc rather than its OK button
        int language = LangEnglish;
    };
    const Case cases[] = {
        {"device.obj", "It is not a regular file but a pipe, a device or a socket.", false},
        {"library.obj", "It is a folder.", false},
        {"device.obj", "It is not a regular file but a pipe, a device or a socket.", true},
        // The message reads in the interface language from end to end.
        {"library.obj", "konnte nicht gelesen werden.\nEs ist ein Ordner.\nDas Modell wird ohne sie geöffnet.", false,
         LangGerman},
        {"device.obj", "Die Bilddatei konnte nicht geladen werden.", false, LangGerman},
        {"device.obj", ": Es ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket.", false, LangGerman},
        {"library.obj", "を読み込めませんでした。\nフォルダーです。\nモデルはこのライブラリなしで開かれます。", false, LangJapanese},
        {"device.obj", "画像ファイルを読み込めませんでした。", false, LangJapanese},
    };
    struct EnglishAfterwards {
        ~EnglishAfterwards() { setUiLanguage(LangEnglish); }
    } english;
    const std::filesystem::path catalogs = catalogFolder();

    QtCoreUi shown(frame.get());
    CoreUi* recording = setCoreUi(&shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.esc ? " Esc" : " OK") + " in language " + std::to_string(c.language));
        ASSERT_EQ(setUiLanguage(c.language, catalogs), c.language);
        Asked asked;
        asked.esc = c.esc;
        class Watcher : public QObject {
        public:
            Watcher(Asked& asked, DialogAnswerer& answerer) : asked_(asked), answerer_(answerer) {}

        protected:
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* box = qobject_cast<QMessageBox*>(watched);
                if (event->type() == QEvent::Show && box != nullptr) {
                    answerer_.enabled = false; // the message is answered here, the program's dialogs by it
                    QTimer::singleShot(0, box, [this, box] { look(*box); });
                }
                return false;
            }

        private:
            void look(QMessageBox& box)
            {
                ++asked_.boxes;
                asked_.text = box.text().toStdString();
                CProgressWnd* progress = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* p = qobject_cast<CProgressWnd*>(w); p != nullptr && p->isVisible())
                        progress = p;
                asked_.progressShown = progress != nullptr;
                asked_.overProgress = progress != nullptr && box.windowHandle() != nullptr &&
                                      box.windowHandle()->transientParent() == progress->windowHandle();
                asked_.modal = box.isModal() && QApplication::activeModalWidget() == &box;
                if (asked_.esc)
                    QTest::keyClick(&box, Qt::Key_Escape); // answers the message, cancels no reading
                else if (QAbstractButton* ok = box.button(QMessageBox::Ok))
                    ok->click(); // does nothing when the button cannot be pressed
                asked_.okWorks = !box.isVisible();
                if (box.isVisible())
                    box.done(QMessageBox::Ok); // so that the test goes on
                answerer_.enabled = true;
            }
            Asked& asked_;
            DialogAnswerer& answerer_;
        } watcher(asked, answerer);
        qApp->installEventFilter(&watcher);
        answerer.accept = true;
        const bool opened = frame->document().openDocumentPath((folder / c.file).string());
        answerer.accept = false;
        qApp->removeEventFilter(&watcher);

        EXPECT_TRUE(opened);
        ASSERT_EQ(asked.boxes, 1);
        EXPECT_NE(asked.text.find(c.told), std::string::npos) << asked.text;
        EXPECT_TRUE(asked.progressShown);
        EXPECT_TRUE(asked.overProgress);
        EXPECT_TRUE(asked.modal);
        EXPECT_TRUE(asked.okWorks);
        EXPECT_EQ(g_pGFdoc->documentPath, (folder / c.file).string());
    }
    setCoreUi(recording);
}
