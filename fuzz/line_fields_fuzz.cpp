// Line readers and the field splitter over any bytes, and the encoding a model file's text is
// found to be in. The first byte picks the reader and mode.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "importers/files/LineFields.h"
#include "importers/files/ModelPaths.h"
#include "importers/names/NameEncoding.h"
#include "platform/TextEncoding.h"

namespace {

void touchFields(const StringSeparator& s)
{
    for (int i = 0; i < s.count(); ++i) {
        (void)s.fieldInt(i);
        (void)s.fieldHex(i);
        (void)s.fieldDouble(i);
    }
    (void)s.isKeyword("Object", 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    StringSeparator splitter;
    if (mode & 1)
        splitter.setUtf8();
    splitter.setCodePage(mode & 2 ? 932 : 936);
    splitter.split(std::string_view(text));
    touchFields(splitter);

    // Text found to be in a legacy code page decodes to UTF-8.
    const ModelTextEncoding encoding = textEncoding(text);
    if (!encoding.isUtf8() && !isValidUtf8(modelTextToUtf8(text, encoding)))
        __builtin_trap();
    (void)forwardSlashesInEncoding(text, encoding);

    if (text.empty())
        return 0;
    std::FILE* f = fmemopen(text.data(), text.size(), "rb");
    if (!f)
        return 0;
    std::unique_ptr<FileStringSeparator> reader;
    if (mode & 4)
        reader = std::make_unique<AsciiFileString>(f);
    else
        reader = std::make_unique<FileStringSeparator>(f);
    if (mode & 1)
        reader->setUtf8();
    reader->setCodePage(mode & 2 ? 932 : 949);
    for (int lines = 0; reader->readLine() >= 0; ++lines) {
        touchFields(*reader);
        if (lines > static_cast<int>(text.size()))
            __builtin_trap(); // every line consumes at least one byte
    }
    std::fclose(f);
    return 0;
}
