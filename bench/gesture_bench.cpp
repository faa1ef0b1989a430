// Dragging in the 2D pattern view: one mouse move with the left button that moves 1,000 selected
// parts (the move, the page-grid update) and the repaint of the view's back buffer that follows.
// The parts are the one-face parts of a 1,280-face icosphere with every edge cut.

#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternGestures.h"
#include "patternview/ui/VuzovuduView.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "gesture_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The cut icosphere unfolded into a current document, 1,000 of its parts selected, in a fitted
// 1600 x 1000 view.
struct DragFixture {
    DragFixture()
    {
        application();
        resetOptionsToDefaults();
        previous = g_pGFdoc;
        doc = new GFdoc();
        g_pGFdoc = doc;
        doc->modelScale = 120.0;
        doc->model = unfoldfix::buildModel(unfoldfix::icosphere(3)).release();
        doc->model->document = doc;
        for (CModelObject* o : doc->model->objects)
            for (CEdge* e : o->edges)
                e->kind = 1;
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(true);
        for (std::size_t i = 0; i < 1000 && i < doc->pattern->parts.size(); ++i)
            doc->addToSelection(doc->pattern->parts[i], false);
        g_editMode = 1;
        view = std::make_unique<CVuzovuduView>(nullptr);
        view->resize(1600, 1000);
        view->state().setClientSize(1600, 1000);
        view->state().fitToPaper();
        view->state().interaction.buttonHeld = true;
        view->state().interaction.lastMousePoint = QPoint(800, 500);
    }
    ~DragFixture()
    {
        view.reset();
        g_pGFdoc = previous;
        delete doc;
    }
    // One drag step, back and forth by 3 px so the parts stay where they are.
    void move(int step)
    {
        const int x = (step % 2 == 0) ? 803 : 800;
        view->gestures().mouseMove(kMouseFlagLeft, QPoint(x, 500));
    }

    GFdoc* doc = nullptr;
    GFdoc* previous = nullptr;
    std::unique_ptr<CVuzovuduView> view;
};

void BM_DragMove(benchmark::State& state)
{
    DragFixture fixture;
    int step = 0;
    for (auto _ : state)
        fixture.move(step++);
    state.counters["selected"] = static_cast<double>(fixture.doc->selection.size());
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond);

void BM_DragMoveAndRepaint(benchmark::State& state)
{
    DragFixture fixture;
    int step = 0;
    for (auto _ : state) {
        fixture.move(step++);
        fixture.view->renderBackBuffer();
    }
    state.counters["selected"] = static_cast<double>(fixture.doc->selection.size());
}
BENCHMARK(BM_DragMoveAndRepaint)->Unit(benchmark::kMillisecond);

} // namespace
