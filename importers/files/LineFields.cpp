/*
 * Reads lines from an open C stream and cuts them into fields held as strings. A reader's readLine
 * gathers one line in line_ and hands it to split, which walks it character by character, looks
 * 7-bit codes up in the class table and stores the results through storeField. Reading and
 * splitting share the encoding mode and the lead-byte table, so both agree on which bytes form one
 * character. count_ tells how many slots belong to the current line: the accessors test it first,
 * so strings left in fields_ by a longer line stay out of sight.
 */
#include "importers/files/LineFields.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Numbers.h"
#include "platform/Strings.h"

int legacyTextCodePage()
{
    switch (uiLanguage()) {
    case LangJapanese: return 932;
    case LangChinese: return 936;
    default: return 1252;
    }
}

namespace {

using LeadTable = std::array<bool, 256>;

constexpr LeadTable leadTableOf(int codePage)
{
    LeadTable table{};
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<std::size_t>(byte)] = isDoubleByteLead(codePage, static_cast<unsigned char>(byte));
    return table;
}

constexpr LeadTable kShiftJisLeads = leadTableOf(932);
constexpr LeadTable kOtherDoubleByteLeads = leadTableOf(936); // 936, 949 and 950 alike
constexpr LeadTable kNoLeads{};

} // namespace

// The tables have static storage, so a separator can keep the returned pointer without owning it.
// A code page not listed gets the all-false table instead of null, and callers can index the
// result without a test.
const bool* doubleByteLeads(int codePage)
{
    switch (codePage) {
    case 932: return kShiftJisLeads.data();
    case 936:
    case 949:
    case 950: return kOtherDoubleByteLeads.data();
    default: return kNoLeads.data();
    }
}

