/*
 * Evaluates a postfix expression in one pass over its text, keeping operands of the caller's type
 * on a stack. Each piece between spaces is classified: argument letters and literals push a value,
 * operators pop one or two values and push their result, and anything else is dropped. The public
 * overloads all run the same template, which sends each operator to a floating or an integer
 * routine according to the type. An error returns at once, and the result is stored only after
 * exactly one value is found left on the stack.
 */
#include "exprcore/math/math_expression.h"

#include <cmath>
#include <deque>
#include <limits>
#include <type_traits>

#include "absl/strings/numbers.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"

namespace vistreo::pirrel {
namespace {

// The power is computed in the extended type; its bounds must hold the 64-bit
// integer limits exactly so that clamping and the final conversion are exact.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "long double must hold 64-bit integers exactly");

// The last two are not operators: Evaluate deals with them itself and never passes them to Arity
// or Apply.
enum class Token {
  kPlus,
  kMinus,
  kTimes,
  kDivide,
  kFloorDivide,
  kModulo,
  kPower,
  kFloor,
  kCeil,
  kRound,
  kAbs,
  kNeg,
  kMax,
  kMin,
  kAnd,
  kOr,
  kXor,
  kNot,
  kShiftLeft,
  kShiftRight,
  kArgument,
  kOther,
};

// Writes `argument` only when it returns kArgument. The letters are tested before literals are
// tried, so in the integer types "a" is the first argument and not hexadecimal 10, while "ff" or
// "0xa" still reaches the literal parser.
Token Classify(absl::string_view t, int* argument) {
  if (t.size() == 1 && t[0] >= 'a' && t[0] <= 'i') {
    *argument = t[0] - 'a';
    return Token::kArgument;
  }
  static constexpr struct {
    absl::string_view word;
    Token token;
  } kWords[] = {
      {"+", Token::kPlus},       {"-", Token::kMinus},      {"*", Token::kTimes},
      {"/", Token::kDivide},     {"//", Token::kFloorDivide}, {"%", Token::kModulo},
      {"^", Token::kPower},      {"floor", Token::kFloor},  {"ceil", Token::kCeil},
      {"round", Token::kRound},  {"abs", Token::kAbs},      {"neg", Token::kNeg},
      {"max", Token::kMax},      {"min", Token::kMin},      {"&", Token::kAnd},
      {"|", Token::kOr},         {"xor", Token::kXor},      {"~", Token::kNot},
      {"<<", Token::kShiftLeft}, {">>", Token::kShiftRight},
  };
  // The whole token must match, so "/" cannot hide "//", "-3" is not taken for a minus, and the
  // order of the table does not matter.
  for (const auto& w : kWords) {
    if (t == w.word) return w.token;
  }
  return Token::kOther;
}

int Arity(Token token) {
  switch (token) {
    case Token::kFloor:
    case Token::kCeil:
    case Token::kRound:
    case Token::kAbs:
    case Token::kNeg:
    case Token::kNot:
      return 1;
    // Two operands is the default, so a new one-operand operator must be added to the cases above
    // or it will take one value too many.
    default:
      return 2;
  }
}

// For "%" in the floating types the values are the converted integers, so "5 0.5 %" reports b = 0.
absl::Status DivideByZero(const auto& a, const auto& b) {
  return absl::InvalidArgumentError(absl::StrCat("math: Divide by 0. a = ", a, " b = ", b, "."));
}

// Hexadecimal floating forms ("0x1p3") are not literals; the packaged text-to-float
// parser would accept them, so they are turned away first.
bool IsHexFloat(absl::string_view t) {
  // The parser skips outer whitespace and a sign, so this test must look past them too, or
  // "-0x1p3" would get through. A token may still hold a tab, as only spaces separate tokens.
  t = absl::StripAsciiWhitespace(t);
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
}

// A number too large for the type is still a literal: "1e39" as a float pushes infinity. "inf" and
// "nan" are accepted as well.
bool ParseLiteral(absl::string_view t, float* out) {
  return !IsHexFloat(t) && absl::SimpleAtof(t, out);
}
bool ParseLiteral(absl::string_view t, double* out) {
  return !IsHexFloat(t) && absl::SimpleAtod(t, out);
}
bool ParseLiteral(absl::string_view t, int32_t* out) {
  // Decimal comes first, so "10" is ten, and only text that is not decimal is read as hexadecimal:
  // "ff" is 255 and "1e3" is 483. A decimal number too large for the type also fails as
  // hexadecimal, where the same digits are worth more.
  return absl::numbers_internal::safe_strto32_base(t, out, 10) ||
         absl::numbers_internal::safe_strto32_base(t, out, 16);
}
bool ParseLiteral(absl::string_view t, int64_t* out) {
  return absl::numbers_internal::safe_strto64_base(t, out, 10) ||
         absl::numbers_internal::safe_strto64_base(t, out, 16);
}
bool ParseLiteral(absl::string_view t, uint32_t* out) {
  // The unsigned parsers refuse a minus sign, so "-1" is dropped and does not wrap to the maximum.
  return absl::numbers_internal::safe_strtou32_base(t, out, 10) ||
         absl::numbers_internal::safe_strtou32_base(t, out, 16);
}
bool ParseLiteral(absl::string_view t, uint64_t* out) {
  return absl::numbers_internal::safe_strtou64_base(t, out, 10) ||
         absl::numbers_internal::safe_strtou64_base(t, out, 16);
}

// Integer division guard of the integer types (and of "%" in the floating types
// after conversion).
template <typename I>
absl::Status GuardIntegerDivision(I a, I b) {
  if (b == 0) return DivideByZero(a, b);
  if constexpr (std::is_signed_v<I>) {
    // The minimum divided by -1 is one above the maximum. C++ leaves both the quotient and the
    // remainder undefined then, so "%" needs this check as well.
    if (a == std::numeric_limits<I>::min() && b == -1) {
      return absl::OutOfRangeError(
          absl::StrCat("math: Integer division overflow. a = ", a, " b = ", b, "."));
    }
  }
  return absl::OkStatus();
}

// Power: computed in the extended type, clamped to the limits of T, then
// converted (rounded for the floating types, truncated for the integer types).
// A NaN power clamps to the maximum.
template <typename T>
T Power(T a, T b) {
  // lowest() and not min(), which for floating types is the smallest positive normal number.
  const long double lowest = static_cast<long double>(std::numeric_limits<T>::lowest());
  const long double max = static_cast<long double>(std::numeric_limits<T>::max());
  const long double r = powl(static_cast<long double>(a), static_cast<long double>(b));
  // Every comparison with NaN is false, so a NaN makes v the lowest value here. The next line then
  // has to test r, not v, for the NaN to end at the maximum.
  const long double v = r > lowest ? r : lowest;
  return static_cast<T>(r < max ? v : max);
}

// Range-guarded conversion of "%" in the floating types: float to int32, double
// to int64. The exact bounds 2^31 / 2^63 saturate instead of failing.
template <typename F, typename I>
absl::Status ToCompanionInteger(F x, I* out) {
  // For int32 the sum is exactly 2^31. For int64 the maximum already rounds to 2^63 as a double,
  // and adding 1 leaves it there. Both are powers of two, so F holds them exactly.
  constexpr F kBound = static_cast<F>(static_cast<double>(std::numeric_limits<I>::max()) + 1.0);
  // NaN has its own test because it would pass both comparisons and reach a cast that is undefined
  // for it.
  if (std::isnan(x) || x > kBound || x < -kBound) {
    return absl::InvalidArgumentError(sizeof(I) == 4 ? "math: Value outside int32 range"
                                                     : "math: Value outside int64 range");
  }
  // The upper bound does not fit in I, so casting it would be undefined. Values strictly between
  // the bounds lose their fraction toward zero.
  if (x == -kBound) {
    *out = std::numeric_limits<I>::min();
  } else if (x == kBound) {
    *out = std::numeric_limits<I>::max();
  } else {
    *out = static_cast<I>(x);
  }
  return absl::OkStatus();
}

template <typename F>
absl::Status ApplyFloating(Token op, F a, F b, F* r) {
  constexpr F kMax = std::numeric_limits<F>::max();
  constexpr F kLowest = std::numeric_limits<F>::lowest();
  switch (op) {
    case Token::kPlus:
      *r = a + b;
      break;
    case Token::kMinus:
      *r = a - b;
      break;
    case Token::kTimes:
      // Zero goes first, so 0 times infinity is 0 and not NaN, and the tests below never divide by
      // zero. They compare one operand with the limit divided by the other, to find overflow
      // before multiplying: for 3e38 times 10 as floats, 3e38 is above about 3.4e37, so the result
      // is the maximum.
      if (a == 0 || b == 0) {
        *r = 0;
      } else if (a < 0 && b > 0 && a < kLowest / b) {
        *r = kLowest;
      } else if (a > 0 && b < 0 && b < kLowest / a) {
        *r = kLowest;
      } else if (((a > 0 && b > 0) || (a < 0 && b < 0)) && std::fabs(a) > kMax / std::fabs(b)) {
        *r = kMax;
      } else {
        *r = a * b;
      }
      break;
    case Token::kDivide:
    case Token::kFloorDivide:
      // -0 equals 0 and is refused too. "//" rounds down, so -7 by 2 gives -4 here, where the
      // integer types cut to -3.
      if (b == 0) return DivideByZero(a, b);
      *r = op == Token::kDivide ? a / b : std::floor(a / b);
      break;
    case Token::kModulo: {
      using I = std::conditional_t<std::is_same_v<F, float>, int32_t, int64_t>;
      I ia = 0;
      I ib = 0;
      // Both operands are converted before the divisor is checked, since a fraction such as 0.5
      // only becomes zero by the conversion.
      if (absl::Status s = ToCompanionInteger(a, &ia); !s.ok()) return s;
      if (absl::Status s = ToCompanionInteger(b, &ib); !s.ok()) return s;
      if (absl::Status s = GuardIntegerDivision(ia, ib); !s.ok()) return s;
      *r = static_cast<F>(ia % ib);
      break;
    }
    case Token::kPower:
      *r = Power(a, b);
      break;
    case Token::kFloor:
      *r = std::floor(a);
      break;
    case Token::kCeil:
      *r = std::ceil(a);
      break;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Token::kRound:
      *r = std::round(a);
      break;
    case Token::kAbs:
      *r = std::fabs(a);
      break;
    case Token::kNeg:
      *r = -a;
      break;
    // A comparison with NaN is false, so both this and kMin keep the left operand: "1 nan max"
    // gives 1, but "nan 1 max" gives NaN.
    case Token::kMax:
      *r = a < b ? b : a;
      break;
    case Token::kMin:
      *r = b < a ? b : a;
      break;
    default:
      // Bitwise operators have no meaning here: they consume their operands and
      // give 0.
      *r = 0;
      break;
  }
  return absl::OkStatus();
}

template <typename I>
absl::Status ApplyInteger(Token op, I a, I b, I* r) {
  using U = std::make_unsigned_t<I>;
  // Taken from the unsigned type so that it is the full width, 32 or 64; the signed type would
  // leave out the sign bit.
  constexpr int kWidth = std::numeric_limits<U>::digits;
  constexpr I kMax = std::numeric_limits<I>::max();
  constexpr I kLowest = std::numeric_limits<I>::lowest();
  // Wrap-around arithmetic is done on the unsigned type: signed overflow is
  // undefined, unsigned arithmetic is modulo 2^width.
  switch (op) {
    case Token::kPlus:
      *r = static_cast<I>(static_cast<U>(a) + static_cast<U>(b));
      break;
    case Token::kMinus:
      *r = static_cast<I>(static_cast<U>(a) - static_cast<U>(b));
      break;
    case Token::kTimes: {
      I product;
      // On overflow the signs choose the limit: -65536 times 65536 as int32 goes to the lowest
      // value. A product that is exactly the minimum does not overflow and is kept.
      if (!__builtin_mul_overflow(a, b, &product)) {
        *r = product;
      } else if constexpr (std::is_signed_v<I>) {
        *r = (a < 0) != (b < 0) ? kLowest : kMax;
      } else {
        *r = kMax;
      }
      break;
    }
    case Token::kDivide:
    case Token::kFloorDivide:
    case Token::kModulo:
      // C++ cuts quotients toward zero, so "/" and "//" are the same here, and a remainder takes
      // the sign of the left operand: -7 % 2 is -1.
      if (absl::Status s = GuardIntegerDivision(a, b); !s.ok()) return s;
      *r = op == Token::kModulo ? a % b : a / b;
      break;
    case Token::kPower:
      *r = Power(a, b);
      break;
    case Token::kFloor:
    case Token::kCeil:
    case Token::kRound:
      *r = a;
      break;
    case Token::kAbs:
      if constexpr (std::is_signed_v<I>) {
        // The minimum has no positive counterpart and stays the minimum.
        *r = a >= 0 ? a : static_cast<I>(U{0} - static_cast<U>(a));
      } else {
        *r = a;
      }
      break;
    case Token::kNeg:
      if constexpr (std::is_signed_v<I>) {
        // Unlike kAbs, which keeps the minimum, negation reports it. In the unsigned types it
        // wraps instead, so 1 becomes the maximum.
        if (a == kLowest) {
          return absl::OutOfRangeError(absl::StrCat("math: Negation overflow. a = ", a, "."));
        }
        *r = -a;
      } else {
        *r = static_cast<I>(U{0} - a);
      }
      break;
    case Token::kMax:
      *r = a < b ? b : a;
      break;
    case Token::kMin:
      *r = b < a ? b : a;
      break;
    case Token::kAnd:
      *r = a & b;
      break;
    case Token::kOr:
      *r = a | b;
      break;
    case Token::kXor:
      *r = a ^ b;
      break;
    case Token::kNot:
      *r = static_cast<I>(~static_cast<U>(a));
      break;
    case Token::kShiftLeft:
      if constexpr (std::is_signed_v<I>) {
        // C++ does not define a shift by a negative count or by the full width or more, so these
        // give 0. A negative left operand gives 0 as well: "-1 1 <<" is 0.
        if (a < 0 || b < 0 || b > kWidth - 1) {
          *r = 0;
        } else {
          // Bits shifted past the top are lost; the result may turn negative.
          *r = static_cast<I>(static_cast<U>(a) << b);
        }
      } else {
        *r = b > static_cast<U>(kWidth - 1) ? 0 : static_cast<I>(a << b);
      }
      break;
    case Token::kShiftRight:
      // As an unsigned number a negative count is huge, so one comparison covers both bad ranges.
      // "-8 64 >>" therefore gives 0, not -1.
      if (static_cast<U>(b) > static_cast<U>(kWidth - 1)) {
        *r = 0;
      } else {
        // For the signed types this shifts in copies of the sign bit.
        *r = static_cast<I>(a >> b);
      }
      break;
    default:
      *r = 0;
      break;
  }
  return absl::OkStatus();
}

template <typename T>
absl::Status Apply(Token op, T a, T b, T* r) {
  // The choice must be made at compile time, because the integer routine does not compile for
  // floating types.
  if constexpr (std::is_floating_point_v<T>) {
    return ApplyFloating(op, a, b, r);
  } else {
    return ApplyInteger(op, a, b, r);
  }
}

template <typename T>
absl::Status Evaluate(absl::string_view expression, absl::Span<const T> arguments, T* result) {
  std::deque<T> stack;
  size_t start = 0;
  while (true) {
    // Two spaces in a row, or one at either end, give an empty token, which is neither an operator
    // nor a literal and so is dropped.
    const size_t space = expression.find(' ', start);
    const absl::string_view token = expression.substr(
        start, space == absl::string_view::npos ? absl::string_view::npos : space - start);
    int argument = 0;
    const Token kind = Classify(token, &argument);
    if (kind == Token::kArgument) {
      if (arguments.size() <= static_cast<size_t>(argument)) {
        return absl::InvalidArgumentError(
            absl::StrCat("math: Undefined arg '", token, "': ", expression));
      }
      stack.push_back(arguments[argument]);
    } else if (kind == Token::kOther) {
      // Anything that is neither an operator nor a literal is skipped.
      T literal;
      // A misspelt operator is dropped without an error of its own; "1 2 foo" fails only at the
      // end, with two values left.
      if (ParseLiteral(token, &literal)) stack.push_back(literal);
    } else {
      const int arity = Arity(kind);
      // Checked before any pop, since back() and pop_back() on an empty deque are undefined.
      if (stack.size() < static_cast<size_t>(arity)) {
        return absl::InvalidArgumentError("math: Underflow, too few operands.");
      }
      // Stays zero for the one-operand operators, which do not read it.
      T b{};
      if (arity == 2) {
        // The right operand was pushed last, so it comes off first: "10 4 -" takes b = 4, then a =
        // 10.
        b = stack.back();
        stack.pop_back();
      }
      const T a = stack.back();
      stack.pop_back();
      T r;
      if (absl::Status s = Apply(kind, a, b, &r); !s.ok()) return s;
      stack.push_back(r);
    }
    // Tested after the token is handled, so the last one counts, and an empty expression makes one
    // round and then fails below.
    if (space == absl::string_view::npos) break;
    start = space + 1;
  }
  if (stack.size() > 1) {
    return absl::InvalidArgumentError(absl::StrCat("math: Expression overflow: ", expression));
  }
  if (stack.empty()) {
    return absl::InvalidArgumentError(absl::StrCat("math: Expression underflow: ", expression));
  }
  *result = stack.back();
  return absl::OkStatus();
}

}  // namespace

// Plain overloads let callers pass a std::vector, which converts to a Span; deducing T in a
// template would not allow that conversion.
absl::Status EvaluateMathExpression(absl::string_view expression, absl::Span<const double> arguments,
                                    double* result) {
  return Evaluate(expression, arguments, result);
}
absl::Status EvaluateMathExpression(absl::string_view expression, absl::Span<const float> arguments,
                                    float* result) {
  return Evaluate(expression, arguments, result);
}
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const int64_t> arguments, int64_t* result) {
  return Evaluate(expression, arguments, result);
}
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const uint64_t> arguments, uint64_t* result) {
  return Evaluate(expression, arguments, result);
}
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const int32_t> arguments, int32_t* result) {
  return Evaluate(expression, arguments, result);
}
absl::Status EvaluateMathExpression(absl::string_view expression,
                                    absl::Span<const uint32_t> arguments, uint32_t* result) {
  return Evaluate(expression, arguments, result);
}

}  // namespace vistreo::pirrel
