// The program's window while it opens a file over the current document: the open's questions
// (the STL format, the note of deleted records, the many-faces note) are asked with the status
// bar naming the new file and the views of the current document covered; an open that fails
// or is cancelled shows the current document again exactly as it was.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/KovrelDoc.h"
#include "app/MainWindow.h"
#include "app/StatusPane.h"
#include "core/document/Document.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ProgramWindowTest.h"
#include "tests/support/TestEnv.h"

namespace {

// What the window shows of the document: the two status panes, and for each view whether it
// is the topmost widget at its centre (what a person sees there).
struct WindowLook {
    QString message;
    QString size;
    bool viewShown[2] = {false, false};
    bool operator==(const WindowLook& o) const
    {
        return message == o.message && size == o.size && viewShown[0] == o.viewShown[0] &&
               viewShown[1] == o.viewShown[1];
    }
};

std::ostream& operator<<(std::ostream& out, const WindowLook& look)
{
    return out << "message \"" << look.message.toStdString() << "\" size \"" << look.size.toStdString()
               << "\" views shown " << look.viewShown[0] << look.viewShown[1];
}

WindowLook lookOf(CMainFrame& frame)
{
    WindowLook look;
    look.message = frame.findChild<StatusMessagePane*>(QStringLiteral("status_pane0"))->message();
    look.size = frame.findChild<QLabel*>(QStringLiteral("status_pane1"))->text();
    for (int i = 0; i < 2; ++i) {
        QWidget* pane = frame.pane(i);
        QWidget* top = frame.childAt(pane->mapTo(&frame, pane->rect().center()));
        look.viewShown[i] = top && (top == pane || pane->isAncestorOf(top));
    }
    return look;
}

// An ASCII STL of the unit cube.
std::filesystem::path writeCubeStl(const std::filesystem::path& folder)
{
    const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::ostringstream stl;
    stl << "solid cube\n";
    for (const auto& q : quads) {
        for (const auto& tri : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
            stl << " facet normal 0 0 0\n  outer loop\n";
            for (int c : tri) stl << "   vertex " << corners[c][0] << " " << corners[c][1] << " " << corners[c][2] << "\n";
            stl << "  endloop\n endfacet\n";
        }
    }
    stl << "endsolid cube\n";
    const std::filesystem::path path = folder / "new model.stl";
    writeAll(path, stl.str());
    return path;
}

// The unit cube with a flat triangle beside it: the triangle and its three vertices are deleted
// when the model is read, which is said in a note.
std::filesystem::path writeCubeWithFlatTriangle(const std::filesystem::path& folder)
{
    const std::filesystem::path path = writeUnitCubeObj(folder, "flat triangle.obj");
    writeAll(path, readAll(path) + "v 3 0 0\nv 4 0 0\nv 5 0 0\nf 9 10 11\n");
    return path;
}

// A flat grid of 23 x 23 squares: more faces than the program opens without a note.
std::filesystem::path writeLargeGrid(const std::filesystem::path& folder)
{
    const int n = 23;
    std::ostringstream obj;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) obj << "v " << x << " " << y << " 0\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1;
            obj << "f " << a << " " << a + 1 << " " << a + n + 2 << " " << a + n + 1 << "\n";
        }
    const std::filesystem::path path = folder / "many faces.obj";
    writeAll(path, obj.str());
    return path;
}

class OpeningFile : public ProgramWindowTest {
protected:
    OpeningFile() : ProgramWindowTest("opening") {}