namespace {

// NUL counts as a line end here; split decides afterwards whether it stood inside quotes.
bool isLineEnd(char ch) { return ch == '\0' || ch == '\n' || ch == '\r'; }

// Number of leading one bits of a UTF-8 lead byte (its two lowest bits ignored).
int utf8LeadingOnes(unsigned char byte)
{
    int n = 0;
    // The mask limits the count to 6. For 0xE3 the masked byte is 0xE0, which gives 3; a
    // continuation byte (0x80 to 0xBF) gives 1, which is why callers act only on 2 or more.
    for (unsigned char b = byte & 0xFC; b & 0x80; b = static_cast<unsigned char>(b << 1))
        ++n;
    return n;
}

bool equalsIgnoringAsciiCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded, by hand, so the result does not depend on the locale; bytes
        // above 127 must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// leads_ is initialised from codePage_, so codePage_ must stay declared before it in the class.
StringSeparator::StringSeparator() : codePage_(legacyTextCodePage()), leads_(doubleByteLeads(codePage_))
{
    std::memset(classes_, CharOrdinary, sizeof classes_);
    classes_[static_cast<unsigned char>('\t')] = classes_[static_cast<unsigned char>(' ')] = CharBlank;
    for (unsigned char ch : std::string_view("(),:;=[]{}"))
        classes_[ch] = CharOwnField;
}

// `pos` must lie inside the line. A character cut short counts only the bytes present: a
// double-byte lead at the very end has length 1.
size_t StringSeparator::characterLength(std::string_view line, size_t pos) const
{
    unsigned char lead = static_cast<unsigned char>(line[pos]);
    size_t wanted = 1;
    if (encodingMode_ == 0) {
        if (leads_[lead])
            wanted = 2;
    } else if (int ones = utf8LeadingOnes(lead); ones >= 2) {
        wanted = static_cast<size_t>(ones);
    }
    size_t length = 1;
    while (length < wanted && pos + length < line.size() && !isLineEnd(line[pos + length]))
        ++length;
    return length;
}

// Reuses the slots of earlier lines and grows the vector only when a line has more fields than any
// before. count_ must not be negative here, which split ensures by resetting it.
void StringSeparator::storeField(std::string field)
{
    if (static_cast<size_t>(count_) < fields_.size())
        fields_[static_cast<size_t>(count_)] = std::move(field);
    else
        fields_.push_back(std::move(field));
    ++count_;
}

int StringSeparator::split(std::string_view line)
{
    count_ = 0;
    highBytes_ = false;
    std::string field;
    bool quoted = false;
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && !isLineEnd(line[pos])) {
            const unsigned char ch = static_cast<unsigned char>(line[pos]);
            const size_t length = characterLength(line, pos);
            // Whole characters are taken before the quote and class tests because a trail byte can
            // equal a delimiter: in code page 932 the pair 0x83 0x5B ends in the code of "[".
            if (length > 1 || (encodingMode_ == 0 && leads_[ch])) {
                highBytes_ = true;
                field.append(line.substr(pos, length));
                pos += length;
                continue;
            }
            ++pos;
            // Tested before the class table, so the class given to the quote character has no
            // effect.
            if (ch == static_cast<unsigned char>(quote_)) {
                if (quoted) {
                    storeField(std::move(field)); // stored even when empty
                    // A moved-from string has no specified content, so it is emptied before it
                    // collects the next field.
                    field.clear();
                    quoted = false;
                } else {
                    // An opening quote also ends the unquoted text before it: ab"c d" gives the
                    // fields ab and c d.
                    if (!field.empty()) {
                        storeField(std::move(field));
                        field.clear();
                    }
                    quoted = true;
                }
                continue;
            }
            int charClass = CharOrdinary;
            if (ch < kClassTableSize)
                charClass = classes_[ch];
            else
                highBytes_ = true;
            if (charClass == CharOrdinary) {
                field += static_cast<char>(ch);
            } else if (charClass == CharOwnField || charClass == CharBlank) {
                // Inside quotes delimiters are plain text, so a quoted name keeps its blanks and
                // brackets.
                if (quoted) {
                    field += static_cast<char>(ch);
                    continue;
                }
                if (!field.empty()) {
                    storeField(std::move(field));
                    field.clear();
                }
                // The text before the delimiter is stored first, to keep the order of the line:
                // a=(1 2) gives the six fields a, =, (, 1, 2 and ).
                if (charClass == CharOwnField)
                    storeField(std::string(1, static_cast<char>(ch)));
            }
            // any other class: dropped
        }
        // A NUL ends the text of a quoted field (a name ends there in every reader): what
        // follows it up to the closing quote is left out, and the line goes on.
        if (pos == line.size() || line[pos] != '\0' || !quoted)
            break;
        // Resuming at the closing quote lets the loop above store the field as usual. Without one,
        // pos becomes the line's size and the text gathered so far is stored below.
        pos = std::min(line.find(quote_, pos), line.size());
    }
    if (!field.empty())
        storeField(std::move(field));
    return count_;
}

// The pointer refers to the stored string, so it holds only until the next split or setField; copy
// text that must live longer.
const char* StringSeparator::field(int index) const
{
    if (index < 0 || index >= count_)
        return "";
    return fields_[static_cast<size_t>(index)].c_str();
}

// count_ stays as it is, so a slot at or beyond it is not seen by the accessors. A null text is
// stored as an empty one.
void StringSeparator::setField(int index, const char* text)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= fields_.size())
        fields_.resize(static_cast<size_t>(index) + 1);
    fields_[static_cast<size_t>(index)] = text ? text : "";
}

bool StringSeparator::isKeyword(const char* text, int minCount) const
{
    // count_ is tested against 0 as well because a minCount of 0 would otherwise let an empty line
    // reach fields_[0], which may not exist.
    return count_ > 0 && count_ >= minCount && equalsIgnoringAsciiCase(fields_[0], text);
}

bool StringSeparator::fieldEquals(int index, const char* text) const
{
    return index >= 0 && index < count_ && equalsIgnoringAsciiCase(fields_[static_cast<size_t>(index)], text);
}

int StringSeparator::fieldInt(int index) const
{
    return index >= 0 && index < count_ ? leadingInt(fields_[static_cast<size_t>(index)]) : 0;
}

