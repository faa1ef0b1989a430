/*
 * Counts the record bytes, texture bytes and stored pixels charged to the current budget and
 * refuses a charge that would pass its limit. Constructing a budget makes it current, and
 * destroying it puts back the one before, so nested budgets must end in reverse order. The free
 * functions find it through one shared atomic pointer and let everything pass when there is none.
 */
#include "importers/ImportBudget.h"

#include <algorithm>
#include <atomic>

#include "core/LoadRefusal.h"

namespace {

std::atomic<ImportBudget*> running {nullptr};

// Takes `bytes` from `taken` when the total stays within `limit`.
bool take(std::atomic<std::uint64_t>& taken, std::uint64_t bytes, std::uint64_t limit)
{
    std::uint64_t before = taken.load();
    do {
        // Subtracting from the limit avoids the overflow that before + bytes could have. A failed
        // exchange reloads `before`, so the test runs again on the new total.
        if (bytes > limit - before)
            return false;
    } while (!taken.compare_exchange_weak(before, before + bytes));
    return true;
}

} // namespace

ImportBudget::ImportBudget(std::uint64_t fileBytes)
    : recordLimit_(fileBytes > (UINT64_MAX - kRecordBytesFloor) / kRecordBytesPerFileByte
                       ? UINT64_MAX
                       : kRecordBytesFloor + fileBytes * kRecordBytesPerFileByte),
      outer_(running.exchange(this))
{
}

ImportBudget::~ImportBudget()
{
    running.store(outer_);
}

std::uint64_t ImportBudget::unpackLimit(std::uint64_t archiveBytes)
{
    constexpr std::uint64_t kFloor = 256ull << 20;
    constexpr std::uint64_t kPerByte = 64;
    constexpr std::uint64_t kMost = 4ull << 30;
    // Dividing first keeps the product from overflowing: 1 MiB gets the 256 MiB floor, 10 MiB gets
    // 640 MiB, and anything above 64 MiB gets 4 GiB.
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

// Takes nothing, so a later charge can still fail if other threads charge in between.
bool importRecordsFit(std::uint64_t bytes)
{
    ImportBudget* budget = running.load();
    if (!budget || bytes <= budget->recordLimit_ - std::min(budget->recordsTaken_.load(), budget->recordLimit_))
        return true;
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
    return take(budget->textureTaken_, bytes, ImportBudget::kTextureBytes);
}

bool tryChargeImportStoredPixels(std::uint64_t pixels)
{
    ImportBudget* budget = running.load();
    if (!budget)
        return true;
    return take(budget->storedPixelsTaken_, pixels, ImportBudget::kStoredPixels);
}

void refundImportStoredPixels(std::uint64_t pixels)
{
    // Give back only what was charged: the unsigned total would wrap below zero.
    if (ImportBudget* budget = running.load())
        budget->storedPixelsTaken_ -= pixels;
}
