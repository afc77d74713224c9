#include "glide/language_preference.h"

#include <algorithm>

namespace glide {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool asciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The primary language subtag of a BCP 47 tag or POSIX locale name in lower case ("pt" for
// pt_BR.UTF-8); empty when the identifier names no language.
std::string languageCode(const std::string& identifier) {
    // POSIX names carry a codeset after '.' and a modifier after '@' (de_DE.UTF-8, sr@latin); both
    // tags and names separate subtags with '-' or '_'.
    size_t end = identifier.find_first_of("-_.@");
    std::string primary = identifier.substr(0, end);
    // A primary language subtag is two or three letters; "C", "POSIX", "i-…" and "x-…" name none.
    if (primary.size() < 2 || primary.size() > 3 || !std::all_of(primary.begin(), primary.end(), asciiLetter))
        return "";
    std::transform(primary.begin(), primary.end(), primary.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return primary;
}

} // namespace

std::string LanguagePreference::resolve(const std::optional<std::string>& stored,
                                        const std::vector<std::string>& system,
                                        const std::vector<std::string>& supported) {
    if (stored && contains(supported, *stored)) return *stored;
    for (const auto& entry : system) {
        std::string code = languageCode(entry);
        if (contains(supported, code)) return code;
    }
    return "en";
}

} // namespace glide
