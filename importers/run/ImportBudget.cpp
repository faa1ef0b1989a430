/*
 * Holds the running totals of what an import has taken in record bytes, texture bytes and stored
 * pixels, and refuses a charge that would pass its limit. Constructing a budget fixes its three
 * limits and makes it the running one; the free charging functions find it through that one shared
 * pointer, and without a running budget each charge succeeds. Budgets nest and must be destroyed
 * in the reverse order of their making, as each puts back the one before it.
 */
#include "importers/run/ImportBudget.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

#include "core/hooks/LoadRefusal.h"

namespace {

std::atomic<ImportBudget*> running {nullptr};
// The machine memory assumed by AssumedMachineMemory; 0 for the machine's own.
std::atomic<std::uint64_t> assumedMemory {0};
// The record floor set by AssumedRecordFloor; 0 for kRecordBytesFloor.
std::atomic<std::uint64_t> assumedRecordFloor {0};

std::uint64_t physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Takes `bytes` from `taken` when the total stays within `limit`.
bool take(std::atomic<std::uint64_t>& taken, std::uint64_t bytes, std::uint64_t limit)
{
    // Several threads may charge at once: a failed exchange reloads `before`, so the fit is tested
    // again against the newest total.
    std::uint64_t before = taken.load();
    do {
        // A subtraction, because before + bytes could wrap round; it relies on the total not
        // exceeding the limit. With a limit of 100 and 90 taken, 10 fits and 11 does not.
        if (bytes > limit - before)
            return false;
    } while (!taken.compare_exchange_weak(before, before + bytes));
    return true;
}

} // namespace

// With the standard floor a 1 MiB file gets 384 + 160 = 544 MiB of records. The pixel limit reads
// textureLimit_, so that member must stay declared before it, and outer_ last, so that the budget
// is published with its counters ready.
ImportBudget::ImportBudget(std::uint64_t fileBytes)
    : recordLimit_(fileBytes > (UINT64_MAX - recordBytesFloor()) / kRecordBytesPerFileByte
                       ? UINT64_MAX
                       : recordBytesFloor() + fileBytes * kRecordBytesPerFileByte),
      textureLimit_(textureBytesFor(machineMemory())),
      storedPixelLimit_(storedPixelsFor(textureLimit_)),
      outer_(running.exchange(this))
{
}

ImportBudget::~ImportBudget()
{
    running.store(outer_);
}

std::uint64_t ImportBudget::textureBytesFor(std::uint64_t machineBytes)
{
    // 16 GiB of memory gives 4 GiB; 1 GiB, or the 0 of an unknown size, gives the 512 MiB floor.
    return std::max(kTextureBytesFloor, machineBytes / kTextureBytesPerMachineByte);
}

std::uint64_t ImportBudget::storedPixelsFor(std::uint64_t textureBytes)
{
    return std::max(kStoredPixelsFloor, textureBytes / 3); // a kept pixel takes three bytes
}

std::uint64_t ImportBudget::machineMemory()
{
    const std::uint64_t assumed = assumedMemory.load();
    if (assumed != 0)
        return assumed;
    static const std::uint64_t own = physicalMemory();
    return own;
}

std::uint64_t ImportBudget::recordBytesFloor()
{
    const std::uint64_t assumed = assumedRecordFloor.load();
    return assumed != 0 ? assumed : kRecordBytesFloor;
}

// A budget already open keeps its limit, since the floor is read when a budget is constructed.
AssumedRecordFloor::AssumedRecordFloor(std::uint64_t bytes)
    : outer_(assumedRecordFloor.exchange(bytes))
{
}

AssumedRecordFloor::~AssumedRecordFloor()
{
    assumedRecordFloor.store(outer_);
}

AssumedMachineMemory::AssumedMachineMemory(std::uint64_t bytes)
    : outer_(assumedMemory.exchange(bytes))
{
}

AssumedMachineMemory::~AssumedMachineMemory()
{
    assumedMemory.store(outer_);
}

std::uint64_t importTextureLimit()
{
    const ImportBudget* budget = running.load();
    return budget ? budget->textureLimit() : ImportBudget::textureBytesFor(ImportBudget::machineMemory());
}

std::uint64_t importStoredPixelLimit()
{
    const ImportBudget* budget = running.load();
    return budget ? budget->storedPixelLimit() : ImportBudget::storedPixelsFor(importTextureLimit());
}

std::uint64_t ImportBudget::unpackLimit(std::uint64_t archiveBytes)
{
    constexpr std::uint64_t kFloor = 256ull << 20;
    constexpr std::uint64_t kPerByte = 64;
    constexpr std::uint64_t kMost = 4ull << 30;
    // Tested by division before multiplying, so the product cannot overflow: 1 MiB may unpack to
    // 256 MiB, 10 MiB to 640 MiB, and anything from 64 MiB up to 4 GiB.
    if (archiveBytes > kMost / kPerByte)
        return kMost;
    return archiveBytes > kFloor / kPerByte ? archiveBytes * kPerByte : kFloor;
}

bool tryChargeImportRecords(std::uint64_t bytes)
{
    ImportBudget* budget = running.load();
    if (!budget)
        return true;
    if (take(budget->recordsTaken_, bytes, budget->recordLimit_))
        return true;
    noteLoadRefusal(refusal::kRecordBudget, {static_cast<unsigned long long>(budget->recordLimit_ >> 20)});
    return false;
}

bool importRecordsFit(std::uint64_t bytes, bool note)
{
    ImportBudget* budget = running.load();
    if (!budget || bytes <= budget->recordLimit_ - std::min(budget->recordsTaken_.load(), budget->recordLimit_))
        return true;
    if (note)
        noteLoadRefusal(refusal::kRecordBudget, {static_cast<unsigned long long>(budget->recordLimit_ >> 20)});
    return false;
}

void chargeImportRecords(std::uint64_t bytes)
{
    if (!tryChargeImportRecords(bytes))
        throw ImportBudgetExceeded();
}

bool tryChargeImportTexture(std::uint64_t bytes)
{
    ImportBudget* budget = running.load();
    if (!budget)
        return true;
    return take(budget->textureTaken_, bytes, budget->textureLimit_);
}

bool tryChargeImportStoredPixels(std::uint64_t pixels)
{
    ImportBudget* budget = running.load();
    if (!budget)
        return true;
    return take(budget->storedPixelsTaken_, pixels, budget->storedPixelLimit_);
}

void refundImportStoredPixels(std::uint64_t pixels)
{
    // The amount must have been charged to this same budget before, as the unsigned total would
    // otherwise wrap below zero.
    if (ImportBudget* budget = running.load())
        budget->storedPixelsTaken_ -= pixels;
}

bool countNodePlacement(std::uint64_t& placed, std::uint64_t most)
{
    // Exactly `most` placements pass; the refusal reports the limit in whole millions.
    if (placed >= most) {
        noteLoadRefusal(refusal::kTooManyNodePlacements, {static_cast<unsigned long long>(most / 1'000'000)});
        return false;
    }
    ++placed;
    return true;
}
