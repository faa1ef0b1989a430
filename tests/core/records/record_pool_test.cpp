#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/model/Model.h"
#include "core/records/RecordPool.h"

namespace {

// The alignment every model record needs.
constexpr std::size_t kRecordAlignment = std::max({alignof(CVertex), alignof(CHalfEdge), alignof(CEdge), alignof(CFace)});

bool alignedForRecords(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kRecordAlignment == 0;
}

// The process's resident memory in bytes.
std::int64_t residentBytes()
{
    std::ifstream in("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

constexpr std::int64_t kMiB = 1024 * 1024;

} // namespace

// Records of many sizes live side by side without touching each other, are aligned for any
// record, and a freed record's memory serves the next record of its size.
TEST(RecordPool, RecordsKeepTheirBytesAndFreedMemoryIsReused)
{
    struct Live {
        unsigned char* memory;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    const std::size_t sizes[] = {8, 16, 24, 128, 136, 264, 304, 1000, 1024, 1025, 5000};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t size = sizes[static_cast<std::size_t>(round) % std::size(sizes)];
        auto* memory = static_cast<unsigned char*>(recordpool::allocate(size));
        ASSERT_TRUE(alignedForRecords(memory));
        const auto fill = static_cast<unsigned char>(round * 7 + 1);
        std::memset(memory, fill, size);
        live.push_back({memory, size, fill});
    }
    std::set<const unsigned char*> addresses;
    for (const Live& l : live) {
        EXPECT_TRUE(addresses.insert(l.memory).second);
        for (std::size_t i = 0; i < l.size; ++i)
            ASSERT_EQ(l.memory[i], l.fill);
    }
    // Every other record goes; the same number of records of those sizes comes back.
    std::set<const unsigned char*> freed;
    for (std::size_t i = 0; i < live.size(); i += 2) {
        freed.insert(live[i].memory);
        recordpool::release(live[i].memory, live[i].size);
    }
    std::size_t reused = 0, smallOnes = 0;
    for (std::size_t i = 0; i < live.size(); i += 2) {
        live[i].memory = static_cast<unsigned char*>(recordpool::allocate(live[i].size));
        std::memset(live[i].memory, live[i].fill, live[i].size);
        if (live[i].size <= 1024) {
            ++smallOnes;
            reused += freed.count(live[i].memory);
        }
    }
    if (recordpool::pooling()) {
        EXPECT_EQ(reused, smallOnes);
    }
    for (const Live& l : live) {
        for (std::size_t i = 0; i < l.size; ++i)
            ASSERT_EQ(l.memory[i], l.fill);
        recordpool::release(l.memory, l.size);
    }
}

// The model's records go through the pool with their constructors and destructors.
TEST(RecordPool, ModelRecordsAreMadeAndFreedThroughThePool)
{
    std::vector<CVertex*> vertices;
    std::vector<CFace*> faces;
    for (int i = 0; i < 5000; ++i) {
        auto* v = new CVertex(i, 2 * i, 3 * i);
        v->adjacent.resize(3); // a member with memory of its own is freed with the record
        vertices.push_back(v);
        auto* face = new CFace(nullptr);
        face->corners.push_back(new CHalfEdge(v, face, 1.5));
        faces.push_back(face);
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(vertices[i]->y, 2.0 * static_cast<double>(i));
        EXPECT_EQ(faces[i]->corners[0]->vertex, vertices[i]);
        EXPECT_EQ(faces[i]->corners[0]->flapHeight, 1.5);
        EXPECT_TRUE(alignedForRecords(faces[i]->corners[0]));
    }
    for (CFace* f : faces)
        deleteFace(f);
    for (CVertex* v : vertices)
        delete v;
}

// Large working tables come back zeroed when value-initialised, and small ones work as well.
TEST(RecordPool, LargeTablesHoldTheirValues)
{
    for (std::size_t count : {std::size_t{10}, std::size_t{3} << 20}) {
        std::vector<std::uint64_t, LargeTableAllocator<std::uint64_t>> table(count);
        for (std::uint64_t value : table)
            ASSERT_EQ(value, 0u);
        for (std::size_t i = 0; i < count; ++i)
            table[i] = i * 3;
        table.resize(count * 2);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(table[i], i * 3);
    }
}

// While spare memory is kept, the memory of tables given back serves the next tables and record
// blocks: a table that fits in one given back lies inside it, a smaller table borrows a large
// page, and a table larger than any piece given back gets the pieces' pages moved into it, with
// their contents. Tables outliving the keeping are given back to the system as usual.
TEST(RecordPool, SpareMemoryServesLaterTables)
{
    if (!recordpool::pooling())
        GTEST_SKIP() << "tables come from the heap in sanitizer builds";
    constexpr std::size_t kMiB = 1024 * 1024;
    auto fill = [](void* memory, std::size_t bytes, unsigned char value) { std::memset(memory, value, bytes); };
    void* outliving = nullptr;
    {
        const recordpool::KeepSpareMemory keep;
        void* first = recordpool::allocateTable(6 * kMiB);
        void* second = recordpool::allocateTable(2 * kMiB);
        fill(first, 6 * kMiB, 0x11);
        fill(second, 2 * kMiB, 0x22);
        recordpool::releaseTable(first, 6 * kMiB);
        auto* inside = static_cast<unsigned char*>(recordpool::allocateTable(4 * kMiB));
        EXPECT_GE(inside, static_cast<unsigned char*>(first));
        EXPECT_LT(inside, static_cast<unsigned char*>(first) + 6 * kMiB);
        auto* borrowed = static_cast<unsigned char*>(recordpool::allocateTable(300 * 1024));
        EXPECT_EQ(borrowed, inside + 4 * kMiB);
        EXPECT_EQ(borrowed[0], 0x11) << "the page was in use already";
        recordpool::releaseTable(second, 2 * kMiB);
        recordpool::releaseTable(inside, 4 * kMiB);
        // 4 MiB and 2 MiB given back apart: a table of 8 MiB holds them both and 2 MiB more.
        auto* gathered = static_cast<unsigned char*>(recordpool::allocateTable(8 * kMiB));
        EXPECT_EQ(std::count(gathered, gathered + 6 * kMiB, 0x11), std::ptrdiff_t{4 * kMiB});
        EXPECT_EQ(std::count(gathered, gathered + 6 * kMiB, 0x22), std::ptrdiff_t{2 * kMiB});
        fill(gathered, 8 * kMiB, 0x33);
        recordpool::releaseTable(gathered, 8 * kMiB);
        outliving = recordpool::allocateTable(3 * kMiB);
        fill(outliving, 3 * kMiB, 0x44);
        recordpool::releaseTable(borrowed, 300 * 1024);
    }
    recordpool::releaseTable(outliving, 3 * kMiB);
    // Without keeping, tables come and go as before.
    std::vector<std::uint8_t, LargeTableAllocator<std::uint8_t>> table(5 * kMiB, 7);
    EXPECT_EQ(std::count(table.begin(), table.end(), 7), std::ptrdiff_t{5 * kMiB});
}

// Blocks whose records are all freed go back to the system, whichever thread made or freed the
// records (also one that has ended since); a block holding a live record stays, with the record
// untouched, and the free memory left serves the next records.
TEST(RecordPool, BlocksWhoseRecordsAreAllFreedGoBackToTheSystem)
{
    if (!recordpool::pooling())
        GTEST_SKIP() << "records come from the heap in sanitizer builds";
    recordpool::giveBackFreeBlocks(); // what earlier tests left
    const std::int64_t before = residentBytes();
    auto* kept = new CVertex(1, 2, 3);
    std::vector<CVertex*> vertices;
    std::vector<CFace*> faces;
    for (int i = 0; i < 400000; ++i) {
        vertices.push_back(new CVertex(i, i, i));
        faces.push_back(new CFace(nullptr));
    }
    auto* keptFace = new CFace(nullptr); // amid freed faces: its block stays
    keptFace->materialIndex = 7;
    // A thread of its own makes corners, frees half of them and ends.
    std::vector<CHalfEdge*> corners(300000); // with the rest, well over 100 MiB of records
    std::thread([&] {
        for (CHalfEdge*& corner : corners)
            corner = new CHalfEdge(kept, nullptr, 1.0);
        for (std::size_t i = 0; i < corners.size(); i += 2) {
            delete corners[i];
            corners[i] = nullptr;
        }
    }).join();
    const std::int64_t made = residentBytes() - before;
    EXPECT_GT(made, 100 * kMiB);
    for (CVertex* v : vertices)
        delete v;
    for (CFace* f : faces)
        delete f;
    for (CHalfEdge* corner : corners)
        delete corner;
    const std::int64_t freed = residentBytes() - before;
    EXPECT_GT(recordpool::giveBackFreeBlocks(), 0u);
    const std::int64_t givenBack = residentBytes() - before;
    EXPECT_LT(givenBack, 32 * kMiB) << "made " << made / kMiB << " MiB, " << freed / kMiB << " MiB left after freeing";
    EXPECT_EQ(kept->y, 2.0);
    EXPECT_EQ(keptFace->materialIndex, 7);
    EXPECT_EQ(recordpool::giveBackFreeBlocks(), 0u) << "nothing more to give back";

    // Records made afterwards take free memory apart from the live ones.
    std::set<const void*> again;
    for (int i = 0; i < 100000; ++i) {
        auto* face = new CFace(nullptr);
        ASSERT_NE(face, keptFace);
        face->materialIndex = -2;
        again.insert(face);
    }
    EXPECT_EQ(again.size(), 100000u);
    EXPECT_EQ(keptFace->materialIndex, 7);
    for (const void* face : again)
        delete static_cast<const CFace*>(face);
    delete keptFace;
    delete kept;
}
