#pragma once

// Pieces the benchmark programs share: a temporary folder (TempFolder.h) and the main
// of a benchmark that needs the Qt application object (offscreen; nothing is shown).

#include <benchmark/benchmark.h>

#include "bench/TempFolder.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace benchsupport {

// `reporter` (when given) shows the results in place of the default console table.
inline int runBenchmarksInApplication(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (reporter != nullptr)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
