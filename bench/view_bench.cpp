// Repaint speed of the 2D pattern view: unfolded icospheres of 81,920 and 327,680 faces at fit
// and at zoom 20, textured and plain, in milliseconds per frame; and a pan step, which redraws
// from the cached geometry only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <QGuiApplication>
#include <QPainter>

#include "bench/IcosphereDocument.h"
#include "core/document/Document.h"
#include "core/model/ModelGlobals.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PatternPainter.h"
#include "patternview/PatternViewState.h"
#include "patternview/ui/PatternViewDrawing.h"

namespace {

// The unfolded icosphere, textured or plain.
struct ViewDocument : IcosphereDocument {
    ViewDocument(int subdivisions, bool textured)
        : IcosphereDocument(subdivisions, false, textured, subdivisions >= 7 ? 600.0 : 300.0)
    {
    }
};

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "view_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

// args: subdivisions, textured, zoom (0 = fit), pan step between frames (px)
void BM_ViewRepaint(benchmark::State& state)
{
    app();
    const int subdivisions = static_cast<int>(state.range(0));
    const bool textured = state.range(1) != 0;
    const double zoom = static_cast<double>(state.range(2));
    const bool panning = state.range(3) != 0;
    ViewDocument fixture(subdivisions, textured);
    g_faceDrawMode = textured ? 0 : 1;
    PatternViewState view;
    view.setClientSize(1200, 900);
    view.fitToPaper();
    if (zoom > 0)
        view.zoom = zoom;
    PatternViewDrawing drawing;
    QImage buffer(1200, 900, QImage::Format_RGB32);
    auto frame = [&] {
        QPainter painter(&buffer);
        QPainterPatternPainter seam(painter, &buffer);
        drawing.draw(seam, view);
    };
    frame(); // builds the geometry
    const int builds = drawing.geometryBuilds();
    for (auto _ : state) {
        if (panning)
            view.panX += 1.0 / view.zoom;
        frame();
    }
    state.counters["faces"] = 20.0 * std::pow(4.0, subdivisions);
    state.counters["rebuilds"] = drawing.geometryBuilds() - builds;
    g_faceDrawMode = 0;
}
BENCHMARK(BM_ViewRepaint)
    ->Args({6, 0, 0, 0})
    ->Args({6, 1, 0, 0})
    ->Args({6, 0, 20, 0})
    ->Args({6, 1, 20, 0})
    ->Args({6, 1, 0, 1})
    ->Args({7, 0, 0, 0})
    ->Args({7, 1, 0, 0})
    ->Args({7, 0, 20, 0})
    ->Args({7, 1, 20, 0})
    ->ArgNames({"subdiv", "textured", "zoom", "pan"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
