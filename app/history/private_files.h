#pragma once

// The history's folder and database file, taken only when they are plainly their user's.

#include <filesystem>

namespace keyglide::history {

// Makes the folder (and any missing one above it) for its user only, or closes it to others.
// Throws filesystem_error when it cannot be made or a file is in its place, and History::Failure
// when it is a symbolic link, another user's, or cannot be opened or closed to others.
void makeHistoryFolder(const std::filesystem::path& folder);

// SQLite would create the database readable by everyone: this creates it first, for its user only,
// or checks the one there (a regular file, not a link, the user's own) and closes it to others.
// Throws History::Failure.
void createPrivately(const std::filesystem::path& file);

} // namespace keyglide::history
