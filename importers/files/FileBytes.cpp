#include "importers/files/FileBytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include "core/records/RecordPool.h"
#include "importers/run/ParallelWork.h"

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
    return readOpened(file, maxBytes, openRegularFile);
}

bool FileBytes::readText(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    return readOpened(file, maxBytes, openTextFile);
}

bool FileBytes::readOpened(const std::filesystem::path& file, std::uint64_t maxBytes,
                           std::FILE* (*open)(const std::filesystem::path&, std::uint64_t, std::uint64_t*))
{
    free();
    std::uint64_t bytes = 0;
    std::FILE* f = open(file, maxBytes, &bytes);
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
