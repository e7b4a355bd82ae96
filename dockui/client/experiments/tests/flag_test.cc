/*
 * Checks how flag values are read through declarations of each supported type, and how a flag
 * table is replaced. The main test is table-driven: Cases() lists flags with their expected
 * results, ReadAll() reads each flag through five declarations and turns the outcomes into text,
 * and the log capture checks the warnings. The remaining tests cover repeated warnings, message
 * defaults held in a Ref, the shared empty flag, unknown fields and FlagMap.
 */
#include "dockui/client/experiments/flag.h"

#include <google/protobuf/duration.pb.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane::experiments {
namespace {

using google::protobuf::Duration;

// A declaration of any type, as flag owners write them.
template <class T>
struct Declared {
  std::string flagName;
  T value;
  const std::string& name() const { return flagName; }
  const T& defaultValue() const { return value; }
};

// Nanos stay 0, which sets these values apart from kMessage's default.
Duration Seconds(int64_t seconds) {
  Duration duration;
  duration.set_seconds(seconds);
  return duration;
}

// The defaults differ from the values stored in Cases(), such as 7 against a stored 5, so a
// fallback cannot pass for a real read.
const Declared<bool> kBool{"Test__bool", true};
const Declared<int64_t> kInt{"Test__int", 7};
const Declared<double> kDouble{"Test__double", 2.5};
const Declared<std::string> kString{"Test__string", "fallback"};
// Both fields are set so that a default leaking into a parsed message shows: bytes for 3 seconds
// must read as nanos=0, not nanos=4.
const Declared<Duration> kMessage{"Test__message", [] {
                                    Duration d = Seconds(9);
                                    d.set_nanos(4);
                                    return d;
                                  }()};

// Every read of one Flag, each as text: the value, or "default" when the read
// gave the declaration's default.
struct Reads {
  std::string asBool, asInt, asDouble, asString, asMessage;
};

// A read as text, or "TypeError" when it throws one.
template <class Read>
std::string Text(Read read) {
  // Only TypeError becomes text; any other exception leaves the helper and fails the test.
  try {
    return read();
  } catch (const toolkit::TypeError&) {
    return "TypeError";
  }
}

Reads ReadAll(const Flag& flag) {
  Reads reads;
  reads.asBool = Text([&]() -> std::string {
    bool b = asType(flag, kBool);
    // A bool has too few values to reveal a fallback by itself, so the stored kind is checked too.
    // An int flag that reads true gives "default", while a stored false gives "false".
    return b == kBool.value && flag.value_case() != Flag::kBoolValue ? "default" : (b ? "true" : "false");
  });
  reads.asInt = Text([&]() -> std::string {
    int64_t i = asType(flag, kInt);
    // "?" stands for a result that is neither the flag's own value nor the default. No case
    // expects it, so such a read fails the comparison.
    return flag.value_case() == Flag::kIntValue ? std::to_string(i) : (i == kInt.value ? "default" : "?");
  });
  reads.asDouble = Text([&]() -> std::string {
    double d = asType(flag, kDouble);
    // std::to_string prints six decimals, which is why the table expects "-0.125000" for -0.125.
    return flag.value_case() == Flag::kDoubleValue ? std::to_string(d) : (d == kDouble.value ? "default" : "?");
  });
  reads.asString = Text([&]() -> std::string {
    std::string s = asType(flag, kString);
    return flag.value_case() == Flag::kStringValue ? s : (s == kString.value ? "default" : "?");
  });
  // This read is not wrapped in Text(): a message declaration accepts bytes, so a TypeError here
  // would be a failure and not an expected outcome.
  Duration m = asType(flag, kMessage);
  // Generated messages have no operator==, so their serialized forms are compared. Bytes equal to
  // the default would also be reported as "default", so cases need other values.
  reads.asMessage = m.SerializeAsString() == kMessage.value.SerializeAsString()
                        ? "default"
                        : "seconds=" + std::to_string(m.seconds()) + " nanos=" + std::to_string(m.nanos());
  return reads;
}

struct Case {
  std::string name;
  Flag flag;
  Flag_Value kind;
  Reads expected;
  int warnings;  // "could not be deserialized" lines over the five reads
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Builds the flag through the given setter; cases that expect no log line leave out the last
  // argument.
  auto add = [&](std::string name, auto set, Flag_Value kind, Reads expected, int warnings = 0) {
    Flag flag;
    set(flag);
    cases.push_back({std::move(name), flag, kind, std::move(expected), warnings});
  };
  add("bool false", [](Flag& f) { f.set_boolvalue(false); }, Flag_Value::boolValue,
      {"false", "default", "default", "default", "default"});
  add("int 5", [](Flag& f) { f.set_intvalue(5); }, Flag_Value::intValue,
      {"default", "5", "default", "default", "default"});
  // The low 32 bits of INT64_MIN are all zero, so a read cut to 32 bits would give 0 and fail.
  add("int beyond 32 bits", [](Flag& f) { f.set_intvalue(INT64_MIN); }, Flag_Value::intValue,
      {"default", "-9223372036854775808", "default", "default", "default"});
  add("double", [](Flag& f) { f.set_doublevalue(-0.125); }, Flag_Value::doubleValue,
      {"default", "default", "-0.125000", "default", "default"});
  add("string", [](Flag& f) { f.set_stringvalue("on"); }, Flag_Value::stringValue,
      {"default", "default", "default", "on", "default"});
  add("empty string", [](Flag& f) { f.set_stringvalue(""); }, Flag_Value::stringValue,
      {"default", "default", "default", "", "default"});
  // Bytes are a message: read for a flag of another type they are an error.
  add("bytes of a message", [](Flag& f) { f.set_bytesvalue(Seconds(3).SerializeAsString()); },
      Flag_Value::bytesValue, {"TypeError", "TypeError", "TypeError", "TypeError", "seconds=3 nanos=0"});
  // Empty bytes are an empty message, not the default (whose fields are set).
  add("empty bytes", [](Flag& f) { f.set_bytesvalue(""); }, Flag_Value::bytesValue,
      {"TypeError", "TypeError", "TypeError", "TypeError", "seconds=0 nanos=0"});
  // One warning, not five: the other four declarations throw before any parsing, and only the
  // message read tries the bytes and logs.
  add("garbage bytes", [](Flag& f) { f.set_bytesvalue("\xff\xff\xff"); }, Flag_Value::bytesValue,
      {"TypeError", "TypeError", "TypeError", "TypeError", "default"}, 1);
  add("no value", [](Flag&) {}, Flag_Value::notSet, {"default", "default", "default", "default", "default"});
  return cases;
}

TEST(AsType, ReadsEachKindOfValueForEachTypeOfDeclaration) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whichValue(c.flag), c.kind);
    // A new capture for each case keeps one case's warnings out of the next one's count.
    toolkit::ScopedLogCapture capture;
    Reads reads = ReadAll(c.flag);
    EXPECT_EQ(reads.asBool, c.expected.asBool);
    EXPECT_EQ(reads.asInt, c.expected.asInt);
    EXPECT_EQ(reads.asDouble, c.expected.asDouble);
    EXPECT_EQ(reads.asString, c.expected.asString);
    EXPECT_EQ(reads.asMessage, c.expected.asMessage);
    // Holds the line c.warnings times. With 0 the vector is empty, so the comparison also proves
    // that nothing else was logged.
    std::vector<std::string> warnings(c.warnings, "WARNING flag_map Flag \"Test__message\" could not be deserialized");
    EXPECT_EQ(capture.lines(), warnings);
  }
}

