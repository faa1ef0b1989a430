#pragma once

// Storage of the model's records (vertices, faces, corners, edges) in large blocks instead of one
// heap allocation each. Records of one size class share a free list per thread: a freed record's
// memory goes to the next record of that size made on the same thread. Blocks are kept for reuse
// for the life of the program. Builds with AddressSanitizer allocate every record on its own, so
// that leaks and stale pointers still show.

#include <cstddef>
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

// Memory for a working table of `bytes` bytes (see LargeTableAllocator); throws std::bad_alloc.
void* allocateTable(std::size_t bytes);
void releaseTable(void* memory, std::size_t bytes) noexcept;

// Asks for large pages on the whole large pages that lie inside the given memory, which nothing
// should have touched yet (a list just reserved, say): filling it then costs a page fault per
// two megabytes instead of one per four kilobytes. Only a hint; the contents are unchanged.
void adviseLargePages(const void* memory, std::size_t bytes) noexcept;

// Readies memory nothing has touched yet for filling: large pages asked for on the whole large
// pages inside it (see adviseLargePages), and the small pages outside them, before the first and
// after the last, filled in at once (one call instead of a page fault for each). The contents
// are unchanged.
void readyFreshMemory(const void* memory, std::size_t bytes) noexcept;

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

} // namespace recordpool

// Base of the model's record classes: `new` and `delete` of a record go through the pool.
struct PooledRecord {
    static void* operator new(std::size_t size) { return recordpool::allocate(size); }
    static void operator delete(void* memory, std::size_t size) noexcept { recordpool::release(memory, size); }
};

// Allocator of the large working tables of the model passes: requests of a megabyte or more are
// mapped on their own, in whole large pages with large pages asked for (far fewer page faults),
// smaller ones come from the heap.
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
