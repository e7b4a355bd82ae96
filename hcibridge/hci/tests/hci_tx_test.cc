#include "hcibridge/hci/hci_tx.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/hci/tests/hci_test_util.h"
#include "platform/log/log.h"
#include "testing/systest/child.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Optional;
using Bytes = std::vector<uint8_t>;
using testing::RecordPair;
using testing::WaitUntilBlockedIn;
using testing::WaitUntilBlockedInPoll;
using testing::WaitUntilBlockedInWrite;

const Bytes kCommandA = {0x03, 0x0C, 0x00};
const Bytes kCommandC = {0x14, 0x0C, 0x00};
const Bytes kAclB = {0x01, 0x20, 0x01, 0x00, 0x42};

Bytes H4(uint8_t type, const Bytes& packet) {
  Bytes out(packet.size() + 1);
  out[0] = type;
  std::copy(packet.begin(), packet.end(), out.begin() + 1);
  return out;
}

void Enqueue(HciTx& tx, uint8_t type, const Bytes& packet, bool needs_credit) {
  tx.Enqueue(type, packet.data(), packet.size(), needs_credit);
}

TEST(HciTx, OneCommandGoesOutBeforeAnyCreditTheNextWaits) {
  RecordPair pair;
  HciTx tx(pair.service);
  Enqueue(tx, 0x01, kCommandA, true);
  Enqueue(tx, 0x01, kCommandC, true);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, kCommandA)));
  EXPECT_EQ(pair.Next(100), std::nullopt);
  tx.CreditRefresh(1);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, kCommandC)));
}

TEST(HciTx, DataOvertakesWaitingCommandsWhichLeaveInOrderOneCreditEach) {
  RecordPair pair;
  HciTx tx(pair.service);
  Enqueue(tx, 0x01, kCommandC, true);  // uses the credit available at start
  ASSERT_THAT(pair.Next(), Optional(H4(0x01, kCommandC)));

  Enqueue(tx, 0x01, kCommandA, true);  // A: waits
  Enqueue(tx, 0x02, kAclB, false);     // B: goes out first
  Enqueue(tx, 0x01, kCommandC, true);  // C: waits behind A
  EXPECT_THAT(pair.Next(), Optional(H4(0x02, kAclB)));
  EXPECT_EQ(pair.Next(100), std::nullopt);
  tx.CreditRefresh(1);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, kCommandA)));
  EXPECT_EQ(pair.Next(100), std::nullopt);
  tx.CreditRefresh(1);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, kCommandC)));
}

TEST(HciTx, CreditCountsAreAbsoluteNotIncrements) {
  RecordPair pair;
  HciTx tx(pair.service);
  tx.CreditRefresh(1);  // one still available at start: no change
  for (int i = 0; i < 7; ++i) Enqueue(tx, 0x01, Bytes{static_cast<uint8_t>(i), 0xFC, 0x00}, true);
  ASSERT_TRUE(pair.Next().has_value());
  EXPECT_EQ(pair.Next(100), std::nullopt) << "a grant of 1 while 1 is available adds nothing";
  tx.CreditRefresh(5);
  for (int i = 1; i <= 5; ++i) EXPECT_THAT(pair.Next(), Optional(H4(0x01, Bytes{static_cast<uint8_t>(i), 0xFC, 0x00})));
  EXPECT_EQ(pair.Next(100), std::nullopt);
}

TEST(HciTx, CreditFreeCommandsGoOutWithoutACreditAndUseNone) {
  RecordPair pair;
  HciTx tx(pair.service);
  Enqueue(tx, 0x01, kCommandA, true);
  ASSERT_TRUE(pair.Next().has_value());
  const Bytes dump = {0x5B, 0xFD, 0x00};
  Enqueue(tx, 0x01, dump, false);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, dump)));
  tx.CreditRefresh(1);
  Enqueue(tx, 0x01, kCommandC, true);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, kCommandC)));
}

TEST(HciTx, AMaximalAclPacketIsWrittenWholeAndAnOversizeOneIsRefused) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  HciTx tx(pair.service);
  Bytes maximal = {0x01, 0x00, 0xFF, 0xFF};
  maximal.resize(kMaxHciPacketLength, 0x5A);
  Bytes oversize(kMaxHciPacketLength + 1, 0x11);
  Enqueue(tx, 0x02, oversize, false);
  Enqueue(tx, 0x02, maximal, false);
  auto got = pair.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), kMaxHciPacketLength + 1);
  EXPECT_EQ(*got, H4(0x02, maximal));
  EXPECT_THAT(capture.Texts("bthal.hci_tx"),
              Contains("Enqueue: packet of 65540 bytes (type 2) is longer than 65539 bytes, dropped"));
}

