#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glide {

// Which of the supported interface languages applies.
class LanguagePreference {
public:
    LanguagePreference() = delete;

    // The stored choice when it is supported, else the first system language (BCP 47 tag or POSIX
    // locale name) whose primary language subtag is supported, else "en".
    static std::string resolve(const std::optional<std::string>& stored,
                               const std::vector<std::string>& system,
                               const std::vector<std::string>& supported);
};

} // namespace glide
