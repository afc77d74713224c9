#pragma once

#include <glide/stats.h>

#include <string_view>

namespace keyglide::history {

// Decodes the totals text of a stored row. The compact form that Stats::toJSON writes is read by a
// direct scanner; any other text goes to Stats::fromJSON, so the result (or the DecodingError) is
// always the one the full decoder gives.
glide::Stats decodeTotals(std::string_view text);
// The same into `out`, whose marks keep their storage: a load decodes row after row into one Stats.
void decodeTotals(std::string_view text, glide::Stats& out);

} // namespace keyglide::history
