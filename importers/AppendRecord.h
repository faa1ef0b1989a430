#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "importers/ImportBudget.h"

// Creates a record and appends it to the list that owns it; when the list cannot grow the
// record is freed again, so nothing leaks on a failed allocation. The record is charged to the
// running import's budget (ImportBudgetExceeded, a std::bad_alloc, when it is spent).
template <typename T, typename... Args>
T* appendNew(std::vector<T*>& owner, Args&&... args)
{
    chargeImportRecords(sizeof(T) + ImportBudget::kRecordOverhead);
    auto record = std::make_unique<T>(std::forward<Args>(args)...);
    owner.push_back(record.get());
    return record.release();
}
