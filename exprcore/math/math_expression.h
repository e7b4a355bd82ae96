// exprcore/math/math_expression.h
//
// EvaluateMathExpression(): a postfix arithmetic expression over one of six
// numeric types. Tokens are separated by single spaces; `a` to `i` name the
// arguments; operators take their operands off a stack (the right one from the
// top). Multiplication and power saturate, division and negation are guarded, and
// in the integer types "+" and "-" wrap around.
//
// Failures (the status travels to the transform's caller unchanged):
//   code 3  "math: Underflow, too few operands.", "math: Undefined arg 'x': <expr>",
//           "math: Expression overflow: <expr>", "math: Expression underflow: <expr>",
//           "math: Divide by 0. a = <a> b = <b>.", "math: Value outside int32 range",
//           "math: Value outside int64 range"
//   code 11 "math: Integer division overflow. a = <min> b = -1.",
//           "math: Negation overflow. a = <min>."
//
// Example:
//   int32_t r;
//   EvaluateMathExpression("a b + 2 *", std::vector<int32_t>{2, 3}, &r);  // r == 10
//   float f;
//   EvaluateMathExpression("7 2 //", std::vector<float>{}, &f);           // f == 3
#pragma once

#include <cstdint>
#include "absl/strings/string_view.h"

#include "absl/status/status.h"
#include "absl/types/span.h"

namespace vistreo::pirrel {

// `result` is written only on success; arguments beyond the ninth are never read.
absl::Status EvaluateMathExpression(absl::string_view expression, absl::Span<const double> arguments,
                                    double* result);
absl::Status EvaluateMathExpression(absl::string_view expression, absl::Span<const float> arguments,
                                    float* result);
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const int64_t> arguments, int64_t* result);
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const uint64_t> arguments, uint64_t* result);
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const int32_t> arguments, int32_t* result);
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const uint32_t> arguments, uint32_t* result);

}  // namespace vistreo::pirrel
