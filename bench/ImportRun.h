// The timing loop shared by the import benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <benchmark/benchmark.h>

#include "core/document/Document.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"

// Imports `file` into a new model of `doc` (which takes the file's path), as File > Open reads it;
// false when the import fails.
inline bool importIntoNewModel(GFdoc& doc, const std::filesystem::path& file)
{
    doc.model = new CModel(&doc);
    doc.documentPath = file.string();
    return importModelFile(file, &doc, false) == 0;
}

// Imports `file` into a new document once per iteration, as File > Open reads it, and runs
// `after` on the model when given (on the clock); freeing the model is left off the clock.
// Reports the file's bytes per second.
inline void runImportLoop(benchmark::State& state, const std::filesystem::path& file,
                          const std::function<void(CModel&)>& after = {})
{
    for (auto _ : state) {
        GFdoc doc;
        if (!importIntoNewModel(doc, file)) {
            state.SkipWithError("import failed");
            break;
        }
        if (after)
            after(*doc.model);
        benchmark::DoNotOptimize(doc.model->objects.size());
        state.PauseTiming();
        delete doc.model;
        doc.model = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
