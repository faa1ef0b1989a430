// The start-up look-up of the options: loadAppSettings() over a settings store that holds every
// option, as the close of an earlier run wrote it, read from the store's file each time (the
// store's cache dropped, as at a start). A fixed number of rounds, so that an instruction count
// (valgrind --tool=callgrind) of the program compares two builds:
//     valgrind --tool=callgrind bench/settings_bench --benchmark_filter=BM_StartupSettingsLookup

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/TempFolder.h"
#include "core/settings/Options.h"
#include "platform/SettingsStore.h"

namespace {

void BM_StartupSettingsLookup(benchmark::State& state)
{
    static benchsupport::TempFolder folder("plivota-settings-bench");
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    SettingsStore::resetDefaultStores();
    resetOptionsToDefaults();
    bLoadLastTextInfo = true;
    g_textSettingsUsed = true; // the last text settings are stored and read too
    saveAppSettings();
    for (auto _ : state) {
        SettingsStore::resetDefaultStores();
        resetOptionsToDefaults();
        loadAppSettings(nullptr);
        benchmark::DoNotOptimize(iOpacityOfUnselectedParts);
    }
}

} // namespace

BENCHMARK(BM_StartupSettingsLookup)->Iterations(200)->Unit(benchmark::kMicrosecond);
