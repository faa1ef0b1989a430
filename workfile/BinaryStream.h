#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Little-endian primitives of the binary work files.
//
// Strings are an int32 byte count N and N bytes. Written strings are UTF-16LE with one zero code
// unit at the end; every byte is stored increased by the file's string shift (mod 256).

namespace binarystream_detail {

template <typename T>
inline void storeLittle(std::uint8_t* to, T value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &value, sizeof(T));
    } else {
        using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
        const auto u = std::bit_cast<U>(value);
        for (size_t i = 0; i < sizeof(T); ++i)
            to[i] = std::uint8_t(u >> (8 * i));
    }
}

template <typename T>
inline T loadLittle(const std::uint8_t* from)
{
    if constexpr (std::endian::native == std::endian::little) {
        T value;
        std::memcpy(&value, from, sizeof(T));
        return value;
    } else {
        using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
        U u = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            u = (u << 8) | from[i];
        return std::bit_cast<T>(u);
    }
}

} // namespace binarystream_detail

// Collects the bytes of a file in a buffer and hands them to `flush` in large blocks. Errors are
// sticky: after the first failed flush nothing more is written and ok() stays false.
class BinaryWriter {
public:
    using FlushFn = std::function<bool(const std::uint8_t* data, size_t size)>;
    // Without a flush function the bytes stay in the buffer (see bytes()).
    explicit BinaryWriter(FlushFn flush = {});

    void i32(std::int32_t v) { putValue(v); }
    void f32(float v) { putValue(v); }
    void f64(double v) { putValue(v); }
    void byte(std::uint8_t v)
    {
        if (cur_ == end_)
            makeRoom(1);
        *cur_++ = v;
    }
    void flag(bool v) { byte(v ? 1 : 0); }
    void raw(const void* data, size_t size);
    // A string in UTF-16LE with its terminator, shifted by `shift`.
    void string(std::string_view utf8, int shift);

    // Hands the rest of the buffer to the flush function.
    bool finish();
    bool ok() const { return ok_; }
    // Bytes not yet flushed (the whole file when there is no flush function).
    std::span<const std::uint8_t> bytes() const { return {buffer_.get(), size_t(cur_ - buffer_.get())}; }
    // The bytes not yet flushed as a vector; the writer is empty afterwards.
    std::vector<std::uint8_t> takeBytes();

private:
    template <typename T>
    void putValue(T v)
    {
        if (size_t(end_ - cur_) < sizeof(T))
            makeRoom(sizeof(T));
        binarystream_detail::storeLittle(cur_, v);
        cur_ += sizeof(T);
    }
    // Makes room for at least `size` more bytes: flushes the buffer, or grows it without a
    // flush function. After a failed flush the buffer only takes bytes to drop them.
    void makeRoom(size_t size);
    void flushBuffer();

    FlushFn flush_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    size_t capacity_ = 0;
    std::uint8_t* cur_ = nullptr;
    std::uint8_t* end_ = nullptr;
    bool ok_ = true;
};

// Reads little-endian values from a block of memory, or from a source that hands out the
// bytes of a file piece by piece (only a small window of the file is held at a time). A read
// past the end fails, returns 0 or an empty value and makes every later read fail too (check
// ok() at convenient points).
class BinaryReader {
public:
    // Reads exactly `size` bytes into `to`; false when the source fails or ends early.
    using Source = std::function<bool(std::uint8_t* to, size_t size)>;

    BinaryReader(const std::uint8_t* data, size_t size);
    // Reads the `total` bytes `source` gives, `window` bytes at a time.
    BinaryReader(Source source, size_t total, size_t window = size_t(1) << 18);
    ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    std::int32_t i32() { return value<std::int32_t>(); }
    float f32() { return value<float>(); }
    double f64() { return value<double>(); }
    std::uint8_t byte()
    {
        if (cur_ != end_)
            return *cur_++;
        const std::uint8_t* p = take(1);
        return p ? *p : 0;
    }
    bool flag() { return byte() != 0; }
    // The next `size` bytes, or null (and failure) when fewer remain. Read from a source, the
    // bytes stay valid until the next read only.
    const std::uint8_t* take(size_t size);
    // The next `size` bytes, valid as long as the reader lives; null (and failure) when fewer
    // remain.
    const std::uint8_t* takeLasting(size_t size);
    // The next `size` bytes without moving on (valid until the next read), or null when fewer
    // remain; does not fail.
    const std::uint8_t* peek(size_t size);
    bool skip(size_t size);
    // Reads an int32 count that must lie in 0..max and must leave room for count records of at
    // least `minRecordSize` bytes each; fails otherwise and returns -1.
    std::int32_t count(std::int32_t max, size_t minRecordSize);

    // The raw bytes of a string (after its byte count), unshifted; fails on a negative count or a
    // count beyond the data.
    bool stringBytes(int shift, std::string& out);

    void fail();
    bool ok() const { return ok_; }
    size_t position() const { return windowStart_ + size_t(cur_ - window_); }
    size_t remaining() const { return total_ - position(); }

private:
    template <typename T>
    T value()
    {
        if (size_t(end_ - cur_) >= sizeof(T)) {
            const T v = binarystream_detail::loadLittle<T>(cur_);
            cur_ += sizeof(T);
            return v;
        }
        const std::uint8_t* p = take(sizeof(T));
        return p ? binarystream_detail::loadLittle<T>(p) : T(0);
    }
    // Makes the window hold at least `size` unread bytes (growing the buffer when needed);
    // false when the data has fewer.
    bool fill(size_t size);

    const std::uint8_t* window_ = nullptr; // the bytes at hand
    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    size_t windowStart_ = 0; // file position of window_
    size_t total_ = 0;
    bool ok_ = true;
    // Reading from a source only.
    Source source_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    size_t bufferSize_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> kept_; // blocks handed out by takeLasting
};

// Decodes unshifted UTF-16LE string bytes up to the first zero code unit.
std::string decodeUtf16String(std::string_view bytes);
