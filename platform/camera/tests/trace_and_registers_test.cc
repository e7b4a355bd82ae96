/*
 * Exercises trace scopes, the log line's effect on errno, and bit fields packed across words. The
 * trace tests depend on one process-wide sink, which a TraceRecorder takes over when built and
 * hands back when destroyed. The channel test starts from words full of ones, so a write that
 * spills into a neighbour shows up as a cleared bit.
 */
#include <cerrno>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cadmo/log.h"
#include "cadmo/trace.h"
#include "cadmo_registers/bit_field.h"
#include "cadmo_registers/bvq/v9aa.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using testing::TraceRecorder;
using Kind = TraceRecorder::Kind;

TEST(Trace, AScopeEndsOnceWhetherEndedEarlyOrByItsBlock) {
  TraceRecorder traces;
  {
    auto a = PerfTrace(5, "TranslateBlc");
    auto b = PerfTrace(5, "Inner");
    // Ends b before its block does. Neither the second call nor b's destruction may add an event,
    // which leaves two begins and two ends.
    b.TraceEnd();
    b.TraceEnd();
  }
  EXPECT_EQ(traces.Events(), (std::vector<TraceRecorder::Event>{{Kind::kBegin, 5, "TranslateBlc"},
                                                                {Kind::kBegin, 5, "Inner"},
                                                                {Kind::kEnd, 5, "Inner"},
                                                                {Kind::kEnd, 5, "TranslateBlc"}}));
}

TEST(Trace, RecordersNestAndScopesWithoutARecorderGoNowhere) {
  { auto quiet = PerfTrace(5, "Unseen"); }
  TraceRecorder outer;
  {
    TraceRecorder inner;
    auto t = PerfTrace(5, "Inner");
  }
  { auto t = PerfTrace(5, "Outer"); }
  // The two events are the begin and end of "Outer". The inner recorder replaces the outer one
  // rather than forwarding to it, so "Inner" never arrives here.
  ASSERT_EQ(outer.Events().size(), 2u);
  EXPECT_EQ(outer.Events()[0].name, "Outer");
}

TEST(Trace, ScopesFromManyThreadsAreAllRecorded) {
  TraceRecorder traces;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] {
      for (int k = 0; k < 100; ++k) auto t = PerfTrace(5, "Worker");
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads times 100 scopes times a begin and an end gives 800. The joins come first so that no
  // scope is still open.
  EXPECT_EQ(traces.Events().size(), 800u);
}

TEST(BaseLog, ALogLineKeepsTheCallersErrno) {
  platform::log::CaptureSink sink;
  errno = EBADF;
  LogLine(LogSeverity::kError, "v9_shared/isp_tuning_block", 1, "a line");
  EXPECT_EQ(errno, EBADF);
  errno = ENOENT;
  // Repeats the errno check on the path where the line is filtered out, hence one captured line in
  // total. The threshold outlives the call, so it is lowered again afterwards.
  SetMinLogSeverity(LogSeverity::kFatal);
  LogLine(LogSeverity::kError, "v9_shared/isp_tuning_block", 2, "dropped");
  SetMinLogSeverity(LogSeverity::kVerbose);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(sink.Lines().size(), 1u);
}

TEST(DgConfigValue, ChannelsStraddleWordsAndKeepTheirNeighbours) {
  cadmo_registers::bvq::v9aa::DgConfigValue dg;
  dg.words = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  dg.SetSwDgainChannel(1, 0x1000000u | 0xABCDEFu);  // bit 24 is not the channel's
  EXPECT_EQ(dg.GetSwDgainChannel(1), 0xABCDEFu);
  EXPECT_EQ(dg.GetSwDgainChannel(0), 0xFFFFFFu);
  EXPECT_EQ(dg.GetSwDgainChannel(2), 0xFFFFFFu);
  // Channel 1 covers bits 27 to 50. Its low 5 bits (0x0F) sit at the top of words[0] and the other
  // 19 (0x55E6F) at the bottom of words[1].
  EXPECT_EQ(dg.words[0] >> 27, 0xABCDEFu & 0x1F);
  EXPECT_EQ(dg.words[1] & 0x7FFFF, 0xABCDEFu >> 5);
  dg.SetSwDgainChannel(3, 0);
  // Channel 3 covers bits 75 to 98: the top 21 bits of words[2] and the low 3 of words[3], which
  // turns 0xFFFFFFFF into 0xFFFFFFF8.
  EXPECT_EQ(dg.words[2] >> 11, 0u);
  EXPECT_EQ(dg.words[3], 0xFFFFFFF8u);
}

TEST(DgConfigValueDeathTest, AChannelOutsideZeroToThreeEndsTheProcess) {
  cadmo_registers::bvq::v9aa::DgConfigValue dg;
  // 4 is the first index past the end. The death test runs the call in a child process, so the
  // test program itself carries on.
  EXPECT_DEATH(dg.SetSwDgainChannel(4, 1), "sw_dgain_channel index out of range in DgConfigValue");
}

TEST(BitFieldDeathTest, AFieldBeyondTheRecordEndsTheProcess) {
  cadmo_registers::WordRecord<2> r;
  EXPECT_DEATH(r.Set(cadmo_registers::BitField::Bits(60, 64), 1), "Check failed");
}

}  // namespace
}  // namespace cadmo
