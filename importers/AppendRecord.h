#pragma once

#include <memory>
#include <utility>
#include <vector>

// Creates a record and appends it to the list that owns it; when the list cannot grow the
// record is freed again, so nothing leaks on a failed allocation.
template <typename T, typename... Args>
T* appendNew(std::vector<T*>& owner, Args&&... args)
{
    auto record = std::make_unique<T>(std::forward<Args>(args)...);
    owner.push_back(record.get());
    return record.release();
}
