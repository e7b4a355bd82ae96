/*
 * Finds map entries by string key, names the kind a value holds and prints it, all by inspecting
 * the variant in value_. Printing recurses through lists and maps, so its depth follows the
 * nesting of the value.
 */
#include "platform/toolkit/channels/encodable_value.h"

#include <sstream>

namespace toolkit {

// The pointer aims into this value's own map, so it must not be used after the value is changed or
// destroyed.
const EncodableValue* EncodableValue::find(std::string_view key) const {
  const auto* map = std::get_if<EncodableMap>(&value_);
  if (map == nullptr) return nullptr;
  // A linear scan that skips keys of other kinds; with duplicate keys the first entry wins.
  for (const auto& [k, v] : *map) {
    if (const auto* s = std::get_if<std::string>(&k.value_); s != nullptr && *s == key) return &v;
  }
  return nullptr;
}

std::string_view EncodableValue::kindName() const {
  // Indexed by the variant's alternative, so the order must match Variant in the header: int64_t
  // is alternative 2 and gives "int".
  static constexpr std::string_view kNames[] = {"null",   "bool",       "int",  "double",
                                                "string", "byte array", "list", "map"};
  return kNames[value_.index()];
}

std::string EncodableValue::toString() const {
  struct Printer {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      std::ostringstream out;
      // Default stream precision keeps six significant digits: 0.1234567 prints as 0.123457, and
      // 2.0 as 2, just like an int.
      out << v;
      return out.str();
    }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const Bytes& v) const { return "[" + std::to_string(v.size()) + " bytes]"; }
    std::string operator()(const EncodableList& v) const {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i].toString();
      return out + "]";
    }
    std::string operator()(const EncodableMap& v) const {
      std::string out = "{";
      for (size_t i = 0; i < v.size(); ++i) {
        out += (i ? ", " : "") + v[i].first.toString() + ": " + v[i].second.toString();
      }
      return out + "}";
    }
  };
  return std::visit(Printer{}, value_);
}

}  // namespace toolkit
