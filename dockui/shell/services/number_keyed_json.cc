/*
 * Turns protobuf messages into JSON objects keyed by field number, and back, using reflection
 * instead of code for particular message types. Writing goes from WriteMessage() to WriteValue()
 * and back again for nested messages, appending to one string. Reading parses the text first, then
 * ReadMessage() looks up each key's field and ReadValue() checks the JSON kind before storing it.
 * The two directions must change together: the forms that WriteValue() chooses for 64-bit
 * integers, bytes and special floating values are ones the readers have to accept.
 */
#include "dockui/shell/services/number_keyed_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <absl/strings/escaping.h>
#include <google/protobuf/descriptor.h>
#include <nlohmann/json.hpp>

#include "platform/toolkit/runtime/bounded_json.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::shell::services {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using Json = nlohmann::json;

// Names the field by number and full name, so the message can be matched to the JSON key. Being
// noreturn, it can end a value-returning reader without a return statement after it.
[[noreturn]] void Fail(const FieldDescriptor* field, const std::string& why) {
  throw toolkit::FormatException("Field " + std::to_string(field->number()) + " (" + field->full_name() + ") " +
                                 why);
}

// Adds quotes but escapes nothing, so it suits only text without quotes, backslashes or control
// characters: here digits, Base64 and the fixed names of special values.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Stays a template so that to_chars sees the field's own type and gives the shortest text that
// reads back to it: the float 0.1f becomes 0.1, not the longer digits of its double form.
template <class Floating>
std::string FloatingText(Floating value) {
  if (std::isnan(value)) return Quoted("NaN");
  if (std::isinf(value)) return Quoted(value > 0 ? "Infinity" : "-Infinity");
  // Whole values are written without a fraction or exponent, so 3.0 becomes 3. The limit lies just
  // under 2^63, about 9.22e18, which keeps the cast to int64_t defined; larger values go to
  // to_chars.
  if (value == std::trunc(value) && std::fabs(static_cast<double>(value)) < 9.2e18) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void WriteMessage(const Message& message, std::string& out);

// Appends one value: an index of 0 or more picks an element of a repeated field, and -1 means the
// field is singular. The distinction matters because reflection has separate getters for the two.
void WriteValue(const Message& message, const FieldDescriptor* field, int index, std::string& out) {
  const Reflection* r = message.GetReflection();
  bool repeated = index >= 0;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      out += std::to_string(repeated ? r->GetRepeatedInt32(message, field, index) : r->GetInt32(message, field));
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      out += std::to_string(repeated ? r->GetRepeatedUInt32(message, field, index) : r->GetUInt32(message, field));
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      // A JSON reader that holds numbers as doubles cannot keep every integer above 2^53, so
      // 64-bit values go out as strings; ReadInteger() takes them back in that form.
      out += Quoted(
          std::to_string(repeated ? r->GetRepeatedInt64(message, field, index) : r->GetInt64(message, field)));
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      out += Quoted(
          std::to_string(repeated ? r->GetRepeatedUInt64(message, field, index) : r->GetUInt64(message, field)));
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      out += FloatingText(repeated ? r->GetRepeatedDouble(message, field, index) : r->GetDouble(message, field));
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      out += FloatingText(repeated ? r->GetRepeatedFloat(message, field, index) : r->GetFloat(message, field));
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      out += (repeated ? r->GetRepeatedBool(message, field, index) : r->GetBool(message, field)) ? "true" : "false";
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      out += std::to_string(repeated ? r->GetRepeatedEnumValue(message, field, index)
                                     : r->GetEnumValue(message, field));
      break;
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string value = repeated ? r->GetRepeatedString(message, field, index) : r->GetString(message, field);
      if (field->type() == FieldDescriptor::TYPE_BYTES) {
        out += Quoted(absl::Base64Escape(value));
        break;
      }
      try {
        // dump() adds the quotes and escapes, and throws on invalid UTF-8. That error is turned
        // into a FormatException that names the field.
        out += Json(value).dump();
      } catch (const Json::exception&) {
        Fail(field, "holds text that is not UTF-8");
      }
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      WriteMessage(repeated ? r->GetRepeatedMessage(message, field, index) : r->GetMessage(message, field), out);
      break;
  }
}

