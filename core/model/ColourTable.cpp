#include "core/model/ColourTable.h"

#include <atomic>
#include <bit>
#include <mutex>
#include <new>
#include <unordered_map>

namespace colourtable {
namespace {

// Entries sit in chunks of 64, 128, 256 ... entries: chunk k holds the indices from
// 64 * (2^k - 1) on, so the 27 chunks cover every 32-bit index and no chunk is ever moved.
constexpr unsigned kFirstChunkBits = 6;
constexpr int kChunkCount = 32 - int(kFirstChunkBits) + 1;

struct Bits {
    std::uint32_t r, g, b;
    bool operator==(const Bits&) const = default;
};

struct BitsHash {
    std::size_t operator()(const Bits& k) const noexcept
    {
        std::uint64_t h = (std::uint64_t(k.r) << 32 | k.g) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + std::uint64_t(k.b) * 0xC2B2AE3D27D4EB4Full;
        return std::size_t(h ^ (h >> 32));
    }
};

Bits bitsOf(const RGBf& c)
{
    return {std::bit_cast<std::uint32_t>(c.r), std::bit_cast<std::uint32_t>(c.g), std::bit_cast<std::uint32_t>(c.b)};
}

struct Slot {
    int chunk;
    std::size_t offset;
};

Slot slotOf(std::uint32_t index)
{
    const std::uint64_t n = std::uint64_t(index) + (std::uint64_t(1) << kFirstChunkBits);
    const int chunk = int(std::bit_width(n)) - 1 - int(kFirstChunkBits);
    return {chunk, std::size_t(n - (std::uint64_t(1) << (chunk + int(kFirstChunkBits))))};
}

struct Table {
    std::mutex lock;                                   // held while adding
    std::unordered_map<Bits, std::uint32_t, BitsHash> indices; // under `lock`
    std::uint64_t count = 1;                           // under `lock`; index 0 is the default
    std::atomic<RGBf*> chunks[kChunkCount] = {};       // made under `lock`, read without it
    std::atomic<std::size_t> published{1};             // count as readers may see it
};

// Made on first use and never destroyed, so records freed late in the process's exit can still
// read their colours.
Table& table()
{
    static Table* const t = [] {
        auto* made = new Table;
        made->chunks[0].store(new RGBf[std::size_t(1) << kFirstChunkBits](), std::memory_order_release);
        return made;
    }();
    return *t;
}

// The last colour this thread interned (entries never change, so it never goes stale).
thread_local Bits t_lastBits{0, 0, 0};
thread_local std::uint32_t t_lastIndex = kDefault;

} // namespace

std::uint32_t intern(const RGBf& colour)
{
    const Bits bits = bitsOf(colour);
    if ((bits.r | bits.g | bits.b) == 0)
        return kDefault;
    if (bits == t_lastBits)
        return t_lastIndex;
    Table& t = table();
    std::uint32_t index;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        const auto found = t.indices.find(bits);
        if (found != t.indices.end()) {
            index = found->second;
        } else {
            if (t.count > UINT32_MAX)
                throw std::bad_alloc();
            index = std::uint32_t(t.count);
            const Slot slot = slotOf(index);
            RGBf* chunk = t.chunks[slot.chunk].load(std::memory_order_relaxed);
            if (chunk == nullptr) {
                chunk = new RGBf[std::size_t(1) << (slot.chunk + int(kFirstChunkBits))]();
                t.chunks[slot.chunk].store(chunk, std::memory_order_release);
            }
            t.indices.emplace(bits, index);
            chunk[slot.offset] = colour;
            ++t.count;
            t.published.store(std::size_t(t.count), std::memory_order_release);
        }
    }
    t_lastBits = bits;
    t_lastIndex = index;
    return index;
}

RGBf colour(std::uint32_t index)
{
    if (index == kDefault)
        return RGBf{};
    const Slot slot = slotOf(index);
    return table().chunks[slot.chunk].load(std::memory_order_acquire)[slot.offset];
}

std::size_t size()
{
    return table().published.load(std::memory_order_acquire);
}

} // namespace colourtable
