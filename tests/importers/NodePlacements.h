// The check shared by the scene readers' tests of node trees that place too many nodes.
#pragma once

#include <filesystem>
#include <optional>

#include "core/hooks/LoadRefusal.h"
#include "core/model/Model.h"
#include "tests/support/CpuLimit.h"

// Reads `file` with a `Loader` that accepts a million records and expects it, within a CPU
// limit, to refuse the file with the reason that its node tree places too many nodes.
template <class Loader>
void expectNodePlacementsRefused(const std::filesystem::path& file)
{
    expectWithinCpuSeconds(30, [&] {
        CModel model;
        Loader loader(file, &model);
        loader.maxRecords = 1'000'000;
        clearLoadRefusal();
        const int result = loader.load();
        const std::optional<LoadRefusal> refusal = takeLoadRefusal();
        return result == 1 && refusal &&
               refusal->text == "Failed to open the file.\nIts node tree would place nodes more than 1 million times.";
    });
}
