// The engine's command line as the options make it, and its messages as a
// stand-in engine posts them.
#include "platform/toolkit/webview/engine_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace toolkit::webview::internal {
namespace {

std::vector<std::string> Matching(const std::vector<std::string>& args, const std::string& prefix) {
  std::vector<std::string> out;
  std::copy_if(args.begin(), args.end(), std::back_inserter(out),
               [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
  return out;
}

TEST(EngineProcessTest, TestCertificatesAndPublicTestEndpointsReachTheCommandLineOnlyWhenGiven) {
  struct Case {
    const char* name;
    WebEngineOptions options;
    std::vector<std::string> spki, spaces;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"a key hash",
       {.trustedTestSpkiSha256 = "abc=", .publicTestEndpoints = {}},
       {"--ignore-certificate-errors-spki-list=abc="},
       {}},
      {"two endpoints",
       {.trustedTestSpkiSha256 = std::nullopt, .publicTestEndpoints = {"127.0.0.1:8443", "[::1]:9000"}},
       {},
       {"--ip-address-space-overrides=127.0.0.1:8443=public,[::1]:9000=public"}},
      // An entry that could add a switch or another override is left out.
      {"unsafe entries",
       {.trustedTestSpkiSha256 = std::nullopt, .publicTestEndpoints = {"127.0.0.1:1=local,x", "a b", "", "127.0.0.1:2"}},
       {},
       {"--ip-address-space-overrides=127.0.0.1:2=public"}},
      {"only unsafe entries",
       {.trustedTestSpkiSha256 = std::nullopt, .publicTestEndpoints = {"--no-sandbox=1"}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> args = EngineProcess::Arguments("/tmp/profile", c.options, false);
    EXPECT_EQ(Matching(args, "--ignore-certificate-errors-spki-list"), c.spki);
    EXPECT_EQ(Matching(args, "--ip-address-space-overrides"), c.spaces);
    EXPECT_EQ(Matching(args, "--user-data-dir="), std::vector<std::string>{"--user-data-dir=/tmp/profile"});
  }
}

TEST(EngineProcessTest, TheSandboxIsTurnedOffOnlyForAnEngineRunningAsRoot) {
  const WebEngineOptions options{.trustedTestSpkiSha256 = "abc=", .publicTestEndpoints = {"127.0.0.1:8443"}};
  const std::vector<std::string> asUser = EngineProcess::Arguments("/tmp/profile", options, false);
  const std::vector<std::string> asRoot = EngineProcess::Arguments("/tmp/profile", options, true);
  EXPECT_EQ(Matching(asUser, "--no-sandbox"), std::vector<std::string>{});
  EXPECT_EQ(Matching(asRoot, "--no-sandbox"), std::vector<std::string>{"--no-sandbox"});
  // Apart from that one switch, both command lines are the same.
  std::vector<std::string> rootWithout;
  std::copy_if(asRoot.begin(), asRoot.end(), std::back_inserter(rootWithout),
               [](const std::string& a) { return a != "--no-sandbox"; });
  EXPECT_EQ(rootWithout, asUser);
}

// What a stand-in engine (a script of testdata/) posted until `count`
// messages had arrived or it had gone, and the tail of its error output then.
struct Posted {
  std::vector<std::string> messages;
  std::string gone;
  std::string errorTail;
};

Posted RunStandIn(const std::string& script, size_t count) {
  const std::string engine = std::string(std::getenv("SYS_TEST_SOURCE_DIR")) + "/testdata/" + script;
  std::mutex mutex;
  std::condition_variable arrived;
  Posted posted;
  Posted then;
  EngineProcess process(
      engine, {},
      [&](EngineProcess::Message message) {
        std::lock_guard<std::mutex> lock(mutex);
        posted.messages.push_back(*message);
        arrived.notify_all();
      },
      [&](std::string cause) {
        std::lock_guard<std::mutex> lock(mutex);
        posted.gone = std::move(cause);
        arrived.notify_all();
      });
  std::unique_lock<std::mutex> lock(mutex);
  if (!arrived.wait_for(lock, std::chrono::seconds(60),
                        [&] { return posted.messages.size() >= count || !posted.gone.empty(); })) {
    posted.gone = "the stand-in engine posted nothing";
  }
  posted.errorTail = process.errorTail();
  // What came until now: the engine's answer to being closed is not among it.
  then = posted;
  return then;
}

TEST(EngineProcessTest, ALargeMessageInManyReadsArrivesWholeBeforeTheNextOne) {
  const Posted posted = RunStandIn("large_message_engine.py", 2);
  ASSERT_EQ(posted.messages.size(), 2u) << posted.gone;
  std::string big = R"({"method":"Page.big","params":{"text":")";
  for (size_t i = 0; i < (8u << 20); ++i) big.push_back(static_cast<char>('a' + i % 26));
  big += R"("}})";
  EXPECT_EQ(posted.messages[0].size(), big.size());
  EXPECT_TRUE(posted.messages[0] == big) << "the large message came out changed";
  EXPECT_EQ(posted.messages[1], R"({"method":"Page.small","params":{}})");
}

// 64 MiB of empty lines on the engine's standard error, then three lines: the
// reader keeps the last lines, each cut at 400 characters, and the engine's
// message arrives within the 30 s an engine has for its first. Erasing every
// line from the front of a read in turn took about a minute for these, and
// the engine was taken for one that never answered.
TEST(EngineProcessTest, TheErrorTailKeepsTheLastLinesOfMuchErrorOutput) {
  const Posted posted = RunStandIn("chatty_engine.py", 1);
  ASSERT_EQ(posted.messages.size(), 1u) << posted.gone;
  // The engine wrote all of it before its message, and the reader takes
  // error output before messages that are ready with it. The tail is the
  // last 20 lines joined, the 17 empty ones leaving no trace.
  EXPECT_EQ(posted.errorTail, "next to last\n" + std::string(400, 'x') + "\nlast");
}

// The tail is the last 20 complete lines of the error output, whatever reads
// they came in: a line begun in one write and finished in the next is one.
TEST(EngineProcessTest, TheErrorTailIsTheLastLinesAcrossWrites) {
  const Posted posted = RunStandIn("tail_engine.py", 1);
  ASSERT_EQ(posted.messages.size(), 1u) << posted.gone;
  std::string expected;
  for (int i = 17; i <= 30; ++i) expected += "a" + std::to_string(i) + "\n";
  expected += "tail-joined";
  for (int i = 1; i <= 5; ++i) expected += "\nb" + std::to_string(i);
  EXPECT_EQ(posted.errorTail, expected);
}

}  // namespace
}  // namespace toolkit::webview::internal
