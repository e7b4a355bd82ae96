// platform/toolkit/channels/encodable_value.h
//
// EncodableValue: one value of the standard message codec: null, bool, int
// (64-bit), double, string, byte array, list or map. Maps keep their entries in
// insertion order (and so in wire order).
//
// Example:
//   toolkit::EncodableValue args(toolkit::EncodableMap{{"call", toolkit::Bytes{1, 2}}});
//   args.find("call")->as<toolkit::Bytes>();  // {1, 2}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

using Bytes = std::vector<uint8_t>;

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

class EncodableValue {
 public:
  using Variant = std::variant<std::monostate, bool, int64_t, double, std::string, Bytes,
                               EncodableList, EncodableMap>;

  EncodableValue() = default;  // null
  EncodableValue(std::nullptr_t) {}
  EncodableValue(bool v) : value_(v) {}
  EncodableValue(int v) : value_(int64_t{v}) {}
  EncodableValue(int64_t v) : value_(v) {}
  EncodableValue(double v) : value_(v) {}
  EncodableValue(const char* v) : value_(std::string(v)) {}
  EncodableValue(std::string v) : value_(std::move(v)) {}
  EncodableValue(Bytes v) : value_(std::move(v)) {}
  EncodableValue(EncodableList v) : value_(std::move(v)) {}
  EncodableValue(EncodableMap v) : value_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }
  // The value as a T; a TypeError when it holds another kind.
  template <class T>
  const T& as() const {
    if (const T* v = std::get_if<T>(&value_)) return *v;
    throw TypeError("EncodableValue holds " + std::string(kindName()) + ", not the requested type");
  }
  // For a map: the value under the string key `key`, or null when absent (or
  // when this is not a map).
  const EncodableValue* find(std::string_view key) const;

  const Variant& variant() const { return value_; }
  std::string_view kindName() const;
  // A readable form for messages and test output, e.g. {call: [2 bytes], n: 3}.
  std::string toString() const;

  bool operator==(const EncodableValue& other) const { return value_ == other.value_; }

 private:
  Variant value_;
};

}  // namespace toolkit
