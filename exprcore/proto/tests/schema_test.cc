// The transform and value messages: presence, closed enums, opaque annotations and
// the field-less output message, checked against protoc's own encoding.
#include <string>

#include <gtest/gtest.h>

#include "exprcore/testing/protoc_tool.h"
#include "vistreo/pirrel/ffi_core/ffi_core.pb.h"
#include "vistreo/pirrel/impl/empty_message.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace vistreo::pirrel::testing {
namespace {

using std::string_literals::operator""s;

// Bytes come from protoc rather than from the generated classes, so the tests compare the parser
// with an independent encoder and not with its own serializer.
std::string Encode(const std::string& type, const std::string& text) {
  return ProtocTool().encode("vistreo.pirrel." + type, text);
}

TEST(SchemaTest, EmptyBytesAreAnEmptyTransform) {
  using namespace vistreo::pirrel;
  Transform transform;
  ASSERT_TRUE(transform.ParseFromString(""));
  EXPECT_EQ(transform.types_size(), 0);
  EXPECT_EQ(transform.variables_size(), 0);
}

TEST(SchemaTest, LastOneofMemberWins) {
  using namespace vistreo::pirrel;
  // Two encodings of one message type joined end to end parse as a merge. The parser meets
  // binary_op_value first, and setting unary_op_value afterwards clears it, because both belong to
  // one oneof.
  const std::string bytes =
      Encode("Value", "binary_op_value { op: PIRREL_BINARY_OP_TYPE_EQUAL }") +
      Encode("Value", "unary_op_value { op: PIRREL_UNARY_OP_TYPE_COUNT }");
  Value value;
  ASSERT_TRUE(value.ParseFromString(bytes));
  EXPECT_EQ(value.value_kind_case(), Value::kUnaryOpValue);
  EXPECT_EQ(value.unary_op_value().op(), PIRREL_UNARY_OP_TYPE_COUNT);
}

TEST(SchemaTest, EnumNumbersOutsideTheirSetBecomeUnknownFields) {
  using namespace vistreo::pirrel;
  // Variable {id: 5, variable_type: 7}
  Variable variable;
  // 0x18 0x07 is field 3 with varint 7, and 0x08 0x05 is field 1 with varint 5. The enum has no 7,
  // so that pair moves to the unknown fields and is written after id, although it arrived first.
  ASSERT_TRUE(variable.ParseFromString("\x18\x07\x08\x05"s));
  EXPECT_FALSE(variable.has_variable_type());
  EXPECT_EQ(variable.variable_type(), PIRREL_VARIABLE_TYPE_UNKNOWN);
  EXPECT_EQ(variable.SerializeAsString(), "\x08\x05\x18\x07"s) << "known fields first";

  // The rows straddle the gaps in the enum: 18 is kept but 19 is not, and 1001 and 1002 are kept
  // between 1000 and 1003. Zero is kept too, as a present value.
  struct Case {
    uint64_t kind;
    bool kept;
  } cases[] = {{0, true}, {18, true}, {19, false}, {1000, false}, {1001, true}, {1002, true},
               {1003, false}};
  for (const Case& c : cases) {
    std::string bytes = "\x10"s;
    // Writes the kind as a varint, low seven bits first, with the high bit set while more follow:
    // 1000 becomes 0xE8 0x07. The end is tested after the push, so 0 still yields one byte.
    for (uint64_t v = c.kind; ; v >>= 7) {
      bytes.push_back(static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
      if (v < 0x80) break;
    }
    Type type;
    ASSERT_TRUE(type.ParseFromString(bytes));
    EXPECT_EQ(type.has_kind(), c.kept) << c.kind;
    // A rejected number has to survive as an unknown field, so the bytes match in both cases.
    EXPECT_EQ(type.SerializeAsString(), bytes) << c.kind;
  }
}

TEST(SchemaTest, AnnotationsAndOpaqueTypeInfoAreWrittenBackUnchanged) {
  using namespace vistreo::pirrel;
  // BinaryOpValue.annotation (4) and Type.opaque_info_4 (4) with arbitrary fields.
  const std::string annotation = "\x0a\x03" "abc" "\x10\x96\x01" "\x1a\x02\x08\x01"s;
  // 0x22 is field 4, length-delimited. The annotation has 12 bytes, so one byte can hold its
  // length; from 128 on the length would need a longer varint.
  const std::string binary = "\x08\x01\x22"s + static_cast<char>(annotation.size()) + annotation;
  BinaryOpValue op;
  ASSERT_TRUE(op.ParseFromString(binary));
  EXPECT_TRUE(op.has_annotation());
  EXPECT_EQ(op.SerializeAsString(), binary);

  const std::string type_bytes = "\x08\x07\x22"s + static_cast<char>(annotation.size()) + annotation;
  Type type;
  ASSERT_TRUE(type.ParseFromString(type_bytes));
  EXPECT_EQ(type.info_case(), Type::kOpaqueInfo4);
  EXPECT_EQ(type.SerializeAsString(), type_bytes);
}

TEST(SchemaTest, PackedScopedIdsParseLikeUnpackedAndAreWrittenUnpacked) {
  using namespace vistreo::pirrel;
  const std::string unpacked = Encode("MessageValue", "scoped_variable_ids: 3 scoped_variable_ids: 300");
  EXPECT_EQ(unpacked, "\x10\x03\x10\xac\x02"s);
  MessageValue packed;
  // The packed form has a single tag, 0x12, then the payload length 3, then the varints 3 and 300
  // without tags between them.
  ASSERT_TRUE(packed.ParseFromString("\x12\x03\x03\xac\x02"s));
  ASSERT_EQ(packed.scoped_variable_ids_size(), 2);
  EXPECT_EQ(packed.scoped_variable_ids(1), 300);
  EXPECT_EQ(packed.SerializeAsString(), unpacked);
}

TEST(SchemaTest, EmptyMessagePassesFieldsThroughInArrivalOrder) {
  using namespace vistreo::pirrel;
  // Writing by field number would move field 1 to the front, so these bytes show that arrival
  // order is kept.
  const std::string bytes = "\x12\x01x\x08\x05\x12\x01y"s;  // fields 2, 1, 2
  impl::EmptyMessage message;
  ASSERT_TRUE(message.ParseFromString(bytes));
  EXPECT_EQ(message.SerializeAsString(), bytes);
  EXPECT_FALSE(message.ParseFromString("\x12\x05xy"s)) << "truncated payload";
}

TEST(SchemaTest, ProtocReadsBackWhatTheMessagesWrite) {
  using namespace vistreo::pirrel;
  const std::string text =
      "types { id: 3 kind: PIRREL_TYPE_LIST message_type_info { fields { field_tag: 1 "
      "type_id: 9 name: \"title\" } name: \"Card\" } } variables { id: 1 type_id: 3 "
      "variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { type_id: 3 map_value { "
      "item_variable_id: 4 source { field_value { field_tag: 2 } } body { call_value { } } "
      "index_variable_id: 5 count_variable_id: 6 } } name: \"out\" }";
  Transform transform;
  ASSERT_TRUE(transform.ParseFromString(Encode("Transform", text)));
  // Comparing decoded text checks the content without depending on the byte order of fields.
  std::string expected = ProtocTool().decode("vistreo.pirrel.Transform", Encode("Transform", text));
  EXPECT_EQ(ProtocTool().decode("vistreo.pirrel.Transform", transform.SerializeAsString()), expected);
  EXPECT_EQ(transform.variables(0).value().map_value().count_variable_id(), 6);
}

TEST(SchemaTest, NamesAndTypeNames) {
  using namespace vistreo::pirrel;
  EXPECT_EQ(UnaryOpType_Name(PIRREL_UNARY_OP_TYPE_UNKNOWN), "PIRREL_UNARY_OP_TYPE_UNKNOWN");
  EXPECT_EQ(UnaryOpType_Name(PIRREL_UNARY_OP_TYPE_TO_UINT64), "PIRREL_UNARY_OP_TYPE_TO_UINT64");
  EXPECT_EQ(UnaryOpType_Name(static_cast<UnaryOpType>(11)), "");
  EXPECT_EQ(Transform().GetTypeName(), "vistreo.pirrel.Transform");
  EXPECT_EQ(Value().GetTypeName(), "vistreo.pirrel.Value");
  EXPECT_EQ(impl::EmptyMessage().GetTypeName(), "vistreo.pirrel.impl.EmptyMessage");
  EXPECT_EQ(ffi_core::Variadic().GetTypeName(), "vistreo.pirrel.ffi_core.Variadic");
  EXPECT_EQ(ffi_core::Int32Value().GetTypeName(), "vistreo.pirrel.ffi_core.Int32Value");
}

}  // namespace
}  // namespace vistreo::pirrel::testing
