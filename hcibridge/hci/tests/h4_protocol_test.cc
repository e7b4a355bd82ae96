// The receive side against real byte streams: pipes and pseudo-terminals.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/debug/debug_central.h"
#include "hcibridge/debug/testing/written_text.h"
#include "hcibridge/hci/async_fd_watcher.h"
#include "hcibridge/hci/h4_protocol.h"
#include "hcibridge/hci/hci_packetizer.h"
#include "hcibridge/hci/tests/hci_test_util.h"
#include "platform/log/log.h"
#include "platform/device/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;
namespace debug = V1_1::tolvbtlinux::debug;

// A packet as one receiver got it: the letter given to Receivers::Of() and the bytes without the
// H4 type byte. Equality covers both, so a packet handed to the wrong callback fails a comparison
// even when its bytes are right.
struct Received {
  char kind;
  Bytes packet;
  bool operator==(const Received&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Received.
void PrintTo(const Received& r, std::ostream* os) {
  *os << r.kind << ":" << ::testing::PrintToString(r.packet);
}

// Collects what the four receivers get, thread-safely.
class Receivers {
 public:
  // The callback keeps a pointer to this object, so the Receivers must outlive the H4Protocol it
  // is given to; the tests declare it first for that reason. It takes the lock because a watcher
  // may call it from its own thread.
  PacketReadyCallback Of(char kind) {
    return [this, kind](const Bytes& packet) {
      std::lock_guard<std::mutex> lock(_mutex);
      _got.push_back({kind, packet});
      _changed.notify_all();
    };
  }
  // Waits until at least `count` packets have come or the hang guard runs out, then returns a copy
  // of whatever is there. A packet that never comes thus shows up as a failed comparison in the
  // caller, not as a hang.
  std::vector<Received> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_for(lock, std::chrono::milliseconds(testing::kHangGuardMs), [&] { return _got.size() >= count; });
    return _got;
  }
  // Does not wait: for tests that feed the protocol on their own thread, where the packets are in
  // before the call returns.
  std::vector<Received> Got() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _got;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<Received> _got;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One packet of each type the controller sends, with its H4 type byte.
const Bytes kEvent = {0x04, 0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00};
// The length field is two bytes, low byte first: 03 00 announces the three payload bytes.
const Bytes kAcl = {0x02, 0x01, 0x20, 0x03, 0x00, 0xAA, 0xBB, 0xCC};
// The length here is a single byte, the 0x02 after the two handle bytes.
const Bytes kSco = {0x03, 0x02, 0x00, 0x02, 0x11, 0x22};
// ISO length field 0xC002: bits above the low 14 are flags, the payload is 2 bytes.
const Bytes kIso = {0x05, 0x03, 0x00, 0x02, 0xC0, 0x77, 0x88};

// What the four packets above must give when sent in this order. The type byte is gone, the letter
// stands in its place, and the flag bits in the ISO length field are passed on untouched.
const std::vector<Received> kExpected = {
    {'e', {0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00}},
    {'a', {0x01, 0x20, 0x03, 0x00, 0xAA, 0xBB, 0xCC}},
    {'s', {0x02, 0x00, 0x02, 0x11, 0x22}},
    {'i', {0x03, 0x00, 0x02, 0xC0, 0x77, 0x88}},
};

// The stream is 7 + 8 + 6 + 7 = 28 bytes, so the two cuts run over 435 pairs and fall inside type
// bytes, headers and payloads alike. Equal cuts and cuts at either end also make empty pieces,
// which must change nothing.
TEST(H4Protocol, EveryTwoWaySplitOfTheStreamGivesTheSamePackets) {
  const Bytes stream = Concat({kEvent, kAcl, kSco, kIso});
  for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
      // Built anew for each pair of cuts, so that a half-read packet of one round cannot leak into
      // the next.
      Receivers r;
      H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
      // With cuts at 1 and 3, for example, the pieces are the type byte alone, then the event code
      // and its length, then the other 25 bytes.
      h4.ProcessBytes(stream.data(), cut1);
      h4.ProcessBytes(stream.data() + cut1, cut2 - cut1);
      h4.ProcessBytes(stream.data() + cut2, stream.size() - cut2);
      ASSERT_EQ(r.Got(), kExpected) << "cuts at " << cut1 << " and " << cut2;
    }
  }
}

