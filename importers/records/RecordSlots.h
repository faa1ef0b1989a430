#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "core/model/Model.h"
#include "core/records/RecordPool.h"
#include "importers/run/ImportBudget.h"

// Memory for model records of type T, taken from the record storage on the calling thread (whose
// free lists and blocks it belongs to) and constructed afterwards in place with make(), possibly
// by several threads at once. Constructing the records is what touches their memory, so fresh
// pages are cleared on every thread that makes some, not on one.
//
// Until constructed() is called the slots are raw memory and are given back as such; after it
// they are records and are deleted, unless release() has handed them over to their owner.
template <typename T>
class RecordSlots {
public:
    RecordSlots() = default;
    ~RecordSlots() { freeAll(); }
    RecordSlots(const RecordSlots&) = delete;
    RecordSlots& operator=(const RecordSlots&) = delete;

    void reserve(std::size_t count) { recordpool::reserveWithLargePages(slots_, count); }
    // Takes memory for `count` more records (what T::operator new gives); throws std::bad_alloc.
    void take(std::size_t count)
    {
        chargeImportRecords(importRecordBytes<T>(count));
        recordpool::reserveGrowing(slots_, slots_.size() + count);
        void* memory[256];
        while (count > 0) {
            const std::size_t ask = std::min<std::size_t>(count, 256);
            const std::size_t got = recordpool::allocateMany(sizeof(T), ask, memory);
            for (std::size_t i = 0; i < got; ++i)
                slots_.push_back(static_cast<T*>(memory[i]));
            if (got < ask)
                throw std::bad_alloc();
            count -= got;
        }
    }

    std::size_t size() const { return slots_.size(); }
    // Constructs the record of slot i.
    template <typename... Args>
    T* make(std::size_t i, Args&&... args) const
    {
        return ::new (static_cast<void*>(slots_[i])) T(std::forward<Args>(args)...);
    }
    // Destroys the record of slot i, which is raw memory again.
    void unmake(std::size_t i) const { slots_[i]->~T(); }
    // The record in slot i (valid once it has been constructed).
    T* operator[](std::size_t i) const { return slots_[i]; }

    // Every slot now holds a constructed record.
    void constructed() { constructed_ = true; }
    // Hands the constructed records over, in slot order; the slots are left empty.
    std::vector<T*> release() { return std::exchange(slots_, {}); }

private:
    void freeAll() noexcept
    {
        for (T* record : slots_) {
            if (record == nullptr)
                continue;
            if (constructed_)
                delete record;
            else
                T::operator delete(record, sizeof(T));
        }
        slots_.clear();
    }

    std::vector<T*> slots_;
    bool constructed_ = false;
};

// The vertices, faces and corners of one object, made together: memory first (on the calling
// thread), then the records (see RecordSlots), then the corner lists, then the hand-over.
struct ObjectRecords {
    RecordSlots<CVertex> vertices;
    RecordSlots<CFace> faces;
    RecordSlots<CHalfEdge> corners;

    // Fills the corner list of face i with `count` corners from corner `first` on; may run on
    // any thread. Running out of memory is remembered for handOver.
    void listCorners(std::size_t i, std::size_t first, std::size_t count)
    {
        try {
            CFace* face = faces[i];
            face->corners.reserve(count);
            for (std::size_t k = 0; k < count; ++k)
                face->corners.push_back(corners[first + k]);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }

    // Once every record is made and every corner list filled: appends the vertices and faces to
    // the object, in order (the corners belong to their faces). Throws std::bad_alloc (and frees
    // every record) when a corner list could not be filled.
    void handOver(CModelObject& object)
    {
        vertices.constructed();
        faces.constructed();
        corners.constructed();
        if (outOfMemory)
            throw std::bad_alloc();
        // Empty lists take the slot vectors themselves; others get room first, so that nothing
        // is handed over before every list can take its records (growing by half at least: a
        // reader may hand over many small meshes to one object).
        if (!object.vertices.empty())
            recordpool::reserveGrowing(object.vertices, object.vertices.size() + vertices.size());
        if (!object.faces.empty())
            recordpool::reserveGrowing(object.faces, object.faces.size() + faces.size());
        appendAll(object.vertices, vertices.release());
        appendAll(object.faces, faces.release());
        corners.release();
    }

    std::atomic<bool> outOfMemory{false};

private:
    // Appends `records` to `list`, which has room for them unless it is empty: an empty list
    // takes the vector itself.
    template <typename T>
    static void appendAll(std::vector<T*>& list, std::vector<T*>&& records)
    {
        if (list.empty())
            list = std::move(records);
        else
            list.insert(list.end(), records.begin(), records.end());
    }
};
