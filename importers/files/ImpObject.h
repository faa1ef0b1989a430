#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// Thrown by the reading primitives of ImpObject and by the parsers built on it.
struct import_exception {
    // Fewer bytes than requested could be read.
    static constexpr int kShortRead = -2;
    // The file is not in a layout the parser knows, or a chunk does not fit where it stands.
    static constexpr int kBadFormat = 1;

    explicit import_exception(int code_) : code(code_) {}
    int code;
};

// Base of the readers of chunked binary model files: owns a file descriptor, knows the file
// size, reads bytes and little- or big-endian numbers, and walks a flat sequence of chunks
// whose header the subclass reads. Every fixed-size read that comes up short throws
// import_exception -2, so a parser can read without checks and catch the exception once.
//
// Reads go through a buffer of its own; the descriptor's position is not used after opening.
class ImpObject {
public:
    ImpObject();
    // Closes the file when the owner has not.
    virtual ~ImpObject();
    ImpObject(const ImpObject&) = delete;
    ImpObject& operator=(const ImpObject&) = delete;

    // Opens a regular file for reading; false (and closed) when it cannot be opened.
    bool open(const std::filesystem::path& path);
    // Adopts an open, seekable descriptor; reading starts where it stands. False for -1 or a
    // descriptor whose size cannot be measured (which is then left open).
    bool attach(int fd);
    // Closes the descriptor when one is open.
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Reads exactly n bytes and returns n; throws import_exception -2 when fewer arrive.
    virtual std::size_t readBytes(void* buffer, std::size_t n);
    // The next unsigned byte, 16-bit and 32-bit value and 32-bit IEEE float, taken in stored
    // order when `littleEndian` is set and byte-swapped otherwise.
    virtual int readU8();
    virtual int readU16();
    virtual std::uint32_t readU32();
    virtual float readFloat();
    // A 64-bit IEEE double in the same byte order.
    double readDouble();
    // A 32-bit two's-complement integer in the same byte order.
    std::int32_t readI32() { return static_cast<std::int32_t>(readU32()); }
    // True when all n bytes were read; never throws.
    virtual bool readRaw(void* buffer, std::size_t n);
    // 0 when the last chunk ended at the end of the file (nothing is read then); otherwise reads
    // the next chunk header through readChunkHeader and returns the chunk's data length. A chunk
    // whose data would run past the end of the file throws import_exception 1.
    virtual std::uint64_t beginChunk();
    // Moves to the end of the current chunk's data, whatever was read of it, and returns that
    // position.
    virtual std::uint64_t skipChunk();
    // Reads one chunk header at the current position and returns the chunk's data length.
    virtual std::uint64_t readChunkHeader() = 0;

    std::uint64_t tell() const { return position_; }
    // Moves to an absolute position (beyond the end is allowed; reads there come up short).
    std::uint64_t seek(std::uint64_t position);
    // The last chunk ended at the end of the file.
    bool atEnd() const { return chunkPosition_ == fileSize_; }
    std::uint64_t fileSize() const { return fileSize_; }
    // Bytes from the current position to the end of the file.
    std::uint64_t bytesLeft() const { return position_ < fileSize_ ? fileSize_ - position_ : 0; }

    // Start and length of the current chunk's data.
    std::uint64_t chunkPosition() const { return chunkPosition_; }
    std::uint64_t chunkLength() const { return chunkLength_; }

    // Numbers are stored little-endian; a reader of a big-endian format clears it.
    bool littleEndian = true;

private:
    bool adopt(int fd);
    // Makes `position_` readable from the buffer; false at the end of the file or on an error.
    bool fillBuffer();

    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::uint64_t chunkPosition_ = 0;
    std::uint64_t chunkLength_ = 0;
    std::uint64_t position_ = 0;
    std::vector<unsigned char> buffer_;
    std::uint64_t bufferStart_ = 0; // file position of buffer_[0]
    std::size_t bufferFill_ = 0;    // valid bytes in buffer_
};
