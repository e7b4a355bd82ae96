// Binary, unary and n-ary operations, numeric and string conversions.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "absl/strings/str_cat.h"
#include "exprcore/math/math_expression.h"
#include "exprcore/errors/error_stream.h"
#include "exprcore/processor/map_entry.h"
#include "base/status/status_builder.h"
#include "exprcore/processor/transform_processor.h"
#include "exprcore/strings/substitute.h"

namespace vistreo::pirrel {
namespace {

template <typename T>
bool Compare(BinaryOpType op, T left, T right) {
  // The default case is greater-or-equal: EvaluateBinary lets just the five comparison operators
  // through to here. Each case uses its own operator instead of negating another, so for floating
  // types a comparison with NaN is false whatever the operator.
  switch (op) {
    case PIRREL_BINARY_OP_TYPE_EQUAL:
      return left == right;
    case PIRREL_BINARY_OP_TYPE_LESS:
      return left < right;
    case PIRREL_BINARY_OP_TYPE_LESS_OR_EQUAL:
      return left <= right;
    case PIRREL_BINARY_OP_TYPE_GREATER:
      return left > right;
    default:
      return left >= right;
  }
}

// Values without a numeric type compare as their serialized fields: tags and
// lengths included, so strings shorter than 128 bytes order by length first.
bool CompareBytes(BinaryOpType op, absl::string_view left, absl::string_view right) {
  // Both operands were evaluated as field 1, so two strings have the same tag and their lengths
  // decide next: "b" is 0A 01 62 and "aa" is 0A 02 61 61, which makes "b" less than "aa". Negating
  // the opposite test works here because byte strings, unlike floats, have a total order.
  switch (op) {
    case PIRREL_BINARY_OP_TYPE_EQUAL:
      return left == right;
    case PIRREL_BINARY_OP_TYPE_LESS:
      return left < right;
    case PIRREL_BINARY_OP_TYPE_LESS_OR_EQUAL:
      return !(right < left);
    case PIRREL_BINARY_OP_TYPE_GREATER:
      return right < left;
    default:
      return !(left < right);
  }
}

// A converted number ready to be appended: FIXED32 for floats, FIXED64 for
// doubles, VARINT (the 64-bit pattern) for the integer targets.
struct Converted {
  // Picks the Add call that NumericConvert makes at the end. For kFixed32 the value sits in the
  // low 32 bits of `bits`.
  WireKind kind;
  uint64_t bits;
};

// The bit pattern is kept, not the numeric value: 1.0f becomes 0x3F800000, widened with zeros.
Converted Float(float f) { return {WireKind::kFixed32, std::bit_cast<uint32_t>(f)}; }
Converted Double(double d) { return {WireKind::kFixed64, std::bit_cast<uint64_t>(d)}; }
// Negative values are sign-extended to 64 bits, so -1 becomes 64 one bits. That is also how
// protobuf writes a negative int32 as a varint.
Converted Signed(int64_t v) { return {WireKind::kVarint, static_cast<uint64_t>(v)}; }
Converted Unsigned(uint64_t v) { return {WireKind::kVarint, v}; }

// Floating values to the integer targets: NaN gives 0, values at or beyond a
// bound saturate, everything else is truncated toward zero. Every cast below is
// of a value strictly inside the target's range.
Converted FromFloating(double x, bool from_float, UnaryOpType op) {
  // The floating targets leave before the NaN test and the bounds, because they can hold NaN and
  // the infinities themselves.
  switch (op) {
    case PIRREL_UNARY_OP_TYPE_TO_FLOAT:
      return Float(static_cast<float>(x));
    case PIRREL_UNARY_OP_TYPE_TO_DOUBLE:
      return Double(x);
    default:
      break;
  }
  // Must come before the bounds: each comparison with NaN is false, so NaN would pass them all and
  // reach a cast whose result is undefined.
  if (std::isnan(x)) return Unsigned(0);
  switch (op) {
    case PIRREL_UNARY_OP_TYPE_TO_INT32: {
      // A float cannot hold 2147483647; its neighbours are 2147483520 and 2147483648, hence the
      // power of two for float sources. A double holds the limit exactly: 2147483646.9 is cast to
      // 2147483646, while 2147483647.5 saturates to 2147483647, the same number truncation would
      // give.
      const double upper = from_float ? 2147483648.0 : 2147483647.0;
      if (x >= upper) return Signed(std::numeric_limits<int32_t>::max());
      if (x <= -2147483648.0) return Signed(std::numeric_limits<int32_t>::min());
      return Signed(static_cast<int32_t>(x));
    }
    case PIRREL_UNARY_OP_TYPE_TO_UINT32: {
      // Same split as for int32: the largest float below 4294967296 is 4294967040, while a double
      // can hold 4294967295 itself.
      const double upper = from_float ? 4294967296.0 : 4294967295.0;
      if (x >= upper) return Unsigned(std::numeric_limits<uint32_t>::max());
      // Zero and all negative values, -0.5 included, end here. A value such as 0.5 goes on to the
      // cast and is truncated to 0.
      if (x <= 0) return Unsigned(0);
      return Unsigned(static_cast<uint32_t>(x));
    }
    case PIRREL_UNARY_OP_TYPE_TO_INT64:
      // The int64 maximum has no exact double, but 2^63 does, so the test is against 2^63. The
      // largest double below it is 2^63 - 1024, which fits the cast.
      if (x >= 9223372036854775808.0) return Signed(std::numeric_limits<int64_t>::max());
      if (x <= -9223372036854775808.0) return Signed(std::numeric_limits<int64_t>::min());
      return Signed(static_cast<int64_t>(x));
    default:  // TO_UINT64
      // As for int64, the bound is the power of two, 2^64. The largest double below it is 2^64 -
      // 2048, so the cast stays in range.
      if (x >= 18446744073709551616.0) return Unsigned(std::numeric_limits<uint64_t>::max());
      if (x <= 0) return Unsigned(0);
      return Unsigned(static_cast<uint64_t>(x));
  }
}

// Takes int64 sources, and int32 and enum sources widened to 64 bits. Narrower integer targets
// saturate instead of wrapping: 5000000000 to int32 gives 2147483647. Floating targets round when
// the value has too many digits: 16777217 to float gives 16777216.
Converted FromSigned(int64_t v, UnaryOpType op) {
  switch (op) {
    case PIRREL_UNARY_OP_TYPE_TO_FLOAT:
      return Float(static_cast<float>(v));
    case PIRREL_UNARY_OP_TYPE_TO_DOUBLE:
      return Double(static_cast<double>(v));
    case PIRREL_UNARY_OP_TYPE_TO_INT32:
      return Signed(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
    case PIRREL_UNARY_OP_TYPE_TO_UINT32:
      // The uint32 maximum fits in int64_t, so the clamp runs on signed values and turns negatives
      // into 0 before the cast to unsigned: -5 gives 0, not a huge number.
      return Unsigned(static_cast<uint64_t>(
          std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max())));
    case PIRREL_UNARY_OP_TYPE_TO_INT64:
      return Signed(v);
    default:  // TO_UINT64
      return Unsigned(v < 0 ? 0 : static_cast<uint64_t>(v));
  }
}

// Unsigned sources need no lower bound, so the narrower integer targets take a plain minimum. The
// 64-bit targets have no clamp at all: 18446744073709551615 to int64 reads back as -1, whereas
// FromSigned turns -1 to uint64 into 0.
Converted FromUnsigned(uint64_t v, UnaryOpType op) {
  switch (op) {
    case PIRREL_UNARY_OP_TYPE_TO_FLOAT:
      return Float(static_cast<float>(v));
    case PIRREL_UNARY_OP_TYPE_TO_DOUBLE:
      return Double(static_cast<double>(v));
    case PIRREL_UNARY_OP_TYPE_TO_INT32:
      return Signed(std::min<uint64_t>(v, std::numeric_limits<int32_t>::max()));
    case PIRREL_UNARY_OP_TYPE_TO_UINT32:
      return Unsigned(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
    default:  // TO_INT64 and TO_UINT64 keep the 64 bits
      return Unsigned(v);
  }
}

// Six significant digits in the C library's %g form; NaN of either sign is "nan".
std::string FormatFloating(double d) {
  // Handled apart because a C library may print the sign of a NaN, as "-nan".
  if (std::isnan(d)) return "nan";
  // The longest %g output has 13 characters, as in "-1.23457e-308", so 32 bytes are enough and `n`
  // is the full length. 1234567 gives "1.23457e+06" and 0.5 gives "0.5".
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof(buffer), "%g", d);
  return std::string(buffer, static_cast<size_t>(n));
}

// The kinds RunMath has an instantiation for. Bool, enum and string fall to the default, so
// EvaluateMath reports an error for them before it picks a number type.
bool IsMathKind(int kind) {
  switch (kind) {
    case PIRREL_TYPE_DOUBLE:
    case PIRREL_TYPE_FLOAT:
    case PIRREL_TYPE_INT64:
    case PIRREL_TYPE_UINT64:
    case PIRREL_TYPE_INT32:
    case PIRREL_TYPE_UINT32:
      return true;
    default:
      return false;
  }
}

template <typename T>
T ReadAs(const WireFieldSet& set) {
  // T must be one of these six types: any other would reach the end of the function without a
  // return value. The set is read as T whatever type its operand declared.
  if constexpr (std::is_same_v<T, double>) return set.ReadSingleDouble();
  if constexpr (std::is_same_v<T, float>) return set.ReadSingleFloat();
  if constexpr (std::is_same_v<T, int64_t>) return set.ReadSingleInt64();
  if constexpr (std::is_same_v<T, uint64_t>) return set.ReadSingleUint64();
  if constexpr (std::is_same_v<T, int32_t>) return set.ReadSingleInt32();
  if constexpr (std::is_same_v<T, uint32_t>) return set.ReadSingleUint32();
}

template <typename T>
void AppendNumber(int32_t number, T value, WireFieldSet* target) {
  // The floating branches must stay ahead of the signed one, because std::is_signed_v is also true
  // for float and double: 2.5 would be cast to the integer 2.
  if constexpr (std::is_same_v<T, double>) {
    target->AddFixed64(number, std::bit_cast<uint64_t>(value));
  } else if constexpr (std::is_same_v<T, float>) {
    target->AddFixed32(number, std::bit_cast<uint32_t>(value));
  } else if constexpr (std::is_signed_v<T>) {
    // Going through int64_t sign-extends an int32_t, so -1 has the same 64-bit pattern here as in
    // Signed().
    target->AddVarint(number, static_cast<uint64_t>(static_cast<int64_t>(value)));
  } else {
    target->AddVarint(number, static_cast<uint64_t>(value));
  }
}

// Computes wholly in T: each argument is read as T, and the result is appended in the wire form of
// T. When the expression fails, the error returns before the append, so `target` gets no field.
template <typename T>
absl::Status RunMath(absl::string_view expression, const std::vector<const WireFieldSet*>& args,
                     int32_t number, WireFieldSet* target) {
  std::vector<T> arguments;
  arguments.reserve(args.size());
  for (const WireFieldSet* set : args) arguments.push_back(ReadAs<T>(*set));
  T result;
  RETURN_IF_ERROR(EvaluateMathExpression(expression, arguments, &result));
  AppendNumber(number, result, target);
  return absl::OkStatus();
}

}  // namespace

absl::Status TransformProcessor::EvaluateBinary(const BinaryOpValue& value, int32_t number,
                                                WireFieldSet* target) {
  // Both operands are evaluated, each as field 1 of its own set, before the operator is looked at.
  // So an error in the right operand is returned even when the left one already decides an AND or
  // OR; the n-ary forms stop early instead.
  WireFieldSet left = NewSet();
  WireFieldSet right = NewSet();
  RETURN_IF_ERROR(EvaluateValue(value.left(), 1, &left, false));
  RETURN_IF_ERROR(EvaluateValue(value.right(), 1, &right, false));
  const BinaryOpType op = value.op();
  switch (op) {
    case PIRREL_BINARY_OP_TYPE_LOGICAL_AND:
      target->AddVarint(number, left.ReadSingleBool() && right.ReadSingleBool());
      return absl::OkStatus();
    case PIRREL_BINARY_OP_TYPE_LOGICAL_OR:
      target->AddVarint(number, left.ReadSingleBool() || right.ReadSingleBool());
      return absl::OkStatus();
    case PIRREL_BINARY_OP_TYPE_INDEX: {
      const WireField* index_field = right.FindLast(1);
      // An operand that yields no index is not an error: the operation succeeds and adds nothing,
      // just as it does for an element that is not found.
      if (index_field == nullptr) return absl::OkStatus();
      int32_t index;
      RETURN_IF_ERROR(IndexValue(*index_field, &index));
      const WireField* element = left.FindNth(1, static_cast<size_t>(index));
      if (element != nullptr) {
        // The element carries number 1 from the evaluation above, so a copy is renumbered and the
        // field in `left` stays as it is.
        WireField copy = *element;
        copy.number = number;
        target->AddCopy(copy);
      }
      return absl::OkStatus();
    }
    case PIRREL_BINARY_OP_TYPE_MAP_LOOKUP: {
      // The entries of the map are the fields numbered 1 in `left`. Without a key the lookup
      // succeeds with no output.
      const WireField* key = right.FindLast(1);
      if (key == nullptr) return absl::OkStatus();
      WireFieldSet entry = NewSet();
      // Filled whether or not the key is found, and charged before anything is appended. Passing
      // three entries of two fields each costs 6 steps, on a miss as well.
      uint64_t fields_read = 0;
      const bool found = internal::FindMapEntry(left, 1, internal::MapKey::Of(*key), &entry, &fields_read) != nullptr;
      // The search decodes every entry it passes, which a map of large entries
      // makes far more work than the one step of this value: it counts.
      if (budget_ != nullptr) RETURN_IF_ERROR(budget_->TakeSteps(fields_read));
      // A matching entry without a field 2 counts as not found, since FindMapEntry returns null
      // for it; nothing is added then.
      if (found) {
        // The whole matching entry: its key, then its value.
        WireFieldSet::AppendRenumbered(entry, number, target);
      }
      return absl::OkStatus();
    }
    case PIRREL_BINARY_OP_TYPE_EQUAL:
    case PIRREL_BINARY_OP_TYPE_LESS:
    case PIRREL_BINARY_OP_TYPE_LESS_OR_EQUAL:
    case PIRREL_BINARY_OP_TYPE_GREATER:
    case PIRREL_BINARY_OP_TYPE_GREATER_OR_EQUAL:
      break;
    default:
      return MakeProcessorError("Binary op unsupported.", PublishedLine(1203));
  }

  // The type of the left operand alone decides how both sides are read; the type of the right one
  // is not consulted.
  const std::optional<int> kind = TypeKindOf(value.left().type_id());
  if (!kind.has_value()) {
    return MakeProcessorError("Numeric conversion did not find expected type info.",
                              PublishedLine(1216));
  }
  bool result;
  switch (*kind) {
    case PIRREL_TYPE_DOUBLE:
      result = Compare(op, left.ReadSingleDouble(), right.ReadSingleDouble());
      break;
    case PIRREL_TYPE_FLOAT:
      result = Compare(op, left.ReadSingleFloat(), right.ReadSingleFloat());
      break;
    case PIRREL_TYPE_INT64:
      result = Compare(op, left.ReadSingleInt64(), right.ReadSingleInt64());
      break;
    case PIRREL_TYPE_UINT64:
      result = Compare(op, left.ReadSingleUint64(), right.ReadSingleUint64());
      break;
    case PIRREL_TYPE_INT32:
      result = Compare(op, left.ReadSingleInt32(), right.ReadSingleInt32());
      break;
    case PIRREL_TYPE_UINT32:
      result = Compare(op, left.ReadSingleUint32(), right.ReadSingleUint32());
      break;
    default:
      // Bools, enums and strings have no case above and are compared here. An operand that
      // evaluated to no fields has nothing to serialize, so it is not equal to one that holds an
      // explicit zero.
      result = CompareBytes(op, left.SerializeToArena().view(), right.SerializeToArena().view());
      break;
  }
  target->AddVarint(number, result ? 1 : 0);
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateUnary(const UnaryOpValue& value, int32_t number,
                                               WireFieldSet* target) {
  WireFieldSet operand = NewSet();
  RETURN_IF_ERROR(EvaluateValue(value.operand(), 1, &operand, false));
  const UnaryOpType op = value.op();
  switch (op) {
    case PIRREL_UNARY_OP_TYPE_LOGICAL_NOT:
      target->AddVarint(number, operand.ReadSingleBool() ? 0 : 1);
      return absl::OkStatus();
    case PIRREL_UNARY_OP_TYPE_COUNT:
      // Counts the fields the operand produced, so a repeated value gives its number of elements
      // and an empty one gives 0.
      target->AddVarint(number, operand.size());
      return absl::OkStatus();
    case PIRREL_UNARY_OP_TYPE_SIZE: {
      // Size of the last field alone, payload without tag or length; an empty operand gives 0. A
      // varint counts as 8 however few bytes its encoding takes, so the value 1 has size 8 and the
      // string "abc" has size 3.
      uint64_t size = 0;
      if (!operand.empty()) {
        const WireField& last = operand.at(operand.size() - 1);
        switch (last.kind) {
          case WireKind::kLengthDelimited:
            size = last.bytes.size;
            break;
          case WireKind::kFixed32:
            size = 4;
            break;
          case WireKind::kFixed64:
          case WireKind::kVarint:
            size = 8;
            break;
        }
      }
      target->AddVarint(number, size);
      return absl::OkStatus();
    }
    case PIRREL_UNARY_OP_TYPE_BYTES: {
      WireFieldSet message = NewSet();
      RETURN_IF_ERROR(SingleMessageInto(operand, &message));
      StoreMessage(message, number, target);
      return absl::OkStatus();
    }
    case PIRREL_UNARY_OP_TYPE_TO_FLOAT:
    case PIRREL_UNARY_OP_TYPE_TO_DOUBLE:
    case PIRREL_UNARY_OP_TYPE_TO_INT32:
    case PIRREL_UNARY_OP_TYPE_TO_UINT32:
    case PIRREL_UNARY_OP_TYPE_TO_INT64:
    case PIRREL_UNARY_OP_TYPE_TO_UINT64: {
      // The wire kind cannot tell a signed varint from an unsigned one, so the source type must
      // come from the operand's type id. A missing type is an error here, whereas EvaluateMath
      // falls back to float.
      const std::optional<int> kind = TypeKindOf(value.operand().type_id());
      if (!kind.has_value()) {
        return MakeProcessorError("Numeric conversion did not find expected type info.",
                                  PublishedLine(1419));
      }
      RETURN_IF_ERROR(NumericConvert(operand, *kind, op, number, target));
      return absl::OkStatus();
    }
    default:
      return MakeProcessorError(absl::StrCat("Unary op unsupported: ", UnaryOpType_Name(op)),
                                PublishedLine(1345));
  }
}

// The source kind picks how the operand is read and which of the three From functions converts it;
// `op` picks the target inside that function. The result is appended once, after the switch, so an
// unexpected source kind leaves `target` unchanged.
absl::Status TransformProcessor::NumericConvert(const WireFieldSet& operand, int from_kind,
                                                UnaryOpType op, int32_t number,
                                                WireFieldSet* target) {
  Converted converted;
  switch (from_kind) {
    case PIRREL_TYPE_DOUBLE:
      converted = FromFloating(operand.ReadSingleDouble(), false, op);
      break;
    case PIRREL_TYPE_FLOAT:
      // Widening a float to double is exact, so one function serves both sources; the flag tells
      // it which bound to use.
      converted = FromFloating(operand.ReadSingleFloat(), true, op);
      break;
    case PIRREL_TYPE_INT64:
      converted = FromSigned(operand.ReadSingleInt64(), op);
      break;
    case PIRREL_TYPE_UINT64:
      converted = FromUnsigned(operand.ReadSingleUint64(), op);
      break;
    case PIRREL_TYPE_INT32:
    case PIRREL_TYPE_ENUM:
      converted = FromSigned(operand.ReadSingleInt32(), op);
      break;
    // Unlike the other integer sources, this one wraps for int32: 4294967295 gives -1, while the
    // same number from a uint64 source saturates to 2147483647.
    case PIRREL_TYPE_UINT32:
      // To int32 the same 32 bits are read as signed.
      converted = op == PIRREL_UNARY_OP_TYPE_TO_INT32
                      ? Signed(static_cast<int32_t>(operand.ReadSingleUint32()))
                      : FromUnsigned(operand.ReadSingleUint32(), op);
      break;
    default:
      return MakeProcessorError("Numeric conversion encountered unexpected 'from' type.",
                                PublishedLine(1473));
  }
  switch (converted.kind) {
    case WireKind::kFixed32:
      target->AddFixed32(number, static_cast<uint32_t>(converted.bits));
      break;
    case WireKind::kFixed64:
      target->AddFixed64(number, converted.bits);
      break;
    default:
      target->AddVarint(number, converted.bits);
      break;
  }
  return absl::OkStatus();
}

// Turns one evaluated operand into text for EvaluateSubstitute, by its declared type. `text` is a
// view: of an arena copy for numbers and bools, since `converted` dies on return, and of the
// operand's own bytes for strings. The caller clears the operand set while it still holds such
// views, so the bytes must not belong to the set.
absl::Status TransformProcessor::StringConvert(const WireFieldSet& operand, int32_t type_id,
                                               ByteView* text) {
  const std::optional<int> kind = TypeKindOf(type_id);
  if (!kind.has_value()) {
    return MakeProcessorError("String conversion did not find expected type info.",
                              PublishedLine(2028));
  }
  std::string converted;
  switch (*kind) {
    case PIRREL_TYPE_DOUBLE:
      converted = FormatFloating(operand.ReadSingleDouble());
      break;
    case PIRREL_TYPE_FLOAT:
      converted = FormatFloating(operand.ReadSingleFloat());
      break;
    case PIRREL_TYPE_INT64:
      converted = absl::StrCat(operand.ReadSingleInt64());
      break;
    case PIRREL_TYPE_UINT64:
      converted = absl::StrCat(operand.ReadSingleUint64());
      break;
    case PIRREL_TYPE_INT32:
      converted = absl::StrCat(operand.ReadSingleInt32());
      break;
    case PIRREL_TYPE_UINT32:
      converted = absl::StrCat(operand.ReadSingleUint32());
      break;
    // Bools become the digits 1 and 0, not words.
    case PIRREL_TYPE_BOOL:
      converted.assign(1, operand.ReadSingleBool() ? '1' : '0');
      break;
    case PIRREL_TYPE_STRING:
      *text = operand.ReadSingleBytes();
      return absl::OkStatus();
    // An enum ends here too, although NumericConvert accepts one as a source.
    default:
      return MakeProcessorError("String conversion found unexpected type.", PublishedLine(2083));
  }
  *text = CopyToArena(converted);
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateNAry(const Value& value, int32_t number,
                                              WireFieldSet* target) {
  const NAryOpValue& nary = value.n_ary_op_value();
  switch (nary.op()) {
    case PIRREL_NARY_OP_TYPE_CONCAT:
      // Operands append straight to `target` under the same number, so their order is the order of
      // the output. If one fails, the fields of those before it are already in `target`.
      for (const Value& operand : nary.operands()) {
        RETURN_IF_ERROR(EvaluateValue(operand, number, target, false));
      }
      return absl::OkStatus();
    case PIRREL_NARY_OP_TYPE_LOGICAL_AND:
    case PIRREL_NARY_OP_TYPE_LOGICAL_OR: {
      // Stops at the first operand that decides; with no operands both give 0.
      const bool is_and = nary.op() == PIRREL_NARY_OP_TYPE_LOGICAL_AND;
      bool result = false;
      WireFieldSet scratch = NewSet();
      for (int i = 0; i < nary.operands_size(); ++i) {
        // Without this an operand that yields nothing would read the truth value left by the one
        // before it.
        scratch.Clear();
        RETURN_IF_ERROR(EvaluateValue(nary.operands(i), 1, &scratch, false));
        const bool truth = scratch.ReadSingleBool();
        if (is_and && !truth) {
          result = false;
          break;
        }
        if (!is_and && truth) {
          result = true;
          break;
        }
        // Reached when the operand did not decide: true so far for AND, false so far for OR. AND
        // over 1, 1 ends as true; AND over 1, 0 stops at the second operand with false.
        result = is_and;
      }
      target->AddVarint(number, result ? 1 : 0);
      return absl::OkStatus();
    }
    case PIRREL_NARY_OP_TYPE_MATH:
    case PIRREL_NARY_OP_TYPE_MATH_EXPRESSION:
      // Gets the whole value, not just `nary`, because the type id that picks the number type sits
      // on the value.
      RETURN_IF_ERROR(EvaluateMath(value, number, target));
      return absl::OkStatus();
    case PIRREL_NARY_OP_TYPE_SUBSTITUTE:
      RETURN_IF_ERROR(EvaluateSubstitute(nary, number, target));
      return absl::OkStatus();
    default:
      return MakeProcessorError("N-ary op unsupported.", PublishedLine(1506));
  }
}

absl::Status TransformProcessor::EvaluateMath(const Value& value, int32_t number,
                                              WireFieldSet* target) {
  const NAryOpValue& nary = value.n_ary_op_value();
  // A missing type, or one of kind 0, computes in float.
  int kind = TypeKindOf(value.type_id()).value_or(PIRREL_TYPE_FLOAT);
  if (kind == PIRREL_TYPE_UNKNOWN) kind = PIRREL_TYPE_FLOAT;

  WireFieldSet expression_set = NewSet();
  // Operand 0 is the expression and the rest are its arguments. With no operands the expression is
  // read from an empty set.
  if (nary.operands_size() > 0) {
    RETURN_IF_ERROR(EvaluateValue(nary.operands(0), 1, &expression_set, false));
  }
  const absl::string_view expression = expression_set.ReadSingleBytes().view();

  std::vector<WireFieldSet> argument_sets;
  argument_sets.reserve(nary.operands_size());
  for (int i = 1; i < nary.operands_size(); ++i) {
    argument_sets.push_back(NewSet());
    RETURN_IF_ERROR(EvaluateValue(nary.operands(i), 1, &argument_sets.back(), false));
    // Checked after the first argument has been evaluated, so an error from that argument is
    // reported ahead of the bad type, and later arguments are not evaluated.
    if (!IsMathKind(kind)) {
      return MakeProcessorError("Math operation did not find expected type info.",
                                PublishedLine(1617));
    }
  }
  // With a bad type this is reached only when there are no arguments; the loop reports it
  // otherwise, under a different published line.
  if (!IsMathKind(kind)) {
    return MakeProcessorError("Math operation did not find expected type info.",
                              PublishedLine(1677));
  }
  // Pointers are taken once `argument_sets` has stopped growing, since a vector that reallocates
  // moves its elements.
  std::vector<const WireFieldSet*> arguments;
  arguments.reserve(argument_sets.size());
  for (const WireFieldSet& set : argument_sets) arguments.push_back(&set);
  switch (kind) {
    case PIRREL_TYPE_DOUBLE:
      RETURN_IF_ERROR(RunMath<double>(expression, arguments, number, target));
      break;
    case PIRREL_TYPE_FLOAT:
      RETURN_IF_ERROR(RunMath<float>(expression, arguments, number, target));
      break;
    case PIRREL_TYPE_INT64:
      RETURN_IF_ERROR(RunMath<int64_t>(expression, arguments, number, target));
      break;
    case PIRREL_TYPE_UINT64:
      RETURN_IF_ERROR(RunMath<uint64_t>(expression, arguments, number, target));
      break;
    case PIRREL_TYPE_INT32:
      RETURN_IF_ERROR(RunMath<int32_t>(expression, arguments, number, target));
      break;
    // Only uint32 is left here: IsMathKind has already turned away the kinds without a case.
    default:
      RETURN_IF_ERROR(RunMath<uint32_t>(expression, arguments, number, target));
      break;
  }
  return absl::OkStatus();
}

absl::Status TransformProcessor::EvaluateSubstitute(const NAryOpValue& value, int32_t number,
                                                    WireFieldSet* target) {
  // Operand 0 is the format and the rest are its arguments, converted in order, so arguments[0]
  // comes from operand 1.
  WireFieldSet scratch = NewSet();
  if (value.operands_size() > 0) {
    RETURN_IF_ERROR(EvaluateValue(value.operands(0), 1, &scratch, false));
  }
  const ByteView format = scratch.ReadSingleBytes();
  std::vector<ByteView> arguments;
  arguments.reserve(value.operands_size());
  WireFieldSet operand = NewSet();
  for (int i = 1; i < value.operands_size(); ++i) {
    // One set serves all the arguments. It is emptied each time so that an operand yielding
    // nothing does not repeat the text before it.
    operand.Clear();
    RETURN_IF_ERROR(EvaluateValue(value.operands(i), 1, &operand, false));
    ByteView text;
    RETURN_IF_ERROR(StringConvert(operand, value.operands(i).type_id(), &text));
    arguments.push_back(text);
  }
  // Added after all operands are evaluated and converted, so an error in one of them returns with
  // `target` untouched. StringsSubstitute writes through this reference, so nothing may be added
  // to `target` until it is done.
  ByteView& slot = target->AddLengthDelimitedSlot(number);
  absl::Status status = StringsSubstitute(format, arguments, &arena_, &slot);
  if (!status.ok()) {
    target->RemoveNumber(number);
    RETURN_IF_ERROR(status);
  }
  return absl::OkStatus();
}

}  // namespace vistreo::pirrel