TEST(HciTx, ElevenPacketsBehindABlockedWriteWarnWithTheCountTen) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  HciTx tx(pair.service);
  pair.FillServiceSide();
  // Nothing queued: the caller writes it itself and blocks in the write.
  std::atomic<pid_t> caller{0};
  std::thread blocked([&] {
    caller = gettid();
    Enqueue(tx, 0x02, kAclB, false);
  });
  ASSERT_TRUE(WaitUntilBlockedInWrite(caller));
  for (int i = 0; i < 11; ++i) Enqueue(tx, 0x02, kAclB, false);
  auto warnings = capture.Texts("bthal.hci_tx");
  EXPECT_THAT(warnings, Contains("Enqueue: 10 HCI packets waiting to be transmitted"));
  EXPECT_THAT(warnings, ::testing::Not(Contains("Enqueue: 11 HCI packets waiting to be transmitted")));
  int packets = 0;
  while (packets < 12) {
    auto record = pair.Next();
    if (!record) break;
    if (*record == H4(0x02, kAclB)) ++packets;
  }
  blocked.join();
  EXPECT_EQ(packets, 12);
  EXPECT_EQ(pair.Next(100), std::nullopt);
}

TEST(HciTx, ABacklogWarnsOnceWhenItReachesTenAndAgainOnlyAfterItDrained) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  HciTx tx(pair.service);
  // Twenty packets pile up behind a write that the full transport holds; then the
  // controller reads everything.
  auto backlog = [&] {
    pair.FillServiceSide();
    // The first packet: written by its caller, who blocks, or (while the thread
    // still finishes a write) queued for the thread, which blocks on it.
    std::atomic<pid_t> caller{0};
    std::atomic<bool> queued{false};
    std::thread first([&] {
      caller = gettid();
      Enqueue(tx, 0x02, kAclB, false);
      queued = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kHangGuardMs);
    while (!queued && !WaitUntilBlockedIn(caller, {SYS_writev}, 1) && std::chrono::steady_clock::now() < deadline) {
    }
    for (int i = 0; i < 20; ++i) Enqueue(tx, 0x02, kAclB, false);
    int packets = 0;
    while (packets < 21) {
      auto record = pair.Next();
      if (!record) break;
      if (*record == H4(0x02, kAclB)) ++packets;
    }
    first.join();
    return packets;
  };
  auto warnings = [&] {
    std::vector<std::string> backlog_lines;
    for (const std::string& text : capture.Texts("bthal.hci_tx")) {
      if (text.find("HCI packets waiting") != std::string::npos) backlog_lines.push_back(text);
    }
    return backlog_lines;
  };
  ASSERT_EQ(backlog(), 21);
  EXPECT_THAT(warnings(), ElementsAre("Enqueue: 10 HCI packets waiting to be transmitted"));
  ASSERT_EQ(backlog(), 21);
  EXPECT_THAT(warnings(), ElementsAre("Enqueue: 10 HCI packets waiting to be transmitted",
                                      "Enqueue: 10 HCI packets waiting to be transmitted"));
}

// A caller (the thread that serves every HIDL call) never waits for the line:
// its write takes what the line accepts, and the transmit thread waits for the
// rest, which arrives whole and ahead of what the caller sends next.
TEST(HciTx, AFullTransportIsWaitedForByTheTransmitThreadNotTheCaller) {
  RecordPair pair;
  ASSERT_EQ(fcntl(pair.service, F_SETFL, O_NONBLOCK), 0);
  HciTx tx(pair.service);
  pair.FillServiceSide();
  std::thread caller([&] {
    Enqueue(tx, 0x02, kAclB, false);
    Enqueue(tx, 0x01, kCommandA, true);
  });
  // Both calls return while the line is still full: nothing has been read yet.
  caller.join();
  ASSERT_TRUE(testing::WaitUntilAnotherThreadBlockedInPoll());
  std::vector<Bytes> ours;
  while (ours.size() < 2) {
    auto record = pair.Next();
    if (!record) break;
    if (*record == H4(0x02, kAclB) || *record == H4(0x01, kCommandA)) ours.push_back(*record);
  }
  EXPECT_THAT(ours, ElementsAre(H4(0x02, kAclB), H4(0x01, kCommandA)));
  EXPECT_EQ(pair.Next(100), std::nullopt);
}

