#pragma once

#include <atomic>
#include <cstdint>
#include <new>

// What one import may take. The model records a reader makes are charged to one memory budget
// set from the size of the file read (an archive counts as its packed size), so that a small
// file cannot make a model far beyond what such files hold: a packed bomb, a graph placing its
// children over and over, counts that promise more than the file carries. Decoded texture
// pixels share a budget of their own per import (as the work files' textures do), and archives
// may unpack only so far beyond their own size.
//
// importModelFile opens a budget for the import it runs; without one nothing is charged.
class ImportBudget {
public:
    // Record bytes allowed whatever the file's size, and per byte of the file.
    static constexpr std::uint64_t kRecordBytesFloor = 384ull << 20;
    // What a record costs beside its own size: its place in its owner's list and its share of
    // the owner's memory blocks.
    static constexpr std::uint64_t kRecordOverhead = 24;
    static constexpr std::uint64_t kRecordBytesPerFileByte = 160;
    // Decoded texture bytes one import may hold: a quarter of the machine's physical memory, so
    // that the pictures of an ordinary scan (several atlases of 8192 x 8192) are all kept where
    // the machine holds them with ease, and never less than this floor (two pictures of the
    // largest kept size, kMaxTexturePixels, and many smaller ones). Pictures beyond it are left
    // out from their headers.
    static constexpr std::uint64_t kTextureBytesFloor = 512ull << 20;
    static constexpr std::uint64_t kTextureBytesPerMachineByte = 4; // one byte in four
    // Stored picture pixels one import decodes, at least (almost four pictures of the most a
    // picture may have, kMaxSourcePixels): every stored row of a picture is inflated however
    // small it is kept, so this bounds the time the pictures of one file take, however many it
    // names. Where the texture budget holds more pictures at their stored size, as many pixels
    // as it holds may be decoded.
    static constexpr std::uint64_t kStoredPixelsFloor = 1000000000;

    // The texture budget of an import on a machine of `machineBytes` of physical memory.
    static std::uint64_t textureBytesFor(std::uint64_t machineBytes);
    // The stored pixels an import may decode beside a texture budget of `textureBytes`.
    static std::uint64_t storedPixelsFor(std::uint64_t textureBytes);
    // The physical memory of this machine (as AssumedMachineMemory sets it while one lives).
    static std::uint64_t machineMemory();
    // The record bytes allowed whatever the file's size: kRecordBytesFloor, or what a living
    // AssumedRecordFloor sets.
    static std::uint64_t recordBytesFloor();

    explicit ImportBudget(std::uint64_t fileBytes);
    ~ImportBudget();
    ImportBudget(const ImportBudget&) = delete;
    ImportBudget& operator=(const ImportBudget&) = delete;

    std::uint64_t recordLimit() const { return recordLimit_; }
    std::uint64_t textureLimit() const { return textureLimit_; }
    std::uint64_t storedPixelLimit() const { return storedPixelLimit_; }

    // The most bytes an archive of `archiveBytes` bytes may unpack to in all.
    static std::uint64_t unpackLimit(std::uint64_t archiveBytes);

private:
    friend bool tryChargeImportRecords(std::uint64_t);
    friend bool tryChargeImportTexture(std::uint64_t);
    friend bool tryChargeImportStoredPixels(std::uint64_t);
    friend void refundImportStoredPixels(std::uint64_t);
    friend bool importRecordsFit(std::uint64_t, bool);
    std::uint64_t recordLimit_;
    std::uint64_t textureLimit_;
    std::uint64_t storedPixelLimit_;
    std::atomic<std::uint64_t> recordsTaken_ {0};
    std::atomic<std::uint64_t> textureTaken_ {0};
    std::atomic<std::uint64_t> storedPixelsTaken_ {0};
    ImportBudget* outer_;
};

// Figures the budgets of the imports opened while it lives as on a machine of `bytes` of
// physical memory, whatever this machine has (to see how the budgets follow the memory on any
// machine).
class AssumedMachineMemory {
public:
    explicit AssumedMachineMemory(std::uint64_t bytes);
    ~AssumedMachineMemory();
    AssumedMachineMemory(const AssumedMachineMemory&) = delete;
    AssumedMachineMemory& operator=(const AssumedMachineMemory&) = delete;

private:
    std::uint64_t outer_;
};

// Lets the imports opened while it lives take `bytes` of records whatever their files' sizes,
// in place of ImportBudget::kRecordBytesFloor; the readers' other limits stay as they are. A
// smaller floor bounds the time any accepted file takes (a fuzz campaign reads every input so).
class AssumedRecordFloor {
public:
    explicit AssumedRecordFloor(std::uint64_t bytes);
    ~AssumedRecordFloor();
    AssumedRecordFloor(const AssumedRecordFloor&) = delete;
    AssumedRecordFloor& operator=(const AssumedRecordFloor&) = delete;

private:
    std::uint64_t outer_;
};

// The texture budget and the stored pixel budget of the running import (of an import opened
// now when none runs).
std::uint64_t importTextureLimit();
std::uint64_t importStoredPixelLimit();

// What `count` records of type T are charged.
template <typename T>
constexpr std::uint64_t importRecordBytes(std::uint64_t count)
{
    return count * (sizeof(T) + ImportBudget::kRecordOverhead);
}

// Thrown when an import would make more records than its budget allows; a std::bad_alloc, so
// that every reader ends it as it ends running out of memory (result 1).
struct ImportBudgetExceeded : std::bad_alloc {
    const char* what() const noexcept override { return "the import budget is exhausted"; }
};

// Charges record bytes to the running import; false (charging nothing) when they do not fit.
bool tryChargeImportRecords(std::uint64_t bytes);
// The same, throwing ImportBudgetExceeded when they do not fit.
void chargeImportRecords(std::uint64_t bytes);
// Whether record bytes about to be made would still fit, charging nothing: a reader asks before
// it expands a compact description (a strip of indices, a list shared by many meshes) into the
// working lists its records are made from. When they would not fit, the refusal is noted as
// chargeImportRecords notes it (unless `note` is false) and false is returned.
bool importRecordsFit(std::uint64_t bytes, bool note = true);
// Counts one more node placed by a scene graph in `placed`; false, with the refusal noted, once
// `placed` has reached `most` (a graph that lists the same children over and over places its
// nodes exponentially often).
bool countNodePlacement(std::uint64_t& placed, std::uint64_t most);
// Charges decoded texture bytes to the running import; false (charging nothing) when they do
// not fit, and the texture is then left out.
bool tryChargeImportTexture(std::uint64_t bytes);
// Charges the stored pixels of a picture about to be decoded to the running import; false
// (charging nothing) when they do not fit, and the picture is then left out.
bool tryChargeImportStoredPixels(std::uint64_t pixels);
// Gives back stored pixels charged for a picture that was then refused before it was read.
void refundImportStoredPixels(std::uint64_t pixels);
