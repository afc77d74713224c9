#pragma once

// Recorded input_event streams in the text form evemu-record writes ("E: sec.usec type code value"),
// as kept for tests and benchmarks; other lines are ignored.

#include <string_view>
#include <vector>

#include <linux/input.h>

namespace keyglide {

std::vector<input_event> parseEvemuEvents(std::string_view text);

} // namespace keyglide
