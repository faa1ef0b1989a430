/*
 * Gives parsers of chunked binary files buffered reads at a logical position, position_,
 * independent of the descriptor's own. Number reads go through readBytes, which throws when
 * readRaw comes up short; readRaw copies from a buffer that fillBuffer reloads with pread. A
 * parser opens or attaches a file, then repeats beginChunk, reads, and skipChunk until beginChunk
 * returns 0.
 */
#include "importers/files/ImpObject.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "importers/files/FileBytes.h"

namespace {
constexpr std::size_t kBufferBytes = 1 << 16;
} // namespace

ImpObject::ImpObject() = default;

ImpObject::~ImpObject()
{
    close();
}

bool ImpObject::open(const std::filesystem::path& path)
{
    close();
    std::FILE* stream = openRegularFile(path, UINT64_MAX, nullptr);
    if (!stream)
        return false;
    // Keep only the descriptor: reading goes through our own buffer.
    int fd = ::dup(::fileno(stream));
    std::fclose(stream);
    if (fd < 0)
        return false;
    if (!adopt(fd)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool ImpObject::attach(int fd)
{
    // Tested before close, so a negative descriptor leaves the current file open.
    if (fd < 0)
        return false;
    close();
    return adopt(fd);
}

// On failure no member has changed and fd stays open: open then closes its own duplicate, while
// attach leaves the descriptor to its caller.
bool ImpObject::adopt(int fd)
{
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    // Measuring moves the descriptor to the end, so its starting position is restored. A pipe
    // cannot seek and fails here.
    off_t end = here < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
    if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0)
        return false;
    fd_ = fd;
    fileSize_ = static_cast<std::uint64_t>(end);
    position_ = static_cast<std::uint64_t>(here);
    chunkPosition_ = 0;
    chunkLength_ = 0;
    bufferStart_ = 0;
    bufferFill_ = 0;
    if (buffer_.empty())
        buffer_.resize(kBufferBytes);
    return true;
}

void ImpObject::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Marks the buffer as empty, so bytes of this file are not served for the next one.
    bufferFill_ = 0;
}

bool ImpObject::fillBuffer()
{
    if (fd_ < 0 || position_ >= fileSize_)
        return false;
    bufferStart_ = position_;
    bufferFill_ = 0;
    // pread may return less than asked, so it is repeated until the buffer is full, the file ends
    // or an error occurs.
    while (bufferFill_ < buffer_.size()) {
        ssize_t got = ::pread(fd_, buffer_.data() + bufferFill_, buffer_.size() - bufferFill_,
                              static_cast<off_t>(bufferStart_ + bufferFill_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bufferFill_ += static_cast<std::size_t>(got);
    }
    return bufferFill_ > 0;
}

bool ImpObject::readRaw(void* buffer, std::size_t n)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        // seek leaves the buffer alone, so a move within the buffered range needs no new read.
        if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferFill_) {
            // On failure the bytes already copied stay consumed: position_ has moved past them.
            if (!fillBuffer())
                return false;
        }
        std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
        std::size_t take = std::min(n, bufferFill_ - offset);
        std::memcpy(out, buffer_.data() + offset, take);
        out += take;
        n -= take;
        position_ += take;
    }
    return true;
}

std::size_t ImpObject::readBytes(void* buffer, std::size_t n)
{
    if (!readRaw(buffer, n))
        throw import_exception(import_exception::kShortRead);
    return n;
}

int ImpObject::readU8()
{
    unsigned char b;
    readBytes(&b, 1);
    return b;
}

int ImpObject::readU16()
{
    unsigned char b[2];
    readBytes(b, 2);
    // Bytes 34 12 (hex) give 0x1234 in little-endian order and 0x3412 in big-endian order.
    return littleEndian ? (b[0] | b[1] << 8) : (b[1] | b[0] << 8);
}

std::uint32_t ImpObject::readU32()
{
    unsigned char b[4];
    readBytes(b, 4);
    if (!littleEndian)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

float ImpObject::readFloat()
{
    return std::bit_cast<float>(readU32());
}

double ImpObject::readDouble()
{
    const std::uint64_t first = readU32();
    const std::uint64_t second = readU32();
    // The halves swap places as well: big-endian 1.0 arrives as 0x3FF00000, then 0, so the first
    // half is the high one.
    return std::bit_cast<double>(littleEndian ? (second << 32 | first) : (first << 32 | second));
}

std::uint64_t ImpObject::beginChunk()
{
    if (atEnd()) {
        chunkLength_ = 0; // a skipChunk now stays at the end
        return 0;
    }
    std::uint64_t length = readChunkHeader();
    std::uint64_t start = tell();
    // Subtracting avoids overflow: in a 100-byte file with data starting at 90, a length of 10
    // fits and 11 throws.
    if (start > fileSize_ || length > fileSize_ - start)
        throw import_exception(import_exception::kBadFormat);
    chunkLength_ = length;
    chunkPosition_ = start;
    return length;
}

std::uint64_t ImpObject::skipChunk()
{
    // Data at 6 with length 10 moves both positions to 16, and atEnd holds if the file ends there.
    // Call it once per beginChunk: the length is kept, so a second call would move on by another
    // 10.
    chunkPosition_ = seek(chunkPosition_ + chunkLength_);
    return chunkPosition_;
}

std::uint64_t ImpObject::seek(std::uint64_t position)
{
    position_ = position;
    return position_;
}
