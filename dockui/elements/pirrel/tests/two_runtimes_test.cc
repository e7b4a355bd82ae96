// The engine, with its own lite protobuf runtime, opened into a process that
// already runs the full runtime and dockui's element messages, closed and
// opened again.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "dockui/protocol/testing/protoc_tool.h"
#include <google/protobuf/unknown_field_set.h>

#include "vistreo/elements/element.pb.h"

namespace {

using Callback = void (*)(int32_t, const uint8_t*, int32_t);
using Entry = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, Callback);

// The engine's callback type has no argument for caller data, so the result comes back through
// these two globals.
int gCode = -1;
std::string gBytes;
void Record(int32_t code, const uint8_t* bytes, int32_t length) {
  gCode = code;
  // Copies the bytes during the callback, so the test doesn't depend on how long the engine keeps
  // its buffer.
  gBytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

TEST(TwoRuntimesTest, EngineOpensRunsAndClosesTwiceBesideTheFullRuntime) {
  vistreo::elements::Element element;
  // Field 5 is written as an unknown field, so the payload travels through both runtimes as raw
  // bytes.
  element.mutable_properties()->GetReflection()->MutableUnknownFields(element.mutable_properties())->AddLengthDelimited(5, "first");
  const std::string input = element.SerializeAsString();
  vistreo::elements::Element reparsed;
  ASSERT_TRUE(reparsed.ParseFromString(input));
  // Proves the round trip in the full runtime alone, before the engine is opened, so a later
  // mismatch points to the engine.
  ASSERT_EQ(reparsed.properties().GetReflection()->GetUnknownFields(reparsed.properties()).field(0).length_delimited(), "first");

  dockui::protocol::testing::ProtocTool engine({EXPRCORE_PROTO_ROOT});
  // An identity transform: output variable 2 takes its value from input variable 1, so the engine
  // should return the element it was given, with "first" still in field 5.
  const std::string transform = engine.encode(
      "vistreo.pirrel.Transform",
      "variables { id: 1 variable_type: PIRREL_VARIABLE_TYPE_INPUT }\n"
      "variables { id: 2 variable_type: PIRREL_VARIABLE_TYPE_OUTPUT value { variable_value { variable_id: 1 } } }",
      {"vistreo/pirrel/transform.proto"});
  ASSERT_FALSE(transform.empty());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // RTLD_NOW makes an unresolved symbol fail at this call rather than in the middle of a run.
    // RTLD_LOCAL keeps the engine's symbols, its protobuf runtime among them, from resolving
    // references in libraries loaded later.
    void* library = dlopen("exprcore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry>(dlsym(library, "PirrelProcess"));
    ASSERT_NE(entry, nullptr) << dlerror();
    // Reset in each round, or a second round whose callback never ran would pass on the 0 left by
    // the first.
    gCode = -1;
    entry(reinterpret_cast<const uint8_t*>(transform.data()), static_cast<int32_t>(transform.size()),
          reinterpret_cast<const uint8_t*>(input.data()), static_cast<int32_t>(input.size()), &Record);
    EXPECT_EQ(gCode, 0);
    vistreo::elements::Element output;
    ASSERT_TRUE(output.ParseFromString(gBytes));
    EXPECT_EQ(output.properties().GetReflection()->GetUnknownFields(output.properties()).field(0).length_delimited(), "first");
    // Closing inside the loop is what makes the second round open the library again.
    EXPECT_EQ(dlclose(library), 0) << dlerror();
  }
  // The full runtime still works after the engine has gone.
  element.Clear();
  element.mutable_properties()->GetReflection()->MutableUnknownFields(element.mutable_properties())->AddLengthDelimited(5, "after");
  ASSERT_TRUE(reparsed.ParseFromString(element.SerializeAsString()));
  EXPECT_EQ(reparsed.properties().GetReflection()->GetUnknownFields(reparsed.properties()).field(0).length_delimited(), "after");
}

}  // namespace
