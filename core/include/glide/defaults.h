#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace glide {

// The key-value store the core reads and writes its persistent values through: bytes under a
// text key. The application's settings store implements it.
class Defaults {
public:
    virtual ~Defaults();
    virtual std::optional<std::string> data(std::string_view key) const = 0;
    virtual void setData(std::string_view key, std::string bytes) = 0;
    virtual void remove(std::string_view key) = 0;
};

// Keeps the values in memory only; for tests and tools.
class MemoryDefaults : public Defaults {
public:
    std::optional<std::string> data(std::string_view key) const override;
    void setData(std::string_view key, std::string bytes) override;
    void remove(std::string_view key) override;

private:
    std::map<std::string, std::string, std::less<>> m_values;
};

} // namespace glide
