#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Little-endian primitives of the binary work files.
//
// Strings are an int32 byte count N and N bytes. Written strings are UTF-16LE with one zero code
// unit at the end; every byte is stored increased by the file's string shift (mod 256).

// Collects the bytes of a file in a buffer and hands them to `flush` in large blocks. Errors are
// sticky: after the first failed flush nothing more is written and ok() stays false.
class BinaryWriter {
public:
    using FlushFn = std::function<bool(const std::uint8_t* data, size_t size)>;
    // Without a flush function the bytes stay in the buffer (see bytes()).
    explicit BinaryWriter(FlushFn flush = {}) : flush_(std::move(flush)) {}

    void i32(std::int32_t v);
    void f32(float v);
    void f64(double v);
    void byte(std::uint8_t v) { put(&v, 1); }
    void flag(bool v) { byte(v ? 1 : 0); }
    void raw(const void* data, size_t size) { put(data, size); }
    // A string in UTF-16LE with its terminator, shifted by `shift`.
    void string(std::string_view utf8, int shift);

    // Hands the rest of the buffer to the flush function.
    bool finish();
    bool ok() const { return ok_; }
    // Bytes not yet flushed (the whole file when there is no flush function).
    const std::vector<std::uint8_t>& bytes() const { return buffer_; }

private:
    void put(const void* data, size_t size);

    FlushFn flush_;
    std::vector<std::uint8_t> buffer_;
    bool ok_ = true;
};

// Reads little-endian values from a block of memory. A read past the end fails, returns 0 or an
// empty value and makes every later read fail too (check ok() at convenient points).
class BinaryReader {
public:
    BinaryReader(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}

    std::int32_t i32();
    float f32();
    double f64();
    std::uint8_t byte();
    bool flag() { return byte() != 0; }
    // The next `size` bytes, or null (and failure) when fewer remain.
    const std::uint8_t* take(size_t size);
    bool skip(size_t size) { return take(size) != nullptr || size == 0; }
    // Reads an int32 count that must lie in 0..max and must leave room for count records of at
    // least `minRecordSize` bytes each; fails otherwise and returns -1.
    std::int32_t count(std::int32_t max, size_t minRecordSize);

    // The raw bytes of a string (after its byte count), unshifted; fails on a negative count or a
    // count beyond the data.
    bool stringBytes(int shift, std::string& out);

    void fail() { ok_ = false; pos_ = size_; }
    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Decodes unshifted UTF-16LE string bytes up to the first zero code unit.
std::string decodeUtf16String(std::string_view bytes);