void WriteMessage(const Message& message, std::string& out) {
  const Reflection* r = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  r->ListFields(message, &fields);  // set fields only, in field-number order
  out += '{';
  bool first = true;
  for (const FieldDescriptor* field : fields) {
    // Extensions are left out because ReadMessage() looks up only the message type's own fields
    // and would refuse their numbers.
    if (field->is_extension()) continue;
    // A flag is needed here, not the loop position, since a skipped extension may come first.
    if (!first) out += ',';
    first = false;
    out += Quoted(std::to_string(field->number()));
    out += ':';
    // Empty repeated fields are not listed, so no empty array is written. Reflection shows a map
    // as repeated entry messages, so it becomes an array of objects with the key under "1" and the
    // value under "2".
    if (field->is_repeated()) {
      out += '[';
      int size = r->FieldSize(message, field);
      for (int i = 0; i < size; ++i) {
        if (i > 0) out += ',';
        WriteValue(message, field, i, out);
      }
      out += ']';
    } else {
      WriteValue(message, field, -1, out);
    }
  }
  out += '}';
}

// An integer from a JSON number or a decimal string.
template <class Int>
Int ReadInteger(const Json& value, const FieldDescriptor* field) {
  if (value.is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so the full uint64_t range arrives
    // here. For int32_t, 2147483648 is above the maximum and falls through to the range error.
    if (value.is_number_unsigned()) {
      auto v = value.get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(v);
    } else {
      auto v = value.get<int64_t>();
      // An unsigned target refuses negative values before the minimum is compared. The maximum is
      // compared as uint64_t, because that of uint64_t does not fit in int64_t.
      if (std::numeric_limits<Int>::is_signed || v >= 0) {
        if (v >= static_cast<int64_t>(std::numeric_limits<Int>::min()) &&
            (v < 0 || static_cast<uint64_t>(v) <= static_cast<uint64_t>(std::numeric_limits<Int>::max()))) {
          return static_cast<Int>(v);
        }
      }
    }
    Fail(field, "is out of range: " + value.dump());
  }
  // Numbers written with a fraction or exponent land here: 5.0 reads as 5, while 5.5 is refused.
  // For 64-bit types the maximum rounds up to a power of two as a double, so the strict comparison
  // keeps the cast in range.
  if (value.is_number_float()) {
    double v = value.get<double>();
    if (v == std::trunc(v) && v >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        v < static_cast<double>(std::numeric_limits<Int>::max())) {
      return static_cast<Int>(v);
    }
    Fail(field, "is not an integer in range: " + value.dump());
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    Int parsed{};
    // Overflow sets an error code, and the end pointer must reach the end of the text, so "12a", "
    // 12" and "+12" are all refused.
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty()) return parsed;
  }
  Fail(field, "is not an integer: " + value.dump());
}

double ReadFloating(const Json& value, const FieldDescriptor* field) {
  if (value.is_number()) return value.get<double>();
  // Only the three names that FloatingText() writes are accepted as text; a quoted "1.5" is an
  // error.
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  Fail(field, "is not a number: " + value.dump());
}

void ReadMessage(const Json& object, Message* message);

