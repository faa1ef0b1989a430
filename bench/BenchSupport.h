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

inline int runBenchmarksInApplication(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
