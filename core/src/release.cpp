#include "glide/release.h"

#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

namespace glide {

Release Release::fromJSON(std::string_view data) {
    using nlohmann::json;
    json root = json::parse(data, nullptr, false);
    if (root.is_discarded()) throw DecodingError("release manifest is not JSON");
    if (!root.is_object()) throw DecodingError("release manifest is not an object");
    auto version = root.find("version");
    if (version == root.end()) throw DecodingError("release manifest has no \"version\"");
    if (!version->is_string()) throw DecodingError("release \"version\" is not a string");
    auto build = root.find("build");
    if (build == root.end()) throw DecodingError("release manifest has no \"build\"");
    if (!build->is_number_integer() ||
        (build->is_number_unsigned() &&
         build->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
        throw DecodingError("release \"build\" is not a 64-bit integer");
    return Release{version->get<std::string>(), build->get<int64_t>()};
}

std::string Release::toJSON() const {
    nlohmann::ordered_json out{{"version", version}, {"build", build}};
    return out.dump();
}

std::optional<Release> Release::latest(std::string_view data, int64_t installed) {
    Release release = fromJSON(data);
    bool wellFormed = false;
    try {
        const std::regex pattern("[0-9]{1,4}\\.[0-9]{1,4}\\.[0-9]{1,4}");
        wellFormed = std::regex_match(release.version, pattern);
    } catch (const std::regex_error&) {
        wellFormed = false;
    }
    if (!wellFormed) throw URLError(URLError::cannotParseResponse);
    if (release.build < 1) throw URLError(URLError::cannotParseResponse);
    if (installed >= release.build) return std::nullopt;
    return release;
}

} // namespace glide
