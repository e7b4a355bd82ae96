// Every value kind on real transforms: paths, messages, choices, maps, constants,
// lists, updates, nested calls, foreign functions and field values.
#include <string>

#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "exprcore/testing/protoc_tool.h"
#include "exprcore/testing/transform_rows.h"

namespace vistreo::pirrel::testing {
namespace {

using std::string_literals::operator""s;


// Builds the text of a variable_value whose steps are applied in list order. PathOf(1, {Tag(3),
// Tag(1)}) gives "variable_value { variable_id: 1 steps { field_tag: 3 } steps { field_tag: 1 }
// }". Each step string is pasted in verbatim, which is how the rows below can also pass a step
// that sets no known kind. An empty list gives the same text as Var.
std::string PathOf(int variable, std::initializer_list<std::string> steps) {
  std::string out = absl::StrCat("variable_value { variable_id: ", variable);
  for (const std::string& step : steps) absl::StrAppend(&out, " steps { ", step, " }");
  return out + " }";
}
std::string Tag(int tag) { return absl::StrCat("field_tag: ", tag); }
// The argument is the text of a whole value, not a number, so an index can itself be computed, for
// example from a path that yields nothing.
std::string Index(const std::string& value) { return "array_index { " + value + " }"; }
// Takes a whole value as Index does. Its wire kind matters, because a string key and an integer
// key are matched differently.
std::string Key(const std::string& value) { return "map_key { " + value + " }"; }
std::string Var(int id) { return absl::StrCat("variable_value { variable_id: ", id, " }"); }
// Declares a scoped variable, ending in a newline so that declarations can be concatenated. The
// default type_id 0 is fine where the type plays no part; the update test passes 1002 so that the
// variable counts as an accumulator.
std::string Scoped(int id, const std::string& value, int type_id = 0) {
  // An empty value leaves the value field out altogether instead of writing an empty one, which is
  // what a variable used only for its type needs.
  return absl::StrCat("variables { id: ", id, " type_id: ", type_id,
                      " variable_type: PIRREL_VARIABLE_TYPE_SCOPED",
                      value.empty() ? "" : " value { " + value + " }", " }\n");
}
// Declares a variable that is evaluated after the inputs are bound and before any output. Tests
// use it to put a chosen set of values behind an id, such as a list of three numbers that no input
// message could supply directly.
std::string IntermediateVar(int id, const std::string& value) {
  return absl::StrCat("variables { id: ", id,
                      " variable_type: PIRREL_VARIABLE_TYPE_INTERMEDIATE value { ", value, " } }\n");
}

// Covers how steps narrow a variable down. Variable 1 is bound to the whole input message as a
// single length-delimited value, so a path on it has to begin with a field tag; an index or a key
// only makes sense right after one.
TEST(ValuesTest, VariablePaths) {
  // Two occurrences of field 3, each a message with its own field 1. A path that stops at field 3
  // yields both, while one that goes on to field 1 looks only into the last occurrence and yields
  // "y".
  const std::string twice = BytesField(3, BytesField(1, "x")) + BytesField(3, BytesField(1, "y"));
  // Indexes count from 0, so index 1 is "b" and index 2 is the first one past the end.
  const std::string fours = BytesField(4, "a") + BytesField(4, "b");
  // field 3: map entries {1: key, 2: value}
  const std::string labels = BytesField(3, BytesField(1, "a") + BytesField(2, "first")) +
                             BytesField(3, BytesField(1, "b") + BytesField(2, "bee")) +
                             BytesField(3, BytesField(1, "a") + BytesField(2, "second"));
  // an integer key stored as FIXED32 7
  const std::string fixed_keys =
      BytesField(4, "\x0d\x07\x00\x00\x00"s + BytesField(2, "seven"));
  // Each row holds a name, the transform text, the input bytes and the expected result. Wrap puts
  // the value into field 1 of the output, so a value found shows up there. Most failing rows leave
  // Wrap out: no output field is then being assigned, and the message carries no field context.
  // The index -1 becomes 18446744073709551615 as a varint, above INT32_MAX, hence the VARINT
  // error. Byte literals holding zeros carry the s suffix, without which they would end at the
  // first zero.
  CheckRows({
      {"a repeated field yields every occurrence", OneInOneOut(Wrap(PathOf(1, {Tag(3)}))), twice,
       Raw(R"(1 { 1: "x" } 1 { 1: "y" })")},
      {"inner fields come from the last occurrence",
       OneInOneOut(Wrap(PathOf(1, {Tag(3), Tag(1)}))), twice, Raw(R"(1: "y")")},
      {"an index selects one occurrence", OneInOneOut(Wrap(PathOf(1, {Tag(4), Index(ConstVarint(1))}))),
       fours, Raw(R"(1: "b")")},
      {"an index past the end yields nothing",
       OneInOneOut(Wrap(PathOf(1, {Tag(4), Index(ConstVarint(2))}))), fours, Bytes("")},
      {"a negative index is no index",
       OneInOneOut(PathOf(1, {Tag(4), Index(ConstVarint(static_cast<uint64_t>(-1)))})), fours,
       ProcessorError(2126, "Invalid index value VARINT.")},
      {"an index of FIXED32", OneInOneOut(PathOf(1, {Tag(4), Index(ConstFloat(1))})), fours,
       ProcessorError(2133, "Invalid index value FIXED32.")},
      {"an index of FIXED64", OneInOneOut(PathOf(1, {Tag(4), Index(ConstDouble(1))})), fours,
       ProcessorError(2137, "Invalid index value FIXED64.")},
      {"an index of bytes", OneInOneOut(PathOf(1, {Tag(4), Index(ConstString("1"))})), fours,
       ProcessorError(2141, "Invalid index value DELIMITED")},
      {"an index that yields nothing",
       OneInOneOut(Wrap(PathOf(1, {Tag(4), Index(PathOf(1, {Tag(9)}))}))), fours, Bytes("")},
      {"an index first", OneInOneOut(PathOf(1, {Index(ConstVarint(0))})), fours,
       ProcessorError(823, "array-index has no field specified.")},
      {"an index after an index", OneInOneOut(PathOf(1, {Tag(4), Index(ConstVarint(0)), Index(ConstVarint(0))})),
       fours, ProcessorError(823, "array-index has no field specified.")},
      {"a key first", OneInOneOut(PathOf(1, {Key(ConstString("a"))})), labels,
       ProcessorError(851, "map-key has no field specified.")},
      {"a repeated key gives the last entry's value",
       OneInOneOut(Wrap(PathOf(1, {Tag(3), Key(ConstString("a"))}))), labels,
       Raw(R"(1: "second")")},
      {"a missing key yields nothing", OneInOneOut(Wrap(PathOf(1, {Tag(3), Key(ConstString("z"))}))),
       labels, Bytes("")},
      {"integer key 7 matches a fixed-width 7",
       OneInOneOut(Wrap(PathOf(1, {Tag(4), Key(ConstVarint(7))}))), fixed_keys,
       Raw(R"(1: "seven")")},
      {"a string key never matches an integer key",
       OneInOneOut(Wrap(PathOf(1, {Tag(4), Key(ConstString("\x07"))}))), fixed_keys, Bytes("")},
      {"an entry that is no message ends the search",
       OneInOneOut(Wrap(PathOf(1, {Tag(3), Key(ConstString("a"))}))),
       labels + BytesField(3, "\xff"), Bytes("")},
      {"a path through a number yields nothing",
       OneInOneOut(Wrap(PathOf(1, {Tag(1), Tag(1)}))), VarintField(1, 5), Bytes("")},
      {"a step of no kind first", OneInOneOut(PathOf(1, {"opaque_int_4: 1"})), fours,
       ProcessorError(767, "Unsupported step type (1).")},
      {"a step of no kind later", OneInOneOut(PathOf(1, {Tag(4), "opaque_int_4: 1"})), fours,
       ProcessorError(795, "Unsupported step type (2).")},
      {"without steps any number of fields passes",
       OneInOneOut(Wrap(Var(3)), IntermediateVar(3, List({ConstVarint(1), ConstVarint(2), ConstVarint(3)}))),
       "", Raw("1: 1 1: 2 1: 3")},
      {"steps need exactly one value",
       OneInOneOut(PathOf(3, {Tag(1)}), IntermediateVar(3, List({ConstString(""), ConstString("")}))),
       "", ProcessorError(708, "Exactly one value expected (1).")},
      {"steps need a message", OneInOneOut(PathOf(3, {Tag(1)}), IntermediateVar(3, ConstVarint(1))), "",
       ProcessorError(713, "Nested value field not found.")},
      {"steps need a message that parses", OneInOneOut(PathOf(1, {Tag(1)})), "\x0a\x05"s,
       ProcessorError(720, "Nested value field doesn't parse.")},
      {"an empty variable yields nothing, steps or not", OneInOneOut(Wrap(PathOf(3, {Tag(1)})),
       IntermediateVar(3, PathOf(1, {Tag(9)}))), "", Bytes("")},
      {"a missing variable", OneInOneOut(Var(42)), "", ProcessorError(1896, "Referenced missing variable id.")},
  });
}

// Covers the lifetime of scoped variables: a message binds the ids it names, its fields may read
// them, and they are gone once the message is done. An id that is already bound at that moment is
// an error, whoever bound it.
TEST(ValuesTest, MessagesAndScopedVariables) {
  // The scoped variable in the first rows reads field 2 of this input, so "Lamp" in the result
  // shows that it was really evaluated and not left empty.
  const std::string title = BytesField(2, "Lamp");
  // A message that names scoped variable 5 and copies it into its own field 1. With variable 5
  // defined as field 2 of the input, it evaluates to 1: "Lamp".
  const std::string use5 = "message_value { scoped_variable_ids: 5 fields { field_tag: 1 value { " +
                           Var(5) + " } } }";
  // Two siblings can both use id 5 because the first releases it before the second binds it.
  // Nesting fails because the outer message still holds 5 while its field 1 is evaluated, so the
  // error also names field 1. Id 1 collides with the input variable. Variable 7 in the
  // missing-variable row is intermediate, so nothing scoped answers to id 6. In the last row the
  // value has a type but no kind set, and the 0 that ends the message is the case number of an
  // unset kind.
  CheckRows({
      {"a scoped variable is computed for the message that names it",
       OneInOneOut(use5, Scoped(5, PathOf(1, {Tag(2)}))), title, Raw(R"(1: "Lamp")")},
      {"siblings may name the same scoped variable",
       OneInOneOut("message_value { fields { field_tag: 1 value { " + use5 +
                       " } } fields { field_tag: 2 value { " + use5 + " } } }",
                   Scoped(5, PathOf(1, {Tag(2)}))),
       title, Raw(R"(1 { 1: "Lamp" } 2 { 1: "Lamp" })")},
      {"a message nested in itself binds the id twice",
       OneInOneOut("message_value { scoped_variable_ids: 5 fields { field_tag: 1 value { " + use5 +
                       " } } }",
                   Scoped(5, ConstVarint(1))),
       "", ProcessorError(418, "Variable IDs should be unique. Duplicate variable ID: 5 was "
                               "encountered." + std::string(kInField1))},
      {"a scoped id that is the input's", OneInOneOut("message_value { scoped_variable_ids: 1 }"), "",
       ProcessorError(418, "Variable IDs should be unique. Duplicate variable ID: 1 was encountered.")},
      {"a scoped id without a scoped variable",
       OneInOneOut("message_value { scoped_variable_ids: 6 }", IntermediateVar(7, ConstVarint(1))), "",
       ProcessorError(892, "Missing scoped variable in message context.")},
      {"a scoped variable is not visible outside its message",
       OneInOneOut("message_value { fields { field_tag: 1 value { " + use5 +
                       " } } fields { field_tag: 2 value { " + Var(5) + " } } }",
                   Scoped(5, ConstVarint(1))),
       "", ProcessorError(1896, "Referenced missing variable id.\n\tError occurred when attempting "
                                "to assign the output field: \n\tUnknown field of parent type_id: 0 "
                                "and field_tag: 2\n")},
      {"a value of no kind", OneInOneOut(Wrap("type_id: 3")), "",
       ProcessorError(678, "Unsupported value type. Pirrel Processor version may be too old for "
                           "the specified value type : 0" + std::string(kInField1))},
  });
}

// Covers the values that pick, repeat or join other values. Wrapping a value that yields several
// fields repeats output field 1 once per field, so the expected messages show both the count and
// the order.
TEST(ValuesTest, ChoicesMapsConstantsAndLists) {
  // One case of a choose_value. Cases are concatenated in the order they should be tried, and an
  // optional otherwise follows them.
  auto when = [](const std::string& condition, const std::string& then) {
    return "cases { when { " + condition + " } then { " + then + " } }";
  };
  // The source for the map rows: three items, so indexes run 0, 1, 2 and the count is 3.
  const std::string three = List({ConstString("a"), ConstString("b"), ConstString("c")});
  // The three ids are fixed, so a body reads the current item as Var(10), its index as Var(11) and
  // the number of items as Var(12).
  auto map = [](const std::string& source, const std::string& body) {
    return "map_value { item_variable_id: 10 index_variable_id: 11 count_variable_id: 12 source { " +
           source + " } body { " + body + " } }";
  };
  // Id 99 is never declared, so evaluating it would fail with a missing variable; the rows that
  // mention it pass only if the later case or the body is skipped. The condition 2 is true because
  // any non-zero varint is. In the row with item and count, the body is a list of two, giving "a",
  // 3, "b", 3, "c", 3. The field numbers 7 and 9 inside the constant are dropped: both strings
  // land in output field 1. The nested list 2, 3 keeps its place between 1 and 4.
  CheckRows({
      {"the first true case",
       OneInOneOut(Wrap("choose_value { " + when(ConstVarint(0), ConstString("no")) +
                        when(ConstVarint(2), ConstString("yes")) +
                        when(Var(99), ConstString("never evaluated")) + " }")),
       "", Raw(R"(1: "yes")")},
      {"a condition that yields nothing is false",
       OneInOneOut(Wrap("choose_value { " + when(PathOf(1, {Tag(1)}), ConstString("no")) +
                        " otherwise { " + ConstString("else") + " } }")),
       "", Raw(R"(1: "else")")},
      {"no case and no otherwise yields nothing",
       OneInOneOut(Wrap("choose_value { " + when(ConstVarint(0), ConstString("no")) + " }")), "",
       Bytes("")},
      {"a FIXED32 condition",
       OneInOneOut("choose_value { " + when(ConstFloat(1), ConstString("x")) + " }"), "",
       ProcessorError(2099, "Invalid truth value FIXED32.")},
      {"a FIXED64 condition",
       OneInOneOut("choose_value { " + when(ConstDouble(1), ConstString("x")) + " }"), "",
       ProcessorError(2103, "Invalid truth value FIXED64.")},
      {"a string condition",
       OneInOneOut("choose_value { " + when(ConstString("1"), ConstString("x")) + " }"), "",
       ProcessorError(2107, "Invalid truth value LENGTH_DELIMITED.")},
      {"a map yields its body per item, with the index",
       OneInOneOut(Wrap(map(three, Var(11)))), "", Raw("1: 0 1: 1 1: 2")},
      {"a map binds the item and the count",
       OneInOneOut(Wrap(map(three, List({Var(10), Var(12)})))), "",
       Raw(R"(1: "a" 1: 3 1: "b" 1: 3 1: "c" 1: 3)")},
      {"a map over nothing does not evaluate its body",
       OneInOneOut(Wrap(map(PathOf(1, {Tag(7)}), Var(99)))), "", Bytes("")},
      {"a map's variables are unbound after it",
       OneInOneOut(Wrap(List({map(three, Var(10)), Var(10)}))), "",
       ProcessorError(1896, "Referenced missing variable id." + std::string(kInField1))},
      {"a map variable with a bound id",
       OneInOneOut("map_value { item_variable_id: 1 index_variable_id: 11 count_variable_id: 12 "
                   "source { " + three + " } body { " + Var(1) + " } }"),
       "", ProcessorError(418, "Variable IDs should be unique. Duplicate variable ID: 1 was "
                               "encountered.")},
      {"a constant of two strings is a list of two",
       OneInOneOut(Wrap(Const(BytesField(7, "a") + BytesField(9, "b")))), "",
       Raw(R"(1: "a" 1: "b")")},
      {"a constant that does not parse", OneInOneOut(Const("\x08"s)), "",
       ProcessorError(1060, "Constant value does not parse.")},
      {"an empty constant", OneInOneOut(Const("")), "",
       ProcessorError(1064, "Referenced empty constant.")},
      {"lists flatten in order",
       OneInOneOut(Wrap(List({ConstVarint(1), List({ConstVarint(2), ConstVarint(3)}), ConstVarint(4)}))),
       "", Raw("1: 1 1: 2 1: 3 1: 4")},
  });
}

// Covers updates, where a base message is copied into an accumulator and each update message is
// then applied to it. The type of a field's value decides whether the new value replaces the old
// one, is appended, or deletes the field.
TEST(ValuesTest, Updates) {
  // Extra declarations shared by all rows. Type 40 exists but has an unknown kind, while id 77 is
  // deliberately not declared, because the two cases give different errors. Variable 30 has type
  // 1002 and no value; it serves only as the marker for deleting a field.
  const std::string types = std::string(kScalarTypes) + "types { id: 40 kind: PIRREL_TYPE_UNKNOWN }\n" +
                            Scoped(30, "", 1002);
  // The accumulator is always variable 20 here, so an update reads the message built so far with
  // PathOf(20, ...).
  auto update = [](const std::string& base, std::initializer_list<std::string> updates) {
    std::string out = "update_value { accumulator_variable_id: 20";
    // An empty base string leaves the base field out, which is an error. That differs from a base
    // that is present but yields nothing, as PathOf(1, {Tag(9)}) does, which starts from an empty
    // message.
    if (!base.empty()) absl::StrAppend(&out, " base { ", base, " }");
    // Updates are written in list order, and that order is visible in the result, since a later
    // one sees what an earlier one changed.
    for (const std::string& u : updates) absl::StrAppend(&out, " updates { ", u, " }");
    return out + " }";
  };
  // An update message with a single field. The type_id sits on the value because an update refuses
  // a field without one; types 9 and 1001 are the replacing and the appending case in the first
  // row.
  auto set = [](int tag, int type_id, const std::string& value) {
    return absl::StrCat("message_value { fields { field_tag: ", tag, " value { type_id: ", type_id,
                        " ", value, " } } }");
  };
  const std::string base = Var(1);
  // Field 5 is there to be deleted in one row and to show in the others that untouched fields keep
  // their place.
  const std::string input = BytesField(1, "old") + BytesField(2, "x") + VarintField(5, 7);
  // A replaced field moves to the end, because its old occurrences are removed and the new value
  // is added last: from 1: "old", 2: "x", 5: 7 the first row gets 2: "x", 5: 7, 1: "new", 2: "y".
  // In the second row, field 6 copies "old" from the accumulator before the next update sets field
  // 1 to "newer"; the other order would copy "newer". Variable 30 deletes a field only inside an
  // update, as there is no accumulator to clear it from elsewhere.
  CheckRows({
      {"scalars replace, lists append",
       OneInOneOut(update(base, {"message_value { fields { field_tag: 1 value { type_id: 9 " +
                                 ConstString("new") + " } } fields { field_tag: 2 value { type_id: "
                                 "1001 " + ConstString("y") + " } } }"}),
                   types),
       input, Raw(R"(2: "x" 5: 7 1: "new" 2: "y")")},
      {"updates apply in order and read the message so far",
       OneInOneOut(update(base, {set(6, 9, PathOf(20, {Tag(1)})), set(1, 9, ConstString("newer"))}),
                   types),
       input, Raw(R"(2: "x" 5: 7 6: "old" 1: "newer")")},
      {"a variable of an accumulator type deletes its field",
       OneInOneOut(update(base, {set(5, 1002, Var(30))}), types), input,
       Raw(R"(1: "old" 2: "x")")},
      {"an update without a base starts from nothing",
       OneInOneOut(update(PathOf(1, {Tag(9)}), {set(1, 9, ConstString("only"))}), types), input,
       Raw(R"(1: "only")")},
      {"an update value without base", OneInOneOut(update("", {}), types), input,
       ProcessorError(678, "Unsupported value type. Pirrel Processor version may be too old for "
                           "the specified value type : 0")},
      {"a field of an update without a type",
       OneInOneOut(update(base, {Wrap(ConstString("x"))}), types), input,
       ProcessorError(913, "Missing type information for values nested in update operation.")},
      {"a field of an update with an unknown type", OneInOneOut(update(base, {set(1, 77, ConstString("x"))}), types),
       input, ProcessorError(921, "Unknown type_id encountered: 77")},
      {"a field of an update with a type of kind 0",
       OneInOneOut(update(base, {set(1, 40, ConstString("x"))}), types), input,
       ProcessorError(928, "Unknown type encountered for values nested in update operation.")},
      {"an accumulator-type variable outside an update", OneInOneOut(Wrap(Var(30)), types), input,
       ProcessorError(2352, "Scoped update accumulator is missing. (1)" + std::string(kInField1))},
      {"a base that is no message", OneInOneOut(update(ConstVarint(1), {}), types), input,
       ProcessorError(2200, "Nested value field not found.")},
  });
}

// A transform that runs the transform in field 1 of its input on that same input:
// given its own bytes, it calls itself without end.
std::string SelfCaller() {
  // The input handed on is the whole of variable 1, unchanged, so the called transform finds the
  // same bytes in field 1 again at each level.
  return OneInOneOut("call_value { transform { " + PathOf(1, {Tag(1)}) + " } input { " + Var(1) +
                     " } }");
}

// Covers values that leave the current transform: calls of another transform given as bytes,
// functions looked up by name, and fields read straight from a message.
TEST(ValuesTest, CallsForeignFunctionsAndFields) {
  // A call takes its transform as encoded bytes, so the text form is encoded first. This one
  // copies field 2 of its input to field 7 of its output; the unusual tag makes it plain which
  // transform produced a result or an error.
  const std::string inner = ProtocTool().encode(
      "vistreo.pirrel.Transform", OneInOneOut(Wrap(PathOf(1, {Tag(2)}), 7)));
  // Used as field 1 of the input, which closes the loop that SelfCaller relies on.
  const std::string self = ProtocTool().encode("vistreo.pirrel.Transform", SelfCaller());
  // Two transforms that call each other: A runs field 2 of its input, B field 1.
  const std::string a = ProtocTool().encode(
      "vistreo.pirrel.Transform",
      OneInOneOut("call_value { transform { " + PathOf(1, {Tag(2)}) + " } input { " + Var(1) + " } }"));
  // The input of the row below carries a in field 1 and b in field 2, so a finds b, b finds a, and
  // neither ever calls itself directly.
  const std::string b = ProtocTool().encode(
      "vistreo.pirrel.Transform",
      OneInOneOut("call_value { transform { " + PathOf(1, {Tag(1)}) + " } input { " + Var(1) + " } }"));
  // Both endless rows expect this same text: the limit counts the depth of calls, so alternating
  // between two transforms does not get around it.
  const std::string kDeep =
      "transform_processor:1741: Pirrel Transform Processor: Call invocations are nested deeper "
      "than 32 transforms.";
  // In the row where a nested failure passes unchanged, the call sits in field 1 of the outer
  // output, yet only field 7 of the inner transform is named: the outer run adds no context of its
  // own. A name that is not a string is looked up as empty, so the message ends after "For: ".
  // Field values are stricter than paths: reading a field of nothing or of a number is an error
  // here, while a path through either yields nothing.
  CheckRows({
      {"a nested transform runs on its own input",
       OneInOneOut("call_value { transform { " + ConstString(inner) + " } input { " + Var(1) + " } }"),
       BytesField(2, "Lamp"), Raw(R"(7: "Lamp")")},
      {"a nested transform that does not decode",
       OneInOneOut("call_value { transform { " + ConstString("\x0a\x05"s) + " } input { " + Var(1) + " } }"),
       "", ProcessorError(1736, "Call invocation Transform message failed to deserialize.")},
      {"a nested failure passes unchanged",
       OneInOneOut(Wrap("call_value { transform { " + ConstString(inner) + " } input { " +
                        ConstString("\x0a\x05"s) + " } }")),
       "", ProcessorError(720, "Nested value field doesn't parse.\n\tError occurred when "
                               "attempting to assign the output field: \n\tUnknown field of "
                               "parent type_id: 0 and field_tag: 7\n")},
      {"a transform that calls itself is stopped", SelfCaller(), BytesField(1, self),
       Error(2, kDeep)},
      {"two transforms that call each other are stopped",
       OneInOneOut("call_value { transform { " + ConstString(a) + " } input { " + Var(1) + " } }"),
       BytesField(1, a) + BytesField(2, b), Error(2, kDeep)},
      {"a foreign function by name",
       OneInOneOut("ffi_value { function_name { " + ConstString("cast_string_to_bytes") +
                   " } input { " + Var(1) + " } }"),
       BytesField(1, "abc"), Raw(R"(1: "abc")")},
      {"a foreign function that is not registered",
       OneInOneOut("ffi_value { function_name { " + ConstString("Base64_encode") + " } }"), "",
       ProcessorError(1789, "Foreign function definition not found in registry. For: Base64_encode")},
      {"a foreign-function name that is no string",
       OneInOneOut("ffi_value { function_name { " + ConstVarint(1) + " } }"), "",
       ProcessorError(1789, "Foreign function definition not found in registry. For: ")},
      {"a field value yields every occurrence",
       OneInOneOut(Wrap("field_value { field_tag: 7 message { " + Var(1) + " } }")),
       BytesField(7, "a") + BytesField(2, "x") + BytesField(7, "b"), Raw(R"(1: "a" 1: "b")")},
      {"a field value of a missing field",
       OneInOneOut(Wrap("field_value { field_tag: 8 message { " + Var(1) + " } }")),
       BytesField(7, "a"), Bytes("")},
      {"a field value of nothing", OneInOneOut("field_value { field_tag: 8 message { " +
                                                PathOf(1, {Tag(9)}) + " } }"),
       "", ProcessorError(1823, "Nested value field not found.")},
      {"a field value of a number",
       OneInOneOut("field_value { field_tag: 8 message { " + ConstVarint(3) + " } }"), "",
       ProcessorError(1828, "Nested value field not correct type.")},
      {"a field value of bytes that are no message",
       OneInOneOut("field_value { field_tag: 8 message { " + ConstString("\x0a"s) + " } }"), "",
       ProcessorError(1835, "Nested value field doesn't parse.")},
  });
}

// Each link of the chain is evaluated while the one before it is still in progress, so without a
// bound the depth of recursion would be set by the transform's author.
TEST(ValuesTest, ChainsOfScopedVariablesAreBounded) {
  // Scoped variable i names variable i + 1 in its message: a chain 1200 deep.
  std::string more;
  // Must stay above the limit of 1000 levels that the expected message names.
  const int kDepth = 1200;
  // Ids run from 100 to 1299, clear of the input's id 1 and all different, so no duplicate-id
  // error can come first. The last variable names 1300, which is not declared; the depth limit has
  // to stop the run before that is noticed.
  for (int i = 100; i < 100 + kDepth; ++i) {
    more += Scoped(i, absl::StrCat("message_value { scoped_variable_ids: ", i + 1, " }"));
  }
  // Run directly instead of through a row, since only the first line of the error text is
  // compared.
  const PirrelCallResult r =
      RunTransformText(OneInOneOut("message_value { scoped_variable_ids: 100 }", more), "");
  // An ASSERT ends the test here, so the code and text below are examined only after exactly one
  // call.
  ASSERT_EQ(r.calls, 1);
  // 2 is the number of absl::StatusCode::kUnknown, the code MakeProcessorError gives its statuses.
  EXPECT_EQ(r.code, 2);
  // On failure the bytes hold the error text. If it has no newline, find returns npos and substr
  // keeps the whole text, so the comparison works either way.
  EXPECT_EQ(r.bytes.substr(0, r.bytes.find('\n')),
            "transform_processor:679: Pirrel Transform Processor: Values are nested deeper than "
            "1000 levels.");
}

}  // namespace
}  // namespace vistreo::pirrel::testing
