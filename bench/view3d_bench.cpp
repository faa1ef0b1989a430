// Frames per second of the 3D view on a large model, and the picks and one hover move at the
// centre of it (run under a display, e.g. xvfb-run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <memory>
#include <cmath>
#include <numbers>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "core/model/ModelGlobals.h"
#include "tests/support/ModelFixtures.h"
#include "view3d/KovrelView.h"
#include "view3d/ViewGlobals.h"

namespace {

// Latitude-longitude sphere of radius 1: `slices` around, `stacks` from pole to pole, triangles
// only (2 x slices x (stacks - 1) faces).
fixtures::MeshData uvSphere(int slices, int stacks)
{
    fixtures::MeshData mesh;
    mesh.positions.push_back({0.0, 1.0, 0.0});
    for (int i = 1; i < stacks; ++i) {
        const double phi = std::numbers::pi * i / stacks;
        for (int j = 0; j < slices; ++j) {
            const double theta = 2.0 * std::numbers::pi * j / slices;
            mesh.positions.push_back({std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta)});
        }
    }
    const int south = static_cast<int>(mesh.positions.size());
    mesh.positions.push_back({0.0, -1.0, 0.0});
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; ++j)
        mesh.faces.push_back({0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < stacks - 1; ++i)
        for (int j = 0; j < slices; ++j) {
            mesh.faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            mesh.faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    for (int j = 0; j < slices; ++j)
        mesh.faces.push_back({ring(stacks - 1, j), south, ring(stacks - 1, j + 1)});
    return mesh;
}

struct SphereScene {
    SphereScene()
    {
        doc = new GFdoc;
        g_pGFdoc = doc;
        CModel* model = fixtures::buildModel(uvSphere(224, 225)).release();
        model->document = doc;
        doc->model = model;
        model->computeBoundingBox();
        model->rebuildVertexAdjacency();
        model->computeVertexShading();
        model->updateDisplayPositions();
        view.resize(800, 600);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            std::fprintf(stderr, "the view was not exposed\n");
        view.OnUpdate(1000);
    }
    ~SphereScene()
    {
        g_pGFdoc = nullptr;
        delete doc;
    }
    GFdoc* doc;
    CKovrelView view;
};

// Made by the first benchmark, freed before the application object.
std::unique_ptr<SphereScene> g_scene;

SphereScene& scene()
{
    if (!g_scene) {
        g_scene = std::make_unique<SphereScene>();
        g_scene->view.grabFramebuffer(); // one frame drawn
    }
    return *g_scene;
}

void runFrames(benchmark::State& state, bool showEdges, bool showFaces = true)
{
    SphereScene& s = scene();
    g_showEdges = showEdges;
    g_showFaces = showFaces;
    state.counters["faces"] = static_cast<double>(s.doc->model->objects[0]->faces.size());
    s.view.grabFramebuffer(); // the kept geometry for these settings
    const int builds = s.view.modelBufferBuilds();
    for (auto _ : state) {
        const QImage frame = s.view.grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["builds"] = s.view.modelBufferBuilds() - builds;
    g_showEdges = true;
    g_showFaces = true;
}

// One step of turning the model with the right button held, and the frame it draws.
void BM_SphereTurnStep(benchmark::State& state)
{
    SphereScene& s = scene();
    state.counters["faces"] = static_cast<double>(s.doc->model->objects[0]->faces.size());
    const QPointF centre(400, 300);
    QMouseEvent press(QEvent::MouseButtonPress, centre, s.view.mapToGlobal(centre), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &press);
    s.view.grabFramebuffer();
    const int builds = s.view.modelBufferBuilds();
    int x = 400;
    for (auto _ : state) {
        x = x == 400 ? 404 : 400;
        const QPointF to(x, 300);
        QMouseEvent move(QEvent::MouseMove, to, s.view.mapToGlobal(to), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.view, &move);
        const QImage frame = s.view.grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["builds"] = s.view.modelBufferBuilds() - builds;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, 300), s.view.mapToGlobal(QPointF(x, 300)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &release);
}

void BM_SphereFrameDefaults(benchmark::State& state) { runFrames(state, true); }
void BM_SphereFrameEdgesHidden(benchmark::State& state) { runFrames(state, false); }

// The cost of a frame without the model's faces and edges: clearing, read-back and copying.
void BM_SphereFrameNothingShown(benchmark::State& state) { runFrames(state, false, false); }

BENCHMARK(BM_SphereFrameDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SphereFrameEdgesHidden)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SphereFrameNothingShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SphereTurnStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picks at the centre of the 800 x 600 view, in the cut-line tool (its edge filter).
template <typename Pick>
void runPick(benchmark::State& state, Pick pick)
{
    SphereScene& s = scene();
    g_modelEditMode = 1;
    state.counters["faces"] = static_cast<double>(s.doc->model->objects[0]->faces.size());
    int found = 0;
    for (auto _ : state)
        found += pick(s.view) != nullptr ? 1 : 0;
    state.counters["hits"] = found == static_cast<int>(state.iterations()) ? 1 : 0;
    g_modelEditMode = 0;
}

void BM_PickFace(benchmark::State& state)
{
    runPick(state, [](CKovrelView& view) { return view.pickFace(400, 300); });
}
void BM_PickEdge(benchmark::State& state)
{
    runPick(state, [](CKovrelView& view) { return view.pickEdge(400, 300); });
}
void BM_PickVertex(benchmark::State& state)
{
    runPick(state, [](CKovrelView& view) { return view.pickVertex(400, 300); });
}

// One mouse move in Specify Cutline Edges: the edge pick under the cursor and the hover update
// (the repaint it asks for is not drawn here).
void BM_HoverMoveCutlineTool(benchmark::State& state)
{
    SphereScene& s = scene();
    g_modelEditMode = 1;
    int x = 400;
    for (auto _ : state) {
        x = x == 400 ? 401 : 400;
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 300), s.view.mapToGlobal(QPointF(x, 300)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.view, &e);
    }
    state.counters["hovered"] = s.view.hoveredEdge != nullptr ? 1 : 0;
    g_modelEditMode = 0;
}

BENCHMARK(BM_PickFace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickEdge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PickVertex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HoverMoveCutlineTool)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(programSurfaceFormat());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene.reset();
    return 0;
}
