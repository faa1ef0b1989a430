// The element clipboard block reader over any bytes: a block that reads must write back to
// bytes that read to the same block.
#include <cstdint>
#include <cstdlib>

#include "core/document/ClipboardFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto block = readClipboardBlock(data, size);
    if (!block)
        return 0;
    const auto bytes = writeClipboardBlock(*block);
    const auto again = readClipboardBlock(bytes.data(), bytes.size());
    if (!again || again->texts.size() != block->texts.size() || again->images.size() != block->images.size() ||
        again->frontCount != block->frontCount)
        std::abort();
    for (std::size_t i = 0; i < block->texts.size(); ++i)
        if (again->texts[i].lines != block->texts[i].lines || again->texts[i].fontFace != block->texts[i].fontFace)
            std::abort();
    return 0;
}
