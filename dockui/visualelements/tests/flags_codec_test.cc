/*
 * Checks two separate pieces: the experiment flags, whose names, defaults and descriptions are
 * compared with literal values, and ProtoCodec, which turns an optional message into optional
 * bytes and back. The key test goes through the shared platform properties, so it resets them
 * before and after and sets its value before asking for the flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "dockui/visualelements/proto_codec.h"
#include "dockui/visualelements/web_content_flags.h"
#include "logs.pb.h"
#include "platform/properties/properties.h"

namespace dockui::visualelements {
namespace {

TEST(WebContentFlags, BooleanFlagsHaveTheirNamesAndDefaults) {
  struct Case {
    const BoolFlag& flag;
    const char* name;
    bool value;
  };
  const Case cases[] = {
      {WebContentFlags::hideHeaderOnScrolling(), "WebContent__hide_header_on_scrolling", false},
      {WebContentFlags::useJavaCorvaneImplementation(), "WebContent__use_java_corvane_implementation", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.flag.name(), c.name);
    EXPECT_EQ(c.flag.defaultValue(), c.value) << c.name;
    EXPECT_FALSE(c.flag.secret());
  }
  // Compares addresses, not contents: repeated calls must hand back the same flag object rather
  // than an equal copy.
  EXPECT_EQ(&WebContentFlags::hideHeaderOnScrolling(), &WebContentFlags::hideHeaderOnScrolling());
}

// The key is read from the deployment at first use; a made-up value stands in.
TEST(WebContentFlags, ApiKeyComesFromTheDeploymentAndIsNeverDescribed) {
  platform::properties::Reset();
  ASSERT_TRUE(platform::properties::Set(WebContentFlags::kVoxmereApiKeyProperty, "test-value-not-a-key"));
  const StringFlag& flag = WebContentFlags::voxmereApiKey();
  EXPECT_EQ(flag.name(), "WebContent__voxmere_api_key");
  EXPECT_EQ(flag.defaultValue(), "test-value-not-a-key");
  EXPECT_TRUE(flag.secret());
  // Only the value is replaced. The name stays readable, so the description still tells which flag
  // it belongs to.
  EXPECT_EQ(flag.describe(), "WebContent__voxmere_api_key=<redacted>");
  platform::properties::Reset();
}

TEST(ExperimentFlag, DescribesPlainFlagsWithTheirDefaults) {
  EXPECT_EQ(BoolFlag::ofBool("A__b", true).describe(), "A__b=true");
  EXPECT_EQ(StringFlag::ofString("A__c", "x").describe(), "A__c=x");
  EXPECT_EQ(StringFlag::ofString("A__d", "").defaultValue(), "");
}

using Codec = ProtoCodec<logs::VisualElementLiteProto>;

TEST(ProtoCodec, NoneStaysNoneAndMessagesRoundTrip) {
  EXPECT_FALSE(Codec::encodeMessage(std::nullopt).has_value());
  EXPECT_FALSE(Codec::decodeMessage(std::nullopt).has_value());

  logs::VisualElementLiteProto message;
  message.set_uitype(144445);
  message.set_elementindex(3);
  auto bytes = Codec::encodeMessage(message);
  ASSERT_TRUE(bytes.has_value());
  auto back = Codec::decodeMessage(bytes);
  ASSERT_TRUE(back.has_value());
  // Generated messages have no operator==, so the two are compared through their serialized bytes.
  EXPECT_EQ(back->SerializeAsString(), message.SerializeAsString());
  // Empty bytes are an empty message, not none.
  auto empty = Codec::decodeMessage(toolkit::Bytes{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_uitype());
}

TEST(ProtoCodec, BytesThatDoNotParseFailThatMessage) {
  // 0x0a opens field 1 as length-delimited and 0x05 promises five bytes, but only one follows. The
  // codec must throw here, because none already means that there was no message.
  EXPECT_THROW(Codec::decodeMessage(toolkit::Bytes{0x0a, 0x05, 0x01}), toolkit::FormatException);
}

}  // namespace
}  // namespace dockui::visualelements