// An ACL packet of `length` bytes, its payload marked with `mark`.
Bytes AclOf(size_t length, uint8_t mark) {
  Bytes packet(length, mark);
  packet[0] = 0x01;
  packet[1] = 0x20;
  packet[2] = static_cast<uint8_t>((length - 4) & 0xFF);
  packet[3] = static_cast<uint8_t>((length - 4) >> 8);
  return packet;
}

size_t CountContaining(const std::vector<std::string>& texts, const std::string& part) {
  return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& text) {
    return text.find(part) != std::string::npos;
  }));
}

// Data behind a line the controller stopped reading: the queue takes packets
// until it holds kMaxQueuedBytes, refuses the rest without copying them (a line
// for the first refusal, a count of the others once the queue drained), and
// what it took reaches the line whole, in order, when the controller reads again.
TEST(HciTx, DataBehindAStuckLineIsQueuedUpToTheByteBoundAndTheRestRefused) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  ASSERT_EQ(fcntl(pair.service, F_SETFL, O_NONBLOCK), 0);
  HciTx tx(pair.service);
  pair.FillServiceSide();
  constexpr size_t kLength = 64 * 1024;  // the bound holds exactly 16 of them
  static_assert(kMaxQueuedBytes % kLength == 0);
  constexpr size_t kFitting = kMaxQueuedBytes / kLength;
  // The first is the caller's own write, which leaves the packet to the thread.
  Enqueue(tx, 0x02, AclOf(kLength, 0), false);
  ASSERT_TRUE(testing::WaitUntilAnotherThreadBlockedInPoll());
  for (size_t i = 1; i <= kFitting + 5; ++i) Enqueue(tx, 0x02, AclOf(kLength, static_cast<uint8_t>(i)), false);
  EXPECT_EQ(CountContaining(capture.Texts("bthal.hci_tx"),
                            "Enqueue: transmit queue full (16 packets, 1048576 bytes waiting), packet of 65536 bytes "
                            "(type 2) refused"),
            1u);

  std::vector<uint8_t> marks;
  while (marks.size() < kFitting + 1) {
    auto record = pair.Next();
    if (!record) break;
    if (record->size() == kLength + 1 && (*record)[0] == 0x02) {
      marks.push_back((*record)[5]);
      EXPECT_EQ(*record, H4(0x02, AclOf(kLength, (*record)[5])));
    }
  }
  std::vector<uint8_t> expected;
  for (size_t i = 0; i <= kFitting; ++i) expected.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(pair.Next(100), std::nullopt) << "a refused packet went out";
  EXPECT_TRUE(testing::WaitUntil([&] {
    return CountContaining(capture.Texts("bthal.hci_tx"),
                           "Enqueue: 4 more packets were refused while the transmit queue was full") == 1;
  }));
}

// Commands behind a credit the controller keeps: the queue holds
// kMaxQueuedPackets of them and refuses the next; once credits come, those it
// holds go out in order, and the queue takes commands again.
TEST(HciTx, CommandsWaitingForACreditAreQueuedUpToThePacketBound) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  HciTx tx(pair.service);
  auto command = [](size_t i) { return Bytes{static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(0xFC), 0x01,
                                             static_cast<uint8_t>(i >> 8)}; };
  Enqueue(tx, 0x01, kCommandA, true);  // takes the credit available at start
  ASSERT_THAT(pair.Next(), Optional(H4(0x01, kCommandA)));
  for (size_t i = 0; i < kMaxQueuedPackets + 2; ++i) Enqueue(tx, 0x01, command(i), true);
  EXPECT_EQ(CountContaining(capture.Texts("bthal.hci_tx"),
                            "Enqueue: transmit queue full (1024 packets, 4096 bytes waiting), packet of 4 bytes "
                            "(type 1) refused"),
            1u);

  size_t arrived = 0;
  for (; arrived < kMaxQueuedPackets + 2; ++arrived) {
    tx.CreditRefresh(1);
    auto record = pair.Next(arrived < kMaxQueuedPackets ? testing::kHangGuardMs : 100);
    if (!record) break;
    ASSERT_EQ(*record, H4(0x01, command(arrived)));
  }
  EXPECT_EQ(arrived, kMaxQueuedPackets);
  EXPECT_TRUE(testing::WaitUntil([&] {
    return CountContaining(capture.Texts("bthal.hci_tx"),
                           "Enqueue: 1 more packets were refused while the transmit queue was full") == 1;
  }));
  tx.CreditRefresh(1);
  Enqueue(tx, 0x01, kCommandC, true);
  EXPECT_THAT(pair.Next(), Optional(H4(0x01, kCommandC)));
}

