#include <cstdlib>
#include <string>

#include "testing/systest/protoc.h"
#include "gtest/gtest.h"
#include "util/error_space_payload.pb.h"

namespace {

std::string ProtoRoot() { return std::getenv("SYNOTAB_PAYLOAD_PROTO_ROOT"); }

// Runs protoc on the schema with `mode` ("--encode" or "--decode") and `input` on
// standard input; returns its standard output.
std::string RunProtoc(const std::string& mode, const std::string& input) {
  const systest::ToolResult r =
      systest::Protoc({ProtoRoot()}).run({mode + "=util.ErrorSpacePayload", "util/error_space_payload.proto"}, input);
  EXPECT_TRUE(r.ok()) << "protoc " << mode << ": " << r.err;
  return r.out;
}

TEST(ErrorSpacePayload, SerializesCodeThenSpaceExactlyAsProtocEncodes) {
  util::ErrorSpacePayload payload;
  payload.set_space("camera");  // set first; the wire still has field 1 first
  payload.set_code(7);
  const std::string bytes = payload.SerializeAsString();
  EXPECT_EQ(bytes, std::string("\x08\x07\x12\x06" "camera", 10));
  EXPECT_EQ(bytes, RunProtoc("--encode", "code: 7 space: \"camera\""));
  EXPECT_EQ(RunProtoc("--decode", bytes), "code: 7\nspace: \"camera\"\n");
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
