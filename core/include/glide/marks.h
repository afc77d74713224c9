#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace glide {

// The punctuation counters of a Stats: a list of counts used as a std::vector<int64_t> is, which
// holds up to nine entries (every record the system makes) in place and only a longer list on the
// heap. A row of the history is then one block of memory, and copying a record allocates nothing.
class Marks {
public:
    using value_type = int64_t;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = int64_t&;
    using const_reference = const int64_t&;
    using pointer = int64_t*;
    using const_pointer = const int64_t*;
    using iterator = int64_t*;
    using const_iterator = const int64_t*;

    static constexpr size_t inPlace = 9;

    Marks() noexcept = default;
    explicit Marks(size_t count, int64_t value = 0) { assign(count, value); }
    Marks(std::initializer_list<int64_t> values) { assign(values.begin(), values.end()); }
    Marks(const std::vector<int64_t>& values) { assign(values.begin(), values.end()); }
    template <std::forward_iterator It> Marks(It first, It last) { assign(first, last); }
    Marks(const Marks& other) { *this = other; }
    Marks(Marks&& other) noexcept { *this = std::move(other); }
    ~Marks() { release(); }

    Marks& operator=(const Marks& other) {
        if (this != &other) {
            if (!other.onHeap() && !onHeap()) {
                // Both in place: the whole array, which is as quick as the used part.
                std::memcpy(m_inPlace, other.m_inPlace, sizeof m_inPlace);
                m_size = other.m_size;
            } else {
                assign(other.begin(), other.end());
            }
        }
        return *this;
    }
    Marks& operator=(Marks&& other) noexcept {
        if (this == &other) return *this;
        if (!other.onHeap()) return *this = other;
        release();
        m_heap = other.m_heap;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_capacity = inPlace;
        other.m_size = 0;
        return *this;
    }
    Marks& operator=(std::initializer_list<int64_t> values) {
        assign(values.begin(), values.end());
        return *this;
    }

    operator std::vector<int64_t>() const { return std::vector<int64_t>(begin(), end()); }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    size_t capacity() const noexcept { return m_capacity; }
    int64_t* data() noexcept { return onHeap() ? m_heap : m_inPlace; }
    const int64_t* data() const noexcept { return onHeap() ? m_heap : m_inPlace; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_size; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    int64_t& operator[](size_t i) noexcept { return data()[i]; }
    const int64_t& operator[](size_t i) const noexcept { return data()[i]; }
    int64_t& at(size_t i) {
        if (i >= m_size) throw std::out_of_range("Marks::at");
        return data()[i];
    }
    const int64_t& at(size_t i) const {
        if (i >= m_size) throw std::out_of_range("Marks::at");
        return data()[i];
    }
    int64_t& front() noexcept { return data()[0]; }
    const int64_t& front() const noexcept { return data()[0]; }
    int64_t& back() noexcept { return data()[m_size - 1]; }
    const int64_t& back() const noexcept { return data()[m_size - 1]; }

    void reserve(size_t count) {
        if (count <= m_capacity) return;
        if (count > UINT32_MAX) throw std::length_error("Marks::reserve");
        int64_t* grown = new int64_t[count];
        std::copy(begin(), end(), grown);
        release();
        m_heap = grown;
        m_capacity = static_cast<uint32_t>(count);
    }
    void resize(size_t count, int64_t value = 0) {
        reserve(count);
        if (count > m_size) std::fill(data() + m_size, data() + count, value);
        m_size = static_cast<uint32_t>(count);
    }
    void clear() noexcept { m_size = 0; }
    void push_back(int64_t value) {
        if (m_size == m_capacity) reserve(std::max<size_t>(2 * m_capacity, inPlace));
        data()[m_size++] = value;
    }
    int64_t& emplace_back(int64_t value) {
        push_back(value);
        return back();
    }
    void pop_back() noexcept { --m_size; }
    void assign(size_t count, int64_t value) {
        clear();
        resize(count, value);
    }
    template <std::forward_iterator It> void assign(It first, It last) {
        const auto count = static_cast<size_t>(std::distance(first, last));
        clear();
        reserve(count);
        std::copy(first, last, data());
        m_size = static_cast<uint32_t>(count);
    }

    friend bool operator==(const Marks& a, const Marks& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const Marks& a, const std::vector<int64_t>& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool onHeap() const noexcept { return m_capacity > inPlace; }
    void release() noexcept {
        if (onHeap()) delete[] m_heap;
        m_capacity = inPlace;
    }

    union {
        int64_t m_inPlace[inPlace] = {};
        int64_t* m_heap;
    };
    uint32_t m_size = 0;
    uint32_t m_capacity = inPlace; // more than inPlace: the entries are on the heap
};

} // namespace glide