    // Opens `path` over the current document and notes how the window looks when the open asks
    // its first question (a modal dialog of the program, or a message). The program's dialogs
    // are accepted, or cancelled with `cancel`; its messages get their default answer.
    bool openNotingFirstQuestion(const std::filesystem::path& path, bool cancel)
    {
        firstQuestion.reset();
        firstQuestionName.clear();
        class DialogWatcher : public QObject {
        public:
            explicit DialogWatcher(OpeningFile& test) : test_(test) {}

        protected:
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* dialog = qobject_cast<QDialog*>(watched);
                if (event->type() == QEvent::Show && dialog && dialog->isModal())
                    test_.noteQuestion(QString::fromUtf8(dialog->metaObject()->className()));
                return false;
            }

        private:
            OpeningFile& test_;
        } watcher(*this);
        ui.onMessage = [this] { noteQuestion(QStringLiteral("message %1").arg(ui.messages.back().stringId)); };
        qApp->installEventFilter(&watcher);
        answerer.accept = !cancel;
        const bool opened = frame->document().openDocumentPath(path.string());
        answerer.accept = false;
        qApp->removeEventFilter(&watcher);
        ui.onMessage = {};
        return opened;
    }
    void noteQuestion(const QString& name)
    {
        if (firstQuestion) return;
        firstQuestion = lookOf(*frame);
        firstQuestionName = name;
    }

    std::optional<WindowLook> firstQuestion;
    QString firstQuestionName;
};

} // namespace

TEST_F(OpeningFile, TheFirstQuestionOfAnOpenIsAskedOverTheNewFileNotTheCurrentDocument)
{
    struct Case {
        std::filesystem::path file;
        const char* question; // the question asked first
    };
    const Case cases[] = {
        {writeCubeStl(folder), "CSTLFormatSelectDialog"},
        {writeCubeWithFlatTriangle(folder), "message 170"},
        {writeLargeGrid(folder), "message 171"},
    };
    const std::filesystem::path current = writeUnitCubeObj(folder, "current.obj");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        openModel(current);
        frame->refreshStatusBar();
        const WindowLook before = lookOf(*frame);
        ASSERT_FALSE(before.size.isEmpty()) << before; // the current model's size and part count
        ASSERT_TRUE(before.viewShown[0] && before.viewShown[1]) << before;

        ASSERT_TRUE(openNotingFirstQuestion(c.file, false));
        ASSERT_TRUE(firstQuestion.has_value());
        EXPECT_EQ(firstQuestionName.toStdString(), c.question);
        // The status bar names the new file and tells nothing of the current model's size ...
        EXPECT_TRUE(firstQuestion->message.contains(QString::fromStdString(c.file.filename().string())))
            << *firstQuestion;
        EXPECT_TRUE(firstQuestion->size.isEmpty()) << *firstQuestion;
        // ... and neither view shows the current model as the one asked about.
        EXPECT_FALSE(firstQuestion->viewShown[0]) << *firstQuestion;
        EXPECT_FALSE(firstQuestion->viewShown[1]) << *firstQuestion;

        // Once opened, the window shows the new document.
        EXPECT_EQ(g_pGFdoc->documentPath, c.file.string());
        const WindowLook after = lookOf(*frame);
        EXPECT_TRUE(after.viewShown[0] && after.viewShown[1]) << after;
        EXPECT_FALSE(after.message.contains(QString::fromStdString(c.file.filename().string()))) << after;
    }
}

TEST_F(OpeningFile, AFailedOrCancelledOpenShowsTheCurrentDocumentAgainAsItWas)
{
    const std::filesystem::path stl = writeCubeStl(folder);
    const std::filesystem::path broken = folder / "broken.obj";
    writeAll(broken, "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n"); // only a flat face: no model is left
    struct Case {
        std::filesystem::path file;
        bool cancel; // the STL format dialog is cancelled
    };
    const Case cases[] = {{stl, true}, {broken, false}};
    openModel(writeUnitCubeObj(folder, "current.obj"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        frame->refreshStatusBar();
        const WindowLook before = lookOf(*frame);
        const GFdoc* document = g_pGFdoc;
        ASSERT_FALSE(before.size.isEmpty()) << before;

        const std::size_t messages = ui.messages.size();
        EXPECT_FALSE(openNotingFirstQuestion(c.file, c.cancel));
        ASSERT_TRUE(firstQuestion.has_value()); // the format dialog, or the failure's message
        // A failure is reported; a cancelled open says nothing.
        if (c.cancel) {
            EXPECT_EQ(ui.messages.size(), messages) << "string " << ui.messages.back().stringId;
        } else {
            EXPECT_GT(ui.messages.size(), messages);
        }
        EXPECT_TRUE(firstQuestion->size.isEmpty()) << *firstQuestion;
        EXPECT_EQ(g_pGFdoc, document);
        EXPECT_EQ(lookOf(*frame), before);
    }
}
