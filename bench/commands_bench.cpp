// The shell's Unfold command (automatic mode: the forced options, the face-fit check, the
// unfolding, flap merges, display positions and the undo step) beside CUnfolder::unfold alone, on
// icospheres of 20,480 and 81,920 faces; Save with a numbered backup of a 100,000-face document
// beside the work-file writer alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/MainWindow.h"
#include "bench/BenchSupport.h"
#include "core/Document.h"
#include "core/Material.h"
#include "core/Model.h"
#include "core/Options.h"
#include "core/Pattern.h"
#include "core/ShellState.h"
#include "tests/support/ModelFixtures.h"
#include "tests/unfold/UnfoldFixtures.h"
#include "unfold/Unfolder.h"
#include "workfile/SaveWorkFile.h"
#include "workfile/ZdkWriter.h"

namespace fs = std::filesystem;

namespace {

// A fresh current document holding the icosphere (radius 1 at 60 mm per unit).
GFdoc* sphereDocument(const unfoldfix::Mesh& mesh)
{
    auto* doc = new GFdoc;
    doc->modelScale = 60.0;
    doc->model = unfoldfix::buildModel(mesh).release();
    delete g_pGFdoc;
    g_pGFdoc = doc;
    return doc;
}

CMainFrame& frame()
{
    static CMainFrame* f = [] {
        auto* created = new CMainFrame;
        created->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        return created;
    }();
    return *f;
}

void BM_UnfoldCommand(benchmark::State& state)
{
    resetOptionsToDefaults();
    const unfoldfix::Mesh mesh = unfoldfix::icosphere(static_cast<int>(state.range(0)));
    CMainFrame& f = frame();
    std::size_t parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GFdoc* doc = sphereDocument(mesh);
        f.updateCommandStates();
        state.ResumeTiming();
        if (!f.runCommand(32781) || !doc->pattern) {
            state.SkipWithError("unfold failed");
            break;
        }
        parts = doc->pattern->parts.size();
    }
    state.counters["faces"] = static_cast<double>(mesh.faces.size());
    state.counters["parts"] = static_cast<double>(parts);
}

void BM_UnfolderAlone(benchmark::State& state)
{
    resetOptionsToDefaults();
    const unfoldfix::Mesh mesh = unfoldfix::icosphere(static_cast<int>(state.range(0)));
    std::size_t parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GFdoc* doc = sphereDocument(mesh);
        state.ResumeTiming();
        CUnfolder unfolder;
        doc->pattern = unfolder.unfold(doc->model);
        if (!doc->pattern) {
            state.SkipWithError("unfold failed");
            break;
        }
        parts = doc->pattern->parts.size();
    }
    state.counters["faces"] = static_cast<double>(mesh.faces.size());
    state.counters["parts"] = static_cast<double>(parts);
}

// Subdivisions 5 and 6: 20,480 and 81,920 faces.
BENCHMARK(BM_UnfoldCommand)->Arg(5)->Arg(6)->ArgName("subdivisions")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UnfolderAlone)->Arg(5)->Arg(6)->ArgName("subdivisions")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

GFdoc& stripDocument()
{
    static GFdoc* doc = [] {
        auto* d = new GFdoc;
        d->model = new CModel(d);
        fixtures::addTriangleStrip(*d->model, 100000);
        d->model->materials.push_back(new CMaterial());
        d->modelScale = 1.0;
        return d;
    }();
    return *doc;
}

void BM_SaveWithBackup(benchmark::State& state)
{
    resetOptionsToDefaults();
    bBackUpOldFile = true;
    benchsupport::TempFolder folder("plivota-save-bench");
    const fs::path target = folder.path / "strip.zdk";
    GFdoc& doc = stripDocument();
    if (!saveWorkFile(doc, target.string(), false)) state.SkipWithError("first save failed");
    for (auto _ : state) {
        if (!saveWorkFile(doc, target.string(), false)) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        fs::remove(folder.path / "strip_0000.zdk");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(target)) * state.iterations());
}

void BM_WriterAlone(benchmark::State& state)
{
    benchsupport::TempFolder folder("plivota-save-bench");
    const fs::path target = folder.path / "strip.zdk";
    GFdoc& doc = stripDocument();
    for (auto _ : state)
        if (ZdkWriter(doc, target).write() != 0) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(target)) * state.iterations());
}

BENCHMARK(BM_SaveWithBackup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The main window is never shown; the command only needs it and the application object.
    createFirstDocument();
    return benchsupport::runBenchmarksInApplication(argc, argv);
}
