// The processor's tables, bindings and output assembly, and the shape of its
// errors, on real transforms.
#include <string>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "base/status/status.h"
#include "exprcore/processor/transform_processor.h"
#include "exprcore/testing/pirrel_library.h"
#include "exprcore/testing/protoc_tool.h"
#include "exprcore/testing/transform_rows.h"

namespace vistreo::pirrel::testing {
namespace {

using std::string_literals::operator""s;

// For rows that assemble the variable list by hand because the number of inputs or outputs is what
// they test.
constexpr char kInput[] = "variables { id: 1 variable_type: PIRREL_VARIABLE_TYPE_INPUT }\n";
// A read without steps yields the whole input message, so using it as the output's value makes the
// transform an identity.
constexpr char kReadInput[] = "variable_value { variable_id: 1 }";

// Variables are evaluated in the order these blocks are joined, so their order matters: an
// intermediate can read the input and earlier intermediates, but not a later one.
std::string Intermediate(int id, const std::string& value) {
  return absl::StrCat("variables { id: ", id,
                      " variable_type: PIRREL_VARIABLE_TYPE_INTERMEDIATE value { ", value, " } }\n");
}

std::string Output(int id, const std::string& value) {
  return absl::StrCat("variables { id: ", id, " variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { ",
                      value, " } }\n");
}

// Reads the whole value of a variable, without steps. The id has to be declared ahead of the
// reader, or the run stops with error 1896.
std::string ReadVar(int id) { return absl::StrCat("variable_value { variable_id: ", id, " }"); }

// Each run has one input message and one output message, and the transform must declare exactly as
// many variables of each role. The output's value may yield nothing, which gives empty bytes, or
// one message. Two values or an integer are errors.
TEST(ProcessorTest, TypesVariablesAndOutputs) {
  const std::string entity = Input("Entity", R"(id: "e1" title: "Lamp" review_count: 3)");
  // The byte rows pin order as well as content. In "\x0a\x05xy" field 1 announces five bytes and
  // only two follow, so even the identity fails, because the value must parse. "\x12\x01x\x08\x05"
  // is field 2 and then field 1, in the order the message value lists them and not sorted by tag.
  // The last row keeps field 2, field 1, field 2 just as they came in.
  CheckRows({
      {"empty transform declares no input", "", "\x08\x01"s,
       ProcessorError(586, "Inconsistent # of inputs. Number of input variables must match number "
                           "of input messages. Actual: 0 input variables, 1 input messages.")},
      {"two inputs for one input message",
       absl::StrCat(kInput, "variables { id: 3 variable_type: PIRREL_VARIABLE_TYPE_INPUT }",
                    Output(2, kReadInput)),
       "",
       ProcessorError(586, "Inconsistent # of inputs. Number of input variables must match number "
                           "of input messages. Actual: 2 input variables, 1 input messages.")},
      {"two outputs for one output message",
       absl::StrCat(kInput, Output(2, kReadInput), Output(3, kReadInput)), "",
       ProcessorError(589, "Inconsistent # of outputs.")},
      {"no output", kInput, "", ProcessorError(589, "Inconsistent # of outputs.")},
      {"identity of a message", OneInOneOut(kReadInput), entity, Bytes(entity)},
      {"identity of nothing", OneInOneOut(kReadInput), "", Bytes("")},
      {"identity of bytes that are no message", OneInOneOut(kReadInput), "\x0a\x05xy"s,
       ProcessorError(2234, "Nested value field doesn't parse.")},
      {"output that yields nothing",
       OneInOneOut("variable_value { variable_id: 1 steps { field_tag: 9 } }"), entity, Bytes("")},
      {"output that yields two values",
       OneInOneOut("repeated_value { values { " + ConstString("a") + " } values { " +
                   ConstString("b") + " } }"),
       "", ProcessorError(2222, "Exactly one value expected (2).")},
      {"output that is an integer", OneInOneOut(ConstVarint(5)), "",
       ProcessorError(2226, "Nested value field not found.")},
      {"output variable without a value",
       absl::StrCat(kInput, "variables { id: 2 variable_type: PIRREL_VARIABLE_TYPE_OUTPUT }"), "",
       ProcessorError(678, "Unsupported value type. Pirrel Processor version may be too old for "
                           "the specified value type : 0")},
      {"message value fields keep their order",
       OneInOneOut("message_value { fields { field_tag: 2 value { " + ConstString("x") +
                   " } } fields { field_tag: 1 value { " + ConstVarint(5) + " } } }"),
       "", Bytes("\x12\x01x\x08\x05"s)},
      {"field 3 of the input becomes field 1 of the output",
       OneInOneOut(Wrap("variable_value { variable_id: 1 steps { field_tag: 3 } }")), "\x1a\x01x"s,
       Bytes("\x0a\x01x"s)},
      {"output keeps fields it does not know, in their order",
       OneInOneOut(kReadInput), "\x10\x01\x08\x02\x10\x03"s, Bytes("\x10\x01\x08\x02\x10\x03"s)},
  });
}

// Roles and ids are checked for the whole list, including variables nothing refers to, and an id
// may not be shared between roles either. Reading a later intermediate is an error, while an
// intermediate that reads itself finds an empty value.
TEST(ProcessorTest, VariableRolesAndIds) {
  // In the last row \x08\x2a is field 1 with the value 42. Variable 3 reads it from the input,
  // variable 4 reads variable 3, and the output takes both.
  CheckRows({
      {"unknown role, even unreferenced",
       OneInOneOut(kReadInput, "variables { id: 9 variable_type: PIRREL_VARIABLE_TYPE_UNKNOWN }"),
       "", ProcessorError(562, "PIRREL_VARIABLE_TYPE_UNKNOWN not supported.")},
      {"role not set", OneInOneOut(kReadInput, "variables { id: 9 }"), "",
       ProcessorError(562, "PIRREL_VARIABLE_TYPE_UNKNOWN not supported.")},
      {"intermediate with the id of the input", OneInOneOut(kReadInput, Intermediate(1, ConstVarint(1))),
       "", ProcessorError(418, "Variable IDs should be unique. Duplicate variable ID: 1 was "
                                "encountered.")},
      {"two intermediates with one id",
       OneInOneOut(kReadInput, Intermediate(7, ConstVarint(1)) + Intermediate(7, ConstVarint(2))),
       "", ProcessorError(418, "Variable IDs should be unique. Duplicate variable ID: 7 was "
                                "encountered.")},
      {"intermediate reading a later one",
       OneInOneOut(kReadInput, Intermediate(3, ReadVar(4)) + Intermediate(4, ConstVarint(1))), "",
       ProcessorError(1896, "Referenced missing variable id.")},
      {"intermediate reading itself is empty",
       OneInOneOut(Wrap(ReadVar(3)), Intermediate(3, ReadVar(3))), "", Bytes("")},
      {"intermediates read the input and earlier intermediates",
       OneInOneOut("message_value { fields { field_tag: 1 value { " + ReadVar(4) +
                       " } } fields { field_tag: 2 value { " + ReadVar(3) + " } } }",
                   Intermediate(3, "variable_value { variable_id: 1 steps { field_tag: 1 } }") +
                       Intermediate(4, ReadVar(3))),
       "\x08\x2a"s, Raw("1: 42 2: 42")},
  });
}

// Appending bytes works because protobuf merges concatenated messages, so a repeated field gains
// one more element. In the added bytes \x12 is the tag of field 2, \x04 the length, \x08\x05 the
// id and \x18\x07 the role.
TEST(ProcessorTest, RoleNumberOutsideTheEnumReadsAsUnknown) {
  // Role 7 cannot be written as text; append the variable's bytes to a valid
  // transform: field 2 (variables), {id: 5, variable_type: 7}.
  const std::string transform =
      ProtocTool().encode("vistreo.pirrel.Transform", OneInOneOut(kReadInput)) + "\x12\x04\x08\x05\x18\x07"s;
  const PirrelCallResult r = PirrelLibrary::Call(transform, "");
  EXPECT_EQ(r.calls, 1);
  // Code 2 is absl's kUnknown, the code that the last test of this file checks by name.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.bytes, "transform_processor:562: Pirrel Transform Processor: "
                     "PIRREL_VARIABLE_TYPE_UNKNOWN not supported.");
}

// Output-field context: the fields being filled, innermost first.
TEST(ProcessorTest, ErrorsNameTheOutputFieldsBeingFilled) {
  // The types supply the field names that errors print. Type 22 lists tag 3 twice to show that the
  // later name, "title", is used. Type 23 is a string and has no fields, and 77 is left out on
  // purpose, so both fall back to the "Unknown field" text.
  const std::string types = R"(
    types { id: 20 kind: PIRREL_TYPE_MESSAGE message_type_info {
      fields { field_tag: 1 name: "card" } } }
    types { id: 21 kind: PIRREL_TYPE_MESSAGE message_type_info {
      fields { field_tag: 2 name: "header" } } }
    types { id: 22 kind: PIRREL_TYPE_MESSAGE message_type_info {
      fields { field_tag: 3 name: "subtitle" } fields { field_tag: 3 name: "title" } } }
    types { id: 23 kind: PIRREL_TYPE_STRING }
  )";
  const std::string missing = "variable_value { variable_id: 99 }";
  // One message value with a single field. Nesting the calls builds the chain of fields being
  // filled, and `type_id` is the parent in which the name of `tag` is looked up.
  auto level = [](int type_id, int tag, const std::string& inner) {
    return absl::StrCat("type_id: ", type_id, " message_value { fields { field_tag: ", tag,
                        " value { ", inner, " } } }");
  };
  // The heading appears once, before the innermost field. "Which was nested in:" also appears
  // once, after that field, and the outer fields follow without further headings.
  const std::string header = "\n\tError occurred when attempting to assign the output field: \n";
  CheckRows({
      {"outside any message value there is no context", OneInOneOut(missing, types), "",
       ProcessorError(1896, "Referenced missing variable id.")},
      {"one level", OneInOneOut(level(22, 3, missing), types), "",
       ProcessorError(1896, "Referenced missing variable id." + header + "\ttitle\n")},
      {"three levels, innermost first, the later of two equal tags",
       OneInOneOut(level(20, 1, level(21, 2, level(22, 3, missing))), types), "",
       ProcessorError(1896, "Referenced missing variable id." + header +
                                "\ttitle\n\tWhich was nested in: \n\theader\n\tcard\n")},
      {"unknown tags and non-message types",
       OneInOneOut(level(20, 7, level(23, 3, level(77, 4, missing))), types), "",
       ProcessorError(1896, "Referenced missing variable id." + header +
                                "\tUnknown field of parent type_id: 77 and field_tag: 4\n"
                                "\tWhich was nested in: \n"
                                "\tUnknown field of parent type_id: 23 and field_tag: 3\n"
                                "\tUnknown field of parent type_id: 20 and field_tag: 7\n")},
      {"foreign-function errors pass through without context",
       OneInOneOut(level(22, 3, R"(ffi_value { function_name { )" + ConstString("base64_encode") +
                                    " } input { " + ConstString("\xff") + " } }"),
                   types),
       "", Error(3, "Pirrel ffi_core::base64::Encode could not deserialize input.")},
  });
}

