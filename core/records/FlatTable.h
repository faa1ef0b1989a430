#pragma once

// Open-addressing hash table without an allocation per entry, for the model passes that look
// records up by a key many times (cells of a grid, pairs of vertices). Entries are never
// removed; the slots live in one array (a large one with large pages).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records/RecordPool.h"

// A 64-bit finaliser that spreads every input bit over the result.
inline std::uint64_t mix64(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

struct Mix64Hash {
    std::size_t operator()(std::uint64_t key) const { return static_cast<std::size_t>(mix64(key)); }
};

template <typename Key, typename Value, typename Hash>
class FlatTable {
public:
    explicit FlatTable(std::size_t expected) { allocate(expected); }

    Value* find(const Key& key)
    {
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }

    // The value under `key`, value-initialised when the key is new.
    Value& operator[](const Key& key)
    {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        for (std::size_t i = Hash{}(key) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot.used = true;
                slot.key = key;
                ++size_;
                return slot.value;
            }
            if (slot.key == key)
                return slot.value;
        }
    }

    template <typename F>
    void forEach(F&& f)
    {
        for (Slot& slot : slots_)
            if (slot.used)
                f(slot.key, slot.value);
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    void allocate(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity <<= 1;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        size_ = 0;
    }

    void grow()
    {
        std::vector<Slot, LargeTableAllocator<Slot>> old;
        old.swap(slots_);
        allocate(old.size());
        for (Slot& slot : old)
            if (slot.used)
                (*this)[slot.key] = slot.value;
    }

    std::vector<Slot, LargeTableAllocator<Slot>> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};
