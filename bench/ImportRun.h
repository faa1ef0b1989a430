// The timing loop shared by the import benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <benchmark/benchmark.h>

#include "core/Document.h"
#include "core/Model.h"
#include "importers/ImportFormats.h"

// Imports `file` into a new document once per iteration, as File > Open reads it, and runs
// `after` on the model when given (on the clock); freeing the model is left off the clock.
// Reports the file's bytes per second.
inline void runImportLoop(benchmark::State& state, const std::filesystem::path& file,
                          const std::function<void(CModel&)>& after = {})
{
    for (auto _ : state) {
        GFdoc doc;
        doc.model = new CModel(&doc);
        doc.documentPath = file.string();
        if (importModelFile(file, &doc, false) != 0) {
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
