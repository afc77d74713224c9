#pragma once

#include <glide/stats.h>

#include <string_view>

namespace history {

// Decodes the totals text of a stored row. The compact form that Stats::toJSON writes is read by a
// direct scanner; any other text goes to Stats::fromJSON, so the result (or the DecodingError) is
// always the one the full decoder gives.
glide::Stats decodeTotals(std::string_view text);

} // namespace history