// However much the senders push at a stuck line, the queue holds no more than
// its bound: 100 MiB of data sent cost about the bound's megabyte.
TEST(HciTx, TheQueuesMemoryStaysBoundedWhateverIsPushedAtAStuckLine) {
  systest::ChildResult result = systest::RunInChild(
      [] {
        RecordPair pair;
        if (fcntl(pair.service, F_SETFL, O_NONBLOCK) != 0) return 1;
        HciTx tx(pair.service);
        pair.FillServiceSide();
        const Bytes packet = AclOf(64 * 1024, 0x77);
        for (int i = 0; i < 1600; ++i) tx.Enqueue(0x02, packet.data(), packet.size(), false);
        return 0;
      },
      {.deadline = std::chrono::seconds(60)});
  ASSERT_TRUE(result.ok()) << result.Describe();
  EXPECT_LT(result.PeakMemoryGrowth(), 16u << 20) << result.Describe();
}

TEST(HciTx, PacketsOfConcurrentCallersArriveWholeAndEachCallersInOrder) {
  RecordPair pair;
  HciTx tx(pair.service);
  constexpr int kCallers = 4;
  constexpr int kPackets = 200;
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&tx, caller] {
      for (int i = 0; i < kPackets; ++i) {
        Bytes packet = {0x01, 0x20, 0x02, 0x00, static_cast<uint8_t>(caller), static_cast<uint8_t>(i)};
        packet.resize(6 + 64 * caller, 0x5A);  // sizes differ, so a torn write shows
        packet[2] = static_cast<uint8_t>(packet.size() - 4);
        Enqueue(tx, 0x02, packet, false);
      }
    });
  }
  std::vector<int> next(kCallers, 0);
  int bad = 0;
  for (int got = 0; got < kCallers * kPackets; ++got) {
    auto record = pair.Next();
    ASSERT_TRUE(record.has_value()) << got << " packets arrived";
    const int caller = record->size() > 5 ? (*record)[5] : -1;
    if (caller < 0 || caller >= kCallers || record->size() != 7u + 64 * caller || (*record)[6] != next[caller]) {
      ++bad;
    } else {
      ++next[caller];
    }
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(bad, 0);
  EXPECT_THAT(next, ::testing::Each(kPackets));
}

TEST(HciTx, AFailedWriteIsLoggedRecordedAndGivesTheCommandCreditBack) {
  platform::log::CaptureSink capture;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    HciTx tx(fds[0]);  // the read end: every write fails with EBADF
    Enqueue(tx, 0x01, kCommandA, true);
    Enqueue(tx, 0x01, kCommandC, true);  // needs the credit the failed write gave back
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kHangGuardMs);
    while (capture.Texts("bthal.hci_tx").size() < 6 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  auto texts = capture.Texts("bthal.hci_tx");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "write error writing to UART (Bad file descriptor)"), 2);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "write: command credit of the lost packet returned"), 2);
  close(fds[0]);
  close(fds[1]);
}

TEST(HciTx, StopEndsWritesWaitingForAControllerThatStoppedReadingWithinItsBound) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  ASSERT_EQ(fcntl(pair.service, F_SETFL, O_NONBLOCK), 0);
  auto tx = std::make_unique<HciTx>(pair.service);
  pair.FillServiceSide();
  // The caller's write finds the line full and leaves the packet to the thread,
  // which waits for the line; the next one queues behind it.
  Enqueue(*tx, 0x02, kAclB, false);
  ASSERT_TRUE(testing::WaitUntilAnotherThreadBlockedInPoll());
  Enqueue(*tx, 0x02, kAclB, false);
  tx->stop();  // would be fatal (0xA1) if the waiting write held on
  EXPECT_THAT(capture.Texts("bthal.hci_tx"), Contains(::testing::StartsWith("write: stopping, 0 / 6 bytes written")));
  tx.reset();
}

TEST(HciTx, PacketsQueuedAfterStopAreNotWritten) {
  platform::log::CaptureSink capture;
  RecordPair pair;
  HciTx tx(pair.service);
  tx.stop();
  Enqueue(tx, 0x02, kAclB, false);
  EXPECT_EQ(pair.Next(100), std::nullopt);
  tx.stop();  // again: nothing
  EXPECT_THAT(capture.Texts("bthal.hci_tx"), ElementsAre("start: starting tx thread", "threadRoutine: started",
                                                         "stop: stopping tx thread", "threadRoutine: stopped"));
}

