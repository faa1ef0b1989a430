/*
 * Reads text from a file or a memory block and hands out tokens, lines and numbers. Both sources
 * share one window: data_ points at the bytes, pos_ is the next one to read and end_ the number
 * held, and fill loads the next chunk once the window is used up. openMemory presents its whole
 * text as a single window with atEnd_ set, so the same loops serve both. The free functions trim
 * names and parse numbers in text already read.
 */
#include "importers/files/TokenReader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "importers/files/FileBytes.h"

namespace {
constexpr std::size_t kBufferBytes = 1 << 18;
}

TokenReader::~TokenReader()
{
    close();
}

bool TokenReader::open(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    close();
    std::uint64_t bytes = 0;
    file_ = openTextFile(file, maxBytes, &bytes);
    if (!file_)
        return false;
    size_ = bytes;
    // The whole of a small file at once (a material library of a few lines does not fill a
    // quarter of a megabyte), a larger one a buffer at a time.
    buffer_.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes + 1, 4096, kBufferBytes)));
    data_ = buffer_.data();
    return true;
}

void TokenReader::openMemory(std::string_view data)
{
    close();
    data_ = data.data();
    end_ = data.size();
    size_ = data.size();
    atEnd_ = true; // nothing more to fill
}

// Resets the whole reading state, so calling it again, as the destructor may, does nothing more.
// buffer_ keeps its memory for the next open.
void TokenReader::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    data_ = nullptr;
    pos_ = end_ = 0;
    bufferStart_ = size_ = 0;
    atEnd_ = false;
}

bool TokenReader::fill()
{
    if (atEnd_ || !file_)
        return false;
    // Called only with the window used up (pos_ equals end_), so position() is unchanged: after a
    // full first buffer of 262144 bytes, bufferStart_ becomes 262144 and pos_ 0.
    bufferStart_ += end_;
    pos_ = end_ = 0;
    std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    end_ = got;
    return true;
}

bool TokenReader::skipByteOrderMark()
{
    if (position() != 0 || peek() < 0)
        return false;
    // The first fill holds the whole start of the file, so the mark lies in the buffer.
    if (end_ - pos_ >= 3 && static_cast<unsigned char>(data_[0]) == 0xEF &&
        static_cast<unsigned char>(data_[1]) == 0xBB && static_cast<unsigned char>(data_[2]) == 0xBF) {
        pos_ = 3;
        return true;
    }
    return false;
}

// The blank or line end after the token stays unread, so a following restOfLine starts with it;
// statementName relies on that.
bool TokenReader::nextToken(std::string& token)
{
    token.clear();
    int c;
    while ((c = peek()) >= 0 && isTokenSpace(c))
        ++pos_;
    if (c < 0)
        return false;
    for (;;) {
        std::size_t start = pos_;
        while (pos_ < end_ && !isTokenSpace(static_cast<unsigned char>(data_[pos_])))
            ++pos_;
        // The part found so far is saved before fill overwrites the buffer, so a token may span
        // several chunks.
        token.append(data_ + start, pos_ - start);
        if (pos_ < end_ || !fill())
            break;
    }
    return true;
}

bool TokenReader::restOfLine(std::string& text)
{
    text.clear();
    if (peek() < 0)
        return false;
    for (;;) {
        std::size_t start = pos_;
        while (pos_ < end_ && data_[pos_] != '\n')
            ++pos_;
        text.append(data_ + start, pos_ - start);
        if (pos_ < end_) {
            ++pos_; // the line feed
            break;
        }
        if (!fill())
            break;
    }
    // Done on the assembled text, because the CR may end one chunk while its LF starts the next.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return true;
}

bool TokenReader::readLine(std::string& text)
{
    return restOfLine(text);
}

std::string_view withoutEndingBlanks(std::string_view line)
{
    while (!line.empty() && isTokenSpace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    return line;
}

std::string_view givenName(std::string_view text)
{
    // Cutting at the NUL comes first, so blanks just before it are trimmed as well.
    return withoutEndingBlanks(text.substr(0, text.find('\0')));
}

std::string_view statementName(std::string_view rest)
{
    // Exactly one character is dropped; a second leading blank stays in the name.
    return withoutEndingBlanks(rest.empty() ? rest : rest.substr(1));
}

std::uint64_t TokenReader::lineAt(std::uint64_t offset)
{
    if (!file_) // the text is in memory
        return 1 + static_cast<std::uint64_t>(std::count(data_, data_ + std::min<std::uint64_t>(offset, end_), '\n'));
    // The stream stands at the end of the buffered chunk, not at position(). Its place is restored
    // afterwards and the count uses its own block, so reading goes on undisturbed. A stream that
    // cannot be repositioned gives 0.
    const long kept = std::ftell(file_);
    if (kept < 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        return 0;
    std::uint64_t line = 1, counted = 0;
    std::vector<char> block(1 << 16);
    while (counted < offset) {
        const std::size_t got = std::fread(block.data(), 1, static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), offset - counted)), file_);
        if (got == 0)
            break;
        line += static_cast<std::uint64_t>(std::count(block.data(), block.data() + got, '\n'));
        counted += got;
    }
    std::fseek(file_, kept, SEEK_SET);
    return line;
}

bool parseDoublePrefix(std::string_view text, double& value, std::size_t& used)
{
    value = 0.0;
    used = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The sign is handled here because from_chars takes no plus. A second sign is refused, since
    // from_chars would accept the minus in "+-5".
    if (i >= text.size() || text[i] == '+' || text[i] == '-')
        return false;
    double parsed = 0.0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), parsed);
    if (end == text.data() + i)
        return false;
    if (ec == std::errc::result_out_of_range) {
        // As strtod: overflow gives infinity, underflow zero (both keep the sign).
        std::string_view digits(text.data() + i, static_cast<std::size_t>(end - (text.data() + i)));
        // from_chars gives no value when out of range, so the exponent's sign decides: 1e-400
        // becomes 0 and 1e400 infinity.
        bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                    digits.find('-', digits.find_first_of("eE")) != std::string_view::npos;
        parsed = tiny ? 0.0 : HUGE_VAL;
    }
    value = negative ? -parsed : parsed;
    // Counted from the start of `text`, sign included: "-2.5 x" gives 4.
    used = static_cast<std::size_t>(end - text.data());
    return true;
}

