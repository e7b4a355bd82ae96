#include "hcibridge/debug/peer_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base_utils/testing/peer_ends.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

using namespace std::chrono_literals;

using platform::base::testing::PeerEnd;

// A reader that never reads makes the output wait: it waits on a description of
// its own, so the peer's description (shared with the peer, which may write to
// it or read from it as well) stays blocking all along. At the deadline the
// output gives up once, keeps what the pipe took, and refuses the rest at once.
TEST(PeerOutput, WaitingForAReaderLeavesThePeersFlagsAloneAndGivesUpOnce) {
  PeerEnd end = platform::base::testing::PipeNobodyReads();
  ASSERT_GE(end.fd, 0);
  const int flags = fcntl(end.fd, F_GETFL);
  ASSERT_EQ(flags & O_NONBLOCK, 0);
  const std::string head = "head\n";
  const std::string big(1 << 20, 'b');  // more than the pipe holds
  std::vector<int> flags_while_waiting;
  size_t written = 0;
  {
    PeerOutput out(end.fd, std::chrono::steady_clock::now() + 200ms);
    out.OnFirstWait([&] { flags_while_waiting.push_back(fcntl(end.fd, F_GETFL)); });
    EXPECT_TRUE(out.Write(head));
    EXPECT_FALSE(out.Write(big));
    EXPECT_EQ(out.failure(), "the reader took no more before the deadline");
    written = out.written();
    EXPECT_FALSE(out.Write("tail"));
    EXPECT_EQ(out.written(), written);
    EXPECT_EQ(fcntl(end.fd, F_GETFL), flags);
  }
  EXPECT_EQ(flags_while_waiting, std::vector<int>{flags}) << "one wait, on the peer's flags as they were";
  EXPECT_EQ(fcntl(end.fd, F_GETFL), flags);
  close(end.fd);
  const std::string got = end.received();
  EXPECT_EQ(got.size(), written);
  EXPECT_GT(written, head.size());
  EXPECT_TRUE(got == (head + big).substr(0, written)) << got.size() << " bytes arrived";
}

// Sections reach a reader that takes them whole and in order, through one
// output: a pipe read by another thread, and a regular file (a dump to disk).
TEST(PeerOutput, SectionsReachAReaderWholeAndInOrder) {
  const std::vector<std::string> sections = {std::string(100000, 'a'), "", std::string(300000, 'c'), "end\n"};
  std::string all;
  for (const std::string& section : sections) all += section;
  struct Case {
    const char* what;
    PeerEnd (*make)();
  } cases[] = {
      {"a pipe read by another thread", platform::base::testing::PipeReadByAThread},
      {"a regular file", platform::base::testing::RegularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerEnd end = c.make();
    ASSERT_GE(end.fd, 0);
    {
      PeerOutput out(end.fd, std::chrono::steady_clock::now() + 60s);
      for (const std::string& section : sections) EXPECT_TRUE(out.Write(section));
      EXPECT_FALSE(out.gave_up()) << out.failure();
      EXPECT_EQ(out.written(), all.size());
    }
    close(end.fd);
    const std::string got = end.received();
    EXPECT_TRUE(got == all) << got.size() << " of " << all.size() << " bytes arrived";
  }
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
