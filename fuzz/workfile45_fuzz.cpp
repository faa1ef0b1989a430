// Fuzz target of the reader of work files of formats 4 and 5.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CoreUi.h"
#include "core/Document.h"
#include "workfile/LoaderWorkInfoV3.h"

namespace {

// Answers every question with its default and cancels every password prompt.
class SilentUi final : public CoreUi {
public:
    MsgResult message(int, const std::string&, MsgButtons, MsgIcon) override { return MsgResult::Ok; }
    bool askPassword(const std::string&, std::string&) override { return false; }
    void refresh(RefreshTarget) override {}
    void updateAllViews(int) override {}
    std::unique_ptr<ProgressSink> createProgress(const std::string&) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static SilentUi ui;
    static bool installed = [] {
        std::setlocale(LC_ALL, "C");
        setCoreUi(&ui);
        return true;
    }();
    (void)installed;
    auto doc = std::make_unique<GFdoc>();
    // The first byte chooses the merge mode, so that both settings paths are reached.
    const bool merge = size > 0 && (data[0] & 1) != 0;
    CLoaderWorkInfoV3 loader(doc.get(), {}, merge);
    loader.readFromMemory(data, size);
    return 0;
}
