// platform/properties/properties.h
//
// System properties: string keys with string values, read with a default.
// The store lives in memory. On first use it is filled from the file named by the
// environment variable DEVICE_PROPERTIES_FILE, if set: one "key=value" per line,
// blank lines and lines starting with '#' ignored, whitespace around key and value
// trimmed. Tests set values directly with Set() and start over with Reset().
//
// Example:
//   platform::properties::Set("persist.bluetooth.firmware.selection", "patch.bin");
//   platform::properties::Get("persist.bluetooth.firmware.selection", "");  // "patch.bin"
//   platform::properties::Get("ro.missing", "fallback");                     // "fallback"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::properties {

// Longest value the platform stores; Set() refuses longer ones, as the device does.
inline constexpr size_t kMaxValueLength = 91;

// Get()
//
// The value of `key`, or `default_value` when it is unset or empty.
std::string Get(std::string_view key, std::string_view default_value);

// Find()
//
// The value of `key`, or nullopt when it is unset.
std::optional<std::string> Find(std::string_view key);

// GetBool() / GetInt()
//
// Typed reads: "1", "y", "yes", "on", "true" are true; "0", "n", "no", "off",
// "false" are false; anything else (or unset) gives the default. Integers are
// decimal (or 0x hex); malformed or out-of-range text gives the default.
bool GetBool(std::string_view key, bool default_value);
int64_t GetInt(std::string_view key, int64_t default_value);

// Set()
//
// Stores `value` (an empty value clears the key). Returns false, storing nothing,
// when the key is empty or the value is longer than kMaxValueLength.
bool Set(std::string_view key, std::string_view value);

// LoadFile()
//
// Adds the "key=value" lines of a file to the store; returns false when the file
// cannot be read. Lines without '=' are skipped.
bool LoadFile(const std::string& path);

// Reset()
//
// Empties the store; the environment file is read again on the next use.
void Reset();

}  // namespace platform::properties
