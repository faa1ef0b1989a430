#include "importers/readers/XmlFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "core/hooks/LoadRefusal.h"
#include "importers/files/FileBytes.h"
#include "importers/names/Utf8Names.h"
#include "platform/TextEncoding.h"

namespace {

// Reads XML text by the same rules TinyXML parses it with (where each item ends, how text,
// attribute values, entities and multi-byte characters are stepped over, how the encoding is
// chosen) without building anything, so that the nesting the parser will reach and the memory
// its tree will take are known before it runs. It also stops at the inputs on which the parser
// would read past the end of the text or fail one of its own assertions.
class TinyXmlShape {
public:
    TinyXmlShape(const char* text, const XmlLimits& limits) : text_(text), limits_(limits) {}

    // Makes the reading list the text nodes of numbers of at least `minLength` bytes.
    void listNumberTexts(std::size_t minLength, std::vector<XmlTextSpan>* spans)
    {
        numberTexts_ = spans;
        minNumberText_ = minLength;
    }
    // Whether a text node of the tree starts with a character reference ("&#...;"), which may
    // stand for any byte.
    bool textLeadsWithReference() const { return referenceLeads_; }

    XmlShape measure()
    {
        shape_.readable = document();
        return shape_;
    }

private:
    enum class Encoding { Unknown, Utf8, Legacy };
    enum class Kind { None, Declaration, Comment, CData, Unknown, Element };

    static bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    // A byte that is a character of its own in every encoding and that text keeps as it stands:
    // ASCII but NUL and '&'.
    static bool plain(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u != 0 && u < 0x80 && c != '&';
    }
    static bool isAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
    static bool isAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }
    static char lower(char c, Encoding encoding)
    {
        const auto u = static_cast<unsigned char>(c);
        if (encoding == Encoding::Utf8 && u >= 128)
            return c;
        return static_cast<char>(std::tolower(u));
    }

    int charLength(const char* p) const
    {
        if (encoding_ != Encoding::Utf8)
            return 1;
        const auto u = static_cast<unsigned char>(*p);
        if (u < 0xC2)
            return 1;
        if (u < 0xE0)
            return 2;
        if (u < 0xF0)
            return 3;
        return u < 0xF5 ? 4 : 1;
    }

    // Marks the text as one the parser must not be given; returns null to end the reading.
    const char* refuse()
    {
        shape_.unsafe = true;
        return nullptr;
    }

    bool tooLarge()
    {
        if (shape_.treeBytes > limits_.maxTreeBytes) {
            shape_.overBudget = true;
            return true;
        }
        return false;
    }

