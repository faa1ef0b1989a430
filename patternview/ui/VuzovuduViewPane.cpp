#include "patternview/ui/VuzovuduViewPane.h"

#include <QPoint>
#include <algorithm>
#include <filesystem>

#include "core/model/Model.h"
#include "core/settings/Options.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/ShellHooks.h"
#include "core/ui/ViewHost.h"
#include "patternview/ui/DialogTextFind.h"
#include "patternview/ui/EdgeColourToolWindow.h"
#include "patternview/ui/FlapToolWindow.h"
#include "patternview/ui/PartsListDialog.h"
#include "patternview/ui/VuzovuduView.h"
#include "platform/Strings.h"

namespace {

constexpr int kInsertImageCommand = 32880;
constexpr int kFindTextCommand = 33006;
constexpr int kFindTextWindow = 479;
constexpr int kImageFilterString = 114;

// The picture is looked for where pictures were last taken from; an inserted one's folder is
// where the next one is looked for.
void chooseAndInsertImage(CVuzovuduView& view, ViewHost& host)
{
    OpenDialogRequest request;
    request.filter = loadString(kImageFilterString);
    request.folder = sLastTextureOpenedDir;
    const std::string path = runOpenFileDialog(host.mainWindow(), request);
    if (!path.empty() && view.insertImageFile(path) != nullptr)
        sLastTextureOpenedDir = std::filesystem::path(path).parent_path().string() + "/";
}

void showFindText(ViewHost& host)
{
    if (QWidget* window = host.toolWindow(kFindTextWindow)) {
        // At the top right of the 3D view's pane, keeping its size (known once it is shown).
        window->show();
        if (QWidget* left = host.pane(0)) {
            const QPoint topRight = left->mapToGlobal(left->rect().topRight());
            window->move(std::max(0, topRight.x() + 1 - window->frameGeometry().width()), topRight.y());
        }
        window->raise();
        window->activateWindow();
    }
}

// The view's commands in the main window.
void connectToHost(CVuzovuduView* view, ViewHost& host)
{
    host.setCommandHandler(kInsertImageCommand, [view, &host] { chooseAndInsertImage(*view, host); });
    host.setCommandHandler(kFindTextCommand, [&host] { showFindText(host); });
}

// Files dropped on the main window that the pattern view takes.
void takeDroppedFiles()
{
    setImageDropHandler([](const std::string& path) {
        CVuzovuduView* v = CVuzovuduView::instance();
        return v != nullptr && v->insertImageFile(path) != nullptr;
    });
    setTextDropHandler([](const std::string& path) {
        CVuzovuduView* v = CVuzovuduView::instance();
        return v != nullptr && v->dropTextFile(path);
    });
}

} // namespace

void registerVuzovuduViewPane()
{
    setViewPaneFactory(ViewPane::Pattern2D, [](ViewHost& host, QWidget* parent) -> QWidget* {
        auto* view = new CVuzovuduView(&host, parent);
        connectToHost(view, host);
        // The edge the 3D view hovers for joining and splitting shows here too.
        QObject::connect(&viewSignals(), &ViewSignals::hoverEdgeChanged, view, [view](CHalfEdge* halfEdge) {
            view->state().interaction.hoverEdge = halfEdge != nullptr ? halfEdge->partEdge : nullptr;
            view->update();
        });
        return view;
    });
    takeDroppedFiles();
    registerPatternToolWindows();
}

void registerPatternToolWindows()
{
    setToolWindowFactory(kFindTextWindow, [](ViewHost&, QWidget* parent) -> QWidget* { return new CDialogTextFind(parent); });
    registerPartsListWindow();
    registerEdgeColorToolWindow();
    registerFlapToolWindow();
}
