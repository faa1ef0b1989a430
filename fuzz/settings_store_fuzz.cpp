// The settings store file parser: any bytes in the store file must give either a tree or a
// damaged-file report, and a tree that was read must be written back unchanged.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SettingsStore.h"

namespace fs = std::filesystem;

namespace {

fs::path workFolder()
{
    static fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "plivota-store-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        return fs::path(templ);
    }();
    return dir;
}

// Every key, value name, type and data in a fixed order.
std::string dump(const SettingsStore& store)
{
    std::string out;
    std::deque<std::string> pending{""};
    size_t visited = 0;
    while (!pending.empty() && ++visited < 100000) {
        std::string key = pending.front();
        pending.pop_front();
        out += "k:" + key + "\n";
        for (const auto& name : store.valueNames(key)) {
            auto v = store.readValue(key, name);
            if (!v) std::abort(); // an enumerated value must be readable
            out += "v:" + name + ":" + std::to_string(static_cast<unsigned>(v->type)) + ":";
            out.append(v->data.begin(), v->data.end());
            out += "\n";
        }
        for (const auto& sub : store.subKeys(key)) pending.push_back(key.empty() ? sub : key + "\\" + sub);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    fs::path dir = workFolder();
    fs::path file = dir / "registry.dat";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        SettingsStore store(file);
        std::string before = dump(store);
        if (store.lastError().empty()) {
            // Rewriting the file must keep every key and value.
            if (store.transaction([](SettingsStore&) { return true; })) {
                SettingsStore reread(file);
                if (dump(reread) != before) std::abort();
            }
        }
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    return 0;
}
