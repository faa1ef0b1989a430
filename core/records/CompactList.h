#pragma once

// A list of pointers (or other plain values) for the model's records, with the part of
// std::vector's interface the model code uses. The first `Inline` values live in the list
// itself (a triangle's three corners need no memory of their own); beyond that the values move
// to one array from the record pool (core/records/RecordPool.h), which has no heap header. With
// Inline = 0 the list is 16 bytes, with Inline = 3 pointers 32 bytes.
//
// Like std::vector, growing the list (push_back, insert, reserve, resize) invalidates pointers
// and iterators into it; moving or swapping a list invalidates them too while it holds its
// values inline.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include "core/records/RecordPool.h"

template <typename T, unsigned Inline>
class CompactList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 8);

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CompactList() noexcept {}
    CompactList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    template <std::input_iterator It>
    CompactList(It first, It last) { assign(first, last); }
    CompactList(const CompactList& other) { assign(other.begin(), other.end()); }
    CompactList(CompactList&& other) noexcept { take(other); }
    ~CompactList() { freeArray(); }

    CompactList& operator=(const CompactList& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    CompactList& operator=(CompactList&& other) noexcept
    {
        if (this != &other) {
            freeArray();
            take(other);
        }
        return *this;
    }
    CompactList& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return onHeap() ? capacity_ : Inline; }

    T* data() noexcept
    {
        if constexpr (Inline == 0)
            return store_.heap;
        else
            return onHeap() ? store_.heap : store_.values;
    }
    const T* data() const noexcept { return const_cast<CompactList*>(this)->data(); }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }

    // Room for `count` values without growing again; exactly that room when it must grow.
    void reserve(std::size_t count)
    {
        if (count > capacity())
            moveTo(count);
    }

    // Gives back the array beyond the values (to the inline room when they fit there).
    void shrink_to_fit()
    {
        if (onHeap() && size_ < capacity_)
            moveTo(size_);
    }

    // Empties the list and keeps its room, like std::vector::clear.
    void clear() noexcept { size_ = 0; }

    void push_back(T value)
    {
        if (size_ == capacity())
            moveTo(grown(size_ + 1));
        data()[size_++] = value;
    }
    void emplace_back(T value) { push_back(value); }
    void pop_back() noexcept { --size_; }

    // New values are value-initialised (null for pointers).
    void resize(std::size_t count)
    {
        reserve(count);
        if (count > size_)
            std::fill(data() + size_, data() + count, T{});
        size_ = static_cast<std::uint32_t>(count);
    }

    void assign(std::size_t count, T value)
    {
        size_ = 0;
        reserve(count);
        std::fill(data(), data() + count, value);
        size_ = static_cast<std::uint32_t>(count);
    }
    template <std::input_iterator It>
    void assign(It first, It last)
    {
        const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
        size_ = 0;
        reserve(count);
        std::copy(first, last, data());
        size_ = static_cast<std::uint32_t>(count);
    }

    iterator insert(const_iterator pos, T value)
    {
        const std::size_t at = static_cast<std::size_t>(pos - begin());
        if (size_ == capacity())
            moveTo(grown(size_ + 1));
        T* values = data();
        std::memmove(values + at + 1, values + at, (size_ - at) * sizeof(T));
        values[at] = value;
        ++size_;
        return values + at;
    }

    // Inserts [first, last), which must not lie in this list.
    template <std::input_iterator It>
    iterator insert(const_iterator pos, It first, It last)
    {
        const std::size_t at = static_cast<std::size_t>(pos - begin());
        const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
        if (size_ + count > capacity())
            moveTo(grown(size_ + count));
        T* values = data();
        std::memmove(values + at + count, values + at, (size_ - at) * sizeof(T));
        std::copy(first, last, values + at);
        size_ += static_cast<std::uint32_t>(count);
        return values + at;
    }

    iterator erase(const_iterator pos) noexcept { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last) noexcept
    {
        T* values = data();
        const std::size_t at = static_cast<std::size_t>(first - values);
        const std::size_t count = static_cast<std::size_t>(last - first);
        std::memmove(values + at, values + at + count, (size_ - at - count) * sizeof(T));
        size_ -= static_cast<std::uint32_t>(count);
        return values + at;
    }

    void swap(CompactList& other) noexcept
    {
        CompactList held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    friend bool operator==(const CompactList& a, const CompactList& b) noexcept
    {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const CompactList& a, const std::vector<T>& b) noexcept
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool onHeap() const noexcept { return capacity_ > Inline; }

    // The room to grow to for `needed` values: half as much again, at least `needed`.
    std::size_t grown(std::size_t needed) const noexcept
    {
        return std::max<std::size_t>(needed, capacity() + capacity() / 2);
    }

    // Moves the values to an array of `count` values (count >= size_), or inline when they fit.
    void moveTo(std::size_t count)
    {
        if (count > UINT32_MAX)
            throw std::bad_alloc();
        if (count <= Inline) {
            if (!onHeap())
                return;
            T* heap = store_.heap;
            const std::uint32_t room = capacity_;
            if constexpr (Inline == 0)
                store_.heap = nullptr;
            else
                std::copy(heap, heap + size_, store_.values);
            capacity_ = 0;
            recordpool::release(heap, room * sizeof(T));
            return;
        }
        T* array = static_cast<T*>(recordpool::allocate(count * sizeof(T)));
        std::copy(begin(), end(), array);
        freeArray();
        store_.heap = array;
        capacity_ = static_cast<std::uint32_t>(count);
    }

    void freeArray() noexcept
    {
        if (onHeap()) {
            recordpool::release(store_.heap, capacity_ * sizeof(T));
            store_ = Store{};
            capacity_ = 0;
        }
    }

    // Takes other's values (this list holds no array); other is left empty.
    void take(CompactList& other) noexcept
    {
        store_ = other.store_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.store_ = Store{};
        other.size_ = 0;
        other.capacity_ = 0;
    }

    // With Inline = 0, heap is null while the list has no array.
    union Store {
        T values[Inline == 0 ? 1 : Inline];
        T* heap;
    } store_{};
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0; // above Inline: the array's room; else the values are inline
};

template <typename T, unsigned Inline>
void swap(CompactList<T, Inline>& a, CompactList<T, Inline>& b) noexcept
{
    a.swap(b);
}