TEST(AsType, GarbageBytesWarnOnEveryRead) {
  Flag flag;
  flag.set_bytesvalue("\x0a\x05xy");  // a length beyond the end
  toolkit::ScopedLogCapture capture;
  // No outcome is remembered between reads: each one parses again, logs again and falls back to
  // the default's 9 seconds.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(asType(flag, kMessage).seconds(), 9);
  EXPECT_EQ(capture.lines().size(), 3u);
}

TEST(AsType, MessageFlagsHeldInRefsReadIntoACopyAndLeaveTheDefaultAlone) {
  Ref<Duration> frozenDefault = Ref<Duration>::Frozen(Seconds(9));
  const Declared<Ref<Duration>> declared{"Test__ref", frozenDefault};
  Flag flag;
  flag.set_bytesvalue(Seconds(3).SerializeAsString());
  Ref<Duration> read = asType(flag, declared);
  EXPECT_EQ(read->seconds(), 3);
  // sameAs() compares identity: the parsed value must live in a separate object, because writing
  // into the default would change it for later reads.
  EXPECT_FALSE(read.sameAs(frozenDefault));
  EXPECT_EQ(frozenDefault->seconds(), 9);

  flag.set_bytesvalue("\xff");
  toolkit::ScopedLogCapture capture;
  // When parsing fails, the working copy is dropped and the declaration's own Ref is returned,
  // hence the same object.
  EXPECT_TRUE(asType(flag, declared).sameAs(frozenDefault));
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(FlagValue, HasItsTextFormAndOneSharedFrozenDefault) {
  const std::vector<std::pair<Flag_Value, std::string>> names = {
      {Flag_Value::boolValue, "Flag_Value.boolValue"},     {Flag_Value::intValue, "Flag_Value.intValue"},
      {Flag_Value::doubleValue, "Flag_Value.doubleValue"}, {Flag_Value::stringValue, "Flag_Value.stringValue"},
      {Flag_Value::bytesValue, "Flag_Value.bytesValue"},   {Flag_Value::notSet, "Flag_Value.notSet"}};
  for (const auto& [value, text] : names) EXPECT_EQ(toString(value), text);

  // Two calls must give the same object, not merely equal ones.
  EXPECT_TRUE(defaultFlag().sameAs(defaultFlag()));
  EXPECT_TRUE(defaultFlag().frozen());
  EXPECT_EQ(whichValue(*defaultFlag()), Flag_Value::notSet);
  EXPECT_EQ(asType(*defaultFlag(), kString), "fallback");
}

TEST(FlagValue, AFieldUnknownToTheSchemaReadsAsNoValue) {
  Flag flag;
  // Parsing succeeds because protobuf tolerates unknown fields, yet no case of the oneof becomes
  // set. A value kind added to the schema later would therefore read as the default here.
  ASSERT_TRUE(flag.ParseFromString(std::string("\x30\x01", 2)));  // field 6, varint 1
  EXPECT_EQ(whichValue(flag), Flag_Value::notSet);
  EXPECT_TRUE(asType(flag, kBool));
}

TEST(FlagMap, SetFlagsReplacesTheWholeTable) {
  FlagMap map;
  EXPECT_TRUE(map.flags().empty());
  Ref<Flag> on;
  on.mutate()->set_boolvalue(true);
  Ref<Flag> name;
  name.mutate()->set_stringvalue("x");
  map.setFlags({{"A", on}, {"B", name}});
  ASSERT_EQ(map.flags().size(), 2u);
  // The new table shares no name with the old one, so a size of 1 shows that "A" and "B" were
  // removed and not merged.
  map.setFlags({{"C", on}});
  ASSERT_EQ(map.flags().size(), 1u);
  EXPECT_TRUE(map.flags().at("C")->boolvalue());
  map.setFlags({});
  EXPECT_TRUE(map.flags().empty());
}

}  // namespace
}  // namespace ferrane::experiments
