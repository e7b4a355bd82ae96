// dockui/shell/services/number_keyed_json.h
//
// The number-keyed JSON form of a protocol message, written and read by
// reflection over the message's descriptor:
// - one JSON object; each set field under its field number in decimal, in
//   field-number order; unset fields and empty repeated fields are left out;
// - booleans, strings and 32-bit integers are JSON booleans, strings and
//   numbers; 64-bit integers are decimal strings; doubles and floats are
//   numbers, "NaN", "Infinity" and "-Infinity" are strings, an integral value
//   is written as an integer; bytes are Base64; enum values are their numbers;
// - a nested message is a nested object; a repeated field is a JSON array.
//
// Example:
//   // a message with field 1 = true and field 3 = 7 (int64)
//   WriteNumberKeyedJson(message);           // {"1":true,"3":"7"}
//   MergeNumberKeyedJson(R"({"1":false})", &message);
#pragma once

#include <string>
#include <string_view>

#include <google/protobuf/message.h>

namespace dockui::shell::services {

// The message in the number-keyed form.
std::string WriteNumberKeyedJson(const google::protobuf::Message& message);

// Merges `text` into `message`. Throws toolkit::FormatException when the text
// is not JSON, or when a key or value does not fit the message; `message` is
// left unchanged then.
void MergeNumberKeyedJson(std::string_view text, google::protobuf::Message* message);

}  // namespace dockui::shell::services
