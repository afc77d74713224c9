#pragma once

// The texts the trainer page composes from its state for its rows and tiles.

#include "trainer_state.h"

#include <QString>
#include <QStringList>

namespace keyglide {

// The live tiles' values: speed (from a second on), accuracy, and the seconds left or the words
// typed of the passage's.
QString speedTileText(const TrainerState& state);
QString accuracyTileText(const TrainerState& state);
QString countTileText(const TrainerState& state);
// "Best · 52 WPM", or "—" for the speed when the mode has none.
QString bestText(const TrainerState& state);
// "● 48 WPM   /   Best 52 WPM   ·   -10 characters"; empty when not racing.
QString raceCaption(const TrainerState& state);
// "25 · accuracy ≥ 90% · +50 XP"
QString dailyText();
// A mode key as the scores and share titles show it: "en · 30s", "de · 50 Wörter · ,.",
// "ja · デイリーチャレンジ". A key of another form is shown as it is.
QString modeText(const std::string& mode);
// The labels of the lengths of a kind of test: "15s" … "120s", or "10" … "100".
QStringList lengthLabels(bool timed);

} // namespace keyglide
