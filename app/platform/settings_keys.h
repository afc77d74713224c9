#pragma once

// The keys of the user's settings file, each with what it stores. The strings are the file's own:
// a changed one loses what users have set. The trainer's scores are stored by the core under
// glide::TrainingLog::key.

#include <QLatin1StringView>

namespace keyglide::settings_keys {

// Boolean: the user has started counting (the welcome is behind them).
inline constexpr QLatin1StringView started{"started"};
// Boolean: counting is paused by the user; read only once started.
inline constexpr QLatin1StringView paused{"paused"};
// Boolean: the history keeps a row per application besides the totals.
inline constexpr QLatin1StringView apps{"apps"};
// List of text: the application ids whose keys are not counted, sorted.
inline constexpr QLatin1StringView exclude{"exclude"};
// Integer: the days of history kept, 7, 30 or 90 (any other value reads as 90).
inline constexpr QLatin1StringView retain{"retain"};

// Text: the language of the texts as a code ("de", "ja"); empty or missing follows the system.
inline constexpr QLatin1StringView language{"language"};
// Integer: what the status item shows beside the feather: 0 the live speed, 2 nothing (the image
// only), any other value today's words.
inline constexpr QLatin1StringView menu{"menu"};

// Boolean: look for a new release once a day.
inline constexpr QLatin1StringView dailyUpdates{"dailyUpdates"};
// Date (UTC): when the last look for a release began.
inline constexpr QLatin1StringView lastUpdateCheck{"lastUpdateCheck"};
// Integer: the build of the release whose banner the user closed; it stays hidden until a newer one.
inline constexpr QLatin1StringView dismissedBuild{"dismissedBuild"};

// Boolean: this computer is combined with the person's other computers through a synced folder.
inline constexpr QLatin1StringView syncOn{"syncOn"};
// Text: that folder's path.
inline constexpr QLatin1StringView syncFolder{"syncFolder"};
// Text: this computer's name there; empty or missing is the host's name.
inline constexpr QLatin1StringView syncName{"syncName"};
// Text: this computer's id there, a random UUID made on first use and kept.
inline constexpr QLatin1StringView syncDevice{"syncDevice"};
// Boolean: the dashboard shows all computers rather than this one.
inline constexpr QLatin1StringView syncAll{"syncAll"};

} // namespace keyglide::settings_keys
