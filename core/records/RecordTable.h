#pragma once

// Values kept for some model records (corners, faces), looked up by the record's address.
//
// The records hold no lasting number a table could be indexed by: the `number` of faces and
// vertices is a working field that other passes rewrite, and a face's corners may be turned
// round by CFace::linkCorners. The key is therefore the record's address, in an open-addressing
// table with linear probing: one array of slots (no allocation per entry), at most two thirds
// full, so a lookup is one hash of the address and on average about two neighbouring slots.
// Keys are only compared, never followed: a record freed after the table was filled does no
// harm (the table is filled again whenever the model changes, see CModel::updateDisplayPositions).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry/Geometry.h"
#include "core/records/FlatTable.h"
#include "core/records/RecordPool.h"

class CFace;
class CHalfEdge;

template <typename Record, typename Value>
class RecordTable {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    // Empties the table and gives its memory back.
    void release()
    {
        std::vector<Slot, LargeTableAllocator<Slot>>().swap(slots_);
        mask_ = 0;
        size_ = 0;
    }

    // Empties the table, with room for `count` records (the array is kept when it has the size
    // that count needs).
    void reset(std::size_t count)
    {
        std::size_t capacity = 16;
        while (capacity < count + count / 2)
            capacity <<= 1;
        if (slots_.size() == capacity)
            std::fill(slots_.begin(), slots_.end(), Slot{});
        else
            std::vector<Slot, LargeTableAllocator<Slot>>(capacity).swap(slots_);
        mask_ = capacity - 1;
        size_ = 0;
    }

    // Sets the value of `record`; at most the count given to reset() records. A null record is
    // left out.
    void set(const Record* record, const Value& value)
    {
        if (record == nullptr)
            return;
        for (std::size_t i = slotOf(record);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.record == nullptr) {
                slot.record = record;
                slot.value = value;
                ++size_;
                return;
            }
            if (slot.record == record) {
                slot.value = value;
                return;
            }
        }
    }

    // The value kept for `record`, or null.
    Value* find(const Record* record)
    {
        return const_cast<Value*>(static_cast<const RecordTable&>(*this).find(record));
    }
    const Value* find(const Record* record) const
    {
        if (size_ == 0)
            return nullptr;
        for (std::size_t i = slotOf(record);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.record == nullptr)
                return nullptr;
            if (slot.record == record)
                return &slot.value;
        }
    }

private:
    struct Slot {
        const Record* record = nullptr;
        Value value{};
    };

    std::size_t slotOf(const Record* record) const
    {
        return static_cast<std::size_t>(mix64(reinterpret_cast<std::uintptr_t>(record))) & mask_;
    }

    std::vector<Slot, LargeTableAllocator<Slot>> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// Places of corners in the 3D view.
using CornerPositionTable = RecordTable<CHalfEdge, qvx::Vec3>;
// The part (an index) of a face shrunk towards its part's centre in the 3D view.
using FacePartTable = RecordTable<CFace, std::uint32_t>;
