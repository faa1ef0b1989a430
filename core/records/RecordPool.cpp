#include "core/records/RecordPool.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/records/ParallelRanges.h"

#if defined(__SANITIZE_ADDRESS__)
#define PLIVOTA_RECORDS_UNPOOLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIVOTA_RECORDS_UNPOOLED 1
#endif
#endif

namespace recordpool {

#ifndef PLIVOTA_RECORDS_UNPOOLED
namespace {
// Tables from this size on are mapped on their own; the system's large page size.
constexpr std::size_t kTableMapBytes = 1024 * 1024;
constexpr std::size_t kLargePageBytes = 2 * 1024 * 1024;

std::size_t mappedTableBytes(std::size_t bytes)
{
    return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
}

// `bytes` (whole large pages) of fresh memory on a large-page boundary, with large pages asked
// for; null when the system has none to give.
char* mapLargePages(std::size_t bytes) noexcept
{
    void* area = ::mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~(std::uintptr_t{kLargePageBytes} - 1);
    if (aligned > start)
        ::munmap(area, aligned - start);
    if (const std::uintptr_t tail = start + bytes + kLargePageBytes - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    char* memory = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

// Fresh memory from this size on is readied on several threads.
constexpr std::size_t kTouchApartBytes = 1024 * 1024;

// Smaller tables from this size on take a large page of the spare memory when there is one.
constexpr std::size_t kSpareTableBytes = 256 * 1024;

// Memory kept while a KeepSpareMemory lives: runs of whole large pages that tables gave back,
// and the large pages lent to smaller tables.
struct SpareMemory {
    std::mutex mutex;
    int keepers = 0;
    std::vector<std::pair<char*, std::size_t>> runs;
    std::vector<void*> lent;
};

SpareMemory& spare()
{
    static auto* memory = new SpareMemory;
    return *memory;
}

// `bytes` (whole large pages) from the start of the smallest spare run that holds them. When
// none does, the pages of the largest runs are moved (not copied) into new memory of that size,
// the rest of which is fresh. Null when there is no spare memory. The caller holds the mutex.
void* takeSpareLocked(SpareMemory& s, std::size_t bytes) noexcept
{
    if (s.runs.empty())
        return nullptr;
    auto best = s.runs.end();
    for (auto run = s.runs.begin(); run != s.runs.end(); ++run)
        if (run->second >= bytes && (best == s.runs.end() || run->second < best->second))
            best = run;
    if (best == s.runs.end()) {
        char* memory = mapLargePages(bytes);
        if (memory == nullptr)
            return nullptr;
        for (std::size_t covered = 0; covered < bytes && !s.runs.empty();) {
            const auto largest = std::max_element(s.runs.begin(), s.runs.end(),
                                                  [](const auto& a, const auto& b) { return a.second < b.second; });
            const std::size_t part = std::min(largest->second, bytes - covered);
            if (::mremap(largest->first, part, part, MREMAP_MAYMOVE | MREMAP_FIXED, memory + covered) == MAP_FAILED)
                break; // the rest stays fresh
            largest->first += part;
            largest->second -= part;
            if (largest->second == 0)
                s.runs.erase(largest);
            covered += part;
        }
        return memory;
    }
    char* memory = best->first;
    best->first += bytes;
    best->second -= bytes;
    if (best->second == 0)
        s.runs.erase(best);
    return memory;
}

// Keeps a run of whole large pages while spare memory is kept, joined with the runs it meets so
// that larger tables fit; gives it back to the system when spare memory is not kept. The caller
// holds the mutex.
void keepSpareLocked(SpareMemory& s, void* memory, std::size_t bytes) noexcept
{
    if (s.keepers == 0) {
        ::munmap(memory, bytes);
        return;
    }
    char* start = static_cast<char*>(memory);
    for (auto run = s.runs.begin(); run != s.runs.end();) {
        if (run->first + run->second == start) {
            start = run->first;
            bytes += run->second;
        } else if (start + bytes == run->first) {
            bytes += run->second;
        } else {
            ++run;
            continue;
        }
        run = s.runs.erase(run);
    }
    try {
        s.runs.emplace_back(start, bytes);
    } catch (const std::bad_alloc&) {
        ::munmap(start, bytes); // the joined runs are given back with it
    }
}

void* takeSpare(std::size_t bytes) noexcept
{
    SpareMemory& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    return takeSpareLocked(s, bytes);
}

void keepSpare(void* memory, std::size_t bytes) noexcept
{
    SpareMemory& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    keepSpareLocked(s, memory, bytes);
}

// A large page of the spare memory for a table smaller than one, or null.
void* lendSpare() noexcept
{
    SpareMemory& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.keepers == 0 || s.runs.empty())
        return nullptr;
    try {
        s.lent.reserve(s.lent.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* memory = takeSpareLocked(s, kLargePageBytes);
    if (memory != nullptr)
        s.lent.push_back(memory); // room reserved above
    return memory;
}

// Takes back a large page lent by lendSpare (see keepSpareLocked); false when `memory` was not
// lent.
bool takeBackLent(void* memory) noexcept
{
    SpareMemory& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto at = std::find(s.lent.begin(), s.lent.end(), memory);
    if (at == s.lent.end())
        return false;
    s.lent.erase(at);
    keepSpareLocked(s, memory, kLargePageBytes);
    return true;
}
} // namespace

KeepSpareMemory::KeepSpareMemory()
{
    SpareMemory& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.keepers;
}

KeepSpareMemory::~KeepSpareMemory()
{
    SpareMemory& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (--s.keepers > 0)
        return;
    for (const auto& [memory, bytes] : s.runs)
        ::munmap(memory, bytes);
    s.runs.clear();
}
#else
KeepSpareMemory::KeepSpareMemory() = default;
KeepSpareMemory::~KeepSpareMemory() = default;
#endif

void* allocateTable(std::size_t bytes)
{
#ifndef PLIVOTA_RECORDS_UNPOOLED
    if (bytes >= kTableMapBytes) {
        if (bytes > SIZE_MAX - 2 * kLargePageBytes)
            throw std::bad_alloc();
        // Whole large pages on a large-page boundary, so that every page of the table can be one.
        const std::size_t mapped = mappedTableBytes(bytes);
        if (void* kept = takeSpare(mapped))
            return kept;
        void* table = mapLargePages(mapped);
        if (table == nullptr)
            throw std::bad_alloc();
        return table;
    }
    if (bytes >= kSpareTableBytes) {
        if (void* lent = lendSpare())
            return lent;
    }
#endif
    return ::operator new(bytes);
}

void releaseTable(void* memory, [[maybe_unused]] std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
#ifndef PLIVOTA_RECORDS_UNPOOLED
    if (bytes >= kTableMapBytes) {
        keepSpare(memory, mappedTableBytes(bytes));
        return;
    }
    if (bytes >= kSpareTableBytes && takeBackLent(memory))
        return;
#endif
    ::operator delete(memory);
}

void adviseLargePages(const void* memory, std::size_t bytes) noexcept
{
#if !defined(PLIVOTA_RECORDS_UNPOOLED) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    if (memory == nullptr || bytes < kLargePageBytes || start > UINTPTR_MAX - bytes)
        return;
    const std::uintptr_t first = (start + kLargePageBytes - 1) & ~(std::uintptr_t{kLargePageBytes} - 1);
    const std::uintptr_t end = (start + bytes) & ~(std::uintptr_t{kLargePageBytes} - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

namespace {

// allocateMany for records the pool does not hold: each from the global operator.
std::size_t allocateEachFromHeap(std::size_t size, std::size_t count, void** out) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = ::operator new(size, std::nothrow);
        if (out[i] == nullptr)
            return i;
    }
    return count;
}

} // namespace

void readyHeap(std::size_t blocks, std::size_t bytes) noexcept
{
    constexpr std::size_t kStep = 60 * 1024; // below the size from which the heap maps memory apart
    constexpr std::size_t kMostSteps = 64;
    // Each block also takes the heap's header, in steps of 16 bytes.
    std::size_t left = blocks * 16 + bytes;
    void* taken[kMostSteps];
    std::size_t count = 0;
    for (; count < kMostSteps && left > 0; ++count) {
        taken[count] = std::malloc(kStep);
        if (taken[count] == nullptr)
            break;
        left -= std::min(left, kStep);
    }
    while (count > 0)
        std::free(taken[--count]);
}

void readyFreshMemory(void* memory, std::size_t bytes) noexcept
{
#if !defined(PLIVOTA_RECORDS_UNPOOLED) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kSmallPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    // Small rooms fill in as they are used.
    if (memory == nullptr || bytes < kLargePageBytes / 2 || begin > UINTPTR_MAX - bytes - kLargePageBytes)
        return;
    adviseLargePages(memory, bytes);
    if (bytes >= kTouchApartBytes) {
        // The first touch of each page costs far more than writing it, and touches on several
        // threads overlap: the room is zeroed in pieces on several threads.
        char* const start = static_cast<char*>(memory);
        constexpr std::size_t kPiece = 64 * 1024;
        parallelRanges((bytes + kPiece - 1) / kPiece, 4, [start, bytes](std::size_t first, std::size_t end) {
            std::memset(start + first * kPiece, 0, std::min(bytes, end * kPiece) - first * kPiece);
        });
        return;
    }
    const std::uintptr_t end = begin + bytes;
    std::uintptr_t first = (begin + kLargePageBytes - 1) & ~(std::uintptr_t{kLargePageBytes} - 1);
    std::uintptr_t last = end & ~(std::uintptr_t{kLargePageBytes} - 1);
    if (first >= last)
        first = last = end; // no whole large page inside: all of it in small pages
    // Filling in a page that is in use already leaves it as it is.
    const std::uintptr_t head = begin & ~(kSmallPage - 1);
    if (first > head)
        ::madvise(reinterpret_cast<void*>(head), first - head, MADV_POPULATE_WRITE);
    if (end > last)
        ::madvise(reinterpret_cast<void*>(last), ((end + kSmallPage - 1) & ~(kSmallPage - 1)) - last, MADV_POPULATE_WRITE);
#else
    adviseLargePages(memory, bytes);
#endif
}

#ifdef PLIVOTA_RECORDS_UNPOOLED

void* allocate(std::size_t size)
{
    return ::operator new(size);
}

void release(void* memory, [[maybe_unused]] std::size_t size) noexcept
{
    ::operator delete(memory);
}

bool pooling()
{
    return false;
}

std::size_t allocateMany(std::size_t size, std::size_t count, void** out) noexcept
{
    return allocateEachFromHeap(size, count, out);
}

std::size_t giveBackFreeBlocks() noexcept
{
    return 0;
}

#else

namespace {

// Slot sizes are multiples of this, and so is their alignment: records hold doubles and pointers
// only (core/model/Model.cpp checks that they need no more), so eight bytes waste least.
constexpr std::size_t kGrain = 8;
constexpr std::size_t kLargestSlot = 1024;    // larger records go to the global operators
constexpr std::size_t kClasses = kLargestSlot / kGrain;
// Blocks are one large page each: filling a block then costs one page fault instead of 512.
constexpr std::size_t kBlockBytes = 2 * 1024 * 1024;
// Empty blocks kept for the next records when the free blocks are given back.
constexpr std::size_t kReserveBlocks = 4;

struct FreeSlot {
    FreeSlot* next;
};

// One thread's free list and current block for one size class.
struct SizeClass {
    FreeSlot* free = nullptr;
    char* next = nullptr;
    char* end = nullptr;
};

thread_local SizeClass t_classes[kClasses];
thread_local bool t_listed = false;

std::size_t slotBytesOf(std::size_t sizeClass)
{
    return (sizeClass + 1) * kGrain;
}

// A block in use: where it starts and the slot size of its records.
struct Block {
    char* start;
    std::size_t slotBytes;
};

// What the pool holds, reachable from every thread under one mutex: every block in use (so that
// the memory stays reachable and is never handed out twice), the size classes of every thread
// that has made or freed records, and what threads that have ended left behind.
struct Pool {
    std::mutex mutex;
    std::vector<Block> blocks;
    std::vector<SizeClass*> threads;
    std::vector<FreeSlot*> orphanedLists[kClasses];
    std::vector<std::pair<char*, char*>> orphanedBlocks; // a block's start and its first unused slot
    std::vector<char*> emptyBlocks;                      // kept empty for the next records
};

Pool& pool()
{
    static auto* p = new Pool; // never destroyed: threads may end after the program's statics
    return *p;
}

// Leaves the calling thread's free lists and unfinished blocks to the pool when the thread ends,
// so that their memory can be used again and given back.
struct ThreadListing {
    ~ThreadListing()
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.threads.erase(std::remove(p.threads.begin(), p.threads.end(), t_classes), p.threads.end());
        for (std::size_t k = 0; k < kClasses; ++k) {
            SizeClass& c = t_classes[k];
            try {
                if (c.free != nullptr)
                    p.orphanedLists[k].push_back(c.free);
                if (c.next != nullptr)
                    p.orphanedBlocks.emplace_back(c.end - kBlockBytes, c.next);
            } catch (const std::bad_alloc&) {
                // Left unused, as if the thread still held it.
            }
            c = SizeClass{};
        }
    }
};

// Lists the calling thread's size classes in the pool; the caller holds the pool's mutex.
void listThreadLocked(Pool& p)
{
    p.threads.reserve(p.threads.size() + 1);
    thread_local ThreadListing listing;
    p.threads.push_back(t_classes);
    t_listed = true;
}

// Lists the calling thread's size classes in the pool, once.
void listThread()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    listThreadLocked(p);
}

// Blocks are cut from mappings of this size, so that taking one seldom costs system calls.
constexpr std::size_t kBlockRunBytes = 16 * kBlockBytes;

// A block aligned on its size: an empty block kept from earlier, spare memory when there is
// some, else cut from a mapping taken from the system with large pages asked for; null when the
// system has no memory to give. The caller holds the pool's mutex.
void* mapBlockLocked(Pool& p)
{
    if (!p.emptyBlocks.empty()) {
        char* block = p.emptyBlocks.back();
        p.emptyBlocks.pop_back();
        return block;
    }
    if (void* kept = takeSpare(kBlockBytes))
        return kept;
    static char* next = nullptr;
    static char* end = nullptr;
    if (next == end) {
        char* run = mapLargePages(kBlockRunBytes);
        if (run == nullptr)
            return mapLargePages(kBlockBytes);
        next = run;
        end = run + kBlockRunBytes;
    }
    void* block = next;
    next += kBlockBytes;
    return block;
}

char* newBlock(std::size_t slotBytes)
{
    if (!t_listed)
        listThread();
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.blocks.reserve(p.blocks.size() + 1); // throws before a block is taken
    void* block = mapBlockLocked(p);
    if (block == nullptr)
        throw std::bad_alloc();
    p.blocks.push_back({static_cast<char*>(block), slotBytes});
    return static_cast<char*>(block);
}

std::size_t classOf(std::size_t size)
{
    return (size + kGrain - 1) / kGrain - 1;
}

} // namespace

void* allocate(std::size_t size)
{
    if (size == 0 || size > kLargestSlot)
        return ::operator new(size);
    SizeClass& c = t_classes[classOf(size)];
    if (c.free != nullptr) {
        FreeSlot* slot = c.free;
        c.free = slot->next;
        return slot;
    }
    const std::size_t slotBytes = slotBytesOf(classOf(size));
    if (c.next == nullptr || static_cast<std::size_t>(c.end - c.next) < slotBytes) {
        c.next = newBlock(slotBytes);
        c.end = c.next + kBlockBytes;
    }
    void* slot = c.next;
    c.next += slotBytes;
    return slot;
}

void release(void* memory, std::size_t size) noexcept
{
    if (memory == nullptr)
        return;
    if (size == 0 || size > kLargestSlot) {
        ::operator delete(memory);
        return;
    }
    if (!t_listed) [[unlikely]] {
        try {
            listThread();
        } catch (...) {
            // Kept on this thread's list all the same; its block is then never given back.
        }
    }
    SizeClass& c = t_classes[classOf(size)];
    auto* slot = static_cast<FreeSlot*>(memory);
    slot->next = c.free;
    c.free = slot;
}

bool pooling()
{
    return true;
}

std::size_t allocateMany(std::size_t size, std::size_t count, void** out) noexcept
{
    if (size == 0 || size > kLargestSlot)
        return allocateEachFromHeap(size, count, out);
    SizeClass& c = t_classes[classOf(size)];
    const std::size_t slotBytes = slotBytesOf(classOf(size));
    std::size_t done = 0;
    while (done < count && c.free != nullptr) {
        FreeSlot* slot = c.free;
        c.free = slot->next;
        out[done++] = slot;
    }
    while (done < count) {
        if (c.next == nullptr || static_cast<std::size_t>(c.end - c.next) < slotBytes) {
            try {
                c.next = newBlock(slotBytes);
            } catch (...) {
                return done;
            }
            c.end = c.next + kBlockBytes;
        }
        // The rest of the current block, one slot after the other.
        const std::size_t fit = std::min(count - done, static_cast<std::size_t>(c.end - c.next) / slotBytes);
        char* at = c.next;
        for (std::size_t i = 0; i < fit; ++i, at += slotBytes)
            out[done + i] = at;
        c.next = at;
        done += fit;
    }
    return done;
}

namespace {

// The blocks of the pool by start, for looking up the block of a slot.
class BlockIndex {
public:
    explicit BlockIndex(const std::vector<Block>& blocks) : order_(blocks.size())
    {
        for (std::size_t i = 0; i < order_.size(); ++i)
            order_[i] = {blocks[i].start, i};
        std::sort(order_.begin(), order_.end());
    }
    // The index in the pool's list of the block holding `memory`; npos when no block does.
    std::size_t find(const void* memory)
    {
        char* start = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(memory) & ~(std::uintptr_t{kBlockBytes} - 1));
        if (start == lastStart_)
            return last_;
        const auto at = std::lower_bound(order_.begin(), order_.end(), std::pair<char*, std::size_t>(start, 0));
        lastStart_ = start;
        last_ = at != order_.end() && at->first == start ? at->second : npos;
        return last_;
    }
    static constexpr std::size_t npos = SIZE_MAX;

private:
    std::vector<std::pair<char*, std::size_t>> order_;
    char* lastStart_ = nullptr;
    std::size_t last_ = npos;
};

// Drops from a free list the slots of the blocks marked to go; returns the new head.
FreeSlot* withoutGoneBlocks(FreeSlot* list, BlockIndex& index, const std::vector<char>& gone)
{
    FreeSlot* head = nullptr;
    FreeSlot** link = &head;
    for (FreeSlot* slot = list; slot != nullptr;) {
        FreeSlot* next = slot->next;
        const std::size_t b = index.find(slot);
        if (b == BlockIndex::npos || !gone[b]) {
            *link = slot;
            link = &slot->next;
        }
        slot = next;
    }
    *link = nullptr;
    return head;
}

} // namespace

std::size_t giveBackFreeBlocks() noexcept
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    const std::size_t count = p.blocks.size();
    if (count == 0)
        return 0;
    std::vector<char> gone;
    std::vector<std::size_t> used, freed;
    try {
        gone.assign(count, 0);
        freed.assign(count, 0);
        used.resize(count);
        p.emptyBlocks.reserve(kReserveBlocks);
        if (!t_listed)
            listThreadLocked(p);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    BlockIndex index(p.blocks);
    for (std::size_t b = 0; b < count; ++b)
        used[b] = kBlockBytes / p.blocks[b].slotBytes; // a block left for the next one is full
    // A block still being filled is used up to its next slot.
    const auto usedUpTo = [&](char* start, char* next) {
        if (const std::size_t b = index.find(start); b != BlockIndex::npos)
            used[b] = static_cast<std::size_t>(next - start) / p.blocks[b].slotBytes;
    };
    const auto countFree = [&](const FreeSlot* list) {
        for (const FreeSlot* slot = list; slot != nullptr; slot = slot->next)
            if (const std::size_t b = index.find(slot); b != BlockIndex::npos)
                ++freed[b];
    };
    for (SizeClass* classes : p.threads)
        for (std::size_t k = 0; k < kClasses; ++k) {
            if (classes[k].next != nullptr)
                usedUpTo(classes[k].end - kBlockBytes, classes[k].next);
            countFree(classes[k].free);
        }
    for (const auto& [start, next] : p.orphanedBlocks)
        usedUpTo(start, next);
    for (const auto& lists : p.orphanedLists)
        for (const FreeSlot* list : lists)
            countFree(list);

    // Every record of a block is free: the block goes, a few of them to be kept for the next
    // records (kGoesToReserve), the rest back to the system (kGoesBack).
    constexpr char kGoesToReserve = 1, kGoesBack = 2;
    std::size_t reserve = p.emptyBlocks.size(), givenBack = 0;
    for (std::size_t b = 0; b < count; ++b) {
        if (freed[b] != used[b])
            continue;
        gone[b] = reserve < kReserveBlocks ? kGoesToReserve : kGoesBack;
        reserve += gone[b] == kGoesToReserve ? 1 : 0;
        givenBack += gone[b] == kGoesBack ? 1 : 0;
    }
    if (reserve == p.emptyBlocks.size() && givenBack == 0)
        return 0;

    // The free lists lose the slots of the blocks that go; what ended threads left joins the
    // calling thread's lists.
    for (SizeClass* classes : p.threads)
        for (std::size_t k = 0; k < kClasses; ++k) {
            SizeClass& c = classes[k];
            c.free = withoutGoneBlocks(c.free, index, gone);
            if (c.next != nullptr) {
                const std::size_t b = index.find(c.end - kBlockBytes);
                if (b != BlockIndex::npos && gone[b])
                    c.next = c.end = nullptr;
            }
        }
    for (std::size_t k = 0; k < kClasses; ++k) {
        for (FreeSlot* list : p.orphanedLists[k]) {
            FreeSlot* rest = withoutGoneBlocks(list, index, gone);
            while (rest != nullptr) {
                FreeSlot* next = rest->next;
                rest->next = t_classes[k].free;
                t_classes[k].free = rest;
                rest = next;
            }
        }
        p.orphanedLists[k].clear();
    }
    p.orphanedBlocks.erase(std::remove_if(p.orphanedBlocks.begin(), p.orphanedBlocks.end(),
                                          [&](const auto& block) {
                                              const std::size_t b = index.find(block.first);
                                              return b != BlockIndex::npos && gone[b];
                                          }),
                           p.orphanedBlocks.end());

    // The blocks that go leave the pool's list.
    std::size_t at = 0;
    for (std::size_t b = 0; b < count; ++b) {
        if (gone[b] == kGoesToReserve)
            p.emptyBlocks.push_back(p.blocks[b].start); // room reserved above
        else if (gone[b] == kGoesBack)
            ::munmap(p.blocks[b].start, kBlockBytes);
        else
            p.blocks[at++] = p.blocks[b];
    }
    p.blocks.resize(at);
    return givenBack;
}

#endif

void giveBackFreeMemory() noexcept
{
    giveBackFreeBlocks();
    // The lists and names of the records freed lie all over the heap, between pieces still in
    // use: the heap gives back the whole free pages among them only when asked.
    ::malloc_trim(0);
}

void giveBackAfterLargeBuild(std::size_t bytes, std::size_t& lastBytes) noexcept
{
    constexpr std::size_t kLargeBuild = 16u << 20;
    if (bytes < kLargeBuild || bytes == lastBytes)
        return;
    lastBytes = bytes;
    giveBackFreeMemory();
}

} // namespace recordpool
