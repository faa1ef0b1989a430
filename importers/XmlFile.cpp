/*
 * Checks how deeply a file's elements nest before TinyXML parses it, and reads text and attributes
 * from the parsed tree as views. The scanner is a state machine that keeps its place between
 * bytes, so one class serves both text in memory and a file read in blocks. Loading scans the open
 * file first, rewinds it and gives the same handle to the parser.
 */
#include "importers/XmlFile.h"

#include <algorithm>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "importers/ImportFiles.h"

namespace {

// Walks XML text byte by byte and tracks the element depth.
class NestingScanner {
public:
    explicit NestingScanner(int maxDepth) : maxDepth_(maxDepth) {}

    // Feeds the next byte; false once the depth has gone beyond the limit.
    bool feed(unsigned char c)
    {
        switch (state_) {
        case State::Text:
            if (c == '<')
                state_ = State::Open;
            break;
        case State::Open:
            if (c == '/') {
                state_ = State::EndTag;
                // Stops at zero so that stray end tags can't hide later depth: with a limit of 2,
                // "</a></a><b><c><d>" still reaches 3 and fails.
                depth_ = depth_ > 0 ? depth_ - 1 : 0;
            } else if (c == '?') {
                state_ = State::Instruction;
                matched_ = 0;
            } else if (c == '!') {
                state_ = State::Bang;
                matched_ = 0;
            } else {
                state_ = State::StartTag;
                quote_ = 0;
                previous_ = c;
            }
            break;
        case State::StartTag:
            if (quote_) {
                if (c == quote_)
                    quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '>') {
                state_ = State::Text;
                // "<a/>" leaves the depth alone. In "<a b='/'>" the byte before '>' is the quote,
                // so the element counts as open.
                if (previous_ != '/' && ++depth_ > maxDepth_)
                    return false;
            }
            previous_ = c;
            break;
        case State::EndTag:
            if (c == '>')
                state_ = State::Text;
            break;
        case State::Bang:
            // "<!--" starts a comment, "<![" a CDATA section, anything else a declaration.
            if (matched_ == 0 && c == '-') {
                matched_ = 1;
            } else if (matched_ == 1 && c == '-') {
                state_ = State::Comment;
                matched_ = 0;
            } else if (matched_ == 0 && c == '[') {
                state_ = State::CData;
                matched_ = 0;
            } else {
                state_ = c == '>' ? State::Text : State::Declaration;
            }
            break;
        case State::Comment:
            endsWith(c, "-->");
            break;
        case State::CData:
            endsWith(c, "]]>");
            break;
        case State::Instruction:
            endsWith(c, "?>");
            break;
        case State::Declaration:
            // An internal subset holds '>' of its own: "<!DOCTYPE a [<!ELEMENT b ANY>]>" ends only
            // at the last one, once the bracket is closed.
            if (c == '[')
                ++bracket_;
            else if (c == ']' && bracket_ > 0)
                --bracket_;
            else if (c == '>' && bracket_ == 0)
                state_ = State::Text;
            break;
        }
        return true;
    }

private:
    enum class State { Text, Open, StartTag, EndTag, Bang, Comment, CData, Instruction, Declaration };

    // Advances the match of `end` and returns to text when it is complete.
    void endsWith(unsigned char c, std::string_view end)
    {
        if (c == static_cast<unsigned char>(end[matched_])) {
            // The count stays at the full length after a match; "<?" and "<!" set it back to zero
            // before it is used again.
            if (++matched_ == end.size())
                state_ = State::Text;
        } else {
            // The longest tail of what was seen (the matched part, then c) that starts `end`.
            const std::size_t seen = matched_ + 1;
            // For "--->" the third '-' fails against '>' with two matched, but the tail "--" still
            // starts "-->", so the count stays 2 and the next '>' ends the comment. Falling back
            // to zero would miss that end.
            std::size_t take = std::min(seen, end.size() - 1);
            for (; take > 0; --take) {
                bool same = true;
                for (std::size_t i = 0; i < take && same; ++i) {
                    const std::size_t at = seen - take + i;
                    const char got = at == matched_ ? static_cast<char>(c) : end[at];
                    same = got == end[i];
                }
                if (same)
                    break;
            }
            matched_ = take;
        }
    }

    int maxDepth_;
    int depth_ = 0;
    int bracket_ = 0;
    State state_ = State::Text;
    unsigned char quote_ = 0;
    unsigned char previous_ = 0;
    std::size_t matched_ = 0;
};

} // namespace

bool xmlNestingWithin(std::string_view text, int maxDepth)
{
    NestingScanner scanner(maxDepth);
    for (char c : text)
        if (!scanner.feed(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool xmlNestingWithin(std::FILE* file, int maxDepth)
{
    // Lives across blocks, so a tag or comment split between two reads is followed correctly.
    NestingScanner scanner(maxDepth);
    std::vector<unsigned char> block(1 << 16);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
        for (std::size_t i = 0; i < got; ++i)
            if (!scanner.feed(block[i]))
                return false;
    return true;
}

bool loadXmlFile(const std::filesystem::path& path, TiXmlDocument& document, bool* isUtf8)
{
    std::FILE* file = openRegularFile(path, kMaxXmlFileBytes, nullptr);
    if (!file)
        return false;
    // The scan leaves the position past the start, so the parser needs the rewind. A file nested
    // too deeply never reaches the parser.
    bool loaded = xmlNestingWithin(file, kMaxXmlDepth) && std::fseek(file, 0, SEEK_SET) == 0 &&
                  document.LoadFile(file, TIXML_DEFAULT_ENCODING);
    std::fclose(file);
    // On failure the caller's flag keeps its old value.
    if (loaded && isUtf8)
        *isUtf8 = fileIsUtf8(path);
    return loaded;
}

std::string_view elementText(const TiXmlElement* element)
{
    // The view points at text the parsed document owns, so it must not outlive the element. A null
    // element gives an empty view.
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

std::string_view attributeText(const TiXmlElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    // A view can't be built from a null pointer, so a missing attribute and an empty one look the
    // same to the caller.
    return value ? std::string_view(value) : std::string_view();
}
