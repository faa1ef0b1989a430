#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Numbers.h"

// Buffered reading of a text model file as whitespace-separated tokens and rests of lines.
// Tokens are runs of bytes that are not blanks, tabs, line ends, vertical tabs or form feeds.
// A rest of line is the text after the last token up to the end of its line ("\n", "\r\n");
// lines of any length are read whole. Reading stops cleanly at the end of the file and at a
// read error (both count as the end).
class TokenReader {
public:
    TokenReader() = default;
    ~TokenReader();
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;

    // Opens a regular file (no devices, pipes or folders) of at most `maxBytes` bytes; one in
    // UTF-16 is read as its UTF-8 text behind a UTF-8 byte-order mark (openTextFile).
    bool open(const std::filesystem::path& file, std::uint64_t maxBytes = UINT64_MAX);
    // Reads from a block of memory instead of a file (the memory must outlive the reader).
    void openMemory(std::string_view data);
    void close();

    std::uint64_t size() const { return size_; }
    // Bytes consumed so far.
    std::uint64_t position() const { return bufferStart_ + pos_; }

    // Skips a UTF-8 byte-order mark at the very start; true when there was one.
    bool skipByteOrderMark();
    // Next token; false at the end of the file.
    bool nextToken(std::string& token);
    // The rest of the current line, without its line end, which is consumed.
    // Returns false when the file had already ended (the text is then empty).
    bool restOfLine(std::string& text);
    // The next whole line; false at the end of the file.
    bool readLine(std::string& text);
    // The line (counted from 1) that holds the byte at `offset` of the text (a position()).
    // Counted again from the start when asked, for a message: reading pays nothing for it.
    std::uint64_t lineAt(std::uint64_t offset);

private:
    bool fill();
    int peek() { return (pos_ < end_ || fill()) ? static_cast<unsigned char>(data_[pos_]) : -1; }

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    const char* data_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bufferStart_ = 0;
    std::uint64_t size_ = 0;
    bool atEnd_ = false;
};

// True for the bytes that separate tokens.
inline bool isTokenSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A line's text without the blanks (spaces, tabs, a carriage return: isTokenSpace) that end it:
// they are no part of the name a line gives, in any reader.
std::string_view withoutEndingBlanks(std::string_view line);
// The name a statement gives in the rest of its line (TokenReader::restOfLine): the text after
// its first character (the blank ending the keyword), without the blanks ending the line.
std::string_view statementName(std::string_view rest);
// The name an object or a material is given from such bytes: up to a NUL byte (a name ends there
// in every reader, as the names of the binary formats do), without the blanks that end it.
std::string_view givenName(std::string_view text);

// The decimal number at the start of `text` (an optional sign, digits, a point, an exponent)
// as the C library's strtod reads it, but with no white space before it and no hexadecimal
// form: a number beyond the range of a double is infinity, "inf" and "nan" are read. Reports
// whether a number was there and how many bytes it took. Unlike parseDouble (platform/Numbers.h),
// which takes a whole text, and leadingDouble, which skips white space and keeps every result
// finite for fields whose length is not needed.
bool parseDoublePrefix(std::string_view text, double& value, std::size_t& used);
