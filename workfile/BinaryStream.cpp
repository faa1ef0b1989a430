#include "workfile/BinaryStream.h"

#include <algorithm>
#include <limits>

#include "platform/TextEncoding.h"

namespace {

constexpr size_t kFlushBlock = 1 << 20;
constexpr size_t kMemoryStart = 1 << 16;

} // namespace

std::string decodeUtf16String(std::string_view bytes)
{
    size_t end = 0;
    while (end + 1 < bytes.size() && (bytes[end] != 0 || bytes[end + 1] != 0))
        end += 2;
    return utf16leToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), end);
}

// --- BinaryWriter ---

BinaryWriter::BinaryWriter(FlushFn flush)
    : flush_(std::move(flush)), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(flush_ ? kFlushBlock : kMemoryStart)),
      capacity_(flush_ ? kFlushBlock : kMemoryStart), cur_(buffer_.get()), end_(buffer_.get() + capacity_)
{
}

void BinaryWriter::flushBuffer()
{
    const size_t used = size_t(cur_ - buffer_.get());
    if (ok_ && used > 0)
        ok_ = flush_(buffer_.get(), used);
    cur_ = buffer_.get();
}

void BinaryWriter::makeRoom(size_t size)
{
    if (flush_) {
        flushBuffer();
        if (size <= capacity_)
            return;
    }
    const size_t used = size_t(cur_ - buffer_.get());
    const size_t wanted = std::max(capacity_ * 2, used + size);
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
    std::memcpy(grown.get(), buffer_.get(), used);
    buffer_ = std::move(grown);
    capacity_ = wanted;
    cur_ = buffer_.get() + used;
    end_ = buffer_.get() + capacity_;
}

void BinaryWriter::raw(const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (flush_ && size > size_t(end_ - cur_)) {
        // A large block goes to the flush function directly after what is buffered.
        flushBuffer();
        if (size >= capacity_) {
            if (ok_)
                ok_ = flush_(bytes, size);
            return;
        }
    }
    if (size > size_t(end_ - cur_))
        makeRoom(size);
    std::memcpy(cur_, bytes, size);
    cur_ += size;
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
    raw(bytes.data(), n);
}

bool BinaryWriter::finish()
{
    if (flush_)
        flushBuffer();
    return ok_;
}

std::vector<std::uint8_t> BinaryWriter::takeBytes()
{
    std::vector<std::uint8_t> out(buffer_.get(), cur_);
    cur_ = buffer_.get();
    return out;
}

// --- BinaryReader ---

BinaryReader::BinaryReader(const std::uint8_t* data, size_t size)
    : window_(data), cur_(data), end_(data + size), total_(size)
{
}

BinaryReader::BinaryReader(Source source, size_t total, size_t window)
    : total_(total), source_(std::move(source)), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(std::max<size_t>(window, 16))),
      bufferSize_(std::max<size_t>(window, 16))
{
    window_ = cur_ = end_ = buffer_.get();
}

BinaryReader::~BinaryReader() = default;

void BinaryReader::fail()
{
    ok_ = false;
    window_ = cur_ = end_;
    windowStart_ = total_;
}

bool BinaryReader::fill(size_t size)
{
    if (!source_ || size > remaining())
        return false;
    // The unread rest moves to the front of the buffer, then the source tops it up.
    const size_t rest = size_t(end_ - cur_);
    windowStart_ += size_t(cur_ - window_);
    if (size > bufferSize_) {
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::memcpy(grown.get(), cur_, rest);
        buffer_ = std::move(grown);
        bufferSize_ = size;
    } else {
        std::memmove(buffer_.get(), cur_, rest);
    }
    window_ = cur_ = buffer_.get();
    end_ = buffer_.get() + rest;
    const size_t more = std::min(bufferSize_ - rest, total_ - windowStart_ - rest);
    if (!source_(buffer_.get() + rest, more)) {
        fail();
        return false;
    }
    end_ += more;
    return true;
}

const std::uint8_t* BinaryReader::take(size_t size)
{
    if (!ok_) {
        fail();
        return nullptr;
    }
    if (size > size_t(end_ - cur_)) {
        if (source_ && size > bufferSize_)
            return takeLasting(size);
        if (!fill(size)) {
            fail();
            return nullptr;
        }
    }
    const std::uint8_t* p = cur_;
    cur_ += size;
    return p;
}

const std::uint8_t* BinaryReader::takeLasting(size_t size)
{
    if (!source_)
        return take(size);
    if (!ok_ || size > remaining()) {
        fail();
        return nullptr;
    }
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<size_t>(size, 1));
    const size_t fromWindow = std::min(size, size_t(end_ - cur_));
    std::memcpy(block.get(), cur_, fromWindow);
    cur_ += fromWindow;
    if (fromWindow < size) {
        // The window is used up: the rest comes from the source straight into the block.
        windowStart_ += size_t(cur_ - window_);
        window_ = cur_ = end_ = buffer_.get();
        if (!source_(block.get() + fromWindow, size - fromWindow)) {
            fail();
            return nullptr;
        }
        windowStart_ += size - fromWindow;
    }
    kept_.push_back(std::move(block));
    return kept_.back().get();
}

const std::uint8_t* BinaryReader::peek(size_t size)
{
    if (!ok_)
        return nullptr;
    if (size <= size_t(end_ - cur_))
        return cur_;
    return fill(size) ? cur_ : nullptr;
}

bool BinaryReader::skip(size_t size)
{
    if (size == 0)
        return ok_;
    if (!ok_ || size > remaining()) {
        fail();
        return false;
    }
    while (size > 0) {
        const size_t step = std::min(size, source_ ? bufferSize_ : size);
        if (!take(step))
            return false;
        size -= step;
    }
    return true;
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
