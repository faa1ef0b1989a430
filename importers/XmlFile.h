#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;

// XML model files (COLLADA, KML) read through TinyXML.

// Largest XML model file read.
inline constexpr std::uint64_t kMaxXmlFileBytes = 1ull << 30;
// Deepest element nesting accepted; the parser recurses once per level.
inline constexpr int kMaxXmlDepth = 1000;

// True when no element of the XML text read from `file` (from its current position to the end)
// nests deeper than `maxDepth`. Comments, CDATA sections, processing instructions and
// declarations are skipped; quoted attribute values may hold '>'. The count errs on the deep side.
bool xmlNestingWithin(std::FILE* file, int maxDepth);
// The same over text in memory.
bool xmlNestingWithin(std::string_view text, int maxDepth);

// Parses the regular file at `path` (at most kMaxXmlFileBytes) into `document`; false when it
// cannot be opened, nests too deeply or is not well-formed. `isUtf8` receives whether the file's
// bytes are UTF-8 (text in other files is read as code page 1252).
bool loadXmlFile(const std::filesystem::path& path, TiXmlDocument& document, bool* isUtf8 = nullptr);

// The element's text (its first child when that is text), "" when it has none.
std::string_view elementText(const TiXmlElement* element);
// The attribute's value, "" when missing.
std::string_view attributeText(const TiXmlElement* element, const char* name);
