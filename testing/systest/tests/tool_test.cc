// The outside-tool helper run for real: exit status, the two output streams and
// the input, a missing program, a child ended by a signal, the skip macro, and
// protoc through the runner built on it and the tests' convention over it,
// and the temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/systest/protoc.h"
#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"

namespace systest {
namespace {

using ::testing::HasSubstr;

constexpr const char* kMissing = "systest-no-such-tool";

TEST(RunToolTest, TheExitStatusAndBothStreamsComeBackApart) {
  const ToolResult r = RunShell("printf 'to out'; printf 'to err' >&2; exit 3");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "to out");
  EXPECT_EQ(r.err, "to err");
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(RunShell("true").ok());
}

TEST(RunToolTest, TheInputReachesTheToolAndLargeOutputComesBackWhole) {
  // Larger than any pipe buffer, with every byte value, a NUL among them.
  std::string input;
  for (int i = 0; i < (1 << 20); ++i) input.push_back(static_cast<char>(i * 7 % 256));
  const ToolResult r = RunTool({"cat"}, input);
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.out.size(), input.size());
  EXPECT_TRUE(r.out == input);
  EXPECT_EQ(RunShell("wc -c", "abc").out, "3\n");
}

TEST(RunToolTest, ArgumentsGoAsTheyAreAndTheEnvironmentIsAddedTo) {
  const ToolResult r = RunTool({"sh", "-c", "printf '%s|%s|%s' \"$1\" \"$SYSTEST_PROBE\" \"$HOME\"", "sh", "a 'b' \"c\""},
                               "", {"SYSTEST_PROBE=set", "HOME=/elsewhere"});
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.out, "a 'b' \"c\"|set|/elsewhere");
}

TEST(RunToolTest, AMissingProgramDoesNotStart) {
  const ToolResult r = RunTool({kMissing, "--version"});
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_FALSE(r.ok());
  EXPECT_THAT(r.err, HasSubstr(kMissing));
  // Through the shell it starts, and the shell reports the command missing.
  EXPECT_EQ(RunShell(kMissing).exitCode, 127);
  EXPECT_FALSE(RunTool({}).started);
}

TEST(RunToolTest, AChildEndedByASignalHasNoExitStatus) {
  const ToolResult r = RunShell("kill -TERM $$");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.ok());
}

TEST(HaveToolTest, FindsProgramsOnThePathAndByPath) {
  EXPECT_TRUE(HaveTool("sh"));
  EXPECT_TRUE(HaveTool("/bin/sh"));
  EXPECT_FALSE(HaveTool(kMissing));
  EXPECT_FALSE(HaveTool("/bin"));
  EXPECT_FALSE(HaveTool(""));
}

// The macro in a function of its own, as in a test body: whether the code after it ran.
void Require(const char* tool, bool* reached) {
  SYSTEST_REQUIRE_TOOL(tool);
  *reached = true;
}

TEST(RequireToolTest, AMissingToolSkipsTheTestNamingTheTool) {
  ::testing::TestPartResultArray results;
  bool reached = false;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    Require(kMissing, &reached);
  }
  EXPECT_FALSE(reached);
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr(kMissing));
}

TEST(RequireToolTest, AToolThatIsThereLetsTheTestGoOn) {
  ::testing::TestPartResultArray results;
  bool reached = false;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    Require("sh", &reached);
  }
  EXPECT_TRUE(reached);
  EXPECT_EQ(results.size(), 0);
}

TEST(ProtocTest, EncodesDecodesAndDecodesRawWithTheBuildsProtoc) {
  Protoc protoc;
  const ToolResult encoded = protoc.encode("google.protobuf.Int32Value", "value: 5", {"google/protobuf/wrappers.proto"});
  ASSERT_TRUE(encoded.ok()) << encoded.err;
  EXPECT_EQ(encoded.out, std::string("\x08\x05", 2));
  EXPECT_EQ(protoc.decode("google.protobuf.Int32Value", "\x08\x05", {"google/protobuf/wrappers.proto"}).out,
            "value: 5\n");
  EXPECT_EQ(protoc.decodeRaw("\x08\x05").out, "1: 5\n");
  const ToolResult refused = protoc.encode("google.protobuf.Int32Value", "nonsense: 1", {"google/protobuf/wrappers.proto"});
  EXPECT_TRUE(refused.started);
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_THAT(refused.err, HasSubstr("nonsense"));
}

// The convention every deliverable's adapter derives from: protoc's output, or
// a non-fatal failure of the current test that says what protoc said, and "".
TEST(ProtocToolTest, AnswersProtocsOutputAndARefusalFailsTheTestWithWhatProtocSaid) {
  const ProtocTool protoc({}, {"google/protobuf/wrappers.proto"});
  EXPECT_EQ(protoc.encode("google.protobuf.Int32Value", "value: 5"), std::string("\x08\x05", 2));
  EXPECT_EQ(protoc.decode("google.protobuf.Int32Value", "\x08\x05"), "value: 5\n");
  EXPECT_EQ(protoc.encode("google.protobuf.StringValue", "value: \"a\"", {"google/protobuf/wrappers.proto"}),
            "\x0a\x01" "a");
  EXPECT_EQ(protoc.decodeRaw("\x08\x05"), "1: 5\n");

  std::string answer = "unset";
  EXPECT_NONFATAL_FAILURE(answer = protoc.encode("google.protobuf.Int32Value", "nonsense: 1"), "nonsense");
  EXPECT_EQ(answer, "");
  EXPECT_NONFATAL_FAILURE(answer = protoc.encode("google.protobuf.Int32Value", "nonsense: 1"),
                          "protoc --encode=google.protobuf.Int32Value failed");
  answer = "unset";
  // A length-delimited field that runs past the end of the bytes.
  EXPECT_NONFATAL_FAILURE(answer = protoc.decode("google.protobuf.Int32Value", "\x0a\x05"),
                          "protoc --decode=google.protobuf.Int32Value failed");
  EXPECT_EQ(answer, "");
  answer = "unset";
  EXPECT_NONFATAL_FAILURE(answer = protoc.decodeRaw("\x0a\x05"), "protoc --decode_raw failed");
  EXPECT_EQ(answer, "");
  // A type no loaded schema declares.
  EXPECT_NONFATAL_FAILURE(protoc.encode("pkg.Missing", ""), "pkg.Missing");

  // The runner beneath answers the run as it went, for tests about protoc refusing.
  const ToolResult refused = protoc.protoc().encode("google.protobuf.Int32Value", "nonsense: 1", protoc.files());
  EXPECT_FALSE(refused.ok());
  EXPECT_THAT(refused.err, HasSubstr("nonsense"));
}

TEST(TempDirTest, TwoFoldersAreApartAndEachGoesWithWhatItHolds) {
  std::string kept;
  {
    TempDir first("systest-temp");
    TempDir second("systest-temp");
    ASSERT_NE(first.path(), second.path());
    EXPECT_THAT(first.path(), HasSubstr("/systest-temp-"));
    EXPECT_TRUE(std::filesystem::is_directory(first.path()));
    EXPECT_EQ(first.file("a.txt"), first.path() + "/a.txt");
    std::filesystem::create_directories(first.file("sub/deeper"));
    std::ofstream(first.file("sub/deeper/b.txt")) << "b";
    kept = first.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDirTest, AFolderThatCannotBeMadeIsAnErrorSayingWhere) {
  EXPECT_THROW(TempDir("no-such-parent/inner"), std::runtime_error);
}

}  // namespace
}  // namespace systest
