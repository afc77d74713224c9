#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "glide/errors.h"

namespace glide {

// The newest published version, as announced by the release manifest.
struct Release {
    std::string version;
    int64_t build = 0;

    bool operator==(const Release&) const = default;

    // The manifest's JSON object; throws DecodingError when "version" (string) or "build"
    // (integer) is missing or mistyped, or the text is not JSON.
    static Release fromJSON(std::string_view data);
    std::string toJSON() const;

    // The announced release when it is newer than the installed build, nothing when it is not.
    // Throws DecodingError for an undecodable manifest, and URLError(cannotParseResponse) for a
    // version that is not three groups of one to four digits or a build below 1, in that order
    // and before any comparison with `installed`.
    static std::optional<Release> latest(std::string_view data, int64_t installed);
};

} // namespace glide