// Stores one value, appending to a repeated field and overwriting a singular one. For an array,
// ReadMessage() calls this once per element.
void ReadValue(const Json& value, const FieldDescriptor* field, Message* message) {
  const Reflection* r = message->GetReflection();
  bool repeated = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      auto v = ReadInteger<int32_t>(value, field);
      repeated ? r->AddInt32(message, field, v) : r->SetInt32(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      auto v = ReadInteger<uint32_t>(value, field);
      repeated ? r->AddUInt32(message, field, v) : r->SetUInt32(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      auto v = ReadInteger<int64_t>(value, field);
      repeated ? r->AddInt64(message, field, v) : r->SetInt64(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      auto v = ReadInteger<uint64_t>(value, field);
      repeated ? r->AddUInt64(message, field, v) : r->SetUInt64(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      double v = ReadFloating(value, field);
      repeated ? r->AddDouble(message, field, v) : r->SetDouble(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      auto v = static_cast<float>(ReadFloating(value, field));
      repeated ? r->AddFloat(message, field, v) : r->SetFloat(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      if (!value.is_boolean()) Fail(field, "is not a boolean: " + value.dump());
      bool v = value.get<bool>();
      repeated ? r->AddBool(message, field, v) : r->SetBool(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Only the int32_t range is checked, not whether the enum defines this number.
      auto v = ReadInteger<int32_t>(value, field);
      repeated ? r->AddEnumValue(message, field, v) : r->SetEnumValue(message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      if (!value.is_string()) Fail(field, "is not text: " + value.dump());
      std::string v = value.get<std::string>();
      if (field->type() == FieldDescriptor::TYPE_BYTES) {
        std::string decoded;
        if (!absl::Base64Unescape(v, &decoded)) Fail(field, "is not Base64: " + value.dump());
        v = std::move(decoded);
      }
      repeated ? r->AddString(message, field, std::move(v)) : r->SetString(message, field, std::move(v));
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      if (!value.is_object()) Fail(field, "is not an object: " + value.dump());
      // The nested message is filled in place, so an error inside it leaves it half read;
      // MergeNumberKeyedJson() keeps that away from the caller's message by reading into a
      // temporary.
      ReadMessage(value, repeated ? r->AddMessage(message, field) : r->MutableMessage(message, field));
      break;
  }
}

void ReadMessage(const Json& object, Message* message) {
  const auto* descriptor = message->GetDescriptor();
  for (const auto& [key, value] : object.items()) {
    int number = 0;
    auto result = std::from_chars(key.data(), key.data() + key.size(), number);
    // The whole key must be decimal digits: "", "-1", "+1" and "1a" are refused. A key of "0"
    // passes here but matches no field below.
    if (key.empty() || key[0] == '-' || result.ec != std::errc() || result.ptr != key.data() + key.size()) {
      throw toolkit::FormatException("Key \"" + key + "\" of " + descriptor->full_name() +
                                     " is not a field number");
    }
    const FieldDescriptor* field = descriptor->FindFieldByNumber(number);
    if (field == nullptr) {
      throw toolkit::FormatException(descriptor->full_name() + " has no field " + key);
    }
    // Tested before the array check, so null is also accepted for a repeated field. A null inside
    // an array still reaches ReadValue() and fails.
    if (value.is_null()) continue;  // an unset field
    if (field->is_repeated()) {
      if (!value.is_array()) Fail(field, "is not an array: " + value.dump());
      for (const Json& element : value) ReadValue(element, field, message);
    } else {
      ReadValue(value, field, message);
    }
  }
}

}  // namespace

// A message with no set fields gives "{}".
std::string WriteNumberKeyedJson(const Message& message) {
  std::string out;
  WriteMessage(message, out);
  return out;
}

void MergeNumberKeyedJson(std::string_view text, Message* message) {
  // Bounded: reading the value, and writing parts of it into errors, recurses
  // once per level.
  Json parsed = toolkit::ParseBoundedJson(text);
  if (parsed.is_discarded()) throw toolkit::FormatException("Not JSON text: " + std::string(text.substr(0, 80)));
  if (!parsed.is_object()) {
    throw toolkit::FormatException("Not a JSON object: " + std::string(text.substr(0, 80)));
  }
  // Everything is read into a fresh message of the same type first, so an error leaves the
  // caller's message as it was. MergeFrom() then overwrites singular scalars, merges nested
  // messages and appends repeated elements: [1] in the message and [2] in the text give [1, 2].
  std::unique_ptr<Message> merged(message->New());
  ReadMessage(parsed, merged.get());
  message->MergeFrom(*merged);
}

}  // namespace dockui::shell::services
