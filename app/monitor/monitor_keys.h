#pragma once

// The settings the monitor keeps, shared by its parts.

#include <QString>

namespace keyglide::monitor_keys {

inline const QString started = QStringLiteral("started");
inline const QString paused = QStringLiteral("paused");
inline const QString apps = QStringLiteral("apps");
inline const QString exclude = QStringLiteral("exclude");
inline const QString retain = QStringLiteral("retain");

} // namespace keyglide::monitor_keys
