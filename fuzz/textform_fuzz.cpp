// Fuzz target of the reader of text-form work files.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CoreUi.h"
#include "core/Document.h"
#include "workfile/LoaderWorkInfoV2.h"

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
    CLoaderWorkInfoV2 loader(doc.get(), {});
    loader.readFromMemory(data, size);
    return 0;
}
