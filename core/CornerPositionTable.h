#pragma once

// Positions kept for some corners (half-edges), looked up by the corner's address.
//
// The records hold no lasting number a table could be indexed by: the `number` of faces and
// vertices is a working field that other passes rewrite, and a face's corners may be turned
// round by CFace::linkCorners. The key is therefore the corner's address, in an open-addressing
// table with linear probing: one array of slots (no allocation per entry), at most two thirds
// full, so a lookup is one multiply-and-shift hash and on average about two neighbouring slots.
// Keys are only compared, never followed: a corner freed after the table was filled does no
// harm (the table is filled again whenever the model changes, see CModel::updateDisplayPositions).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/FlatTable.h"
#include "core/Geometry.h"
#include "core/RecordPool.h"

class CHalfEdge;

class CornerPositionTable {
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

    // Empties the table, with room for `count` corners (the array is kept when it has the size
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

    // Sets the position of `corner`; at most the count given to reset() corners. A null corner
    // is left out.
    void set(const CHalfEdge* corner, const qvx::Vec3& position)
    {
        if (corner == nullptr)
            return;
        for (std::size_t i = slotOf(corner);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.corner == nullptr) {
                slot.corner = corner;
                slot.position = position;
                ++size_;
                return;
            }
            if (slot.corner == corner) {
                slot.position = position;
                return;
            }
        }
    }

    // The position kept for `corner`, or null.
    qvx::Vec3* find(const CHalfEdge* corner)
    {
        return const_cast<qvx::Vec3*>(static_cast<const CornerPositionTable&>(*this).find(corner));
    }
    const qvx::Vec3* find(const CHalfEdge* corner) const
    {
        if (size_ == 0)
            return nullptr;
        for (std::size_t i = slotOf(corner);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.corner == nullptr)
                return nullptr;
            if (slot.corner == corner)
                return &slot.position;
        }
    }

private:
    struct Slot {
        const CHalfEdge* corner = nullptr;
        qvx::Vec3 position;
    };

    std::size_t slotOf(const CHalfEdge* corner) const
    {
        return static_cast<std::size_t>(mix64(reinterpret_cast<std::uintptr_t>(corner))) & mask_;
    }

    std::vector<Slot, LargeTableAllocator<Slot>> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};