TEST(WriterStall, OnlyTimeTheWriterSleepsWithoutProgressCounts) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  struct Step {
    pid_t writer;
    uint64_t progress;
    int wall_ms;
    int scheduled_ms;  // -1: unknown
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int blocked_ms;
  } cases[] = {
      {"asleep in a write", {{7, 1, 0, 5}, {7, 1, 60, 5}, {7, 1, 120, 5}}, 120},
      {"runnable, waiting for a CPU", {{7, 1, 0, 5}, {7, 1, 60, 65}, {7, 1, 500, 505}}, 0},
      {"partly asleep", {{7, 1, 0, 0}, {7, 1, 100, 70}}, 30},
      {"progress starts the count again", {{7, 1, 0, 0}, {7, 1, 90, 0}, {7, 2, 150, 0}, {7, 2, 170, 0}}, 20},
      {"another writer starts it again", {{7, 1, 0, 0}, {7, 1, 90, 0}, {8, 1, 150, 0}, {8, 1, 170, 0}}, 20},
      {"no writer: nothing is stuck", {{0, 1, 0, -1}, {0, 1, 500, -1}}, 0},
      {"scheduling unknown: wall time counts", {{7, 1, 0, -1}, {7, 1, 110, -1}}, 110},
  };
  for (const Case& c : cases) {
    WriterStall stall;
    nanoseconds blocked{0};
    for (const Step& step : c.steps) {
      WriterStall::Sample sample;
      sample.writer = step.writer;
      sample.progress = step.progress;
      sample.wall = milliseconds(step.wall_ms);
      sample.scheduled = step.scheduled_ms < 0 ? nanoseconds(-1) : nanoseconds(milliseconds(step.scheduled_ms));
      blocked = stall.Add(sample);
    }
    EXPECT_EQ(blocked, milliseconds(c.blocked_ms)) << c.what;
  }
}

TEST(WriterStall, ScheduledTimeIsReadForThreadsOfThisProcessOnly) {
  EXPECT_GE(ScheduledTime(gettid()).count(), 0);
  EXPECT_LT(ScheduledTime(0).count(), 0);
}

// On a busy machine the transmit thread, woken by stop(), may wait long for a CPU.
// That is no stuck write: stop() waits for it instead of ending the process. Here
// a real-time spinner holds the thread's only CPU well past the 100 ms bound.
TEST(HciTx, AStopWhoseThreadWaitsLongForACpuEndsNormally) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  if (cpus.size() < 2) GTEST_SKIP() << "needs two CPUs";
  auto pin = [](int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
  };
  platform::log::CaptureSink capture;
  RecordPair pair;
  ASSERT_TRUE(pin(cpus[0]));
  auto tx = std::make_unique<HciTx>(pair.service);  // its thread keeps the first CPU
  ASSERT_TRUE(pin(cpus[1]));

  std::atomic<int> hog_state{0};  // 1: spinning, 2: could not become real-time
  std::thread hog([&] {
    sched_param param{};
    param.sched_priority = 1;
    if (!pin(cpus[0]) || pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
      hog_state = 2;
      return;
    }
    hog_state = 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
    }
  });
  while (hog_state == 0) std::this_thread::yield();
  if (hog_state == 2) {
    hog.join();
    tx.reset();
    GTEST_SKIP() << "real-time scheduling is not allowed here";
  }
  tx->stop();  // the thread is runnable, not stuck: no 0xA1
  hog.join();
  EXPECT_THAT(capture.Texts("bthal.hci_tx"), Contains("threadRoutine: stopped"));
  Enqueue(*tx, 0x02, kAclB, false);
  EXPECT_EQ(pair.Next(100), std::nullopt);
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::hci

namespace corvane::hardware::bluetooth::hci {
namespace {

TEST(HciTxDeath, AThreadStuckInAWriteMakesStopFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  auto stuck = [] {
    RecordPair pair;
    HciTx tx(pair.service);
    pair.FillServiceSide();
    // The caller's own write blocks; then the queued one would.
    static std::atomic<pid_t> caller{0};
    std::thread([&] {
      caller = gettid();
      Enqueue(tx, 0x02, kAclB, false);
    }).detach();
    if (!testing::WaitUntilBlockedInWrite(caller)) return;
    Enqueue(tx, 0x02, kAclB, false);
    tx.stop();
  };
  EXPECT_DEATH(stuck(), ::testing::HasSubstr("vendor error code 161, extra info: Unable to stop TX thread"));
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::hci
