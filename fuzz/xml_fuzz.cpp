// The XML reading rules against TinyXML itself: whenever the measure of a text says the parser
// may be given it, the tree the parser builds is no deeper than measured, and the parser ends
// with an error exactly when the measure says it would.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tinyxml.h>

#include "importers/readers/XmlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::char_traits<char>::length(text.c_str()));
    const XmlShape shape = measureXml(text.c_str(), {200, UINT64_MAX});
    if (shape.unsafe || shape.depth > 200)
        return 0;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (xmlTreeDepth(document) > shape.depth || document.Error() == shape.readable)
        std::abort();
    return 0;
}
