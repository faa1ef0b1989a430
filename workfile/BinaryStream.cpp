#include "workfile/BinaryStream.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/TextEncoding.h"

namespace {

constexpr size_t kFlushBlock = 1 << 20;

} // namespace

std::string decodeUtf16String(std::string_view bytes)
{
    size_t end = 0;
    while (end + 1 < bytes.size() && (bytes[end] != 0 || bytes[end + 1] != 0))
        end += 2;
    return utf16leToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), end);
}

// --- BinaryWriter ---

void BinaryWriter::put(const void* data, size_t size)
{
    if (!ok_)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    if (flush_ && buffer_.size() >= kFlushBlock) {
        ok_ = flush_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void BinaryWriter::i32(std::int32_t v)
{
    std::uint8_t b[4];
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[i] = std::uint8_t(u >> (8 * i));
    put(b, 4);
}

void BinaryWriter::f32(float v)
{
    i32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

void BinaryWriter::f64(double v)
{
    auto u = std::bit_cast<std::uint64_t>(v);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = std::uint8_t(u >> (8 * i));
    put(b, 8);
}

void BinaryWriter::string(std::string_view utf8, int shift)
{
    std::u16string units = utf8ToUtf16(utf8);
    units += u'\0';
    const size_t n = units.size() * 2;
    if (n > size_t(std::numeric_limits<std::int32_t>::max())) {
        ok_ = false;
        return;
    }
    i32(static_cast<std::int32_t>(n));
    std::vector<std::uint8_t> bytes(n);
    const auto s = static_cast<std::uint8_t>(static_cast<unsigned>(shift) & 0xFFu);
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = std::uint8_t((units[i] & 0xFF) + s);
        bytes[2 * i + 1] = std::uint8_t((units[i] >> 8) + s);
    }
    put(bytes.data(), n);
}

bool BinaryWriter::finish()
{
    if (ok_ && flush_ && !buffer_.empty()) {
        ok_ = flush_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return ok_;
}

// --- BinaryReader ---

const std::uint8_t* BinaryReader::take(size_t size)
{
    if (!ok_ || size > size_ - pos_) {
        fail();
        return nullptr;
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += size;
    return p;
}

std::int32_t BinaryReader::i32()
{
    const std::uint8_t* p = take(4);
    if (!p)
        return 0;
    std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}

float BinaryReader::f32()
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(i32()));
}

double BinaryReader::f64()
{
    const std::uint8_t* p = take(8);
    if (!p)
        return 0.0;
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | p[i];
    return std::bit_cast<double>(u);
}

std::uint8_t BinaryReader::byte()
{
    const std::uint8_t* p = take(1);
    return p ? *p : 0;
}

std::int32_t BinaryReader::count(std::int32_t max, size_t minRecordSize)
{
    std::int32_t n = i32();
    if (!ok_ || n < 0 || n > max || (minRecordSize > 0 && size_t(n) > remaining() / minRecordSize)) {
        fail();
        return -1;
    }
    return n;
}

bool BinaryReader::stringBytes(int shift, std::string& out)
{
    std::int32_t n = i32();
    if (!ok_ || n < 0) {
        fail();
        return false;
    }
    const std::uint8_t* p = take(size_t(n));
    if (!p)
        return false;
    out.resize(size_t(n));
    const auto s = static_cast<std::uint8_t>(static_cast<unsigned>(shift) & 0xFFu);
    for (std::int32_t i = 0; i < n; ++i)
        out[size_t(i)] = char(std::uint8_t(p[i] - s));
    return true;
}
