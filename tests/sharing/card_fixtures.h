#pragma once

// Snapshots as the report and the trainer build them, with fixed texts, for the card's tests.

#include "ui/snapshot.h"

namespace cardfixtures {

// A week of typing from the reports, with a speed.
inline keyglide::Snapshot week() {
    keyglide::Snapshot s;
    s.title = QStringLiteral("Feb 27, 2025 – Mar 5, 2025");
    s.headline = QStringLiteral("12,345");
    s.label = QStringLiteral("words");
    s.metrics = {{QStringLiteral("57"), QStringLiteral("WPM")},
                 {QStringLiteral("96.5"), QStringLiteral("active minutes")},
                 {QStringLiteral("61,230"), QStringLiteral("keystrokes")}};
    s.bars = {1200, 2400, 0, 1830, 3100, 2050, 1765};
    s.speed = 57;
    return s;
}

// One day by the hour, below the least active time for a speed.
inline keyglide::Snapshot day() {
    keyglide::Snapshot s;
    s.title = QStringLiteral("Sample data · Mar 5, 2025");
    s.headline = QStringLiteral("483");
    s.label = QStringLiteral("words");
    s.metrics = {{QStringLiteral("—"), QStringLiteral("WPM")},
                 {QStringLiteral("0.1"), QStringLiteral("active minutes")},
                 {QStringLiteral("2,410"), QStringLiteral("keystrokes")}};
    for (int hour = 0; hour < 24; ++hour) s.bars << (hour >= 8 && hour <= 18 ? (hour * 37) % 90 : 0);
    return s;
}

// A thirty-second trainer test in English.
inline keyglide::Snapshot test() {
    keyglide::Snapshot s;
    s.title = QStringLiteral("Trainer · en · 30s");
    s.headline = QStringLiteral("68");
    s.label = QStringLiteral("WPM");
    s.metrics = {{QStringLiteral("97%"), QStringLiteral("accuracy")},
                 {QStringLiteral("3"), QStringLiteral("mistakes")},
                 {QStringLiteral("30.0 s"), QStringLiteral("Time")}};
    for (int second = 1; second <= 30; ++second) s.bars << 40 + (second * 13) % 35;
    s.speed = 68;
    s.trainer = true;
    return s;
}

} // namespace cardfixtures
