#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/RecordPool.h"

class TiXmlDocument;
class TiXmlNode;
class TiXmlElement;

// XML model files (COLLADA, KML) read through TinyXML.

// Largest XML model file read.
inline constexpr std::uint64_t kMaxXmlFileBytes = 1ull << 30;
// Deepest element nesting accepted; the parser recurses once per level, taking a few hundred
// bytes of stack each.
inline constexpr int kMaxXmlDepth = 4096;

// Memory the parser's tree may take (beside the file's text), about what the records of the
// largest model a reader accepts take: a file of bare elements is refused before it is parsed.
inline constexpr std::uint64_t kMaxXmlTreeBytes = 512ull << 20;

struct XmlLimits {
    int maxDepth = kMaxXmlDepth;
    std::uint64_t maxTreeBytes = kMaxXmlTreeBytes;
};

// What TinyXML would make of a text, found by reading it by the parser's own rules without
// parsing it. Reading stops at the first error, or as soon as a limit is passed.
struct XmlShape {
    bool readable = false;   // the parser would end without an error
    bool unsafe = false;     // the parser would read past the text's end or fail an assertion
    bool overBudget = false; // the tree would take more than maxTreeBytes
    int depth = 0;           // the deepest element nesting reached
    std::uint64_t treeBytes = 0; // what the tree reached takes, about
};
XmlShape measureXml(const char* text, const XmlLimits& limits);
// The deepest element nesting below `root` of a parsed tree, walked without recursion.
int xmlTreeDepth(const TiXmlNode& root);

// True when the parser would build no element nesting deeper than `maxDepth` from `text` (and
// could be given it safely).
bool xmlNestingWithin(std::string_view text, int maxDepth);

// Parses XML text (as read from a file; it is changed as the parser's own file reading changes
// it) when its nesting and tree stay within the limits; false otherwise or when it is not
// well-formed.
bool parseXmlText(std::string& text, TiXmlDocument& document, const XmlLimits& limits = {});

// Where a text node of the tree starts in the text and how long it is (up to the '<' after it).
struct XmlTextSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

// Long texts of numbers (the coordinates and index lists of models) read from the file's own
// bytes instead of copied into the parser's tree character by character: the tree holds a short
// stand-in for each, which text() and tokens() resolve.
class XmlLongTexts {
public:
    // The element's text, as elementText() gives it for a tree parsed whole.
    std::string_view text(const TiXmlElement* element) const;
    // The element's text for splitting at blanks: the same tokens as text(), the blanks between
    // them perhaps as they stand in the file.
    std::string_view tokens(const TiXmlElement* element) const;
    // How many texts were left out of the tree.
    std::size_t count() const { return spans_.size(); }

private:
    friend bool loadXmlFile(const std::filesystem::path&, TiXmlDocument&, bool*, XmlLongTexts*);
    // The span a stand-in names, null for any other text.
    XmlTextSpan* spanOf(const char* treeText) const;

    mutable std::vector<char, LargeTableAllocator<char>> text_; // the file's text, the parser's way
    mutable std::vector<XmlTextSpan> spans_;       // the texts left out, in document order
    mutable std::vector<unsigned char> condensed_; // whether a span's blanks were condensed yet
};

// Parses the regular file at `path` (at most kMaxXmlFileBytes) into `document`; false when it
// cannot be opened, nests too deeply, would take too much memory or is not well-formed. A file
// in UTF-16 (either byte order) is read as the same text in UTF-8.
// `isUtf8` receives whether the file's bytes are UTF-8 (text in other files is read as code
// page 1252). With `longTexts`, the long number texts are left out of the tree, to be read
// through it (unless the file allows no stand-ins, see XmlFile.cpp: then all are in the tree).
bool loadXmlFile(const std::filesystem::path& path, TiXmlDocument& document, bool* isUtf8 = nullptr,
                 XmlLongTexts* longTexts = nullptr);

// The element's text (its first child when that is text), "" when it has none.
std::string_view elementText(const TiXmlElement* element);
// The attribute's value, "" when missing.
std::string_view attributeText(const TiXmlElement* element, const char* name);
