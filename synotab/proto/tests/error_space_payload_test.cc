#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "synotab/tests/command_output.h"
#include "util/error_space_payload.pb.h"

namespace {

std::string ProtoRoot() { return std::getenv("SYNOTAB_PAYLOAD_PROTO_ROOT"); }

// Runs protoc on the schema with `mode` ("--encode" or "--decode") and `input` on
// standard input; returns its standard output.
std::string RunProtoc(const std::string& mode, const std::string& input) {
  const std::string in_path = ::testing::TempDir() + "/payload_in.bin";
  FILE* in = std::fopen(in_path.c_str(), "wb");
  std::fwrite(input.data(), 1, input.size(), in);
  std::fclose(in);
  const std::string command = "protoc " + mode + "=util.ErrorSpacePayload -I" + ProtoRoot() +
                              " util/error_space_payload.proto < " + in_path;
  return synotab::test_support::CommandOutput(command);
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