// This test drives TransformProcessor directly, because the trace is read from the absl::Status
// itself and the library call used above is checked only by code and bytes.
TEST(ProcessorTest, ErrorsKeepCodeAndMessageAndGainATraceOnTheWayUp) {
  auto transform = std::make_unique<vistreo::pirrel::Transform>();
  ASSERT_TRUE(transform->ParseFromString(ProtocTool().encode(
      "vistreo.pirrel.Transform",
      OneInOneOut(Wrap(Wrap("variable_value { variable_id: 99 }"))))));
  // The processor takes over the transform, so the pointer is empty after this and parsing has to
  // come first.
  vistreo::pirrel::TransformProcessor processor(std::move(transform), nullptr, 0, {});
  // The output starts with text in it. Starting from an empty string, the check after the failed
  // run would pass even if nothing had been cleared.
  std::string output = "stale";
  std::string* outputs[] = {&output};
  const vistreo::pirrel::ByteView inputs[] = {vistreo::pirrel::ByteView("")};
  const absl::Status status = processor.Process(inputs, outputs);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  // Two Wraps give two levels. Neither sets a type id, so both parents are reported as type 0 with
  // field 1.
  EXPECT_EQ(status.message(),
            "transform_processor:1896: Pirrel Transform Processor: Referenced missing variable "
            "id.\n\tError occurred when attempting to assign the output field: \n"
            "\tUnknown field of parent type_id: 0 and field_tag: 1\n"
            "\tWhich was nested in: \n"
            "\tUnknown field of parent type_id: 0 and field_tag: 1\n");
  EXPECT_EQ(output, "") << "a failed run empties its outputs";
  const std::vector<base::SourceLocation> trace = base::SourceLocationTrace(status);
  // An ASSERT, since trace[0] is read next. The bound is a minimum, so another function that
  // passes the status on does not break the test.
  ASSERT_GE(trace.size(), 4u) << "made, then passed through values, the output and the run";
  // The first entry is where the status was made, and the later ones are the places it passed
  // through. The expected position is fixed, so moving code in error_utils means updating it here.
  EXPECT_EQ(trace[0], (base::SourceLocation{"error_utils", 160}));
}

}  // namespace
}  // namespace vistreo::pirrel::testing
