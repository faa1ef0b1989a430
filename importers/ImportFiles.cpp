#include "importers/ImportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/RecordPool.h"
#include "importers/ParallelWork.h"

bool isReadableRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return false;
    auto bytes = std::filesystem::file_size(file, ec);
    return !ec && bytes <= maxBytes;
}

bool fileIsPresent(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 || errno == ELOOP;
}

std::string fileKey(const std::string& file)
{
    std::error_code ec;
    const std::filesystem::path path(file);
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (!ec)
        return resolved.string();
    // A file that cannot be resolved itself (missing, or a loop of links) goes by its folder's
    // canonical path and its name.
    const std::filesystem::path folder = std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
    return ec ? file : (folder / path.filename()).string();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string normalizeSeparators(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

namespace {

// The UTF-8 test over bytes that may come in several pieces.
struct Utf8Check {
    int expected = 0;
    bool valid = true;

    void feed(const unsigned char* bytes, std::size_t n)
    {
        std::size_t i = 0;
        while (valid && i < n) {
            if (expected == 0) {
                // Plain ASCII eight bytes at a time.
                while (i + 8 <= n) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes + i, 8);
                    if (word & 0x8080808080808080ull)
                        break;
                    i += 8;
                }
                if (i >= n)
                    break;
            }
            const unsigned char b = bytes[i++];
            if (expected == 0) {
                if (b < 0x80)
                    continue;
                if (b >= 0xC2 && b <= 0xDF)
                    expected = 1;
                else if (b >= 0xE0 && b <= 0xEF)
                    expected = 2;
                else if (b >= 0xF0 && b <= 0xF4)
                    expected = 3;
                else
                    valid = false;
            } else if (b >= 0x80 && b <= 0xBF) {
                --expected;
            } else {
                valid = false;
            }
        }
    }
    bool result() const { return valid && expected == 0; }
};

bool startsWithByteOrderMark(const unsigned char* bytes, std::size_t n)
{
    return n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

} // namespace

bool fileIsUtf8(const std::filesystem::path& file)
{
    std::uint64_t size = 0;
    std::FILE* f = openRegularFile(file, UINT64_MAX, &size);
    if (!f)
        return false;
    std::vector<unsigned char> block(65536);
    Utf8Check check;
    bool first = true;
    std::size_t got;
    while (check.valid && (got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        if (first && startsWithByteOrderMark(block.data(), got)) {
            std::fclose(f);
            return true;
        }
        first = false;
        check.feed(block.data(), got);
    }
    std::fclose(f);
    return check.result();
}

bool textIsUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (startsWithByteOrderMark(bytes, text.size()))
        return true;
    Utf8Check check;
    check.feed(bytes, text.size());
    return check.result();
}

FileBytes::~FileBytes()
{
    free();
}

void FileBytes::free()
{
    if (data_)
        recordpool::releaseTable(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool FileBytes::read(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    free();
    std::uint64_t bytes = 0;
    std::FILE* f = openRegularFile(file, maxBytes, &bytes);
    if (!f)
        return false;
    bool ok = false;
    try {
        ok = readRest(f, bytes);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    return ok;
}

namespace {

// Files from this size on are read in pieces on several threads: copying the file into fresh
// memory is mostly the clearing of that memory, which the threads share.
constexpr std::size_t kParallelReadBytes = std::size_t{8} << 20;
// The pieces start on large-page boundaries of the memory read into.
constexpr std::size_t kReadPieceAlign = std::size_t{2} << 20;

// Reads `bytes` bytes at file position `at` into `out`; stops early at the end of the file or
// at a read error. Returns how many it read.
std::size_t readAt(int fd, char* out, std::size_t bytes, std::uint64_t at)
{
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, out + done, bytes - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

bool FileBytes::readRest(std::FILE* file, std::uint64_t bytes)
{
    free();
    if (bytes > SIZE_MAX - 1)
        throw std::bad_alloc();
    if (bytes == 0)
        return true;
    capacity_ = static_cast<std::size_t>(bytes);
    data_ = static_cast<char*>(recordpool::allocateTable(capacity_));
    const off_t start = capacity_ >= kParallelReadBytes ? ::ftello(file) : -1;
    if (start < 0) {
        size_ = std::fread(data_, 1, capacity_, file);
        return true;
    }
    // Pieces read at their own file positions (the stream's buffer holds nothing the file does
    // not); what counts is what was read without a gap from the start, as a read in one go
    // would have stopped at the first short piece.
    const int fd = ::fileno(file);
    const unsigned threads = readerThreads();
    const std::size_t piece = std::max(kReadPieceAlign, (capacity_ / threads + kReadPieceAlign - 1) & ~(kReadPieceAlign - 1));
    const std::size_t pieces = (capacity_ + piece - 1) / piece;
    std::vector<std::size_t> got(pieces, 0);
    runTasks(pieces, threads, [&](std::size_t k) {
        const std::size_t begin = k * piece;
        const std::size_t length = std::min(piece, capacity_ - begin);
        got[k] = readAt(fd, data_ + begin, length, static_cast<std::uint64_t>(start) + begin);
    });
    size_ = 0;
    for (std::size_t k = 0; k < pieces; ++k) {
        size_ += got[k];
        if (got[k] < std::min(piece, capacity_ - k * piece))
            break;
    }
    // The stream goes on after what was read, as after a read in one go.
    ::fseeko(file, start + static_cast<off_t>(size_), SEEK_SET);
    return true;
}

std::string modelTextToUtf8(std::string_view text, bool utf8)
{
    if (utf8)
        return std::string(text);
    // Code page 1252: Latin-1 with typographic characters in 0x80..0x9F.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char b = static_cast<unsigned char>(ch);
        char32_t cp = b < 0x80 ? b : (b < 0xA0 ? high[b - 0x80] : b);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string collapseDoubleBackslashes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
            ++i;
    }
    return out;
}
