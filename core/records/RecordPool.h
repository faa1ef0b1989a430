#pragma once

// Storage of the model's records (vertices, faces, corners, edges) in large blocks instead of one
// heap allocation each. Records of one size class share a free list per thread: a freed record's
// memory goes to the next record of that size made on the same thread. Blocks are kept for reuse
// until giveBackFreeBlocks finds every record of them freed. Builds with AddressSanitizer
// allocate every record on its own, so that leaks and stale pointers still show.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace recordpool {

// Memory for one record of `size` bytes, aligned on eight bytes (enough for every record);
// throws std::bad_alloc.
void* allocate(std::size_t size);
// Returns memory from allocate(size) with the same size.
void release(void* memory, std::size_t size) noexcept;
// False in sanitizer builds, where allocate and release go to the global operators.
bool pooling();
// Memory for `count` records of `size` bytes, the same as `count` calls of allocate(size), into
// out[0 .. count - 1]; returns how many it gave, fewer only when the system ran out of memory.
std::size_t allocateMany(std::size_t size, std::size_t count, void** out) noexcept;

// Gives the blocks whose records are all freed back to the system, but for a few kept for the
// next records, and returns how many went back. It walks every free list, so it is for the
// end of a large piece of work whose records are gone (a failed or cancelled import, say), and
// no other thread may make or free records meanwhile.
std::size_t giveBackFreeBlocks() noexcept;
// The same, and the free pages of the heap (the records' lists and names) go back as well.
void giveBackFreeMemory() noexcept;
// For a view that has just built what it draws, `bytes` of it kept (its working lists freed by
// then): when that is 16 MB or more and not the size it last gave memory back at (`lastBytes`,
// the holder's own), the free memory goes back. Rebuilds of the same size, as hovering or
// dragging makes many, do not pay for it again.
void giveBackAfterLargeBuild(std::size_t bytes, std::size_t& lastBytes) noexcept;

// Memory for a working table of `bytes` bytes (see LargeTableAllocator); throws std::bad_alloc.
void* allocateTable(std::size_t bytes);
void releaseTable(void* memory, std::size_t bytes) noexcept;

// While one of these lives, the memory of the large working tables given back is kept, with its
// pages filled in, for the next tables and record blocks, which then need no fresh pages (the
// costliest part of making a large model); when the last one ends, what is left goes back to the
// system. For a whole step such as an import, which would otherwise take fresh memory after
// giving back as much.
class KeepSpareMemory {
public:
    KeepSpareMemory();
    ~KeepSpareMemory();
    KeepSpareMemory(const KeepSpareMemory&) = delete;
    KeepSpareMemory& operator=(const KeepSpareMemory&) = delete;
};

// Asks for large pages on the whole large pages that lie inside the given memory, which nothing
// should have touched yet (a list just reserved, say): filling it then costs a page fault per
// two megabytes instead of one per four kilobytes. Only a hint; the contents are unchanged.
void adviseLargePages(const void* memory, std::size_t bytes) noexcept;

// Readies memory that holds nothing yet for filling: large pages asked for on the whole large
// pages inside it (see adviseLargePages); a megabyte or more is then zeroed in pieces on several
// threads (the first touch of each page is what costs), less has the small pages outside the
// whole large pages filled in at once (one call instead of a page fault for each) and keeps its
// contents.
void readyFreshMemory(void* memory, std::size_t bytes) noexcept;

// Readies the calling thread's heap for `blocks` small blocks of `bytes` bytes in all, made next
// on this thread. The C library grows the heap of a thread other than the first a small page at
// a time, each step a system call that holds up the page faults of every other thread; here it
// grows in a few large steps instead, and what it gives back at once stays ready for the blocks.
void readyHeap(std::size_t blocks, std::size_t bytes) noexcept;

// Reserves room for `count` entries in a list and readies the room not yet used (see
// readyFreshMemory).
template <typename T, typename A>
void reserveWithLargePages(std::vector<T, A>& list, std::size_t count)
{
    list.reserve(count);
    readyFreshMemory(list.data() + list.size(), (list.capacity() - list.size()) * sizeof(T));
}

// Room for `count` entries in a list that grows a step at a time: when it must grow, it grows by
// half its room at least, so that however small the steps, its entries are copied a few times
// in all (reserving exactly what each step needs copies the whole list at every step).
template <typename List>
void reserveGrowing(List& list, std::size_t count)
{
    if (count > list.capacity())
        list.reserve(std::max(count, list.capacity() + list.capacity() / 2));
}

} // namespace recordpool

// Base of the model's record classes: `new` and `delete` of a record go through the pool.
struct PooledRecord {
    static void* operator new(std::size_t size) { return recordpool::allocate(size); }
    static void operator delete(void* memory, std::size_t size) noexcept { recordpool::release(memory, size); }
};

// Working memory for `count` values of a plain type, left uncleared: each thread that fills a
// part of it takes the fresh pages of that part.
template <typename T>
class RawTable {
public:
    explicit RawTable(std::size_t count)
        : data_(static_cast<T*>(recordpool::allocateTable(std::max<std::size_t>(count, 1) * sizeof(T)))),
          count_(std::max<std::size_t>(count, 1))
    {
    }
    ~RawTable() { recordpool::releaseTable(data_, count_ * sizeof(T)); }
    RawTable(const RawTable&) = delete;
    RawTable& operator=(const RawTable&) = delete;
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* data() { return data_; }

private:
    T* data_;
    std::size_t count_;
};

// Several working tables of one pass in one piece of working memory (see RawTable), carved out
// in turn: one large table takes its pages at once (or from the spare memory) where several small
// ones would each take fresh pages of the heap.
class RawTables {
public:
    // The room of `count` values of T, as RawTables counts it.
    template <typename T>
    static constexpr std::size_t room(std::size_t count)
    {
        return (std::max<std::size_t>(count, 1) * sizeof(T) + 7) & ~std::size_t{7};
    }

    // Memory for tables of `bytes` bytes in all, counted with room().
    explicit RawTables(std::size_t bytes) : memory_(bytes / 8), bytes_(bytes) {}

    // The next table: `count` values of T, left uncleared; room<T>(count) must still be free.
    template <typename T>
    T* take(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 8);
        T* table = reinterpret_cast<T*>(reinterpret_cast<char*>(memory_.data()) + used_);
        used_ += room<T>(count);
        if (used_ > bytes_)
            std::abort();
        return table;
    }

private:
    RawTable<std::uint64_t> memory_;
    std::size_t bytes_;
    std::size_t used_ = 0;
};

// Allocator of the large working tables of the model passes: requests of a megabyte or more are
// mapped on their own, in whole large pages with large pages asked for (far fewer page faults),
// or taken from the spare memory (see KeepSpareMemory); smaller ones come from the heap, or
// borrow a large page of the spare memory from a quarter of a megabyte on.
template <typename T>
struct LargeTableAllocator {
    using value_type = T;
    LargeTableAllocator() = default;
    template <typename U>
    LargeTableAllocator(const LargeTableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(recordpool::allocateTable(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { recordpool::releaseTable(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeTableAllocator<U>&) const noexcept { return true; }
};
