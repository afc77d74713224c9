#pragma once

#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace glide {

// The key of a row (its bucket key): text used as a std::string is, kept in place up to 47 bytes
// (every key of an hour, and most with an application) and only a longer one on the heap, so that
// a row of the history is one block of memory. It reads as a std::string_view, converts to a
// std::string and compares with any text, so that Rows finds a row by a string without making a key.
class RowKey {
public:
    static constexpr size_t inPlace = 47;
    static constexpr size_t npos = std::string_view::npos;

    RowKey() noexcept { setInPlace(0); }
    RowKey(std::string_view text) { init(text); }
    RowKey(const std::string& text) { init(text); }
    RowKey(const char* text) { init(text); }
    RowKey(const RowKey& other) { init(other.view()); }
    RowKey(RowKey&& other) noexcept {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.setInPlace(0);
    }
    ~RowKey() { release(); }

    RowKey& operator=(const RowKey& other) {
        if (this != &other) *this = RowKey(other);
        return *this;
    }
    RowKey& operator=(RowKey&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.setInPlace(0);
        }
        return *this;
    }
    RowKey& operator=(std::string_view text) { return *this = RowKey(text); }
    RowKey& operator=(const std::string& text) { return *this = RowKey(text); }
    RowKey& operator=(const char* text) { return *this = RowKey(text); }

    std::string_view view() const noexcept {
        if (onHeap()) return {heapData(), heapSize()};
        return {m_bytes, inPlace - static_cast<unsigned char>(m_bytes[inPlace])};
    }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }

    // As std::string has them.
    const char* data() const noexcept { return onHeap() ? heapData() : m_bytes; }
    const char* c_str() const noexcept { return data(); }
    size_t size() const noexcept { return view().size(); }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    size_t find(std::string_view text, size_t from = 0) const noexcept { return view().find(text, from); }
    size_t find(char c, size_t from = 0) const noexcept { return view().find(c, from); }
    size_t rfind(std::string_view text, size_t from = npos) const noexcept {
        return view().rfind(text, from);
    }
    size_t rfind(char c, size_t from = npos) const noexcept { return view().rfind(c, from); }
    std::string substr(size_t from = 0, size_t count = npos) const {
        return std::string(view().substr(from, count));
    }
    int compare(std::string_view text) const noexcept { return view().compare(text); }
    int compare(size_t from, size_t count, std::string_view text) const {
        return view().compare(from, count, text);
    }

    friend bool operator==(const RowKey& a, const RowKey& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const RowKey& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const RowKey& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const RowKey& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const RowKey& a, const RowKey& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const RowKey& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const RowKey& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const RowKey& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const RowKey& a, std::string_view b) {
        return std::string(a.view()).append(b);
    }
    friend std::string operator+(std::string_view a, const RowKey& b) {
        return std::string(a).append(b.view());
    }
    friend std::ostream& operator<<(std::ostream& out, const RowKey& key) { return out << key.view(); }

private:
    // The last byte tells the form: inPlace less the length of a text kept in place (so that it is
    // the text's terminating zero at 47 bytes), or onHeapTag with the pointer and length in front.
    static constexpr unsigned char onHeapTag = 0xff;

    bool onHeap() const noexcept { return static_cast<unsigned char>(m_bytes[inPlace]) == onHeapTag; }
    const char* heapData() const noexcept {
        const char* text;
        std::memcpy(&text, m_bytes, sizeof text);
        return text;
    }
    size_t heapSize() const noexcept {
        size_t size;
        std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
        return size;
    }
    void setInPlace(size_t size) noexcept {
        m_bytes[size] = '\0';
        m_bytes[inPlace] = static_cast<char>(inPlace - size);
    }
    void init(std::string_view text) {
        if (text.size() <= inPlace) {
            std::memcpy(m_bytes, text.data(), text.size());
            setInPlace(text.size());
            return;
        }
        char* copy = new char[text.size() + 1];
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        const size_t size = text.size();
        std::memcpy(m_bytes, &copy, sizeof copy);
        std::memcpy(m_bytes + sizeof copy, &size, sizeof size);
        m_bytes[inPlace] = static_cast<char>(onHeapTag);
    }
    void release() noexcept {
        if (onHeap()) delete[] heapData();
    }

    alignas(8) char m_bytes[inPlace + 1];
};

} // namespace glide

template <> struct std::hash<glide::RowKey> {
    size_t operator()(const glide::RowKey& key) const noexcept {
        return std::hash<std::string_view>()(key.view());
    }
};
