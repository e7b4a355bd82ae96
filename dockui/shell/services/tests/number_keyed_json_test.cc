/*
 * Pins down a JSON form of protobuf messages in which the keys are field numbers. A table pairs
 * filled messages with their exact text; each text is written, read back, written again and then
 * passed through Python's json module. The other tests cover further accepted spellings, errors
 * and nesting depth, and require that a failed merge leaves its target as it was.
 */
#include "dockui/shell/services/number_keyed_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "dockui/shell/testing/number_keyed_json_test.pb.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::shell::services {
namespace {

using dockui::shell::testing::Kinds;

struct FormRow {
  const char* rule;
  std::function<void(Kinds&)> fill;
  const char* json;
};

// In the bytes row the explicit length 4 keeps the leading zero byte, and the split literal stops
// the escape \x10 from taking in the letter a as a hex digit. Bytes 00 ff 10 give AP8Q and the
// last byte, 61, gives YQ==.
std::vector<FormRow> FormRows() {
  return {
      {"empty message", [](Kinds&) {}, "{}"},
      {"field-number order, set defaults kept, unset and empty repeated left out",
       [](Kinds& m) {
         m.set_colour(dockui::shell::testing::RED);
         // Zero and false are set explicitly, so they have presence and are written.
         // mutable_numbers() adds no element, so key 11 is absent.
         m.set_small(0);
         m.set_flag(false);
         m.mutable_numbers();
       },
       R"({"1":false,"2":0,"9":1})"},
      {"64-bit integers as decimal strings",
       [](Kinds& m) {
         // Values this large do not all fit a double exactly, and many JSON readers turn numbers
         // into doubles, so 64-bit fields are quoted. The rule goes by type, not size: -5 is
         // quoted too.
         m.set_big(std::numeric_limits<int64_t>::min());
         m.set_unsigned_big(std::numeric_limits<uint64_t>::max());
         m.set_zigzag(-5);
       },
       R"({"3":"-9223372036854775808","4":"18446744073709551615","14":"-5"})"},
      {"32-bit integers as numbers",
       [](Kinds& m) {
         m.set_small(std::numeric_limits<int32_t>::min());
         m.set_unsigned_small(std::numeric_limits<uint32_t>::max());
       },
       R"({"2":-2147483648,"13":4294967295})"},
      {"NaN and infinities as strings",
       [](Kinds& m) {
         m.set_real(std::nan(""));
         m.set_single(-std::numeric_limits<float>::infinity());
         m.mutable_nested()->set_real(std::numeric_limits<double>::infinity());
       },
       R"({"5":"NaN","6":"-Infinity","10":{"5":"Infinity"}})"},
      {"integral doubles as integers, others shortest",
       [](Kinds& m) {
         m.set_real(3.0);
         // Widened to double, 0.1f is about 0.10000000149; the text must be the shortest that
         // gives the same float again, 0.1.
         m.set_single(0.1f);
         m.mutable_nested()->set_real(-0.25);
         m.mutable_nested()->set_single(-2.0f);
       },
       R"({"5":3,"6":0.1,"10":{"5":-0.25,"6":-2}})"},
      {"bytes as Base64", [](Kinds& m) { m.set_data(std::string("\0\xff\x10" "a", 4)); }, R"({"8":"AP8QYQ=="})"},
      {"enums as numbers", [](Kinds& m) { m.set_colour(dockui::shell::testing::BLUE); }, R"({"9":7})"},
      {"nesting and escaped text",
       [](Kinds& m) { m.mutable_nested()->mutable_nested()->set_text("a\"b\n\xc3\xa9"); },
       "{\"10\":{\"10\":{\"7\":\"a\\\"b\\n\xc3\xa9\"}}}"},
      {"repetition",
       [](Kinds& m) {
         m.add_numbers(1);
         m.add_numbers(-2);
         m.add_children()->set_flag(true);
         m.add_children();
         m.add_words("x");
         m.add_words("");
       },
       R"({"11":[1,-2],"12":[{"1":true},{}],"15":["x",""]})"},
  };
}

TEST(NumberKeyedJsonTest, EachRuleOfTheFormIsWrittenAndReadBack) {
  std::vector<FormRow> rows = FormRows();
  std::vector<std::string> written;
  for (const FormRow& row : rows) {
    SCOPED_TRACE(row.rule);
    Kinds message;
    row.fill(message);
    std::string text = WriteNumberKeyedJson(message);
    EXPECT_EQ(text, row.json);
    written.push_back(text);

    Kinds read;
    MergeNumberKeyedJson(text, &read);
    EXPECT_EQ(WriteNumberKeyedJson(read), text);
    // The text NaN carries no sign or payload bits, so the bytes of a NaN may change on the way;
    // the text comparison above still covers that row.
    if (!std::isnan(message.real())) {
      EXPECT_EQ(read.SerializeAsString(), message.SerializeAsString());
    }
  }

  // Python's json module reads every text and writes it back unchanged
  // (same keys in the same order, same value types).
  const systest::TempDir dir("number_keyed_json");
  std::string input = dir.file("number_keyed_rows.txt");
  {
    std::ofstream out(input);
    for (const std::string& text : written) out << text << "\n";
  }
  std::string script = dir.file("number_keyed_rows.py");
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // runs. Its separators and ensure_ascii=False match the writer's form: no spaces, and non-ASCII
  // characters left as UTF-8.
  std::ofstream(script) << "import json, sys\n"
                           "for line in open(sys.argv[1], encoding='utf-8'):\n"
                           "    print(json.dumps(json.loads(line), separators=(',', ':'), ensure_ascii=False))\n";
  const systest::ToolResult r = systest::RunTool({"python3", script, input});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string& out = r.out;
  std::string expected;
  for (const std::string& text : written) expected += text + "\n";
  EXPECT_EQ(out, expected);
}

TEST(NumberKeyedJsonTest, ReadingAcceptsTheOtherSpellingsOfValues) {
  Kinds read;
  // Fields 2 and 3 are spelled the reverse of what the writer produces: the 32-bit one quoted, the
  // 64-bit one bare. null leaves the text field unset.
  MergeNumberKeyedJson(R"({"2":"12","3":7,"5":"Infinity","6":2,"9":5,"7":null,"12":[{"10":{"1":true}}]})", &read);
  EXPECT_EQ(read.small(), 12);
  EXPECT_EQ(read.big(), 7);
  EXPECT_TRUE(std::isinf(read.real()));
  EXPECT_EQ(read.single(), 2.0f);
  EXPECT_FALSE(read.has_text());
  EXPECT_TRUE(read.children(0).nested().flag());
  // An enum number the message does not know is kept, not dropped.
  EXPECT_EQ(WriteNumberKeyedJson(read).find("\"9\""), std::string::npos);
  EXPECT_NE(read.unknown_fields().field_count(), 0);
}

TEST(NumberKeyedJsonTest, TextThatDoesNotFitFailsAndLeavesTheMessageUnchanged) {
  struct Row {
    const char* text;
    const char* error;
  };
  for (const Row& row : std::vector<Row>{
           {"{\"1\":tru", "Not JSON"},
           {"[1]", "Not a JSON object"},
           {R"({"flag":true})", "is not a field number"},
           {R"({"-1":true})", "is not a field number"},
           {R"({"99":true})", "has no field 99"},
           {R"({"1":1})", "is not a boolean"},
           {R"({"2":3000000000})", "out of range"},
           {R"({"13":-1})", "out of range"},
           {R"({"2":1.5})", "not an integer"},
           {R"({"3":"7x"})", "not an integer"},
           {R"({"5":"fast"})", "not a number"},
           {R"({"7":5})", "not text"},
           {R"({"8":"!!!"})", "not Base64"},
           {R"({"10":[]})", "not an object"},
           {R"({"11":3})", "not an array"},
           {R"({"1":true,"12":[{"10":{"2":"x"}}]})", "not an integer"},
       }) {
    SCOPED_TRACE(row.text);
    // The preset text shows whether a failed merge touched its target. In the last row field 1 is
    // valid and comes before the nested error, yet it must not show up in the message.
    Kinds message;
    message.set_text("kept");
    try {
      MergeNumberKeyedJson(row.text, &message);
      ADD_FAILURE() << "no error";
    } catch (const toolkit::FormatException& error) {
      EXPECT_NE(error.message().find(row.error), std::string::npos) << error.message();
    }
    EXPECT_EQ(WriteNumberKeyedJson(message), R"({"7":"kept"})");
  }
}

// `levels` messages, each the field 10 (nested) of the one before.
std::string NestedKinds(int levels) {
  // Needs levels of at least 1, since levels - 1 is used as a length. NestedKinds(3) gives
  // {"10":{"10":{}}}: two openers, the innermost {} and two closers.
  std::string text;
  for (int i = 1; i < levels; ++i) text += R"({"10":)";
  return text + "{}" + std::string(levels - 1, '}');
}

TEST(NumberKeyedJsonTest, TextNestedBeyondTheBoundIsRefusedAsNotJson) {
  // A thousand nested messages read and write back as they were.
  Kinds deep;
  MergeNumberKeyedJson(NestedKinds(1000), &deep);
  EXPECT_EQ(WriteNumberKeyedJson(deep), NestedKinds(1000));

  // Field 1 is a boolean and 11 a list of numbers, so these arrays would fail on type as well. The
  // expected error is the one for text that is not JSON, so depth must be judged before field
  // types.
  const std::string arrays = std::string(200000, '[') + std::string(200000, ']');
  for (const std::string& text : {NestedKinds(200000), R"({"1":)" + arrays + "}", R"({"11":)" + arrays + "}"}) {
    SCOPED_TRACE(text.substr(0, 12));
    Kinds message;
    message.set_text("kept");
    try {
      MergeNumberKeyedJson(text, &message);
      ADD_FAILURE() << "no error";
    } catch (const toolkit::FormatException& error) {
      EXPECT_EQ(error.message().rfind("Not JSON text: ", 0), 0u) << error.message().substr(0, 80);
    }
    EXPECT_EQ(WriteNumberKeyedJson(message), R"({"7":"kept"})");
  }
}

TEST(NumberKeyedJsonTest, TextThatIsNotUtf8CannotBeWritten) {
  Kinds message;
  // The byte 0xff occurs nowhere in valid UTF-8. The setter accepts it, so the writer has to
  // refuse it.
  message.set_text("\xff");
  EXPECT_THROW(WriteNumberKeyedJson(message), toolkit::FormatException);
}

}  // namespace
}  // namespace dockui::shell::services
