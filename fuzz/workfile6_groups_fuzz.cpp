// Fuzz target of the group records of format 6 work files. Group records are a few bytes each,
// so the plain work-file target never reaches deep nesting within its input sizes; here a short
// input describes the group section (chains of any order and length, raw member numbers,
// references back into the groups) and a valid file is built around it, read, and its groups
// walked as the program walks them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/document/Document.h"
#include "core/pattern/Pattern.h"
#include "fuzz/FuzzSupport.h"
#include "workfile/LoaderWorkInfoV4.h"
#include "workfile/ZdkWriter.h"

namespace {

// Deep enough for any chain a work file of a few megabytes holds, and small enough that one
// input (read, moved, turned, dissolved) stays well within the fuzzer's time limit.
constexpr std::uint32_t kMaxGroups = 100000;

struct Input {
    const std::uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    std::uint32_t bytes(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint32_t(at < size ? data[at++] : 0) << (8 * i);
        return value;
    }
};

void putI32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    std::uint8_t b[4];
    std::memcpy(b, &value, 4);
    out.insert(out.end(), b, b + 4);
}

// The file of a document with `texts` texts, cut around its group count: the bytes before it
// and after the (empty) group section.
struct FileFrame {
    std::vector<std::uint8_t> before, after;
};

FileFrame frameFor(int texts)
{
    auto doc = std::make_unique<GFdoc>();
    doc->codePage = 1252;
    doc->pattern = new CPattern;
    for (int i = 0; i < texts; ++i) {
        auto* text = new TKstring;
        text->x = i * 10.0;
        text->width = text->height = 5.0;
        text->lines = {"t"};
        doc->pattern->texts.push_back(text);
    }
    std::vector<std::uint8_t> none, one;
    ZdkWriter::writeToMemory(*doc, none);
    doc->pattern->groups.push_back(new TKgroup);
    ZdkWriter::writeToMemory(*doc, one);
    // The first byte that differs is the low byte of the group count.
    const size_t at = size_t(std::mismatch(none.begin(), none.end(), one.begin()).first - none.begin());
    return {{none.begin(), none.begin() + long(at)}, {none.begin() + long(at) + 4, none.end()}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    installSilentUi();
    Input in{data, size};
    const int texts = int(in.bytes(1) % 8);
    static FileFrame frames[8];
    static bool made[8] = {};
    if (!made[texts]) {
        frames[texts] = frameFor(texts);
        made[texts] = true;
    }

    // Element numbers: texts 1..texts, then the groups in list order.
    std::vector<std::vector<std::int32_t>> groups;
    auto groupNumber = [&](size_t index) { return std::int32_t(texts + 1 + std::int32_t(index)); };
    while (in.more() && groups.size() < kMaxGroups) {
        const std::uint32_t op = in.bytes(1);
        switch (op % 4) {
        case 0: // a chain listed innermost-first; the innermost holds the first text
        case 1: { // ... or outermost-first
            const std::uint32_t length = std::min<std::uint32_t>(in.bytes(3), kMaxGroups - std::uint32_t(groups.size()));
            const size_t first = groups.size();
            for (std::uint32_t i = 0; i < length; ++i)
                groups.emplace_back();
            for (std::uint32_t i = 0; i < length; ++i) {
                const bool innermostFirst = op % 4 == 0;
                auto& members = groups[first + i];
                if (innermostFirst)
                    members.push_back(i == 0 ? (texts > 0 ? 1 : 0) : groupNumber(first + i - 1));
                else
                    members.push_back(i + 1 == length ? (texts > 0 ? 1 : 0) : groupNumber(first + i + 1));
            }
            break;
        }
        case 2: { // raw member numbers, any value
            auto& members = groups.emplace_back();
            const std::uint32_t count = in.bytes(1);
            for (std::uint32_t i = 0; i < count; ++i)
                members.push_back(std::int32_t(std::int16_t(in.bytes(2))));
            break;
        }
        default: { // one member counted back from the groups so far (loops and shared members)
            const std::uint32_t back = in.bytes(3);
            const size_t self = groups.size();
            groups.emplace_back().push_back(groupNumber(self) - std::int32_t(back % (self + 1 + texts)));
            break;
        }
        }
    }

    const FileFrame& frame = frames[texts];
    std::vector<std::uint8_t> file = frame.before;
    putI32(file, std::int32_t(groups.size()));
    for (const auto& members : groups) {
        putI32(file, std::int32_t(members.size()));
        for (std::int32_t number : members)
            putI32(file, number);
    }
    file.insert(file.end(), frame.after.begin(), frame.after.end());

    auto doc = std::make_unique<GFdoc>();
    CLoaderWorkInfoV4 loader(doc.get(), {}, 0);
    if (loader.readFromMemory(file.data(), file.size()) != 0 || !doc->pattern)
        return 0;
    CPattern& pattern = *doc->pattern;
    pattern.updateExtent(true);
    for (TKgroup* group : pattern.groups) {
        if (group->owner != nullptr)
            continue;
        group->move(1.0, 2.0);
        group->rotate(group->centre(), 0.5);
    }
    for (TKstring* text : pattern.texts)
        (void)text->topOwner();
    pattern.dissolveSingleMemberGroups();
    return 0;
}