// The pipe is a blocking one, so OnDataReady() is called just after bytes were written; a read
// from the empty pipe would hang the test. In the second round a single call has to deliver all
// four packets.
TEST(H4Protocol, ByteAtATimeAndAllAtOnceThroughAPipe) {
  const Bytes stream = Concat({kEvent, kAcl, kSco, kIso});
  for (bool one_byte_reads : {true, false}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Receivers r;
    H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
    if (one_byte_reads) {
      for (uint8_t byte : stream) {
        ASSERT_EQ(write(fds[1], &byte, 1), 1);
        h4.OnDataReady(fds[0]);
      }
    } else {
      ASSERT_EQ(write(fds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
      h4.OnDataReady(fds[0]);
    }
    EXPECT_EQ(r.Got(), kExpected);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(H4Protocol, LongAclAndEmptyPayloadsComeOutWhole) {
  Bytes acl = {0x02, 0x05, 0x00, 0x2C, 0x01};  // 300-byte payload: length above 255
  // The cast wraps after 255, so the last byte is 299 - 256 = 43. The length 0x012C needs both of
  // its bytes: with the low one alone (0x2C) the packet would end after 44 payload bytes.
  for (int i = 0; i < 300; ++i) acl.push_back(static_cast<uint8_t>(i));
  const Bytes empty_event = {0x04, 0x13, 0x00};  // complete with its header alone
  const Bytes empty_acl = {0x02, 0x05, 0x00, 0x00, 0x00};
  Receivers r;
  H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
  h4.ProcessBytes(acl.data(), acl.size());
  h4.ProcessBytes(empty_event.data(), empty_event.size());
  // Checked before anything else is fed in, since the next packet's bytes could otherwise push out
  // an event that was held back.
  EXPECT_EQ(r.Got().size(), 2u) << "an empty event is delivered without waiting for more bytes";
  h4.ProcessBytes(empty_acl.data(), empty_acl.size());
  EXPECT_THAT(r.Got(), ElementsAre(Received{'a', Bytes(acl.begin() + 1, acl.end())}, Received{'e', {0x13, 0x00}},
                                   Received{'a', {0x05, 0x00, 0x00, 0x00}}));
}

// The packets carry no type byte here, because the packetizer is told the type with each call.
TEST(HciPacketizer, HeaderSizesAndLengthFieldsOfAllFiveTypes) {
  struct Case {
    HciPacketType type;
    Bytes packet;
  } cases[] = {
      {HciPacketType::kCommand, {0x03, 0x0C, 0x02, 0x01, 0x02}},
      {HciPacketType::kAclData, {0x01, 0x00, 0x01, 0x00, 0x09}},
      {HciPacketType::kScoData, {0x01, 0x00, 0x01, 0x09}},
      {HciPacketType::kEvent, {0x0E, 0x01, 0x05}},
      // Length field 0xC001: the two high bits are flags, the payload is one byte.
      {HciPacketType::kIsoData, {0x01, 0x00, 0x01, 0xC0, 0x09}},
  };
  for (const Case& c : cases) {
    int ready = 0;
    HciPacketizer packetizer([&] { ++ready; });
    size_t taken = 0;
    // Feeding single bytes makes the packetizer keep its place in header and payload between
    // calls. The return values must add up to the whole packet, and the callback must fire once,
    // at its end: for the command, after three header and two payload bytes.
    for (size_t i = 0; i < c.packet.size(); ++i) taken += packetizer.OnDataReady(c.type, &c.packet[i], 1);
    EXPECT_EQ(taken, c.packet.size()) << static_cast<int>(c.type);
    EXPECT_EQ(ready, 1) << static_cast<int>(c.type);
    EXPECT_EQ(packetizer.GetPacket(), c.packet) << static_cast<int>(c.type);
  }
  // The same two bytes read differently by type: ISO keeps the low 14 bits, 16383, while ACL uses
  // all 16, 65535.
  EXPECT_EQ(PayloadLength(HciPacketType::kIsoData, Bytes{0, 0, 0xFF, 0xFF}.data()), 0x3FFFu);
  EXPECT_EQ(PayloadLength(HciPacketType::kAclData, Bytes{0, 0, 0xFF, 0xFF}.data()), 0xFFFFu);
}

TEST(H4Protocol, PacketsWrittenIntoAPseudoTerminalReachTheWatcherThread) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw;
  tcgetattr(slave, &raw);
  // A terminal in its default mode holds input back until a newline and acts on control bytes such
  // as 0x03 and 0x04, which this stream contains. Raw mode passes every byte through unchanged and
  // at once.
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);

  // Declared before the watcher, so both are destroyed after it: the callback, which runs on the
  // watcher's thread, refers to them.
  Receivers r;
  H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
  async::AsyncFdWatcher watcher;
  ASSERT_EQ(watcher.WatchFdForNonBlockingReads(slave, [&](int fd) { h4.OnDataReady(fd); }), 0);
  // Split across writes in the middle of headers and payloads.
  const Bytes stream = Concat({kEvent, kAcl, kSco, kIso, kEvent});
  // The stream is 35 bytes, which makes eleven writes of three bytes and a last one of two.
  for (size_t at = 0; at < stream.size(); at += 3) {
    size_t n = std::min<size_t>(3, stream.size() - at);
    ASSERT_EQ(write(master, stream.data() + at, n), static_cast<ssize_t>(n));
    // Gives the watcher time to read each piece by itself. The result does not hang on it, as
    // pieces that run together must give the same packets.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto got = r.WaitFor(5);
  // Stopped before the descriptors are closed, so that no callback reads from a closed one.
  watcher.StopWatchingFileDescriptors();
  std::vector<Received> expected = kExpected;
  // The stream ends with a second event, which shows that the protocol looks for a type byte again
  // after the ISO packet.
  expected.push_back(kExpected[0]);
  EXPECT_EQ(got, expected);
  close(master);
  close(slave);
}

// In the "fast" style the dying statement runs in a child forked on the spot, without starting the
// test program again.
class H4ProtocolDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    _root.MakeDirs("/data/vendor/ssrdump/coredump");
  }
  platform::device::testing::ScopedDeviceRoot _root;
};

// In the first case a complete empty event comes before the bad type 0x01, and the message counts
// from that type byte: three bytes left, shown padded with zeros to six. In the second, eight
// bytes are left and the first six are shown.
TEST_F(H4ProtocolDeath, UnknownPacketTypesEndTheProcessWithReason0x83) {
  struct Case {
    Bytes stream;
    const char* text;
  } cases[] = {
      {{0x04, 0x13, 0x00, 0x01, 0x03, 0x0C}, "bytes_read: 3, packet: 01, 03, 0c, 00, 00, 00"},
      {{0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, "bytes_read: 8, packet: 06, 01, 02, 03, 04, 05"},
  };
  for (const Case& c : cases) {
    auto run = [&] {
      // Set inside the lambda, so the change stays in the child. It prints to stderr because that
      // is the output EXPECT_DEATH matches against.
      V1_1::tolvbtlinux::debug::DebugCentral::Get().event_sink = [](const Bytes& event) {
        fprintf(stderr, "sink got %s\n", ::testing::PrintToString(event).c_str());
      };
      Receivers r;
      H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
      h4.ProcessBytes(c.stream.data(), c.stream.size());
    };
    // The type that is refused, not always the first byte: the first stream opens with a valid
    // 0x04 and fails at the 0x01 after it.
    int type = c.stream[0] == 0x06 ? 6 : 1;
    // Each EXPECT_DEATH runs the lambda in a child of its own, so the four checks see four
    // separate crashes.
    EXPECT_DEATH(run(), HasSubstr("Unimplemented packet type " + std::to_string(type)));
    EXPECT_DEATH(run(), HasSubstr(std::string("Host Received Unimplemented Packet Type: ") + std::to_string(type) +
                                  ", " + c.text));
    // The event is FF 04 58 05 00 83: its length 4 counts the bytes after it, and the last is the
    // reason, 0x83, which the next check finds as 131.
    EXPECT_DEATH(run(), HasSubstr("sink got { '\\xFF' (255), '\\x4' (4), 'X' (88, 0x58), '\\x5' (5), '\\0', "
                                  "'\\x83' (131) }"));
    EXPECT_DEATH(run(), HasSubstr("Bluetooth HAL crash with error code 0, vendor error code 131, extra info: Host "
                                  "Received Unimplemented Packet Type"));
  }
}

TEST(AsyncFdWatcher, RestartsWithANewThreadAndServesOnlyTheNewDescriptor) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  auto drain = [&](const char* name) {
    return [&, name](int fd) {
      char buffer[16];
      // The byte has to be taken out of the pipe, which would otherwise stay readable and wake the
      // watcher again, adding calls the test does not expect.
      ssize_t n = read(fd, buffer, sizeof(buffer));
      (void)n;
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(name);
      changed.notify_all();
    };
  };
  // Returns at once when `n` calls are already in, and gives back any beyond them, so a call too
  // many fails the exact comparison.
  auto wait_calls = [&](size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(testing::kHangGuardMs), [&] { return calls.size() >= n; });
    return calls;
  };

  async::AsyncFdWatcher watcher;
  ASSERT_EQ(watcher.WatchFdForNonBlockingReads(a[0], drain("first")), 0);
  ASSERT_EQ(watcher.WatchFdForNonBlockingReads(a[0], drain("a")), 0);  // replaces the callback
  ASSERT_EQ(write(a[1], "x", 1), 1);
  EXPECT_THAT(wait_calls(1), ElementsAre("a"));

  watcher.StopWatchingFileDescriptors();
  ASSERT_EQ(watcher.WatchFdForNonBlockingReads(b[0], drain("b")), 0);
  // This byte is never read, so the pipe stays readable from here on; a watcher still serving it
  // would add an "a" to the calls.
  ASSERT_EQ(write(a[1], "x", 1), 1);  // no longer watched
  ASSERT_EQ(write(b[1], "y", 1), 1);
  EXPECT_THAT(wait_calls(2), ElementsAre("a", "b"));
  // Leaves time for such a stray call before the list is compared again.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(wait_calls(2), ElementsAre("a", "b"));
  watcher.StopWatchingFileDescriptors();
  EXPECT_EQ(watcher.WatchFdForNonBlockingReads(-1, drain("bad")), -1);
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST(AsyncFdWatcher, DescriptorsAboveTheSelectLimitAreServed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Gives the pipe's read end a second descriptor, the lowest free one from 1500 up. That is
  // beyond the 1024 descriptors an fd_set holds, so waiting with select() could not serve it.
  int high = fcntl(fds[0], F_DUPFD_CLOEXEC, 1500);
  if (high < 0) GTEST_SKIP() << "descriptor limit below 1500";
  // Counted on the watcher's thread and polled on the test's, hence atomic.
  std::atomic<int> reads{0};
  async::AsyncFdWatcher watcher;
  ASSERT_EQ(watcher.WatchFdForNonBlockingReads(high, [&](int fd) {
    char c;
    if (read(fd, &c, 1) == 1) ++reads;
  }), 0);
  ASSERT_EQ(write(fds[1], "z", 1), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kHangGuardMs);
  while (reads == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  watcher.StopWatchingFileDescriptors();
  // Read after the watcher stopped, when the count can no longer change: one byte written, one
  // byte read.
  EXPECT_EQ(reads.load(), 1);
  close(high);
  close(fds[0]);
  close(fds[1]);
}

TEST(H4Protocol, ANonBlockingLineWithNothingToReadIsNoReadError) {
  platform::log::CaptureSink capture;
  int fds[2];
  // The write end stays open, so reading the empty pipe fails with EAGAIN; were it closed, the
  // read would return 0, the end of the stream, which is logged as an error.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  Receivers r;
  H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
  h4.OnDataReady(fds[0]);  // a wake-up whose bytes another read already took
  EXPECT_TRUE(capture.Texts("bthal.hci_h4").empty());
  const uint8_t event[] = {0x04, 0x0E, 0x01, 0x01};
  ASSERT_EQ(write(fds[1], event, sizeof(event)), 4);
  h4.OnDataReady(fds[0]);
  EXPECT_EQ(r.Got().size(), 1u) << "the line reads on as before";
  close(fds[0]);
  close(fds[1]);
}


// Both read errors of the receive side, the end of the stream and a failed read
// while the line is not set up, are logged and kept as read-error records (the
// kind between write errors and hardware errors), the later replacing the former
// as that kind's last record.
TEST(H4Protocol, ReadErrorsAreLoggedAndRecordedAsReadErrors) {
  H4Protocol::SetReadErrorPauseForTesting(std::chrono::milliseconds(1));
  platform::device::testing::ScopedDeviceRoot root;
  debug::DebugCentral& central = debug::DebugCentral::Get();
  central.ResetForTesting();
  // Both neighbours are recorded before the read error happens. If it still appears between them,
  // the timeline is ordered by kind and not by time.
  central.UpdateRecord(debug::AnchorType::kWriteError, "before: a write error");
  central.UpdateRecord(debug::AnchorType::kHardwareError, "after: a hardware error");
  platform::log::CaptureSink capture;
  Receivers r;
  H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the last write end closed, a read returns 0 at once.
  close(fds[1]);
  h4.OnDataReady(fds[0]);  // end of stream
  const std::string eof = "OnDataReady: Unexpected EOF reading the packet type!";
  EXPECT_THAT(capture.Texts("bthal.hci_h4"), ElementsAre(eof));
  std::string timeline = debug::testing::Timeline();
  const size_t first = timeline.find("Timestamp of before: a write error");
  const size_t read_error = timeline.find("Timestamp of " + eof);
  const size_t last = timeline.find("Timestamp of after: a hardware error");
  // Has to stop the test here: npos is the largest size_t, so the check that the first record
  // comes before it would pass for a record that was not found.
  ASSERT_NE(read_error, std::string::npos) << timeline;
  EXPECT_LT(first, read_error);
  EXPECT_LT(read_error, last);

  // A read that fails (the write end cannot be read: EBADF) before the line is
  // set up.
  capture.Clear();
  int pair[2];
  ASSERT_EQ(pipe(pair), 0);
  h4.OnDataReady(pair[1]);
  EXPECT_THAT(capture.Texts("bthal.hci_h4"),
              ElementsAre("OnDataReady: read failed (Bad file descriptor), not ready to read!"));
  timeline = debug::testing::Timeline();
  const std::string failed = "Timestamp of OnDataReady: read failed (Bad file descriptor), not reay to read!";
  EXPECT_NE(timeline.find(failed), std::string::npos) << timeline;
  EXPECT_EQ(timeline.find("Timestamp of " + eof), std::string::npos) << "one last record per kind";
  EXPECT_LT(timeline.find(failed), timeline.find("Timestamp of after: a hardware error"));
  EXPECT_TRUE(r.Got().empty());
  close(fds[0]);
  close(pair[0]);
  close(pair[1]);
  central.ResetForTesting();
  // The setter is static and its value would last into later tests, so the pause is set to 5000 ms
  // again.
  H4Protocol::SetReadErrorPauseForTesting(std::chrono::milliseconds(5000));
}

// Nothing can clear an end of stream, so the watcher wakes again after each pause. The 20 ms set
// here keeps the wait for a second line short.
TEST(H4Protocol, EndOfStreamIsLoggedRecordedAndPausedOnEveryWakeUpUntilStopped) {
  H4Protocol::SetReadErrorPauseForTesting(std::chrono::milliseconds(20));
  platform::log::CaptureSink capture;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);  // the read end now reports end of stream, and stays readable
  Receivers r;
  H4Protocol h4(r.Of('e'), r.Of('a'), r.Of('s'), r.Of('i'));
  async::AsyncFdWatcher watcher;
  ASSERT_EQ(watcher.WatchFdForNonBlockingReads(fds[0], [&](int fd) { h4.OnDataReady(fd); }), 0);
  // Each wake-up logs once and pauses: wait for a second wake-up's line.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kHangGuardMs);
  while (capture.Texts("bthal.hci_h4").size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  watcher.StopWatchingFileDescriptors();
  auto texts = capture.Texts("bthal.hci_h4");
  // At least two, not exactly: more wake-ups may come before the watcher is stopped.
  EXPECT_GE(texts.size(), 2u);
  for (const auto& text : texts) EXPECT_EQ(text, "OnDataReady: Unexpected EOF reading the packet type!");
  close(fds[0]);
  H4Protocol::SetReadErrorPauseForTesting(std::chrono::milliseconds(5000));
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::hci