    const char* skipSpace(const char* p) const
    {
        if (!p || !*p)
            return nullptr;
        if (encoding_ == Encoding::Utf8) {
            while (*p) {
                const auto* u = reinterpret_cast<const unsigned char*>(p);
                if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                    p += 3;
                    continue;
                }
                if (!isSpace(*p))
                    break;
                ++p;
            }
        } else {
            while (*p && isSpace(*p))
                ++p;
        }
        return p;
    }

    // The parser asserts on an empty remainder here; such text is refused.
    bool startsWith(const char* p, const char* tag, bool ignoreCase, Encoding encoding)
    {
        if (!p || !*p) {
            shape_.unsafe = true;
            return false;
        }
        for (; *p && *tag; ++p, ++tag)
            if (ignoreCase ? lower(*p, encoding) != lower(*tag, encoding) : *p != *tag)
                return false;
        return *tag == 0;
    }
    bool startsWith(const char* p, const char* tag, bool ignoreCase = false) { return startsWith(p, tag, ignoreCase, encoding_); }

    static const char* readName(const char* p)
    {
        if (!p || !*p || !(isAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
            return nullptr;
        while (*p && (isAlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
            ++p;
        return p;
    }

    // One character of text: an entity, a multi-byte character or a byte. `out` (when given)
    // receives what the parser keeps of it.
    const char* character(const char* p, std::string* out)
    {
        const int length = charLength(p);
        if (length == 1) {
            if (*p == '&')
                return entity(p, out);
            if (out)
                out->push_back(*p);
            return p + 1;
        }
        for (int i = 0; i < length; ++i)
            if (!p[i])
                return refuse(); // the parser would step past the end of the text
        if (out)
            out->append(p, static_cast<std::size_t>(length));
        return p + length;
    }

    const char* entity(const char* p, std::string* out)
    {
        if (p[1] == '#' && p[2]) {
            const bool hex = p[2] == 'x';
            if (hex && !p[3])
                return nullptr;
            const char* q = std::strchr(p + (hex ? 3 : 2), ';');
            if (!q)
                return nullptr;
            const char* end = q;
            unsigned long code = 0;
            unsigned long mult = 1;
            for (--q; *q != (hex ? 'x' : '#'); --q) {
                int digit;
                if (*q >= '0' && *q <= '9')
                    digit = *q - '0';
                else if (hex && *q >= 'a' && *q <= 'f')
                    digit = *q - 'a' + 10;
                else if (hex && *q >= 'A' && *q <= 'F')
                    digit = *q - 'A' + 10;
                else
                    return nullptr;
                code += mult * static_cast<unsigned long>(digit);
                mult *= hex ? 16 : 10;
            }
            if (out) {
                if (encoding_ == Encoding::Utf8) {
                    // A number beyond what four bytes of UTF-8 hold adds nothing.
                    if (code < 0x200000)
                        appendUtf8(*out, static_cast<char32_t>(code));
                } else {
                    out->push_back(static_cast<char>(code));
                }
            }
            return end + 1;
        }
        static const struct { const char* text; char value; } kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& named : kNamed) {
            const std::size_t length = std::strlen(named.text);
            if (std::strncmp(named.text, p, length) == 0) {
                if (out)
                    out->push_back(named.value);
                return p + length;
            }
        }
        return p + 1; // an unknown entity: the parser keeps nothing of its '&'
    }

    // Text up to `end`: kept whole, or with white space condensed (`trim`).
    const char* readText(const char* p, const char* end, bool trim, std::string* out, std::uint64_t* bytes)
    {
        std::uint64_t kept = 0;
        if (trim)
            p = skipSpace(p);
        return endText(readTextOn(p, end, trim, out, kept), end, kept, bytes);
    }

    // The characters of a text from `p` (past the white space a condensed text starts with) up
    // to `end`, adding the bytes they take to `kept`.
    const char* readTextOn(const char* p, const char* end, bool trim, std::string* out, std::uint64_t& kept)
    {
        // Runs of plain bytes are stepped over at once: each is a character that takes a byte
        // (where the text is condensed, white space too, for the memory it may take); only a
        // condensed text whose characters are wanted leaves its white space out.
        const bool runs = !(trim && out);
        while (p && *p && !startsWith(p, end)) {
            if (runs && plain(*p) && *p != *end) {
                const char* run = p;
                do
                    ++p;
                while (plain(*p) && *p != *end);
                kept += static_cast<std::uint64_t>(p - run);
                if (out)
                    out->append(run, static_cast<std::size_t>(p - run));
                continue;
            }
            if (trim && isSpace(*p)) {
                ++p;
                ++kept;
            } else {
                const char* next = character(p, out);
                kept += next ? static_cast<std::uint64_t>(next - p) : 0;
                p = next;
            }
        }
        return p;
    }

    // Steps over the `end` a text stops at.
    static const char* endText(const char* p, const char* end, std::uint64_t kept, std::uint64_t* bytes)
    {
        if (bytes)
            *bytes += kept;
        if (p && *p)
            p += std::strlen(end);
        return p && *p ? p : nullptr;
    }

    Kind identify(const char* p)
    {
        p = skipSpace(p);
        if (!p || *p != '<')
            return Kind::None;
        if (startsWith(p, "<?xml", true))
            return Kind::Declaration;
        if (startsWith(p, "<!--"))
            return Kind::Comment;
        if (startsWith(p, "<![CDATA["))
            return Kind::CData;
        if (startsWith(p, "<!"))
            return Kind::Unknown;
        if (isAlpha(static_cast<unsigned char>(p[1])) || p[1] == '_')
            return Kind::Element;
        return Kind::Unknown;
    }

    void addString(std::uint64_t length)
    {
        // Strings longer than the inline buffer of std::string take a block of their own.
        if (length > 15)
            shape_.treeBytes += length + 1 + 16;
    }

    const char* attribute(const char* p, std::string* value, std::string_view* name = nullptr)
    {
        p = skipSpace(p);
        if (!p || !*p)
            return nullptr;
        const char* nameStart = p;
        p = readName(p);
        if (!p || !*p)
            return nullptr;
        addString(static_cast<std::uint64_t>(p - nameStart));
        if (name)
            *name = std::string_view(nameStart, static_cast<std::size_t>(p - nameStart));
        p = skipSpace(p);
        if (!p || !*p || *p != '=')
            return nullptr;
        p = skipSpace(p + 1);
        if (!p || !*p)
            return nullptr;
        std::uint64_t bytes = 0;
        if (*p == '\'' || *p == '"') {
            const char end[2] = {*p, 0};
            p = readText(p + 1, end, false, value, &bytes);
        } else {
            while (p && *p && !isSpace(*p) && *p != '/' && *p != '>') {
                if (*p == '\'' || *p == '"')
                    return nullptr;
                if (value)
                    value->push_back(*p);
                ++p;
                ++bytes;
            }
        }
        addString(bytes);
        return p;
    }

    const char* declaration(const char* p, std::string* encodingName)
    {
        p = skipSpace(p);
        if (!p || !*p || !startsWith(p, "<?xml", true))
            return nullptr;
        p += 5;
        while (p && *p) {
            if (*p == '>')
                return p + 1;
            p = skipSpace(p);
            if (startsWith(p, "version", true) || startsWith(p, "standalone", true)) {
                p = attribute(p, nullptr);
            } else if (startsWith(p, "encoding", true)) {
                encodingName->clear();
                p = attribute(p, encodingName);
            } else {
                if (shape_.unsafe)
                    return nullptr;
                while (p && *p && *p != '>' && !isSpace(*p))
                    ++p;
            }
        }
        return nullptr;
    }

    const char* comment(const char* p)
    {
        p = skipSpace(p) + 4;
        const char* start = p;
        while (*p && !startsWith(p, "-->"))
            ++p;
        addString(static_cast<std::uint64_t>(p - start));
        return *p ? p + 3 : p;
    }

    const char* cdata(const char* p)
    {
        p += 9;
        const char* start = p;
        while (*p && !startsWith(p, "]]>"))
            ++p;
        addString(static_cast<std::uint64_t>(p - start));
        return *p && p[3] ? p + 3 : nullptr;
    }

    const char* unknown(const char* p)
    {
        p = skipSpace(p);
        if (!p || *p != '<')
            return nullptr;
        const char* start = ++p;
        while (*p && *p != '>')
            ++p;
        addString(static_cast<std::uint64_t>(p - start));
        return *p == '>' ? p + 1 : p;
    }

    // A text node (the parser condenses its white space).
    const char* text(const char* p)
    {
        std::uint64_t kept = 0;
        p = skipSpace(p);
        if (numberTexts_ && p) {
            if (p[0] == '&' && p[1] == '#')
                referenceLeads_ = true;
            // Numbers and blanks are plain bytes, kept one each.
            const char* q = p;
            while (kNumberByte[static_cast<unsigned char>(*q)])
                ++q;
            const auto length = static_cast<std::size_t>(q - p);
            if (*q == '<' && length >= minNumberText_)
                numberTexts_->push_back({static_cast<std::size_t>(p - text_), length});
            kept = length;
            p = q;
        }
        std::uint64_t bytes = 0;
        p = endText(readTextOn(p, "<", true, nullptr, kept), "<", kept, &bytes);
        addString(bytes);
        return p && *p ? p - 1 : nullptr;
    }

    // A node other than an element.
    const char* leaf(Kind kind, const char* p)
    {
        shape_.treeBytes += kNodeBytes;
        switch (kind) {
        case Kind::Declaration: {
            std::string ignored;
            return declaration(p, &ignored);
        }
        case Kind::Comment: return comment(p);
        case Kind::CData: return cdata(p);
        default: return unknown(p);
        }
    }

    // An element's start tag: its name and whether it closes itself ("<a/>").
    const char* startTag(const char* p, std::string_view& name, bool& closed)
    {
        shape_.treeBytes += kElementBytes;
        p = skipSpace(p);
        if (!p || *p != '<')
            return nullptr;
        p = skipSpace(p + 1);
        const char* nameStart = p;
        p = p ? readName(p) : nullptr;
        if (!p || !*p)
            return nullptr;
        name = std::string_view(nameStart, static_cast<std::size_t>(p - nameStart));
        addString(name.size());
        attributeNames_.clear();
        while (p && *p) {
            p = skipSpace(p);
            if (!p || !*p)
                return nullptr;
            if (*p == '/') {
                closed = true;
                return p[1] == '>' ? p + 2 : nullptr;
            }
            if (*p == '>') {
                closed = false;
                return p + 1;
            }
            shape_.treeBytes += kAttributeBytes;
            std::string_view attributeName;
            p = attribute(p, nullptr, &attributeName);
            if (!p || !*p || tooLarge())
                return nullptr;
            // The parser refuses an element naming an attribute twice (searching its list as here).
            for (const std::string_view earlier : attributeNames_)
                if (earlier == attributeName)
                    return nullptr;
            attributeNames_.push_back(attributeName);
        }
        return nullptr;
    }

    // An element with everything inside it; the parser recurses here, this reading keeps the
    // open elements in a list.
    const char* element(const char* p)
    {
        std::vector<std::string_view> open;
        std::string_view name;
        bool closed = false;
        shape_.depth = std::max(shape_.depth, 1);
        p = startTag(p, name, closed);
        if (!p || closed)
            return p;
        open.push_back(name);
        for (;;) {
            if (tooLarge())
                return nullptr;
            p = skipSpace(p);
            if (!p || !*p)
                return nullptr;
            if (*p != '<') {
                shape_.treeBytes += kNodeBytes;
                p = text(p);
                continue;
            }
            if (startsWith(p, "</")) {
                const std::string_view current = open.back();
                if (std::strncmp(p + 2, current.data(), current.size()) != 0)
                    return nullptr;
                p = skipSpace(p + 2 + current.size());
                if (!p || *p != '>')
                    return nullptr;
                ++p;
                open.pop_back();
                if (open.empty())
                    return p;
                continue;
            }
            const Kind kind = identify(p);
            if (kind != Kind::Element) {
                p = leaf(kind, p);
                continue;
            }
            shape_.depth = std::max(shape_.depth, static_cast<int>(open.size()) + 1);
            if (shape_.depth > limits_.maxDepth)
                return nullptr;
            p = startTag(p, name, closed);
            if (!p)
                return nullptr;
            if (!closed)
                open.push_back(name);
        }
    }

    bool document()
    {
        const char* p = text_;
        if (!*p)
            return false;
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
            encoding_ = Encoding::Utf8;
        p = skipSpace(p);
        bool any = false;
        while (p && *p) {
            const Kind kind = identify(p);
            if (kind == Kind::None)
                break;
            any = true;
            if (kind == Kind::Element) {
                p = element(p);
                if (!p)
                    return false; // the parser reports an error here
            } else if (kind == Kind::Declaration) {
                shape_.treeBytes += kNodeBytes;
                std::string name;
                p = declaration(p, &name);
                if (encoding_ == Encoding::Unknown) {
                    const char* value = name.c_str(); // the parser reads it up to a first NUL
                    if (!*value || startsWith(value, "UTF-8", true, Encoding::Unknown) ||
                        startsWith(value, "UTF8", true, Encoding::Unknown))
                        encoding_ = Encoding::Utf8;
                    else
                        encoding_ = Encoding::Legacy;
                }
            } else {
                p = leaf(kind, p);
            }
            if (shape_.unsafe || tooLarge())
                return false;
            p = skipSpace(p);
        }
        return any && !shape_.unsafe;
    }

    // What the parser's tree takes per node, an attribute and other nodes (with their memory
    // blocks' bookkeeping), beside strings too long to be stored inline.
    static constexpr std::uint64_t kElementBytes = 256;
    static constexpr std::uint64_t kAttributeBytes = 128;
    static constexpr std::uint64_t kNodeBytes = 128;

    // The bytes of number texts: digits, signs, points, exponent letters and white space
    // (ASCII's, which every locale agrees on; no CR, which the file reading has turned into LF).
    static constexpr auto kNumberByte = [] {
        std::array<bool, 256> table {};
        for (unsigned char c : std::string_view("0123456789+-.eE \t\n\v\f"))
            table[c] = true;
        return table;
    }();

    const char* text_;
    std::vector<XmlTextSpan>* numberTexts_ = nullptr;
    std::size_t minNumberText_ = 0;
    bool referenceLeads_ = false;
    std::vector<std::string_view> attributeNames_; // of the start tag being read
    XmlLimits limits_;
    XmlShape shape_;
    Encoding encoding_ = Encoding::Unknown;
};

} // namespace

XmlShape measureXml(const char* text, const XmlLimits& limits)
{
    return TinyXmlShape(text, limits).measure();
}

namespace {

// measureXml, which also lists the text nodes of at least `minLength` bytes made only of numbers
// and blanks (digits, signs, points, exponent letters; no entities, no other characters), in
// document order, and tells whether a text node starts with a character reference.
XmlShape measureXml(const char* text, const XmlLimits& limits, std::size_t minLength,
                    std::vector<XmlTextSpan>& numberTexts, bool& referenceLeads)
{
    numberTexts.clear();
    TinyXmlShape shape(text, limits);
    shape.listNumberTexts(minLength, &numberTexts);
    const XmlShape measured = shape.measure();
    referenceLeads = shape.textLeadsWithReference();
    return measured;
}

} // namespace

int xmlTreeDepth(const TiXmlNode& root)
{
    int depth = 0, deepest = 0;
    const TiXmlNode* node = root.FirstChild();
    while (node) {
        if (node->Type() == TiXmlNode::TINYXML_ELEMENT)
            deepest = std::max(deepest, depth + 1);
        if (node->FirstChild()) {
            node = node->FirstChild();
            ++depth;
            continue;
        }
        while (node && !node->NextSibling() && node->Parent() != &root) {
            node = node->Parent();
            --depth;
        }
        node = node ? node->NextSibling() : nullptr;
    }
    return deepest;
}

bool xmlNestingWithin(std::string_view text, int maxDepth)
{
    const std::string copy(text);
    const XmlShape shape = measureXml(copy.c_str(), {maxDepth, UINT64_MAX});
    return !shape.unsafe && shape.depth <= maxDepth;
}

namespace {

// Notes which limit refused the text: its nesting or the size of its tree.
void noteXmlLimit(bool nesting, const XmlLimits& limits)
{
    if (nesting)
        noteLoadRefusal(refusal::kNestedTooDeep, {limits.maxDepth});
    else
        noteLoadRefusal(refusal::kTreeTooLarge, {static_cast<unsigned long long>(limits.maxTreeBytes >> 20)});
}

} // namespace

namespace {

// Number texts shorter than this stay in the tree.
constexpr std::size_t kMinLongText = 64;

// The first byte of the stand-in for a text left out of the tree, followed by the text's number.
constexpr char kStandIn = '\x01';

// parseXmlText on the text in `text` up to `size` (a NUL follows it), changed in place; lists
// the long number texts it leaves out of the tree in `spans` when given.
bool parseXmlBytes(char* text, std::size_t& size, TiXmlDocument& document, const XmlLimits& limits,
                   std::vector<XmlTextSpan>* spans)
{
    // As the parser's own file reading does: the text ends at a first NUL, and CR LF and lone CR
    // become LF.
    size = std::strlen(text);
    if (const void* cr = std::memchr(text, '\r', size)) {
        std::size_t to = static_cast<std::size_t>(static_cast<const char*>(cr) - text);
        for (std::size_t from = to; from < size; ++from) {
            if (text[from] == '\r') {
                text[to++] = '\n';
                if (from + 1 < size && text[from + 1] == '\n')
                    ++from;
            } else {
                text[to++] = text[from];
            }
        }
        size = to;
        text[size] = 0;
    }
    std::vector<XmlTextSpan> found;
    bool referenceLeads = false;
    const XmlShape shape = spans ? measureXml(text, limits, kMinLongText, found, referenceLeads) : measureXml(text, limits);
    if (shape.depth > limits.maxDepth || shape.overBudget) {
        noteXmlLimit(shape.depth > limits.maxDepth, limits);
        return false;
    }
    if (!shape.readable || shape.unsafe)
        return false;
    // A stand-in must not be mistaken for a text of the file: no text may start with its first
    // byte, which only the byte itself or a character reference can give.
    if (referenceLeads || std::memchr(text, kStandIn, size))
        found.clear();
    if (found.empty()) {
        document.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
    } else {
        // The text with each long number text replaced by its stand-in.
        std::string tree;
        std::size_t left = 0;
        for (const XmlTextSpan& span : found)
            left += span.length;
        tree.reserve(size - left + 12 * found.size());
        std::size_t at = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            tree.append(text + at, found[i].start - at);
            tree += kStandIn;
            tree += std::to_string(i);
            at = found[i].start + found[i].length;
        }
        tree.append(text + at, size - at);
        document.Parse(tree.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    }
    if (document.Error())
        return false;
    if (xmlTreeDepth(document) > limits.maxDepth) {
        noteXmlLimit(true, limits);
        return false;
    }
    if (spans)
        *spans = std::move(found);
    return true;
}

} // namespace

bool parseXmlText(std::string& text, TiXmlDocument& document, const XmlLimits& limits)
{
    std::size_t size = text.size();
    const bool parsed = parseXmlBytes(text.data(), size, document, limits, nullptr);
    text.resize(size);
    return parsed;
}

XmlTextSpan* XmlLongTexts::spanOf(const char* treeText) const
{
    if (spans_.empty() || !treeText || treeText[0] != kStandIn)
        return nullptr;
    std::size_t index = 0;
    const char* end = treeText + std::strlen(treeText);
    auto [last, error] = std::from_chars(treeText + 1, end, index);
    if (error != std::errc() || last != end || index >= spans_.size())
        return nullptr;
    return &spans_[index];
}

std::string_view XmlLongTexts::text(const TiXmlElement* element) const
{
    const char* text = element ? element->GetText() : nullptr;
    XmlTextSpan* span = spanOf(text);
    if (!span)
        return text ? std::string_view(text) : std::string_view();
    char* bytes = text_.data() + span->start;
    const auto index = static_cast<std::size_t>(span - spans_.data());
    if (!condensed_[index]) {
        // The parser's condensing: one space between the numbers (the text starts with a number).
        std::size_t to = 0;
        bool blank = false;
        for (std::size_t from = 0; from < span->length; ++from) {
            const char c = bytes[from];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f') {
                blank = true;
                continue;
            }
            if (blank && to > 0)
                bytes[to++] = ' ';
            blank = false;
            bytes[to++] = c;
        }
        span->length = to;
        condensed_[index] = 1;
    }
    return std::string_view(bytes, span->length);
}

