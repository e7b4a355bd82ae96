// Binary, unary and n-ary operations with their numeric and string conversions,
// math expressions in every type and string substitution, on real transforms.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "exprcore/testing/transform_rows.h"

namespace vistreo::pirrel::testing {
namespace {

using std::string_literals::operator""s;


// A transform over the scalar type table (type id == kind number).
std::string Typed(const std::string& output_value) { return OneInOneOut(output_value, kScalarTypes); }
// `value` with a type id in front.
std::string T(int type_id, const std::string& value) {
  // T puts the type id next to the value's own text, so the result is still the body of one value
  // and fits wherever an untyped one does. T(kI32, Int(3)) is `type_id: 5 ` followed by the
  // constant.
  return absl::StrCat("type_id: ", type_id, " ", value);
}
// A value that yields nothing without being an error: it reads variable 1, the input, and steps to
// field 99, which the empty input of these rows does not have. Reading an undeclared variable such
// as 42 is different, since that stops the run with error 1896.
std::string Missing(int type_id) {
  return T(type_id, "variable_value { variable_id: 1 steps { field_tag: 99 } }");
}
// `op` is the tail of the enum name, and each operand is the full text of a value, with its own
// type id if it needs one. Comparisons are typed through the left operand, so many rows leave the
// right one untyped.
std::string Binary(const std::string& op, const std::string& left, const std::string& right) {
  return "binary_op_value { op: PIRREL_BINARY_OP_TYPE_" + op + " left { " + left + " } right { " +
         right + " } }";
}
// For the TO_ operations the target type is in the op's name and the source type is the operand's
// type id. That is why the conversion rows wrap the operand, not the operation, in T.
std::string Unary(const std::string& op, const std::string& operand) {
  return "unary_op_value { op: PIRREL_UNARY_OP_TYPE_" + op + " operand { " + operand + " } }";
}
// Operands are written in list order, and the order carries meaning: MATH and SUBSTITUTE take
// their expression or format from the first one. An empty list gives an operation with no
// operands, which the "of nothing" rows rely on.
std::string NAry(const std::string& op, std::initializer_list<std::string> operands) {
  std::string out = "n_ary_op_value { op: PIRREL_NARY_OP_TYPE_" + op;
  for (const std::string& o : operands) absl::StrAppend(&out, " operands { ", o, " }");
  return out + " }";
}
// The cast keeps the 64-bit pattern, so Int(-1) is written as 18446744073709551615. Whether that
// reads as -1, as 4294967295 or as the full unsigned number depends on the type id put in front of
// it, not on this helper.
std::string Int(int64_t v) { return ConstVarint(static_cast<uint64_t>(v)); }
// A result read back as field `tag` of exprtest.Scalars ("i32: -1").
Row Gives(std::string name, const std::string& value, int tag, const std::string& text) {
  // The value is wrapped as field `tag` of the output, run on an empty input and compared after
  // decoding as Scalars. An empty `text` expects no field at all, as for an index past the end.
  return {std::move(name), Typed(Wrap(value, tag)), "", Decoded("Scalars", text)};
}
// The value is the output itself and is not wrapped in a message field, so the expected error
// carries no output-field context. Rows that want to show how an error behaves inside a message
// add Wrap themselves.
Row Fails(std::string name, const std::string& value, Expect expect) {
  return {std::move(name), Typed(value), "", std::move(expect)};
}

// Each number serves twice: as a type id handed to T and as the field of Scalars that Gives fills,
// so a kI32 result lands in field 5. They match protobuf's own numbering of field types. Other ids
// appear as literals: 12 for bytes, 14 for an enum, 1001 for a list and 77 for a type that is not
// known.
constexpr int kBool = 8, kI32 = 5, kU32 = 13, kI64 = 3, kU64 = 4, kF = 2, kD = 1, kS = 9;

// The left operand's type decides how both sides are read. The varint 4294967295 is -1 as int32,
// so it is less than 0, but as uint32 it is not. Strings are ordered by length first and by bytes
// only when the lengths match, so "b" sorts before "ab"; a plain lexical comparison would turn
// that row around. Two operands that yield nothing compare equal as int32.
TEST(OperatorsTest, BinaryLogicComparisonsIndexAndMapLookup) {
  // NaN has to fail both EQUAL and LESS_OR_EQUAL. An implementation that worked out "less or
  // equal" as "not greater" would answer true here, because NaN is not greater than 1 either.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // INDEX counts from 0, so index 1 of a, b, c is "b". An index past the end or one that yields
  // nothing gives nothing, while an index of the wrong shape is an error. MAP_LOOKUP yields two
  // values, the key and the value of the entry, and both land in the repeated field 1. The binary
  // LOGICAL_AND evaluates its right side even after a false left side, unlike the n-ary form
  // tested further down.
  CheckRows({
      Gives("and", Binary("LOGICAL_AND", Int(1), Int(2)), kBool, "b: true"),
      Gives("and with a non-varint", Binary("LOGICAL_AND", Int(1), ConstString("x")), kBool,
            "b: false"),
      Gives("or", Binary("LOGICAL_OR", Int(0), Int(5)), kBool, "b: true"),
      Gives("or of nothing", Binary("LOGICAL_OR", Missing(kI32), Missing(kI32)), kBool, "b: false"),
      Gives("int32 operands that yield nothing are equal",
            Binary("EQUAL", Missing(kI32), Missing(kI32)), kBool, "b: true"),
      Gives("int32 reads the low 32 bits signed",
            Binary("LESS", T(kI32, Int(4294967295)), T(kI32, Int(0))), kBool, "b: true"),
      Gives("uint32 reads them unsigned",
            Binary("LESS", T(kU32, Int(4294967295)), T(kU32, Int(0))), kBool, "b: false"),
      Gives("int64", Binary("LESS", T(kI64, Int(-1)), Int(1)), kBool, "b: true"),
      Gives("uint64", Binary("LESS", T(kU64, Int(-1)), Int(1)), kBool, "b: false"),
      Gives("double", Binary("LESS_OR_EQUAL", T(kD, ConstDouble(2.5)), ConstDouble(2.5)), kBool,
            "b: true"),
      Gives("float", Binary("GREATER", T(kF, ConstFloat(2.5f)), ConstFloat(1.5f)), kBool, "b: true"),
      Gives("NaN equals nothing", Binary("EQUAL", T(kD, ConstDouble(nan)), ConstDouble(nan)),
            kBool, "b: false"),
      Gives("NaN is not below or equal", Binary("LESS_OR_EQUAL", T(kD, ConstDouble(nan)),
            ConstDouble(1)), kBool, "b: false"),
      Gives("the shorter string sorts first", Binary("LESS", T(kS, ConstString("b")), ConstString("ab")),
            kBool, "b: true"),
      Gives("equal strings", Binary("GREATER_OR_EQUAL", T(kS, ConstString("ab")), ConstString("ab")),
            kBool, "b: true"),
      Gives("equal strings are not greater", Binary("GREATER", T(kS, ConstString("ab")),
            ConstString("ab")), kBool, "b: false"),
      Gives("strings of one length by bytes", Binary("GREATER", T(kS, ConstString("b")),
            ConstString("a")), kBool, "b: true"),
      Gives("lists compare as their bytes",
            Binary("EQUAL", T(1001, List({Int(1), Int(2)})), List({Int(1), Int(2)})), kBool,
            "b: true"),
      Fails("a comparison without a known type", Binary("EQUAL", T(77, Int(1)), Int(1)),
            ProcessorError(1216, "Numeric conversion did not find expected type info.")),
      Gives("an index", Binary("INDEX", List({ConstString("a"), ConstString("b"), ConstString("c")}),
            Int(1)), kS, R"(s: "b")"),
      Gives("an index past the end", Binary("INDEX", List({ConstString("a")}), Int(1)), kS, ""),
      Gives("an index of nothing", Binary("INDEX", List({ConstString("a")}), Missing(kI32)), kS, ""),
      Fails("an index of bytes", Binary("INDEX", List({ConstString("a")}), ConstString("0")),
            ProcessorError(2141, "Invalid index value DELIMITED")),
      {"a map lookup yields the entry's key and value",
       Typed(Wrap(Binary("MAP_LOOKUP",
                         List({Const(BytesField(1, BytesField(1, "k") + BytesField(2, "v"))),
                               Const(BytesField(1, BytesField(1, "j") + BytesField(2, "w")))}),
                         ConstString("k")))),
       "", Raw(R"(1: "k" 1: "v")")},
      {"a map lookup without a match",
       Typed(Wrap(Binary("MAP_LOOKUP", List({Const(BytesField(1, BytesField(1, "k")))}),
                         ConstString("x")))),
       "", Bytes("")},
      Fails("an operation without op", "binary_op_value { left { " + Int(1) + " } right { " +
            Int(1) + " } }", ProcessorError(1203, "Binary op unsupported.")),
      Fails("both operands are evaluated", Binary("LOGICAL_AND", Int(0),
            "variable_value { variable_id: 42 }"), ProcessorError(1896, "Referenced missing variable id.")),
  });
}

// SIZE goes by the shape of the value: 8 for a varint however small, 4 and 8 for the fixed widths,
// and the byte length for a string. On a list it takes the last value only, so {"abcd", 1} gives 8
// and not 4 or 12. BYTES turns nothing into one empty string, but refuses a number.
TEST(OperatorsTest, UnaryOperations) {
  // One operand that yields three values, so COUNT has to count what the operand yields. Counting
  // operands would give 1.
  const std::string three = List({Int(1), Int(2), Int(3)});
  CheckRows({
      Gives("not true", Unary("LOGICAL_NOT", Int(7)), kBool, "b: false"),
      Gives("not nothing", Unary("LOGICAL_NOT", Missing(kI32)), kBool, "b: true"),
      Gives("count of three", Unary("COUNT", three), kI32, "i32: 3"),
      Gives("count of nothing", Unary("COUNT", Missing(kI32)), kI32, "i32: 0"),
      Gives("size of a varint", Unary("SIZE", Int(1)), kI32, "i32: 8"),
      Gives("size of a three-byte string", Unary("SIZE", ConstString("abc")), kI32, "i32: 3"),
      Gives("size of a fixed32", Unary("SIZE", ConstFloat(1)), kI32, "i32: 4"),
      Gives("size of a fixed64", Unary("SIZE", ConstDouble(1)), kI32, "i32: 8"),
      Gives("size of the last of a list", Unary("SIZE", List({ConstString("abcd"), Int(1)})), kI32,
            "i32: 8"),
      Gives("size of nothing", Unary("SIZE", Missing(kS)), kI32, "i32: 0"),
      {"bytes of a message", Typed(Wrap(Unary("BYTES", ConstString(VarintField(5, 7))))), "",
       Raw("1 { 5: 7 }")},
      {"bytes of nothing", Typed(Wrap(Unary("BYTES", Missing(kS)))), "", Raw(R"(1: "")")},
      Fails("bytes of a number", Unary("BYTES", Int(1)),
            ProcessorError(2200, "Nested value field not found.")),
      Fails("an operation without op", "unary_op_value { operand { " + Int(1) + " } }",
            ProcessorError(1345, "Unary op unsupported: PIRREL_UNARY_OP_TYPE_UNKNOWN")),
  });
}

// Floating values are cut towards zero and then held to the target's range, and NaN becomes 0.
// Integers are clamped as well, with exceptions that must stay: uint64 to int64 and uint32 to
// int32 keep the bits, so the largest unsigned value becomes -1. In the other direction a negative
// number becomes 0, and uint64 to int32 clamps to 2147483647.
TEST(OperatorsTest, NumericConversionsSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The type id and the shape of the constant have to agree, because the conversion reads its
  // operand by the type id. The row with a string under an int32 type shows what a mismatch gives:
  // 0, not an error.
  auto from_double = [](double v) { return T(kD, ConstDouble(v)); };
  // The float rows sit exactly on the edge. A float cannot hold 2147483647 and rounds it to 2^31,
  // so a range check that compares with "greater than the maximum" would let 2^31 through to a
  // cast C++ leaves undefined. The same holds for 2^32 here and for 2^63 as a double.
  auto from_float = [](float v) { return T(kF, ConstFloat(v)); };
  // The two failures at the end differ in cause: a string has type information but is not numeric
  // (1473), while type 77 has no type information (1419). The uint64 to float row uses 16777216,
  // or 2^24, which a float holds exactly, so rounding plays no part in it.
  CheckRows({
      Gives("double 3.9 to int32", Unary("TO_INT32", from_double(3.9)), kI32, "i32: 3"),
      Gives("double -3.9 to int32", Unary("TO_INT32", from_double(-3.9)), kI32, "i32: -3"),
      Gives("NaN to int32", Unary("TO_INT32", from_double(nan)), kI32, "i32: 0"),
      Gives("1e300 to int32", Unary("TO_INT32", from_double(1e300)), kI32, "i32: 2147483647"),
      Gives("-inf to int32", Unary("TO_INT32", from_double(-inf)), kI32, "i32: -2147483648"),
      Gives("double 2147483646.5 to int32", Unary("TO_INT32", from_double(2147483646.5)), kI32,
            "i32: 2147483646"),
      Gives("float 2^31 to int32", Unary("TO_INT32", from_float(2147483648.0f)), kI32,
            "i32: 2147483647"),
      Gives("double -1 to uint32", Unary("TO_UINT32", from_double(-1)), kU32, "u32: 0"),
      Gives("inf to uint32", Unary("TO_UINT32", from_double(inf)), kU32, "u32: 4294967295"),
      Gives("float 2^32 to uint32", Unary("TO_UINT32", from_float(4294967296.0f)), kU32,
            "u32: 4294967295"),
      Gives("double 2^63 to int64", Unary("TO_INT64", from_double(9223372036854775808.0)), kI64,
            "i64: 9223372036854775807"),
      Gives("double -1e19 to int64", Unary("TO_INT64", from_double(-1e19)), kI64,
            "i64: -9223372036854775808"),
      Gives("double 1e30 to uint64", Unary("TO_UINT64", from_double(1e30)), kU64,
            "u64: 18446744073709551615"),
      Gives("double -0.5 to uint64", Unary("TO_UINT64", from_double(-0.5)), kU64, "u64: 0"),
      Gives("double to float", Unary("TO_FLOAT", from_double(0.1)), kF, "f: 0.1"),
      Gives("float to double", Unary("TO_DOUBLE", from_float(1.5f)), kD, "d: 1.5"),
      Gives("int64 to int32 clamps", Unary("TO_INT32", T(kI64, Int(-5000000000))), kI32,
            "i32: -2147483648"),
      Gives("int64 to uint32 clamps", Unary("TO_UINT32", T(kI64, Int(5000000000))), kU32,
            "u32: 4294967295"),
      Gives("int64 to uint64 of a negative", Unary("TO_UINT64", T(kI64, Int(-1))), kU64, "u64: 0"),
      Gives("int64 to double", Unary("TO_DOUBLE", T(kI64, Int(-3))), kD, "d: -3"),
      Gives("uint64 max to int64", Unary("TO_INT64", T(kU64, Int(-1))), kI64, "i64: -1"),
      Gives("uint64 to int32", Unary("TO_INT32", T(kU64, Int(-1))), kI32, "i32: 2147483647"),
      Gives("uint64 to float", Unary("TO_FLOAT", T(kU64, Int(16777216))), kF, "f: 16777216"),
      Gives("int32 -5 to uint32", Unary("TO_UINT32", T(kI32, Int(-5))), kU32, "u32: 0"),
      Gives("int32 -5 to int64", Unary("TO_INT64", T(kI32, Int(-5))), kI64, "i64: -5"),
      Gives("enum -3 to int64", Unary("TO_INT64", T(14, Int(-3))), kI64, "i64: -3"),
      Gives("uint32 4294967295 to int32", Unary("TO_INT32", T(kU32, Int(4294967295))), kI32,
            "i32: -1"),
      Gives("uint32 to uint64", Unary("TO_UINT64", T(kU32, Int(4294967295))), kU64,
            "u64: 4294967295"),
      Gives("an operand of the wrong shape reads as 0", Unary("TO_DOUBLE", T(kI32, ConstString("7"))),
            kD, "d: 0"),
      Fails("from a string", Unary("TO_INT32", T(kS, ConstString("7"))),
            ProcessorError(1473, "Numeric conversion encountered unexpected 'from' type.")),
      Fails("from an unknown type", Unary("TO_INT32", T(77, Int(7))),
            ProcessorError(1419, "Numeric conversion did not find expected type info.")),
  });
}

// CONCAT joins what its operands yield, so one value, a list of two and nothing make three values.
// Both logic operations stop as soon as the answer is known. An empty AND is false, against the
// usual convention that std::all_of follows, so a loop that starts from true needs a case of its
// own for no operands.
TEST(OperatorsTest, NAryConcatAndLogic) {
  // Variable 42 is not declared, so evaluating this operand is an error. The rows that expect a
  // plain result with it in last place pass only if the operation stops before reaching it.
  const std::string fails = "variable_value { variable_id: 42 }";
  CheckRows({
      {"concat", Typed(Wrap(NAry("CONCAT", {Int(1), List({Int(2), Int(3)}), Missing(kI32)}))), "",
       Raw("1: 1 1: 2 1: 3")},
      Gives("and stops at the first false", NAry("LOGICAL_AND", {Int(1), Int(0), fails}), kBool,
            "b: false"),
      Gives("and of trues", NAry("LOGICAL_AND", {Int(1), Int(3)}), kBool, "b: true"),
      Gives("and of nothing is false", NAry("LOGICAL_AND", {}), kBool, "b: false"),
      Gives("or stops at the first true", NAry("LOGICAL_OR", {Int(0), Int(1), fails}), kBool,
            "b: true"),
      Gives("or of nothing", NAry("LOGICAL_OR", {}), kBool, "b: false"),
      Fails("and reaching an error", NAry("LOGICAL_AND", {Int(1), fails}),
            ProcessorError(1896, "Referenced missing variable id.")),
      Fails("an operation without op", "n_ary_op_value { operands { " + Int(1) + " } }",
            ProcessorError(1506, "N-ary op unsupported.")),
  });
}

// Expressions are postfix: "0 5 -" is 0 minus 5, and the letters a and b stand for the first and
// second argument after the expression. The type id on the operation picks the arithmetic. At the
// top of the range int64 wraps to its minimum while uint64 stays at its maximum. Type 77 falls
// back to float, but a string type is an error.
TEST(OperatorsTest, MathInEveryType) {
  // The type id belongs to the operation here, not to its operands, because it is the result type
  // that decides how arguments are read. Under a float type the varint 5 has the wrong shape and
  // reads as 0.
  auto math = [](int type_id, const std::string& expression,
                 std::initializer_list<std::string> arguments) {
    // The expression must be the first operand. The arguments appended after it are then numbered
    // from a.
    std::string out = absl::StrCat("type_id: ", type_id, " n_ary_op_value { op: PIRREL_NARY_OP_TYPE_MATH",
                                   " operands { ", ConstString(expression), " }");
    for (const std::string& a : arguments) absl::StrAppend(&out, " operands { ", a, " }");
    return out + " }";
  };
  // Errors of the evaluator begin with "math:" in place of the processor's own prefix and gain no
  // output-field context, even inside Wrap. Dividing -9223372036854775808 by -1 would give 2^63,
  // one more than int64 can hold, hence code 11 instead of a wrapped result. In the exact-bytes
  // row \x08 is the tag of field 1 as a varint and \x0c is 12.
  CheckRows({
      Gives("int32 adds its arguments", math(kI32, "a b +", {Int(2), Int(3)}), kI32, "i32: 5"),
      Gives("the other op number behaves the same",
            T(kI32, NAry("MATH_EXPRESSION", {ConstString("a b +"), Int(2), Int(3)})), kI32, "i32: 5"),
      Gives("int32 results are sign-extended", math(kI32, "0 5 -", {}), kI32, "i32: -5"),
      Gives("uint32 results are zero-extended", math(kU32, "0 1 -", {}), kU32, "u32: 4294967295"),
      Gives("int64 wraps", math(kI64, "9223372036854775807 1 +", {}), kI64,
            "i64: -9223372036854775808"),
      Gives("uint64 saturates", math(kU64, "18446744073709551615 a *", {Int(2)}), kU64,
            "u64: 18446744073709551615"),
      Gives("double", math(kD, "a b /", {ConstDouble(1), ConstDouble(4)}), kD, "d: 0.25"),
      Gives("float", math(kF, "a 2 *", {ConstFloat(1.25f)}), kF, "f: 2.5"),
      Gives("without a type the result is a float", math(77, "7 2 //", {}), kF, "f: 3"),
      Gives("arguments are read in the result type", math(kF, "a", {Int(5)}), kF, "f: 0"),
      {"an integer result lands as a varint", Typed(Wrap(math(kI32, "3 4 *", {}))), "",
       Bytes("\x08\x0c"s)},
      Fails("a string result type with arguments", math(kS, "a", {Int(1)}),
            ProcessorError(1617, "Math operation did not find expected type info.")),
      Fails("a string result type without arguments", math(kS, "1", {}),
            ProcessorError(1677, "Math operation did not find expected type info.")),
      Fails("an expression that is no string",
            T(kI32, NAry("MATH", {Int(1), Int(2)})), Error(3, "math: Expression underflow: ")),
      Fails("division by zero reaches the caller with code 3", math(kI32, "a 0 /", {Int(7)}),
            Error(3, "math: Divide by 0. a = 7 b = 0.")),
      Fails("integer division overflow has code 11",
            math(kI64, "-9223372036854775808 -1 /", {}),
            Error(11, "math: Integer division overflow. a = -9223372036854775808 b = -1.")),
      Fails("math errors get no output-field context", Wrap(math(kI32, "neg", {})),
            Error(3, "math: Underflow, too few operands.")),
  });
}

// A placeholder is a dollar and one digit, counted from 0, so "$10" is argument 1 followed by the
// character 0, and "$$" is a literal dollar. Arguments are printed by type: the same Int(-1) gives
// 4294967295 as uint32 and 18446744073709551615 as uint64. Floating values keep six significant
// digits, so 123456789 prints as 1.23457e+08, and NaN prints without its sign.
TEST(OperatorsTest, StringSubstitution) {
  // The format is operand 0 of the operation, so $0 refers to the second operand. The format
  // carries no type id, but each argument needs one.
  auto sub = [](const std::string& format, std::initializer_list<std::string> arguments) {
    std::string out = "n_ary_op_value { op: PIRREL_NARY_OP_TYPE_SUBSTITUTE operands { " +
                      ConstString(format) + " }";
    for (const std::string& a : arguments) absl::StrAppend(&out, " operands { ", a, " }");
    return out + " }";
  };
  // Arguments are turned into text by their type id, so even a string has to say that it is one.
  // With the unknown type 77 the same kind of constant fails with error 2028.
  auto text = [](const std::string& s) { return T(kS, ConstString(s)); };
  // `result` is pasted between quotes without escaping, so it must not hold a quote or a
  // backslash. An empty result still expects field 1 to be present with an empty string:
  // substitution yields a value even when there is no text in it.
  auto gives = [&](std::string name, const std::string& value, const std::string& result) {
    return Row{std::move(name), Typed(Wrap(value)), "", Raw("1: \"" + result + "\"")};
  };
  // This has to be a std::string, because the rows join it to literals with + and two literals
  // cannot be added.
  const std::string strings = "strings:";
  // Bad formats and missing arguments report code 2 under the "strings:" prefix, with no
  // output-field context even inside Wrap. Arguments whose type cannot be printed are reported by
  // the processor itself, with its own prefix. The wording differs between messages ("string" in
  // one, "strings" in the others) and is compared as it stands.
  CheckRows({
      gives("hello", sub("Hello $0!", {text("World")}), "Hello World!"),
      gives("arguments in any order", sub("$1$0", {text("a"), text("b")}), "ba"),
      gives("an argument twice", sub("$0$0", {text("a")}), "aa"),
      gives("one digit only", sub("$10", {text("a"), text("b")}), "b0"),
      gives("dollars", sub("$$5", {}), "$5"),
      gives("no dollar", sub("plain", {}), "plain"),
      gives("an empty result", sub("$0", {text("")}), ""),
      gives("integers", sub("$0 $1 $2 $3", {T(kI32, Int(-5)), T(kU32, Int(-1)), T(kI64, Int(-7)),
                                          T(kU64, Int(-1))}),
            "-5 4294967295 -7 18446744073709551615"),
      gives("floating values in six digits",
            sub("$0 $1 $2 $3", {T(kD, ConstDouble(0.1)), T(kD, ConstDouble(1e20)),
                                T(kF, ConstFloat(1.5f)), T(kD, ConstDouble(123456789))}),
            "0.1 1e+20 1.5 1.23457e+08"),
      gives("nan and infinities", sub("$0 $1 $2", {T(kD, ConstDouble(-std::nan(""))),
                                                   T(kD, ConstDouble(INFINITY)),
                                                   T(kF, ConstFloat(-INFINITY))}),
            "nan inf -inf"),
      gives("booleans", sub("$0$1", {T(kBool, Int(1)), T(kBool, Int(0))}), "10"),
      gives("a format that is no string", "n_ary_op_value { op: PIRREL_NARY_OP_TYPE_SUBSTITUTE "
            "operands { " + Int(1) + " } }", ""),
      Fails("an enum argument", sub("$0", {T(14, Int(1))}),
            ProcessorError(2083, "String conversion found unexpected type.")),
      Fails("a bytes argument", sub("$0", {T(12, ConstString("x"))}),
            ProcessorError(2083, "String conversion found unexpected type.")),
      Fails("an argument of unknown type", sub("$0", {T(77, ConstString("x"))}),
            ProcessorError(2028, "String conversion did not find expected type info.")),
      Fails("a trailing dollar", sub("$", {}),
            Error(2, strings + "37: String Substitution Error: Invalid string substitute format "
                               "string: $")),
      Fails("a dollar before another character, inside a message", Wrap(sub("$x", {})),
            Error(2, strings + "57: String Substitution Error: Invalid strings substitute format "
                               "string: $x")),
      Fails("a missing argument", sub("$2", {text("a"), text("b")}),
            Error(2, strings + "47: String Substitution Error: Invalid strings substitute format "
                               "string: asked for 2, but only 2 were given. Full format string "
                               "was: $2")),
      Fails("no arguments at all", sub("a $0", {}),
            Error(2, strings + "47: String Substitution Error: Invalid strings substitute format "
                               "string: asked for 0, but only 0 were given. Full format string "
                               "was: a $0")),
  });
}

}  // namespace
}  // namespace vistreo::pirrel::testing
