#pragma once

// What the fuzz targets share: a user interface that stays silent, a private folder for the
// files they write, and the whole import of a model file.

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "importers/ImportFormats.h"
#include "importers/run/ImportBudget.h"

// Answers every question with its default and cancels every password prompt, counting the
// messages it was given.
class SilentUi final : public CoreUi {
public:
    MsgResult message(int, const std::string&, MsgButtons, MsgIcon) override
    {
        ++messagesShown;
        return MsgResult::Ok;
    }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string&) override { return nullptr; }

    long messagesShown = 0;
};

// Sets the C locale and installs a SilentUi, once per process; returns it.
inline SilentUi& installSilentUi()
{
    static SilentUi ui;
    static const bool installed = [] {
        std::setlocale(LC_ALL, "C");
        setCoreUi(&ui);
        return true;
    }();
    (void)installed;
    return ui;
}

// A private temporary folder of this process, made on first use; `tag` names the target.
inline std::filesystem::path fuzzWorkFolder(const char* tag)
{
    static std::filesystem::path dir = [tag] {
        std::string templ = (std::filesystem::temp_directory_path() / (std::string("plivota-") + tag + "-fuzz-XXXXXX")).string();
        if (!mkdtemp(templ.data()))
            std::abort();
        return std::filesystem::path(templ);
    }();
    return dir;
}

// Writes the input to the file, replacing what was there.
inline void writeFuzzInput(const std::filesystem::path& file, const uint8_t* data, size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The records an import may make whatever its file's size while fuzzing, in place of the
// program's floor: enough for every reader's seeds and far more than any input a fuzzer writes
// holds, and small enough that a few bytes placing one block over and over (a DXF array, a
// COLLADA graph listing its children again and again) are read in a few seconds under the
// sanitizers. The readers' own limits stay as in the program.
constexpr std::uint64_t kFuzzRecordBytesFloor = 4ull << 20;

// The whole import of `file` into a new document, as the open routine runs it (with the record
// floor above); aborts on any result but loaded (0), unreadable (1) or refused with the reason
// shown to the user (3): every reader may refuse a file at one of its limits, and shows why when
// it does.
inline void importFuzzModel(const std::filesystem::path& file)
{
    SilentUi& ui = installSilentUi();
    const long shownBefore = ui.messagesShown;
    const AssumedRecordFloor floor(kFuzzRecordBytesFloor);
    GFdoc doc;
    doc.model = new CModel(&doc);
    doc.documentPath = file.string();
    const int result = importModelFile(file, &doc, false);
    const bool reported = result == kImportReported && ui.messagesShown > shownBefore;
    if (result != kImportLoaded && result != kImportFailed && !reported)
        std::abort();
}
