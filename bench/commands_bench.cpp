// The shell's Unfold command (automatic mode: the forced options, the face-fit check, the
// unfolding, flap merges, display positions and the undo step) beside CUnfolder::unfold alone, on
// icospheres of 20,480 and 81,920 faces; Save with a numbered backup of a 100,000-face document
// beside the work-file writer alone. Deleting all but one of 5,000, 20,000 and 80,000 cubes of
// 12 triangles from the Object List, without and with a pattern.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/MainWindow.h"
#include "app/ObjectListWindow.h"
#include "bench/BenchSupport.h"
#include "bench/UnfoldedCubes.h"
#include "core/document/Document.h"
#include "core/document/ShellState.h"
#include "core/model/Material.h"
#include "core/model/Model.h"
#include "core/pattern/Pattern.h"
#include "core/settings/Options.h"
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
    // The previous current document is freed here, so a pointer from an earlier call is dead once
    // this returns. Both unfold benchmarks call this with the timer paused, which keeps the
    // freeing and the mesh building out of the measured time.
    delete g_pGFdoc;
    g_pGFdoc = doc;
    return doc;
}

// Builds the main window on the first call and keeps it for the rest of the process, so all cases
// that need it share one. It is created lazily because a widget can only be constructed once the
// application object exists.
CMainFrame& frame()
{
    static CMainFrame* f = [] {
        auto* created = new CMainFrame;
        created->findChild<QCheckBox*>(QStringLiteral("ctl_1079"))->setChecked(true);
        return created;
    }();
    return *f;
}

// Times the whole command as the shell runs it. Each iteration gets a fresh document, because the
// command leaves a pattern behind and a second run on the same document would start from a
// different state.
void BM_UnfoldCommand(benchmark::State& state)
{
    resetOptionsToDefaults();
    const unfoldfix::Mesh mesh = unfoldfix::icosphere(static_cast<int>(state.range(0)));
    CMainFrame& f = frame();
    std::size_t parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GFdoc* doc = sphereDocument(mesh);
        // The frame outlives each document, so its command states are refreshed after the swap and
        // before the command is run.
        f.updateCommandStates();
        state.ResumeTiming();
        // The pattern is tested as well as the command's result, so a command that reports success
        // without producing a pattern still counts as a failure.
        if (!f.runCommand(32781) || !doc->pattern) {
            state.SkipWithError("unfold failed");
            // SkipWithError only marks the run as failed; leaving the loop takes the explicit
            // break.
            break;
        }
        parts = doc->pattern->parts.size();
    }
    state.counters["faces"] = static_cast<double>(mesh.faces.size());
    state.counters["parts"] = static_cast<double>(parts);
}

// Uses the same meshes, scale and default options as BM_UnfoldCommand, so the difference between
// the two times is what the shell adds around the unfolder.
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

// Built once and shared by both save benchmarks, so they write the same content. It is never made
// the current document, so the helpers that delete g_pGFdoc do not free it.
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
    // Set after the reset to defaults, which could otherwise overwrite it.
    bBackUpOldFile = true;
    benchsupport::TempFolder folder("plivota-save-bench");
    const fs::path target = folder.path / "strip.zdk";
    GFdoc& doc = stripDocument();
    // This untimed save puts a file in place, so that even the first timed save has an old file to
    // back up.
    if (!saveWorkFile(doc, target.string(), false)) state.SkipWithError("first save failed");
    for (auto _ : state) {
        if (!saveWorkFile(doc, target.string(), false)) {
            state.SkipWithError("save failed");
            break;
        }
        state.PauseTiming();
        // Taking the backup away leaves just strip.zdk, so each save starts from the same folder
        // contents and backups do not pile up.
        fs::remove(folder.path / "strip_0000.zdk");
        state.ResumeTiming();
    }
    // Counts the size of the work file once per save; the backup is not included in the
    // throughput.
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

// A fresh current document of `count` cubes in rows of 100, unfolded when asked.
GFdoc* cubesDocument(int count, bool unfolded)
{
    auto* doc = new GFdoc;
    delete g_pGFdoc;
    g_pGFdoc = doc;
    if (unfolded) {
        // Both branches lay out the same grid: cube 250 has column 50 and row 2, so it sits at x =
        // 150, y = 6. With edge 1 and pitch 3, neighbours stay 2 apart.
        unfoldCubes(*doc, count, 1.0, 100, 3.0);
    } else {
        resetOptionsToDefaults();
        doc->modelScale = 1.0;
        doc->model = new CModel(doc);
        for (int i = 0; i < count; ++i)
            fixtures::addObject(*doc->model, fixtures::cube(1.0, {double(i % 100) * 3.0, double(i / 100) * 3.0, 0.0}));
        doc->model->computeBoundingBox();
    }
    doc->model->document = doc;
    return doc;
}

// Deletes every object but the first from the Object List ("Delete Unselected").
void BM_DeleteAllButOneObject(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool unfolded = state.range(1) != 0;
    CMainFrame& f = frame();
    bDontShowMessageBox_DeleteObjectWithVuzovudu = true;
    for (auto _ : state) {
        state.PauseTiming();
        GFdoc* doc = cubesDocument(count, unfolded);
        // A null pattern is an error only when unfolding was asked for; in the other cases it is
        // expected.
        if (unfolded && doc->pattern == nullptr) {
            state.SkipWithError("unfold failed");
            break;
        }
        // One list window serves every case, so it must be refilled after each document swap,
        // before its rows are used.
        static auto* window = new CObjectListDialog(nullptr, &f);
        window->updateList();
        CObjectListBox* list = window->list();
        list->clearSelection();
        // With row 0 as the only selected row, deleteObjects(false) has to remove the count - 1
        // others, 4,999 of 5,000 in the smallest case.
        list->item(0)->setSelected(true);
        state.ResumeTiming();
        list->deleteObjects(false);
        if (doc->model->objects.size() != 1) {
            state.SkipWithError("objects left");
            break;
        }
    }
    state.counters["objects"] = count;
}

// Gives six cases, each size without and with a pattern. A single iteration is enough for each,
// since the deletion uses up a document that is costly to build: 80,000 cubes are 960,000
// triangles.
BENCHMARK(BM_DeleteAllButOneObject)
    ->ArgsProduct({{5000, 20000, 80000}, {0, 1}})
    ->ArgNames({"objects", "unfolded"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The main window is never shown; the command only needs it and the application object.
    createFirstDocument();
    return benchsupport::runBenchmarksInApplication(argc, argv);
}
