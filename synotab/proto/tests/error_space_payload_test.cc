#include <string>

#include "testing/systest/protoc.h"
#include "gtest/gtest.h"
#include "util/error_space_payload.pb.h"

namespace {

// The schema's folder, from the build.
std::string ProtoRoot() { return SYNOTAB_PAYLOAD_PROTO_ROOT; }

TEST(ErrorSpacePayload, SerializesCodeThenSpaceExactlyAsProtocEncodes) {
  util::ErrorSpacePayload payload;
  payload.set_space("camera");  // set first; the wire still has field 1 first
  payload.set_code(7);
  const std::string bytes = payload.SerializeAsString();
  EXPECT_EQ(bytes, std::string("\x08\x07\x12\x06" "camera", 10));
  // protoc over the payload's schema is the reference; a run it refuses fails the test.
  const systest::ProtocTool protoc({ProtoRoot()}, {"util/error_space_payload.proto"});
  EXPECT_EQ(bytes, protoc.encode("util.ErrorSpacePayload", "code: 7 space: \"camera\""));
  EXPECT_EQ(protoc.decode("util.ErrorSpacePayload", bytes), "code: 7\nspace: \"camera\"\n");
}

TEST(ErrorSpacePayload, ReadsTheFiveByteCodeTheBaseRuntimeWrites) {
  // -5 as the unsigned 32-bit pattern: fb ff ff ff 0f.
  util::ErrorSpacePayload payload;
  ASSERT_TRUE(payload.ParseFromString(std::string("\x08\xfb\xff\xff\xff\x0f\x12\x01x", 9)));
  EXPECT_EQ(payload.code(), -5);
  EXPECT_EQ(payload.space(), "x");
}

TEST(ErrorSpacePayload, KeepsUnknownFields) {
  const std::string unknown("\x1a\x02hi", 4);  // field 3, length-delimited
  util::ErrorSpacePayload payload;
  ASSERT_TRUE(payload.ParseFromString(std::string("\x08\x01", 2) + unknown + "\x12\x01x"));
  EXPECT_EQ(payload.code(), 1);
  EXPECT_EQ(payload.SerializeAsString(), std::string("\x08\x01\x12\x01x", 5) + unknown);
}

}  // namespace
