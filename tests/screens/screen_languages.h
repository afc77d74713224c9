#pragma once

// The thirteen interface languages, each rendered by the screens.
inline constexpr const char* everyLanguage[] = {"en", "de", "es", "fr", "zh", "el", "sv",
                                                "fi", "pl", "uk", "pt", "nl", "ja"};
