#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Line readers and field splitters for the text model formats. A line is cut into fields by a
// table of character classes: words and numbers, quoted names, and punctuation that forms a
// field of its own. Multi-byte characters stay whole: those of a legacy double-byte code page
// (mode 0) or UTF-8 (mode 1).

// Character classes of the 7-bit codes.
enum CharClass : unsigned char {
    CharOrdinary = 0,  // part of a field
    CharOwnField = 1,  // a delimiter that stays as a one-character field
    CharBlank = 2,     // a delimiter that is dropped
    // any other value: the character is dropped everywhere, also inside quotes
};

// The legacy code page whose lead bytes mode 0 keeps together with their trail byte: the code
// page of the user-interface language (932 Japanese, 936 Chinese, else 1252 without lead bytes).
int legacyTextCodePage();
// True when `byte` starts a double-byte character in `codePage` (932, 936, 949, 950).
constexpr bool isDoubleByteLead(int codePage, unsigned char byte)
{
    switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}
// The same as a table of the 256 bytes, for the loops over a line's bytes.
const bool* doubleByteLeads(int codePage);

class StringSeparator {
public:
    static constexpr int kClassTableSize = 128;

    StringSeparator();
    virtual ~StringSeparator() = default;

    // Cuts one line into fields; returns the field count. The line ends at its end, at LF or CR,
    // and at a NUL outside quotes; a NUL inside quotes ends that field's text alone.
    int split(std::string_view line);
    int split(const char* line) { return split(std::string_view(line ? line : "")); }

    // Number of fields of the last line; -1 after the end of the input.
    int count() const { return count_; }
    // Field `index`, or "" when there is none.
    const char* field(int index) const;
    // Stores a copy of `text` in slot `index` (slots in between become empty).
    void setField(int index, const char* text);

    // The line has at least `minCount` fields and field 0 equals `text`, ignoring ASCII case.
    bool isKeyword(const char* text, int minCount) const;
    // Field `index` exists and equals `text`, ignoring ASCII case.
    bool fieldEquals(int index, const char* text) const;
    // Field conversions in the manner of atoi, "%x" and atof (locale-free); 0 when absent.
    int fieldInt(int index) const;
    unsigned fieldHex(int index) const;
    double fieldDouble(int index) const;

    // True when the last line split held a byte above 127.
    bool hadHighBytes() const { return highBytes_; }

    void setUtf8() { encodingMode_ = 1; }
    bool isUtf8() const { return encodingMode_ == 1; }
    int codePage() const { return codePage_; }
    void setCodePage(int codePage)
    {
        codePage_ = codePage;
        leads_ = doubleByteLeads(codePage);
    }

    int getCharClass(int code) const;
    void setCharClass(int code, int charClass);
    void getClassTable(unsigned char table[kClassTableSize]) const;
    void setClassTable(const unsigned char table[kClassTableSize]);
    char getQuoteChar() const { return quote_; }
    void setQuoteChar(char quote) { quote_ = quote; }

protected:
    // Length of the multi-byte character starting at line[pos] (1 when none), never reaching
    // past the line's end or a line-end byte.
    size_t characterLength(std::string_view line, size_t pos) const;
    // Whether `byte` starts a double-byte character in the code page (mode 0).
    bool isLead(unsigned char byte) const { return leads_[byte]; }
    void storeField(std::string field);
    void setEndOfInput() { count_ = -1; }

private:
    int encodingMode_ = 0; // 0 legacy double-byte code page, 1 UTF-8
    int codePage_;
    const bool* leads_; // doubleByteLeads(codePage_)
    std::vector<std::string> fields_;
    int count_ = 0;
    bool highBytes_ = false;
    unsigned char classes_[kClassTableSize];
    char quote_ = '"';
};

// A splitter that remembers the line it split.
class LineStringSeparator : public StringSeparator {
public:
    // The line last read, without its line end (and without a byte-order mark): up to a NUL
    // byte, and whole.
    const char* currentLine() const { return line_.c_str(); }
    std::string_view wholeLine() const { return line_; }

protected:
    std::string line_;
};

// Reads lines from an open stream (not owned) and splits each one. LF, CR LF and CR alone all
// end a line; a last line without a line end is returned.
class FileStringSeparator : public LineStringSeparator {
public:
    explicit FileStringSeparator(std::FILE* stream) : stream_(stream) {}

    // Reads and splits the next line; returns its field count, or -1 at the end of the input.
    virtual int readLine();

protected:
    std::FILE* stream_;
};

// Reads lines ended by LF, as the C library's line reader does. A UTF-8 byte-order mark at the
// start of the first line switches to UTF-8 and is dropped.
class AsciiFileString : public FileStringSeparator {
public:
    explicit AsciiFileString(std::FILE* stream) : FileStringSeparator(stream) {}
    int readLine() override;
    int linesRead() const { return lineCounter_; }

private:
    int lineCounter_ = 0;
};

// Reads files with CR line ends (the stream reader handles them).
class MacFileString : public FileStringSeparator {
public:
    explicit MacFileString(std::FILE* stream) : FileStringSeparator(stream) {}
};
