// Hit testing and part operations of the pattern view: nearestEdge and elementAt on an unfolded
// 81,920-face icosphere (microseconds per query at points spread over the pattern), a rubber
// band over the whole sheet in both directions, and fitting 1,000 one-face parts to the pages
// after their scale was doubled.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
#include "patternview/PartOperations.h"
#include "patternview/PatternPicker.h"
#include "patternview/PatternViewState.h"
#include "tests/support/ModelFixtures.h"
#include "unfold/Unfolder.h"

namespace {

// A current document holding `mesh` unfolded with the default options at `modelScale`.
struct UnfoldedMesh {
    UnfoldedMesh(const fixtures::MeshData& mesh, double modelScale)
    {
        resetOptionsToDefaults();
        previous = g_pGFdoc;
        doc = new GFdoc();
        g_pGFdoc = doc;
        doc->modelScale = modelScale;
        doc->model = fixtures::buildModel(mesh).release();
        doc->model->document = doc;
        doc->model->linkMirrorEdges();
        initFlapAngles(*doc->model, iMaxFlapBaseAngle);
        updateAllEdges(*doc->model);
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        doc->pattern->updateExtent(true);
        doc->updatePageCount(true);
    }
    ~UnfoldedMesh()
    {
        g_pGFdoc = previous;
        delete doc;
    }
    GFdoc* doc = nullptr;
    GFdoc* previous = nullptr;
};

UnfoldedMesh& sphere()
{
    static UnfoldedMesh fixture(fixtures::icosphere(6), 300.0);
    return fixture;
}

// The view of the whole sheet grid in a 1600 x 1000 client.
PatternViewState& sheetView()
{
    static PatternViewState* view = [] {
        auto* v = new PatternViewState;
        v->clientWidth = 1600;
        v->clientHeight = 1000;
        v->fitToPaper();
        return v;
    }();
    return *view;
}

// Client points over the pattern's extent, seeded.
std::vector<QPoint> queryPoints(const PatternViewState& view, const CPattern& pattern, std::size_t n)
{
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<QPoint> points;
    const PatternExtent& e = pattern.extent;
    for (std::size_t i = 0; i < n; ++i)
        points.push_back(view.pageToScreen({e.x + u(random) * e.width, e.y + u(random) * e.height}));
    return points;
}

template <typename Query>
void runQueries(benchmark::State& state, Query&& query)
{
    UnfoldedMesh& fixture = sphere();
    g_pGFdoc = fixture.doc;
    PatternViewState& view = sheetView();
    const std::vector<QPoint> points = queryPoints(view, *fixture.doc->pattern, 1024);
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += query(view.picker, points[i++ % points.size()]) ? 1 : 0;
    }
    state.counters["parts"] = static_cast<double>(fixture.doc->pattern->parts.size());
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(1, i));
}

void BM_NearestEdge(benchmark::State& state)
{
    runQueries(state, [](const CPatternPicker& p, const QPoint& at) { return p.nearestEdge(at) != nullptr; });
}
BENCHMARK(BM_NearestEdge)->Unit(benchmark::kMicrosecond);

void BM_ElementAt(benchmark::State& state)
{
    runQueries(state, [](const CPatternPicker& p, const QPoint& at) { return p.elementAt(at, kPickAny) != nullptr; });
}
BENCHMARK(BM_ElementAt)->Unit(benchmark::kMicrosecond);

// A rubber band from one corner of the client area to the other: left to right (whole boxes)
// and right to left (any touch).
void BM_RubberBandWholeSheet(benchmark::State& state)
{
    UnfoldedMesh& fixture = sphere();
    g_pGFdoc = fixture.doc;
    PatternViewState& view = sheetView();
    const bool crossing = state.range(0) != 0;
    view.interaction.buttonDownPoint = crossing ? QPoint(1599, 999) : QPoint(0, 0);
    const QPoint to = crossing ? QPoint(0, 0) : QPoint(1599, 999);
    std::vector<TKelement*> out;
    for (auto _ : state) {
        out.clear();
        view.picker.elementsInRect(to, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["selected"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RubberBandWholeSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1,000 separate unit squares unfolded at 30 mm and laid out on pages, then scaled by two: the
// parts overlap and cross page borders until fitPartsToPages has moved them.
void BM_FitPartsToPages(benchmark::State& state)
{
    const int parts = static_cast<int>(state.range(0));
    std::size_t overlapping = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<UnfoldedMesh>(fixtures::splitVertices(fixtures::strip(parts)), 30.0);
        fixture->doc->pattern->scale(2.0, false, false);
        state.ResumeTiming();
        fitPartsToPages(fixture->doc->pattern->parts);
        state.PauseTiming();
        fixture->doc->pattern->flagOverlappingParts();
        overlapping = 0;
        for (const TKpart* p : fixture->doc->pattern->parts)
            overlapping += p->overlapping ? 1 : 0;
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["left overlapping"] = static_cast<double>(overlapping);
}
BENCHMARK(BM_FitPartsToPages)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
