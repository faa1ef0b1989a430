#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "importers/run/ImportBudget.h"

// Creates a record and appends it to the list that owns it; when the list cannot grow the
// record is freed again, so nothing leaks on a failed allocation. The record is charged to the
// running import's budget (ImportBudgetExceeded, a std::bad_alloc, when it is spent).
// `owner` is a list of T* (a std::vector or a face's corner list).
template <typename List, typename... Args>
std::remove_pointer_t<typename List::value_type>* appendNew(List& owner, Args&&... args)
{
    using T = std::remove_pointer_t<typename List::value_type>;
    chargeImportRecords(importRecordBytes<T>(1));
    auto record = std::make_unique<T>(std::forward<Args>(args)...);
    owner.push_back(record.get());
    return record.release();
}
