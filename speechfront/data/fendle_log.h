// speechfront/data/fendle_log.h
//
// LogError(): every failure of the speech front end goes to the system log at
// error priority under the one tag "SpeechFendle". Texts are printf formats and
// keep their trailing line breaks as written.
//
// Example:
//   LogError("Failed to alloc %s.\n", "FrontendConfig");
//   // E/SpeechFendle: Failed to alloc FrontendConfig.
#pragma once

namespace speech_fendle {

inline constexpr char kLogTag[] = "SpeechFendle";

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace speech_fendle
