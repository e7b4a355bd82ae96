/*
 * Runs tables of expressions through the evaluator and compares each outcome with an expected
 * value or with an exact code and message. Each of the six number types has a test that first runs
 * a list shared by them all, then rows of its own where rounding, limits, wrapping or literals
 * differ. One checker handles every row and also confirms that a failed evaluation leaves the
 * caller's result alone. The last test runs a long expression, built in a loop, outside the
 * tables.
 */
#include "exprcore/math/math_expression.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vistreo::pirrel {
namespace {

using absl::StatusCode;

// One expression and its outcome: a result, or a code with the exact text.
template <typename T>
struct Row {
  std::string expression;
  std::vector<T> arguments;
  // Decides how the row is checked: with a value, only the result is compared; without one, the
  // code and the text below are.
  std::optional<T> result;
  StatusCode code = StatusCode::kOk;
  std::string error;
};

// Callers name T, because an expected value written as 7 would otherwise make a row of int.
template <typename T>
Row<T> Gives(std::string expression, T result, std::vector<T> arguments = {}) {
  return Row<T>{std::move(expression), std::move(arguments), result, StatusCode::kOk, ""};
}

// T occurs only in an argument with a default, from which it cannot be deduced, so it has to be
// named here too.
template <typename T>
Row<T> Fails(std::string expression, StatusCode code, std::string error,
             std::vector<T> arguments = {}) {
  return Row<T>{std::move(expression), std::move(arguments), std::nullopt, code, std::move(error)};
}

template <typename T>
void CheckRows(const std::vector<Row<T>>& rows) {
  for (const Row<T>& row : rows) {
    // Adds the expression to any failure message, since all rows fail from the same few lines.
    SCOPED_TRACE("expression \"" + row.expression + "\"");
    T result{};
    const T untouched = result;
    // The types of the vector and of the result slot pick the overload under test.
    const absl::Status status = EvaluateMathExpression(row.expression, row.arguments, &result);
    if (row.result.has_value()) {
      // A fatal failure leaves CheckRows, so the remaining rows of this list are not run, though
      // the calling test goes on to its next list.
      ASSERT_TRUE(status.ok()) << status;
      if constexpr (std::is_floating_point_v<T>) {
        // NaN is not equal to itself, so the comparison below would fail even for the right
        // answer.
        if (std::isnan(*row.result)) {
          EXPECT_TRUE(std::isnan(result)) << result;
          continue;
        }
      }
      // Floating results are compared exactly as well, so an expected value must be the very
      // number the arithmetic gives, such as 0.30000000000000004 for 0.1 + 0.2.
      EXPECT_EQ(result, *row.result);
    } else {
      EXPECT_EQ(status.code(), row.code);
      EXPECT_EQ(status.message(), row.error);
      EXPECT_EQ(result, untouched) << "the result slot is written only on success";
    }
  }
}

constexpr StatusCode kInvalid = StatusCode::kInvalidArgument;
constexpr StatusCode kRange = StatusCode::kOutOfRange;

template <typename T>
constexpr T kMax = std::numeric_limits<T>::max();
// lowest() is the most negative value for floating types too, where min() would be a tiny positive
// one.
template <typename T>
constexpr T kLowest = std::numeric_limits<T>::lowest();

// The rows every type shares: tokenising, the stack and argument names.
template <typename T>
std::vector<Row<T>> CommonRows() {
  // These values and results fit all six types, so none is negative or has a fraction. The sum
  // from "a" to "i" is 45, which shows that the tenth argument, 100, is not used. "a i +" has two
  // arguments, so "a" is pushed and the error names "i". A doubled or outer space and the words
  // "foo", "(" and ")" change nothing.
  return {
      Gives<T>("3 4 +", 7),
      Gives<T>("a b -", 6, {10, 4}),
      Gives<T>("1 2 + 3 *", 9),
      Gives<T>("1  2 +", 3),
      Gives<T>(" 1 2 + ", 3),
      Gives<T>("1 2 + foo", 3),
      Gives<T>("( 1 2 + )", 3),
      Gives<T>("a b + c + d + e + f + g + h + i +", 45, {1, 2, 3, 4, 5, 6, 7, 8, 9, 100}),
      Gives<T>("1 2 max", 2),
      Gives<T>("1 2 min", 1),
      Gives<T>("2 10 ^", 1024),
      Gives<T>("3 floor", 3),
      Gives<T>("1 2\t+", 1) /* "2\t+" is one token, and no literal */,
      Fails<T>("", kInvalid, "math: Expression underflow: "),
      Fails<T>("1 2", kInvalid, "math: Expression overflow: 1 2"),
      Fails<T>("+", kInvalid, "math: Underflow, too few operands."),
      Fails<T>("1 +", kInvalid, "math: Underflow, too few operands."),
      Fails<T>("neg", kInvalid, "math: Underflow, too few operands."),
      Fails<T>("a", kInvalid, "math: Undefined arg 'a': a"),
      Fails<T>("a i +", kInvalid, "math: Undefined arg 'i': a i +", {1, 2}),
      Fails<T>("5 0 /", kInvalid, "math: Divide by 0. a = 5 b = 0."),
      Fails<T>("5 0 //", kInvalid, "math: Divide by 0. a = 5 b = 0."),
      Fails<T>("5 0 %", kInvalid, "math: Divide by 0. a = 5 b = 0."),
  };
}

TEST(MathExpressionTest, Float) {
  using T = float;
  CheckRows(CommonRows<T>());
  // The largest float is about 3.4e38, so 3e38 times 10 and 10 to the 40th both stop at it, while
  // the literal "1e39" becomes infinity. -8 to the power 0.5 is NaN and gives the maximum. For
  // "%", 2^31 is still accepted but 3e9 is beyond it. -2147483648 % 3 is -2, as 2147483648 is 3
  // times 715827882 plus 2.
  CheckRows(std::vector<Row<T>>{
      Gives<T>("7 2 //", 3),
      Gives<T>("-7 2 //", -4),
      Gives<T>("-7 2 %", -1),
      Gives<T>("7 2 /", 3.5f),
      Gives<T>("2.5 round", 3),
      Gives<T>("-2.5 round", -3),
      Gives<T>("2.5 floor", 2),
      Gives<T>("-2.5 ceil", -2),
      Gives<T>("-3 abs", 3),
      Gives<T>("3 neg", -3),
      Gives<T>("5 ~", 0),
      Gives<T>("5 3 &", 0),
      Gives<T>("5 3 xor", 0),
      Gives<T>("1 3 <<", 0),
      Gives<T>("-8 0.5 ^", kMax<T>),
      Gives<T>("3e38 10 *", kMax<T>),
      Gives<T>("-3e38 10 *", kLowest<T>),
      Gives<T>("3e38 -10 *", kLowest<T>),
      Gives<T>("-3e38 -10 *", kMax<T>),
      Gives<T>("0 inf *", 0),
      Gives<T>("10 40 ^", kMax<T>),
      Gives<T>("-10 39 ^", kLowest<T>),
      Gives<T>("1e3", 1000),
      Gives<T>("+5", 5),
      Gives<T>("1e39", std::numeric_limits<T>::infinity()),
      Gives<T>("nan", std::numeric_limits<T>::quiet_NaN()),
      Gives<T>("2147483648 3 %", 1) /* 2^31 converts to 2147483647 */,
      Gives<T>("-2147483648 3 %", -2),
      Fails<T>("+-1", kInvalid, "math: Expression underflow: +-1"),
      Fails<T>("0x10", kInvalid, "math: Expression underflow: 0x10"),
      Fails<T>(" -0X1p3", kInvalid, "math: Expression underflow:  -0X1p3"),
      Fails<T>("1 0 /", kInvalid, "math: Divide by 0. a = 1 b = 0."),
      Fails<T>("1 -0 /", kInvalid, "math: Divide by 0. a = 1 b = -0."),
      Fails<T>("1.5 0 /", kInvalid, "math: Divide by 0. a = 1.5 b = 0."),
      Fails<T>("3e9 2 %", kInvalid, "math: Value outside int32 range"),
      Fails<T>("2 3e9 %", kInvalid, "math: Value outside int32 range"),
      Fails<T>("nan 2 %", kInvalid, "math: Value outside int32 range"),
      Fails<T>("5 0.5 %", kInvalid, "math: Divide by 0. a = 5 b = 0."),
      Fails<T>("-2147483648 -1 %", kRange,
               "math: Integer division overflow. a = -2147483648 b = -1."),
  });
}

TEST(MathExpressionTest, Double) {
  using T = double;
  CheckRows(CommonRows<T>());
  // The bound of "%" is 2^63 here, about 9.22e18, so 9.3e18 is refused. The "1e3" row gives 1000,
  // where the integer types read the same text as hexadecimal and get 483.
  CheckRows(std::vector<Row<T>>{
      Gives<T>("0.1 0.2 +", 0.30000000000000004),
      Gives<T>("-7 2 //", -4),
      Gives<T>("1e308 10 *", kMax<T>),
      Gives<T>("-1e308 10 *", kLowest<T>),
      Gives<T>("-1 0.5 ^", kMax<T>),
      Gives<T>("9 0.5 ^", 3),
      Gives<T>("9223372036854775808 2 %", 1) /* 2^63 converts to 2^63 - 1 */,
      Gives<T>("1e3", 1000),
      Fails<T>("1e20 0 /", kInvalid, "math: Divide by 0. a = 1e+20 b = 0."),
      Fails<T>("nan 0 /", kInvalid, "math: Divide by 0. a = nan b = 0."),
      Fails<T>("9.3e18 2 %", kInvalid, "math: Value outside int64 range"),
      Fails<T>("-9223372036854775808 -1 %", kRange,
               "math: Integer division overflow. a = -9223372036854775808 b = -1."),
  });
}

TEST(MathExpressionTest, SignedSixtyFourBit) {
  using T = int64_t;
  CheckRows(CommonRows<T>());
  // 4611686018427387904 is 2^62, so times 4 it overflows, and its negative times 2 is exactly the
  // minimum. "3 62 <<" sets the top two bits, which reads as -2^63 + 2^62 = -2^62; 7 has one more
  // bit, which is lost, and gives the same. 2 to the power -1 is 0.5 and is cut to 0. "2.5" and
  // "inf" are not integer literals, so nothing is pushed and the expression underflows.
  CheckRows(std::vector<Row<T>>{
      Gives<T>("-7 2 //", -3),
      Gives<T>("-7 2 /", -3),
      Gives<T>("-7 2 %", -1),
      Gives<T>("7 -2 %", 1),
      Gives<T>("-9223372036854775808 abs", kLowest<T>),
      Gives<T>("-5 abs", 5),
      Gives<T>("9223372036854775807 1 +", kLowest<T>),
      Gives<T>("-9223372036854775808 1 -", kMax<T>),
      Gives<T>("4611686018427387904 4 *", kMax<T>),
      Gives<T>("-4611686018427387904 4 *", kLowest<T>),
      Gives<T>("-4611686018427387904 -4 *", kMax<T>),
      Gives<T>("-4611686018427387904 2 *", kLowest<T>) /* exactly the minimum */,
      Gives<T>("2 70 ^", kMax<T>),
      Gives<T>("-2 71 ^", kLowest<T>),
      Gives<T>("2 -1 ^", 0),
      Gives<T>("3 4 ^", 81),
      Gives<T>("1 63 <<", kLowest<T>),
      Gives<T>("3 62 <<", -4611686018427387904) /* the bits above the top are lost */,
      Gives<T>("7 62 <<", -4611686018427387904),
      Gives<T>("1 64 <<", 0),
      Gives<T>("-1 1 <<", 0),
      Gives<T>("1 -1 <<", 0),
      Gives<T>("-8 1 >>", -4),
      Gives<T>("-8 64 >>", 0),
      Gives<T>("8 -1 >>", 0),
      Gives<T>("5 3 &", 1),
      Gives<T>("5 3 |", 7),
      Gives<T>("5 3 xor", 6),
      Gives<T>("0 ~", -1),
      Gives<T>("-3 neg", 3),
      Gives<T>("2 round", 2),
      Gives<T>("ff 1 +", 256),
      Gives<T>("0x10", 16),
      Gives<T>("0X1f", 31),
      Gives<T>("1e3", 483),
      Gives<T>("-ff", -255),
      Fails<T>("2.5", kInvalid, "math: Expression underflow: 2.5"),
      Fails<T>("inf", kInvalid, "math: Expression underflow: inf"),
      Fails<T>("9223372036854775808", kInvalid, "math: Expression underflow: 9223372036854775808"),
      Fails<T>("-9223372036854775808 -1 /", kRange,
               "math: Integer division overflow. a = -9223372036854775808 b = -1."),
      Fails<T>("-9223372036854775808 -1 //", kRange,
               "math: Integer division overflow. a = -9223372036854775808 b = -1."),
      Fails<T>("-9223372036854775808 -1 %", kRange,
               "math: Integer division overflow. a = -9223372036854775808 b = -1."),
      Fails<T>("-9223372036854775808 neg", kRange,
               "math: Negation overflow. a = -9223372036854775808."),
  });
}

TEST(MathExpressionTest, UnsignedSixtyFourBit) {
  using T = uint64_t;
  CheckRows(CommonRows<T>());
  // 2 to the power 64 is one above the maximum and is clamped to it, while 2 to the power 63 must
  // come out exactly. Adding and subtracting wrap instead: 0 minus 1 is the maximum. Sixteen
  // hexadecimal f digits are just the largest value.
  CheckRows(std::vector<Row<T>>{
      Gives<T>("18446744073709551615 2 *", kMax<T>),
      Gives<T>("1 neg", kMax<T>),
      Gives<T>("0 neg", 0),
      Gives<T>("0 1 -", kMax<T>),
      Gives<T>("18446744073709551615 1 +", 0),
      Gives<T>("1 63 <<", uint64_t{1} << 63),
      Gives<T>("1 64 <<", 0),
      Gives<T>("18446744073709551615 63 >>", 1),
      Gives<T>("18446744073709551615 64 >>", 0),
      Gives<T>("2 64 ^", kMax<T>),
      Gives<T>("2 63 ^", uint64_t{1} << 63),
      Gives<T>("18446744073709551615 abs", kMax<T>),
      Gives<T>("10 3 %", 1),
      Gives<T>("18446744073709551615 1 max", kMax<T>),
      Gives<T>("0 ~", kMax<T>),
      Gives<T>("ffffffffffffffff", kMax<T>),
      Fails<T>("-1", kInvalid, "math: Expression underflow: -1"),
  });
}

TEST(MathExpressionTest, SignedThirtyTwoBit) {
  using T = int32_t;
  CheckRows(CommonRows<T>());
  // 65536 times 65536 is 2^32 and is clamped, but 2147483647 plus 1 wraps to the minimum. Shifting
  // -8 right by 31 leaves only copies of the sign bit, -1, while 32 is past the width and gives 0.
  // "ffffffff" is read as 4294967295, which does not fit, and not as the bit pattern of -1.
  CheckRows(std::vector<Row<T>>{
      Gives<T>("a b +", 5, {2, 3}),
      Gives<T>("2147483647 1 +", kLowest<T>),
      Gives<T>("65536 65536 *", kMax<T>),
      Gives<T>("-65536 65536 *", kLowest<T>),
      Gives<T>("-2147483648 abs", kLowest<T>),
      Gives<T>("1 31 <<", kLowest<T>),
      Gives<T>("1 32 <<", 0),
      Gives<T>("-8 31 >>", -1),
      Gives<T>("-8 32 >>", 0),
      Gives<T>("2 31 ^", kMax<T>),
      Gives<T>("-2 31 ^", kLowest<T>),
      Gives<T>("-7 2 //", -3),
      Gives<T>("7fffffff", kMax<T>),
      Fails<T>("2147483648", kInvalid, "math: Expression underflow: 2147483648"),
      Fails<T>("ffffffff", kInvalid, "math: Expression underflow: ffffffff"),
      Fails<T>("-2147483648 -1 /", kRange,
               "math: Integer division overflow. a = -2147483648 b = -1."),
      Fails<T>("-2147483648 neg", kRange, "math: Negation overflow. a = -2147483648."),
  });
}

TEST(MathExpressionTest, UnsignedThirtyTwoBit) {
  using T = uint32_t;
  CheckRows(CommonRows<T>());
  // "ffffffff" fits this type and is its maximum. 4294967296 is one too large, and reading its
  // digits as hexadecimal only gives a larger number, so no value is pushed.
  CheckRows(std::vector<Row<T>>{
      Gives<T>("4294967295 2 *", kMax<T>),
      Gives<T>("1 neg", kMax<T>),
      Gives<T>("4294967295 1 +", 0),
      Gives<T>("1 31 <<", 2147483648u),
      Gives<T>("1 32 <<", 0),
      Gives<T>("4294967295 31 >>", 1),
      Gives<T>("2 32 ^", kMax<T>),
      Gives<T>("ffffffff", kMax<T>),
      Fails<T>("-1", kInvalid, "math: Expression underflow: -1"),
      Fails<T>("4294967296", kInvalid, "math: Expression underflow: 4294967296"),
  });
}

TEST(MathExpressionTest, LongExpressionsRunInPlace) {
  // 1 1 + 1 + ... : 1000 tokens.
  std::string expression = "1";
  // Each round pushes one value and adds it at once, so the stack never holds more than two
  // however long the text is. 1 plus 499 ones is 500.
  for (int i = 0; i < 499; ++i) expression += " 1 +";
  // Adding 0 takes one more push and one more operator through the evaluator without changing the
  // sum.
  expression += " 0";
  expression += " +";
  double result = 0;
  // The empty vector is enough, since the expression names no argument.
  ASSERT_TRUE(EvaluateMathExpression(expression, std::vector<double>{}, &result).ok());
  EXPECT_EQ(result, 500);
}

}  // namespace
}  // namespace vistreo::pirrel
