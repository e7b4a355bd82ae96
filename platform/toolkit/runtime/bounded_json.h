// platform/toolkit/runtime/bounded_json.h
//
// JSON text from outside read with a bound on its nesting. The JSON library
// parses and destroys values with stacks of its own, but writing a value out
// (dump()), copying and comparing it recurse once per level of nesting: a value
// nested a few hundred thousand levels deep, a few hundred kilobytes of text,
// overflows the thread's stack there. Text that nests deeper than
// kMaxJsonNesting arrays and objects is refused as if it were not JSON.
//
// Example:
//   ParseBoundedJson(R"({"a":[1,2]})");                       // {"a":[1,2]}
//   ParseBoundedJson("[[[]]]", 2).is_discarded();             // true: three levels
//   ParseBoundedJson("{").is_discarded();                     // true: not JSON
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace toolkit {

// The deepest nesting of arrays and objects accepted from outside: far more
// than any writer of these texts produces, and its dump() stays well under
// 128 KiB of stack.
inline constexpr int kMaxJsonNesting = 1024;

// ParseBoundedJson()
//
// The JSON value of `text`, or a discarded value (is_discarded()) when the text
// is not JSON or nests deeper than `maxNesting` arrays and objects; `tooDeep`,
// when given, tells the second case from the first. Never throws for bad text,
// and does not recurse: the parser keeps its levels on the heap.
inline nlohmann::json ParseBoundedJson(std::string_view text, int maxNesting = kMaxJsonNesting,
                                       bool* tooDeep = nullptr) {
  using Event = nlohmann::json::parse_event_t;
  bool deep = false;
  // `depth` is the number of arrays and objects around the one that starts.
  nlohmann::json::parser_callback_t bound = [&deep, maxNesting](int depth, Event event, nlohmann::json&) {
    if (deep) return false;  // nothing more is kept
    if ((event == Event::object_start || event == Event::array_start) && depth >= maxNesting) deep = true;
    return !deep;
  };
  nlohmann::json value = nlohmann::json::parse(text, bound, /*allow_exceptions=*/false);
  if (tooDeep != nullptr) *tooDeep = deep;
  if (deep) return nlohmann::json(nlohmann::json::value_t::discarded);
  return value;
}

}  // namespace toolkit