std::string_view XmlLongTexts::tokens(const TiXmlElement* element) const
{
    const char* text = element ? element->GetText() : nullptr;
    if (const XmlTextSpan* span = spanOf(text))
        return std::string_view(text_.data() + span->start, span->length);
    return text ? std::string_view(text) : std::string_view();
}

using FileText = std::vector<char, LargeTableAllocator<char>>;

bool loadXmlFile(const std::filesystem::path& path, TiXmlDocument& document, bool* isUtf8, XmlLongTexts* longTexts)
{
    std::uint64_t size = 0;
    // A text in UTF-16 comes as UTF-8 behind a UTF-8 byte-order mark, which has the parser read
    // it as UTF-8 whatever its declaration names.
    std::FILE* file = openTextFile(path, kMaxXmlFileBytes, &size);
    if (!file)
        return false;
    // The text in large pages (fewer page faults): the long texts stay in it.
    FileText text;
    bool read = false;
    try {
        text.resize(static_cast<std::size_t>(size) + 1);
        read = std::fread(text.data(), 1, static_cast<std::size_t>(size), file) == size;
    } catch (const std::bad_alloc&) {
        read = false;
    }
    std::fclose(file);
    if (!read)
        return false;
    std::size_t length = static_cast<std::size_t>(size);
    const bool utf8 = textIsUtf8(std::string_view(text.data(), length));
    std::vector<XmlTextSpan> spans;
    if (!parseXmlBytes(text.data(), length, document, XmlLimits {kMaxXmlDepth, kMaxXmlTreeBytes},
                       longTexts ? &spans : nullptr))
        return false;
    if (longTexts) {
        *longTexts = XmlLongTexts();
        if (!spans.empty()) {
            longTexts->text_ = std::move(text);
            longTexts->condensed_.assign(spans.size(), 0);
            longTexts->spans_ = std::move(spans);
        }
    }
    if (isUtf8)
        *isUtf8 = utf8;
    return true;
}

std::string_view elementText(const TiXmlElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

std::string_view attributeText(const TiXmlElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? std::string_view(value) : std::string_view();
}
