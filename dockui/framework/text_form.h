// dockui/framework/text_form.h
//
// TextOf(): the text form of a value as log lines and diagnostics show it:
// texts as they are, "null" for an absent value (an empty optional, a null
// pointer, nullptr), "true"/"false", numbers, objects with toString(), and
// anything that can be written to an ostream.
//
// Example:
//   ferrane::TextOf(std::optional<int>());  // "null"
//   ferrane::TextOf(42);                    // "42"
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace ferrane {

namespace internal {
template <class T>
concept HasToString = requires(const T& value) {
  { value.toString() } -> std::convertible_to<std::string>;
};
template <class T>
concept Streamable = requires(std::ostream& out, const T& value) { out << value; };
template <class T>
concept OptionalLike = requires(const T& value) {
  value.has_value();
  *value;
};
}  // namespace internal

template <class T>
std::string TextOf(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
    return "null";
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    if constexpr (std::is_pointer_v<T>) {
      if (value == nullptr) return "null";
    }
    return std::string(std::string_view(value));
  } else if constexpr (internal::OptionalLike<T> && !std::is_pointer_v<T>) {
    return value.has_value() ? TextOf(*value) : std::string("null");
  } else if constexpr (std::is_pointer_v<T>) {
    return value == nullptr ? std::string("null") : TextOf(*value);
  } else if constexpr (internal::HasToString<T>) {
    return value.toString();
  } else {
    static_assert(internal::Streamable<T>, "TextOf() needs a value with a text form");
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

}  // namespace ferrane
