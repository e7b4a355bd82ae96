/*
 * Assembles transforms as protobuf text, runs them through the library and checks the outcome. The
 * text helpers return fragments that nest by plain concatenation, so each has to be put where its
 * message type is expected. CheckRow has the transform encoded by protoc, makes the call and
 * compares the callback's data in the way the row's Expect asks for.
 */
#include "exprcore/testing/transform_rows.h"

#include <gtest/gtest.h>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "exprcore/testing/protoc_tool.h"

namespace vistreo::pirrel::testing {

const char kScalarTypes[] = R"(
  types { id: 1 kind: PIRREL_TYPE_DOUBLE }
  types { id: 2 kind: PIRREL_TYPE_FLOAT }
  types { id: 3 kind: PIRREL_TYPE_INT64 }
  types { id: 4 kind: PIRREL_TYPE_UINT64 }
  types { id: 5 kind: PIRREL_TYPE_INT32 }
  types { id: 6 kind: PIRREL_TYPE_FIXED64 }
  types { id: 7 kind: PIRREL_TYPE_FIXED32 }
  types { id: 8 kind: PIRREL_TYPE_BOOL }
  types { id: 9 kind: PIRREL_TYPE_STRING }
  types { id: 11 kind: PIRREL_TYPE_MESSAGE }
  types { id: 12 kind: PIRREL_TYPE_BYTES }
  types { id: 13 kind: PIRREL_TYPE_UINT32 }
  types { id: 14 kind: PIRREL_TYPE_ENUM }
  types { id: 1001 kind: PIRREL_TYPE_LIST }
  types { id: 1002 kind: PIRREL_TYPE_ACCUMULATOR }
)";

// `more` lands after both variables are closed, at the top level of the Transform, which is also
// where kScalarTypes belongs.
std::string OneInOneOut(const std::string& output_value, const std::string& more) {
  return absl::StrCat("variables { id: 1 variable_type: PIRREL_VARIABLE_TYPE_INPUT }\n",
                      "variables { id: 2 variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { ",
                      output_value, " } }\n", more);
}

std::string Wrap(const std::string& value, int tag) {
  return absl::StrCat("message_value { fields { field_tag: ", tag, " value { ", value, " } } }");
}

// Escaping keeps quotes, backslashes and unprintable bytes from breaking the literal: the bytes
// 0x08 0x05 become "\010\005".
std::string Quoted(const std::string& bytes) {
  return absl::StrCat("\"", absl::CEscape(bytes), "\"");
}

std::string List(std::initializer_list<std::string> values) {
  std::string out = "repeated_value {";
  for (const std::string& v : values) absl::StrAppend(&out, " values { ", v, " }");
  return out + " }";
}

// Error messages are compared exactly, so the tabs and line breaks count.
const char kInField1[] =
    "\n\tError occurred when attempting to assign the output field: \n"
    "\tUnknown field of parent type_id: 0 and field_tag: 1\n";

// The constant carries serialized fields, not a bare value. The typed variants below put theirs in
// field 1, so ConstVarint(5) holds the bytes 0x08 0x05.
std::string Const(const std::string& serialized_fields) {
  return absl::StrCat("constant_value { value: ", Quoted(serialized_fields), " }");
}

namespace {

std::string Collapse(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      // A space is only noted here and written before the next visible character, which drops
      // leading and trailing whitespace. Runs inside quoted strings shrink too, so expected texts
      // must be written that way.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string ConstVarint(uint64_t value) { return Const(VarintField(1, value)); }
std::string ConstString(const std::string& text) { return Const(BytesField(1, text)); }
std::string ConstDouble(double value) { return Const(DoubleField(1, value)); }
std::string ConstFloat(float value) { return Const(FloatField(1, value)); }

std::string Input(const std::string& type, const std::string& text) {
  return ProtocTool().encode("exprtest." + type, text);
}

std::string RawText(const std::string& bytes) { return Collapse(ProtocTool().decodeRaw(bytes)); }

Expect Bytes(const std::string& bytes) { return Expect{Expect::kBytes, 0, bytes, ""}; }
Expect Raw(const std::string& collapsed_text) {
  return Expect{Expect::kRaw, 0, collapsed_text, ""};
}
Expect Decoded(const std::string& type, const std::string& collapsed_text) {
  return Expect{Expect::kDecoded, 0, collapsed_text, type};
}
Expect Error(int32_t code, const std::string& message) {
  return Expect{Expect::kError, code, message, ""};
}
Expect ProcessorError(int line, const std::string& text) {
  return Error(2, absl::StrCat("transform_processor:", line, ": Pirrel Transform Processor: ", text));
}

PirrelCallResult RunTransformText(const std::string& transform_text, const std::string& input) {
  const std::string transform = ProtocTool().encode("vistreo.pirrel.Transform", transform_text);
  return PirrelLibrary::Call(transform, input);
}

void CheckRow(const Row& row) {
  SCOPED_TRACE(row.name);
  const PirrelCallResult result = RunTransformText(row.transform, row.input);
  // A failed ASSERT leaves only this function, so CheckRows goes on to the next row. The trace
  // above names the row in each failure message.
  ASSERT_EQ(result.calls, 1) << "the callback runs exactly once";
  const Expect& e = row.expect;
  if (e.kind == Expect::kError) {
    EXPECT_EQ(result.code, e.code) << result.bytes;
    EXPECT_EQ(result.bytes, e.text);
    return;
  }
  ASSERT_EQ(result.code, 0) << result.bytes;
  switch (e.kind) {
    case Expect::kBytes:
      // Escaping both sides keeps the comparison exact and makes binary differences readable in
      // the failure message.
      EXPECT_EQ(absl::CEscape(result.bytes), absl::CEscape(e.text));
      break;
    case Expect::kRaw:
      EXPECT_EQ(RawText(result.bytes), e.text);
      break;
    // Only kDecoded arrives here, because kError has already returned.
    default:
      EXPECT_EQ(Collapse(ProtocTool().decode("exprtest." + e.type, result.bytes)), e.text);
      break;
  }
}

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) CheckRow(row);
}

}  // namespace vistreo::pirrel::testing
