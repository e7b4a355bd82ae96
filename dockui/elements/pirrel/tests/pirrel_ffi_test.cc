// The engine binding against the real exprcore.so: transforms written as text
// against the engine's schema and encoded with protoc.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include <google/protobuf/unknown_field_set.h>

#include "vistreo/elements/element.pb.h"
#include "vistreo/pirrel/transform.pb.h"

namespace dockui::elements {
namespace {

using dockui::protocol::testing::ProtocTool;

std::string EncodeTransform(const std::string& outputValue) {
  static ProtocTool* engine = new ProtocTool({EXPRCORE_PROTO_ROOT});
  return engine->encode("vistreo.pirrel.Transform",
                        "variables { id: 1 variable_type: PIRREL_VARIABLE_TYPE_INPUT }\n"
                        "variables { id: 2 variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { " +
                            outputValue + " } }",
                        {"vistreo/pirrel/transform.proto"});
}

// Encoded once and reused. The output is variable 1 itself, so the engine must return the input
// bytes unchanged.
const std::string& Identity() {
  static const std::string bytes = EncodeTransform("variable_value { variable_id: 1 }");
  return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Runs first: a refused argument never opens the library.
TEST(PirrelFfiTest, RefusedArgumentsGiveCode9WithoutOpeningTheEngine) {
  // A typed null pointer selects the message pointer constructor, which marks the argument as
  // refused.
  const google::protobuf::MessageLite* none = nullptr;
  static const uint8_t kOne[1] = {0};
  // Claims 2,147,483,648 bytes without allocating them; pirrelProcess compares the length and
  // refuses before it reads any byte.
  const std::span<const uint8_t> tooLong(kOne, kPirrelMaxArgumentLength + 1);
  const std::string input = "\x08\x01";
  struct Case {
    const char* name;
    // An argument refers to its bytes or message without copying, so the values behind it must
    // outlive the loop.
    PirrelArgument transform;
    PirrelArgument input;
  } cases[] = {
      {"null transform message", none, input},
      {"null input message", Identity(), none},
      {"both null", none, none},
      {"transform longer than 32 bits", tooLong, input},
      {"input longer than 32 bits", Identity(), tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pirrelProcess(c.transform, c.input), PirrelResult(kPirrelRefusedCode, {}));
    EXPECT_FALSE(internal::pirrelLibraryOpened());
  }
}

TEST(PirrelFfiTest, ArgumentsOfEitherKindReachTheEngine) {
  vistreo::elements::Element element;
  // Adds field 5 as an unknown field, which serialization keeps, so the element has bytes to
  // compare without naming a field of the schema.
  element.mutable_properties()->GetReflection()->MutableUnknownFields(element.mutable_properties())->AddLengthDelimited(5, "e1");
  const std::string elementBytes = element.SerializeAsString();
  vistreo::pirrel::Transform transformMessage;
  ASSERT_TRUE(transformMessage.ParseFromString(Identity()));
  const std::vector<uint8_t> transformBytes = Bytes(Identity());

  struct Case {
    const char* name;
    PirrelArgument transform;
    PirrelArgument input;
    std::string expected;
  } cases[] = {
      {"bytes and bytes", transformBytes, elementBytes, elementBytes},
      {"message and bytes", transformMessage, elementBytes, elementBytes},
      {"bytes and message", Identity(), element, elementBytes},
      {"message and message", &transformMessage, &element, elementBytes},
      {"empty input with length 0", Identity(), std::string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pirrelProcess(c.transform, c.input), PirrelResult(0, Bytes(c.expected)));
  }
  // The counterpart of the refusal test: an accepted call does open the library.
  EXPECT_TRUE(internal::pirrelLibraryOpened());
}

TEST(PirrelFfiTest, ConsecutiveCallsGiveIndependentResults) {
  const PirrelResult first = pirrelProcess(Identity(), std::string("\x0a\x01x", 3));
  // Copied before the second call, to show that this call leaves the first result alone.
  const std::vector<uint8_t> kept = first.content;
  const PirrelResult second = pirrelProcess(Identity(), std::string("\x0a\x02yz", 4));
  EXPECT_EQ(first.content, kept);
  EXPECT_EQ(first.contentString(), std::string("\x0a\x01x", 3));
  EXPECT_EQ(second.contentString(), std::string("\x0a\x02yz", 4));
}

TEST(PirrelFfiTest, EngineFailuresCarryTheirCodeAndMessage) {
  // Only variables 1 and 2 are declared, so 7 cannot be resolved. On failure the content holds the
  // engine's message instead of output.
  const PirrelResult unknownVariable = pirrelProcess(EncodeTransform("variable_value { variable_id: 7 }"), "");
  EXPECT_EQ(unknownVariable.errorCode, 2);
  EXPECT_EQ(unknownVariable.contentString().rfind("transform_processor:", 0), 0u) << unknownVariable;
  EXPECT_NE(unknownVariable.contentString().find("Pirrel Transform Processor: "), std::string::npos);

  // The byte 0x0c is an end-group tag for field 1 with no group open, so it cannot be parsed as a
  // message.
  const PirrelResult garbage = pirrelProcess(std::string("\x0c"), "");
  EXPECT_EQ(garbage, PirrelResult(3, Bytes("PirrelProcess could not deserialize the transform.")));
}

TEST(PirrelFfiTest, EmptyOutputIsSuccessWithEmptyContent) {
  // An empty message serializes to no bytes. The code 0 tells this from an engine that gave no
  // answer, which yields 13.
  EXPECT_EQ(pirrelProcess(EncodeTransform("message_value { }"), "\x08\x01"), PirrelResult(0, {}));
}

// What the engine's contract rules out, through a stand-in entry point.
int gFakeCode = 0;
// Returns without calling back, which leaves the result slot empty.
void NoCallback(const uint8_t*, int32_t, const uint8_t*, int32_t, void (*)(int32_t, const uint8_t*, int32_t)) {}
// Answers with a code but no bytes; the callback must turn the null pointer into empty content.
void NullMessage(const uint8_t*, int32_t, const uint8_t*, int32_t, void (*callback)(int32_t, const uint8_t*, int32_t)) {
  callback(gFakeCode, nullptr, 0);
}

TEST(PirrelFfiTest, MissingOrEmptyAnswers) {
  internal::setPirrelProcessForTesting(&NoCallback);
  EXPECT_EQ(pirrelProcess(Identity(), ""), PirrelResult(kPirrelNoAnswerCode, {}));
  gFakeCode = 5;
  internal::setPirrelProcessForTesting(&NullMessage);
  EXPECT_EQ(pirrelProcess(Identity(), ""), PirrelResult(5, {}));
  internal::setPirrelProcessForTesting(nullptr);
  // A stale answer never leaks into the next call.
  internal::setPirrelProcessForTesting(&NoCallback);
  // The previous answer had code 5. Getting 13 here shows that the slot was cleared between calls.
  EXPECT_EQ(pirrelProcess(Identity(), "").errorCode, kPirrelNoAnswerCode);
  internal::setPirrelProcessForTesting(nullptr);
  // With null set, calls reach the real engine again.
  EXPECT_EQ(pirrelProcess(Identity(), "\x08\x02").errorCode, 0);
}

TEST(PirrelFfiTest, ResultValueSemantics) {
  // The byte 255 checks that content prints as unsigned numbers.
  const PirrelResult a(0, {1, 2, 255});
  EXPECT_EQ(a.toString(), "{errorCode: 0, content: [1, 2, 255]}");
  EXPECT_EQ(PirrelResult(9, {}).toString(), "{errorCode: 9, content: []}");
  EXPECT_EQ(a, PirrelResult(0, {1, 2, 255}));
  EXPECT_EQ(a.hash(), PirrelResult(0, {1, 2, 255}).hash());
  EXPECT_NE(a, PirrelResult(1, {1, 2, 255}));
  EXPECT_NE(a, PirrelResult(0, {1, 2}));
  // The variants differ in the code or in the bytes alone, so both must feed the hash.
  std::unordered_set<size_t> hashes = {a.hash(), PirrelResult(1, {1, 2, 255}).hash(), PirrelResult(0, {1, 2}).hash()};
  EXPECT_EQ(hashes.size(), 3u);
}

}  // namespace
}  // namespace dockui::elements
