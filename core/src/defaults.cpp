#include "glide/defaults.h"

namespace glide {

Defaults::~Defaults() = default;

std::optional<std::string> MemoryDefaults::data(std::string_view key) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

void MemoryDefaults::setData(std::string_view key, std::string bytes) {
    m_values.insert_or_assign(std::string(key), std::move(bytes));
}

void MemoryDefaults::remove(std::string_view key) {
    if (auto it = m_values.find(key); it != m_values.end()) m_values.erase(it);
}

} // namespace glide
