// cadmo/check.h
//
// Contract checks of the base library's inline code. A breach is a caller's bug:
// the diagnostic goes to the base log at fatal severity, with the source path and
// line given as constants, and the process ends. The text is
//   Check failed: <a> <op> <b> (<a>=<value of a>, <b>=<value of b>) 
// for example:
//   Check failed: margin_left + margin_right < image_size.width (margin_left + margin_right=12, image_size.width=10) 
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "cadmo/log.h"

namespace cadmo::check_internal {

template <typename A, typename B>
std::string CheckOpText(const char* a_text, const char* op, const char* b_text, const A& a,
                        const B& b) {
  std::ostringstream os;
  os << "Check failed: " << a_text << " " << op << " " << b_text << " (" << a_text << "=" << a
     << ", " << b_text << "=" << b << ") ";
  return os.str();
}

[[noreturn]] void Fail(std::string_view file, int line, std::string_view text);

}  // namespace cadmo::check_internal

#define CADMO_CHECK_OP_AT_(file, line, op, a, b)                                            \
  do {                                                                                      \
    const auto& cadmo_a_ = (a);                                                             \
    const auto& cadmo_b_ = (b);                                                             \
    if (!(cadmo_a_ op cadmo_b_)) {                                                          \
      ::cadmo::check_internal::Fail(                                                        \
          (file), (line), ::cadmo::check_internal::CheckOpText(#a, #op, #b, cadmo_a_, cadmo_b_)); \
    }                                                                                       \
  } while (false)

#define CADMO_CHECK_EQ_AT(file, line, a, b) CADMO_CHECK_OP_AT_(file, line, ==, a, b)
#define CADMO_CHECK_NE_AT(file, line, a, b) CADMO_CHECK_OP_AT_(file, line, !=, a, b)
#define CADMO_CHECK_LT_AT(file, line, a, b) CADMO_CHECK_OP_AT_(file, line, <, a, b)
#define CADMO_CHECK_LE_AT(file, line, a, b) CADMO_CHECK_OP_AT_(file, line, <=, a, b)
#define CADMO_CHECK_GT_AT(file, line, a, b) CADMO_CHECK_OP_AT_(file, line, >, a, b)
#define CADMO_CHECK_GE_AT(file, line, a, b) CADMO_CHECK_OP_AT_(file, line, >=, a, b)

// CADMO_CHECK_AT(file, line, cond, message): "Check failed: <cond> <message>".
#define CADMO_CHECK_AT(file, line, cond, message)                                          \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      ::cadmo::check_internal::Fail((file), (line),                                        \
                                    std::string("Check failed: " #cond " ") + (message));  \
    }                                                                                      \
  } while (false)