unsigned StringSeparator::fieldHex(int index) const
{
    if (index < 0 || index >= count_)
        return 0;
    errno = 0;
    // Conversion stops at the first character that is no hex digit, so 12G gives 18. The cast
    // keeps the low bits of a longer number.
    unsigned long long v = std::strtoull(fields_[static_cast<size_t>(index)].c_str(), nullptr, 16);
    return static_cast<unsigned>(v);
}

double StringSeparator::fieldDouble(int index) const
{
    return index >= 0 && index < count_ ? leadingDouble(fields_[static_cast<size_t>(index)]) : 0.0;
}

// Codes outside the table read as CharOrdinary, which is how split treats bytes above 127.
int StringSeparator::getCharClass(int code) const
{
    return code >= 0 && code < kClassTableSize ? classes_[code] : 0;
}

void StringSeparator::setCharClass(int code, int charClass)
{
    if (code >= 0 && code < kClassTableSize)
        classes_[code] = static_cast<unsigned char>(charClass);
}

void StringSeparator::getClassTable(unsigned char table[kClassTableSize]) const
{
    std::memcpy(table, classes_, kClassTableSize);
}

// Both table copies move all 128 bytes; the array parameter is only a pointer, so the caller must
// supply that much room.
void StringSeparator::setClassTable(const unsigned char table[kClassTableSize])
{
    std::memcpy(classes_, table, kClassTableSize);
}

// ---- Stream readers

int FileStringSeparator::readLine()
{
    line_.clear();
    if (!stream_) {
        setEndOfInput();
        return -1;
    }
    bool readAny = false;
    // Ends the line at a CR: a following LF belongs to it, anything else is the next line.
    auto endAtCr = [this] {
        int next = std::getc(stream_);
        // The character pushed back is the first one of the next line; one character of pushback
        // is what the C library guarantees.
        if (next != '\n' && next != EOF)
            std::ungetc(next, stream_);
    };
    for (;;) {
        int ch = std::getc(stream_);
        if (ch == EOF)
            break;
        // Tells an empty line, which gives 0 fields, from the end of the input, which gives -1.
        readAny = true;
        if (ch == '\n')
            break;
        if (ch == '\r') {
            endAtCr();
            break;
        }
        line_ += static_cast<char>(ch);
        // The rest of a multi-byte character; a line end among them still ends the line.
        const unsigned char lead = static_cast<unsigned char>(ch);
        // Bytes still expected for this character: 1 after a double-byte lead, or the leading ones
        // less one in UTF-8, so 0xE3 asks for 2.
        int more = 0;
        if (!isUtf8())
            more = isLead(lead) ? 1 : 0;
        else if (int ones = utf8LeadingOnes(lead); ones >= 2)
            more = ones - 1;
        bool lineEnded = false;
        for (; more > 0; --more) {
            int next = std::getc(stream_);
            if (next == EOF || next == '\n') {
                lineEnded = true;
                break;
            }
            if (next == '\r') {
                endAtCr();
                lineEnded = true;
                break;
            }
            line_ += static_cast<char>(next);
        }
        if (lineEnded)
            break;
    }
    if (!readAny) {
        setEndOfInput();
        return -1;
    }
    return split(line_);
}

int AsciiFileString::readLine()
{
    line_.clear();
    if (!stream_) {
        setEndOfInput();
        // The call that finds the end is counted too: after a file of 3 lines has been read until
        // -1, linesRead() gives 4.
        ++lineCounter_;
        return -1;
    }
    bool readAny = false;
    for (int ch; (ch = std::getc(stream_)) != EOF;) {
        readAny = true;
        if (ch == '\n')
            break;
        line_ += static_cast<char>(ch);
    }
    if (!readAny) {
        setEndOfInput();
        ++lineCounter_;
        return -1;
    }
    // Only the first line is tested. The mode must change before split runs below, so that this
    // line is already cut as UTF-8.
    if (lineCounter_ == 0 && line_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        setUtf8();
        line_.erase(0, 3);
    }
    ++lineCounter_;
    // A CR before the LF is part of the line end.
    if (size_t cr = line_.find('\r'); cr != std::string::npos && cr + 1 == line_.size())
        line_.pop_back();
    // A CR further inside stays in line_, but split stops at it: "a b", CR, "c" gives just a and
    // b.
    return split(line_);
}
