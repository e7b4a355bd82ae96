// exprcore/ffi/core_functions.h
//
// The core foreign functions. Each parses its input message (a BytesValue,
// StringValue or Variadic), computes the output's `value` (always marked present)
// and writes the serialized output; every failure is INVALID_ARGUMENT with a
// message naming the function. Invalid base64 is no failure: it decodes to a
// present, empty value.
//
// Example: base64::Encode(BytesValue{value: "\xff"}) writes StringValue{value: "/w=="}.
#pragma once

#include <string>

#include "absl/status/status.h"
#include "exprcore/wire/wire_field_set.h"

namespace vistreo::pirrel {
class LoggingDelegate;
}

namespace vistreo::pirrel::ffi_core {

namespace base64 {
absl::Status Encode(ByteView input, std::string* output);
absl::Status Decode(ByteView input, std::string* output);
absl::Status WebSafeEncode(ByteView input, std::string* output);
absl::Status WebSafeEncodeWithPadding(ByteView input, std::string* output);
absl::Status WebSafeDecode(ByteView input, std::string* output);
absl::Status CastBytesToString(ByteView input, std::string* output);
absl::Status CastStringToBytes(ByteView input, std::string* output);
}  // namespace base64

namespace utf8 {
// Counts characters by their lead bytes; never reads past the end of the string,
// whatever its bytes (a truncated last character still counts as one).
absl::Status CharacterCount(ByteView input, std::string* output);
// The count itself, for a string of any bytes.
int32_t CountCharacters(absl::string_view text);
}  // namespace utf8

namespace console {
// Without a delegate: OK, empty output, the input is not looked at.
absl::Status ConsoleLog(LoggingDelegate* delegate, ByteView input, std::string* output);
}  // namespace console

}  // namespace vistreo::pirrel::ffi_core
