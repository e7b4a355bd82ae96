/*
 * Drives the process-wide DebugCentral and checks the text it writes to a descriptor, the lines it
 * logs and the events it lets through to the stack. The fixture resets that shared object around
 * each test and supplies a ScopedDeviceRoot, so a test first writes the files a dump should find
 * and then dumps. Text is checked by substring, or as a whole once its time stamps are replaced by
 * a fixed pattern. Two tests use a real pipe, full or without a reader, to see how a dump gives up
 * and what it does to the caller's descriptor.
 */
#include "hcibridge/debug/debug_central.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/bringup/bttolv_protocol.h"
#include "hcibridge/debug/bluetooth_bqr.h"
#include "hcibridge/debug/tests/debug_test_util.h"
#include "hcibridge/debug/testing/written_text.h"
#include "platform/log/log.h"
#include "platform/device/testing/scoped_device_root.h"
#include "testing/systest/child.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Bytes;
using testing::WrittenText;

// Whether `text` holds a record stamp "DD:DD:DD:DDD" at `at`.
bool StampAt(const std::string& text, size_t at) {
  // Only the colons of this pattern matter: they fall at offsets 2, 5 and 8, and every other place
  // must hold a digit. Ranges are not checked, so 99:99:99:999 passes as well.
  static const char kShape[] = "00:00:00:000";
  // Twelve characters must be left, which keeps the loop below inside the text. A stamp that ends
  // exactly at the end of the text still counts.
  if (at + 12 > text.size()) return false;
  for (size_t i = 0; i < 12; ++i) {
    bool digit = text[at + i] >= '0' && text[at + i] <= '9';
    if (kShape[i] == ':' ? text[at + i] != ':' : !digit) return false;
  }
  return true;
}

// Makes dumps comparable between runs: copies the text character by character, but writes a fixed
// pattern for each stamp and jumps over its 12 characters. "12:34:56:789: first" becomes
// "HH:MM:SS:mmm: first". The times in crash file names are joined by dashes, so they stay as they
// are.
std::string WithoutStamps(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (StampAt(text, i)) {
      out += "HH:MM:SS:mmm";
      i += 12;
    } else {
      out += text[i++];
    }
  }
  return out;
}

class DebugCentralTest : public ::testing::Test {
 protected:
  // The records, the energy report and the local name live in singletons, so whatever an earlier
  // test left there would show up in a later dump.
  void SetUp() override {
    central.ResetForTesting();
    bqr::BtBqrEnergyRecoder::GetInstacne()->Clear();
    BtTolvProtocol::GetInstacne()->local_name.clear();
  }
  void TearDown() override { central.ResetForTesting(); }

  DebugCentral& central = DebugCentral::Get();
  platform::device::testing::ScopedDeviceRoot root;
};

TEST_F(DebugCentralTest, TheHistoryKeepsTheLast512RecordsAndTheLatestOfEachKind) {
  for (int i = 0; i < 513; ++i) central.UpdateRecord(AnchorType::kClose, "record " + std::to_string(i));
  central.UpdateRecord(AnchorType::kShutdown, "one");
  central.UpdateRecord(AnchorType::kShutdown, "two");
  std::string log = WrittenText([&](int fd) { central.dump_hal_log(fd); });
  // The newline in the pattern ends the number. Without it, "record 1" would also match record 10
  // or record 100, which are still in the history.
  EXPECT_THAT(log, Not(HasSubstr(": record 0\n")));
  EXPECT_THAT(log, Not(HasSubstr(": record 1\n")));  // 515 records: the first three are gone
  EXPECT_THAT(log, HasSubstr(": record 3\n"));
  EXPECT_THAT(log, HasSubstr("Timestamp of record 512: "));
  EXPECT_THAT(log, Not(HasSubstr("Timestamp of record 511: ")));
  EXPECT_THAT(log, HasSubstr("Timestamp of two: "));
  EXPECT_THAT(log, Not(HasSubstr("Timestamp of one: ")));
  EXPECT_THAT(log, HasSubstr(": one\n"));
  size_t two = log.find(": two\n");
  ASSERT_NE(two, std::string::npos);
  // The stamp stands directly before ": two", so it starts 12 characters earlier. The size is
  // tested first because the unsigned subtraction would wrap for a smaller position.
  EXPECT_TRUE(two >= 12 && StampAt(log, two - 12)) << "history lines start with the stamp";
}

TEST_F(DebugCentralTest, AGoldenStateDump) {
  BtTolvProtocol::GetInstacne()->local_name = "TOLV4390 fw 12.3";
  {
    // The anchor records its name with [ IN] when it is built and with [OUT] when this scope ends,
    // so "first" falls between the two in the history.
    DebugAnchor anchor(AnchorType::kUserialOpen, "userial_open", central);
    central.UpdateRecord(AnchorType::kClose, "first");
  }
  central.UpdateRecord(AnchorType::kClose, "second");
  {
    DebugAnchor unnamed(AnchorType::kSendAclData, "", central);  // entry only
  }
  // Selects the log file written on the next line: the 18 of ttySAC18 becomes the suffix of
  // logbuffer_tty18. No logbuffer_btlpm is created, so the dump has to report that one as
  // unreadable and carry on.
  central.SetBtUartDebugPort("/dev/ttySAC18");
  root.WriteFile("/dev/logbuffer_tty18", "uart log\n");
  root.WriteFile("/data/vendor/ssrdump/crashinfo_bt_2024-01-02_03-04-05.txt", "crash_reason: X\n");
  // Must not show up in the expected text, since its name lacks the crash file prefix. The folder
  // made below has a matching prefix but is left out too, because it is not a regular file.
  root.WriteFile("/data/vendor/ssrdump/other.txt", "not a crash file");
  std::string soc(20, '\0');
  // The largest value is 19 * 13 = 247 (f7), so no byte wraps and all twenty differ. They fill two
  // hex lines of eight bytes and a last one of four.
  for (int i = 0; i < 20; ++i) soc[i] = static_cast<char>(i * 13);
  root.WriteFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_2024-01-02_03-04-05.bin", soc);
  root.MakeDirs("/data/vendor/ssrdump/coredump/coredump_bt_folder");
  // The 56 bytes include the event header: FF 36 58 06, then 52 bytes of data, which the copy to
  // offset 4 fills exactly.
  testing::Bytes energy = testing::QualityReport(0x06, 56);
  // Values of several bytes are little-endian: 2C 01 is 300, E8 03 00 00 is 1000 and D0 07 00 00
  // is 2000. F6 is a signed byte, -10. The printed line has an order of its own, with -10 in
  // second place, and the 7 is not printed at all.
  const uint8_t fields[52] = {0x2C, 0x01, 0xE8, 0x03, 0, 0, 7, 0, 0, 0, 0xD0, 0x07, 0, 0, 3, 0, 0, 0,
                              10,   0,    0,    0,    11, 0, 0, 0, 0xF6, 12, 0, 0, 0, 13, 0, 0, 0, 14,
                              0,    0,    0,    15,   0, 0, 0, 0x02, 16, 0, 0, 0, 17, 0, 0, 0};
  std::copy(fields, fields + 52, energy.begin() + 4);
  bqr::BtBqrEnergyRecoder::GetInstacne()->ParseBqrEnergyMonitorEvt(energy);

  std::string dump = WithoutStamps(WrittenText([&](int fd) { central.Dump(fd); }));
  const std::string rule(45, '='), star(45, '*');
  // The last-appear part follows the order of the kinds, not time: the unnamed anchor was recorded
  // last but is listed first, and "second" has replaced "first" because both are kClose. The
  // history keeps all five records in time order.
  const std::string expected =
      rule + "\nController Firmware Information\n" + rule + "\nTOLV4390 fw 12.3\n" + rule +
      "\nAnchors' Last Appear\n" + rule + "\n" +
      "Timestamp of  [ IN]: HH:MM:SS:mmm\n"  // kind 4: the unnamed anchor's entry
      "Timestamp of userial_open [ IN]: HH:MM:SS:mmm\n"
      "Timestamp of userial_open [OUT]: HH:MM:SS:mmm\n"
      "Timestamp of second: HH:MM:SS:mmm\n" +
      rule + "\nAnchors' History\n" + rule + "\n" +
      "HH:MM:SS:mmm: userial_open [ IN]\nHH:MM:SS:mmm: first\nHH:MM:SS:mmm: userial_open [OUT]\n"
      "HH:MM:SS:mmm: second\nHH:MM:SS:mmm:  [ IN]\n" +
      rule + "\nDebugfs:/dev/logbuffer_tty18\n" + rule + "\nuart log\n\n\n" + rule +
      "\nDebugfs:dev/logbuffer_btlpm\n" + rule + "\nFail to read debugfs: dev/logbuffer_btlpm\n\n" + star +
      "\n\n      BEGIN of LogFile: crashinfo_bt_2024-01-02_03-04-05.txt\n\n" + star + "\ncrash_reason: X\n\n" + star +
      "\n\n      END of LogFile: crashinfo_bt_2024-01-02_03-04-05.txt\n\n" + star + "\n\n" + star +
      "\n\n      BEGIN of LogFile: coredump_bt_socdump_2024-01-02_03-04-05.bin\n\n" + star +
      "\n000d1a2734414e5b\n6875828f9ca9b6c3\nd0ddeaf7\n" + star +
      "\n\n      END of LogFile: coredump_bt_socdump_2024-01-02_03-04-05.bin\n\n" + star + "\n\n" + rule +
      "\nBluetooth Energy Report :\n" + rule +
      "\nTimeStamp, Avg_Cur_Pwr, BEr_Tx_Plv, Le_Tx_Plv, Idle_Tm, Act_Tm, Act_Cnt, BEr_Tx_Tm, BEr_Tx_Cnt, "
      "BEr_Rx_Tm, BEr_Rx_Cnt, Le_Tx_Tm, Le_Tx_Cnt, Le_Rx_Tm, Le_Rx_Cnt\n"
      "HH:MM:SS:mmm, 300, -10, 2, 1000, 2000, 3, 10, 11, 12, 13, 14, 15, 16, 17\n";
  EXPECT_EQ(dump, expected);
}

// A dump into a pipe, in a process that keeps SIGPIPE's default action: a reader
// that has gone is a failed write like any other, and a reader that never reads
// is waited for only until the deadline. Either way the dump leaves the rest out
// with one line, and the descriptor keeps the status flags it had.
TEST_F(DebugCentralTest, ADumpIntoAPipeNeitherEndsNorHoldsTheProcess) {
  const struct {
    const char* name;
    bool reader_gone;  // else a full pipe that nobody reads
    const char* line;
  } kReaders[] = {
      {"the reader has gone", true, "Dump: the reader has gone after 0 bytes, the rest of the dump is left out"},
      {"nobody reads", false,
       "Dump: the reader took no more before the deadline after 0 bytes, the rest of the dump is left out"},
  };
  for (const auto& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    // The child's exit code tells which step failed: 10 and 11 are the pipe setup, 12 is a
    // descriptor left non-blocking, and 13 is a log line that is missing or repeated.
    systest::ChildResult result = systest::RunInChild(
        [&] {
          int pipe_fds[2];
          if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return 10;
          if (reader.reader_gone) {
            // With the only read end closed, a write fails with EPIPE and also raises SIGPIPE,
            // whose default action would end this child before it could return a code.
            close(pipe_fds[0]);
          } else {
            const std::string filler(4096, 'f');
            // The pipe is still non-blocking here, so the loop ends when a write finds no room
            // instead of hanging. The read end stays open, which leaves the pipe full rather than
            // broken.
            while (write(pipe_fds[1], filler.data(), filler.size()) > 0) {
            }
          }
          // Clears O_NONBLOCK only after the pipe is prepared, so the dump gets a blocking
          // descriptor, on which a plain write to the full pipe would never return.
          if (fcntl(pipe_fds[1], F_SETFL, 0) != 0) return 11;
          platform::log::CaptureSink capture;
          central.Dump(pipe_fds[1]);
          if (fcntl(pipe_fds[1], F_GETFL) & O_NONBLOCK) return 12;
          auto texts = capture.Texts("bthal.debug_central");
          return std::count(texts.begin(), texts.end(), std::string(reader.line)) == 1 ? 0 : 13;
        },
        {.deadline = std::chrono::seconds(60)});
    EXPECT_TRUE(result.ok()) << result.Describe();
  }
}

// The descriptors of this process that are on the same pipe as `fd` (`fd` too).
size_t DescriptorsOnPipe(int fd) {
  // Both ends of a pipe have the same link text, "pipe:[inode]", so a read end that is still open
  // is counted as well.
  const std::string pipe = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // A descriptor can be closed while the folder is being listed. This overload then returns an
    // empty path, which matches nothing, instead of throwing.
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path(), gone) == pipe) ++count;
  }
  return count;
}

// The debug call's dump keeps a duplicate of the caller's descriptor, which
// shares its status flags with the caller: while the dump waits for a reader
// that takes nothing, the caller's descriptor stays blocking. The call returns
// as soon as the dump waits; the dump gives up when the reader goes, and lets
// go of every descriptor it had on the pipe.
TEST_F(DebugCentralTest, ADumpWaitingForItsReaderLeavesTheCallersFlagsAlone) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  while (write(pipe_fds[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, 0), 0);
  platform::log::CaptureSink capture;
  central.ServeDump(pipe_fds[1]);
  EXPECT_EQ(fcntl(pipe_fds[1], F_GETFL) & O_NONBLOCK, 0) << "the dump made the caller's descriptor non-blocking";
  close(pipe_fds[0]);
  const std::string line = "Dump: the reader has gone after 0 bytes, the rest of the dump is left out";
  // The dump goes on after ServeDump() has returned, so the test polls for the line: at most 6000
  // rounds of 10 ms, about a minute, and less once the line is there.
  for (int i = 0; i < 6000 && !capture.Contains(line); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(capture.Contains(line));
  // The line may be logged before the dump has closed its descriptors, so this needs a wait of its
  // own. The one that remains is the test's write end, as the read end is already closed.
  for (int i = 0; i < 6000 && DescriptorsOnPipe(pipe_fds[1]) > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(DescriptorsOnPipe(pipe_fds[1]), 1u) << "the dump kept a descriptor on the pipe";
  close(pipe_fds[1]);
}

TEST_F(DebugCentralTest, CrashFoldersCopyOnlyPrefixedRegularFilesAndHexOnlyControllerDumps) {
  root.WriteFile("/data/vendor/ssrdump/coredump/coredump_bt_2024-01-02_03-04-05.bin", "DUMP REASON: x");
  root.WriteFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_2024-01-02_03-04-05.bin", "ABCDEFGHIJ");
  root.WriteFile("/data/vendor/ssrdump/coredump/crashinfo_bt_x.txt", "other prefix");
  root.MakeDirs("/data/vendor/ssrdump/coredump/coredump_bt_dir");
  // The link has the right prefix and points to a regular file that is itself copied, so only
  // being a link can keep it out.
  std::filesystem::create_symlink(root.Path("/data/vendor/ssrdump/coredump/coredump_bt_2024-01-02_03-04-05.bin"),
                                  root.Path("/data/vendor/ssrdump/coredump/coredump_bt_link"));
  std::string text = WrittenText([&](int fd) { collect_sscd_logs(fd, "coredump_bt_", "/data/vendor/ssrdump/coredump/"); });
  EXPECT_THAT(text, HasSubstr("BEGIN of LogFile: coredump_bt_2024-01-02_03-04-05.bin\n\n" + std::string(45, '*') +
                              "\nDUMP REASON: x\n"));
  EXPECT_THAT(text, HasSubstr("\n4142434445464748\n494a\n"));
  EXPECT_THAT(text, Not(HasSubstr("crashinfo")));
  EXPECT_THAT(text, Not(HasSubstr("coredump_bt_dir")));
  EXPECT_THAT(text, Not(HasSubstr("coredump_bt_link")));

  platform::log::CaptureSink capture;
  // A missing folder leaves the dump without even a heading, and the single log line names the
  // prefix that was skipped.
  EXPECT_EQ(WrittenText([&](int fd) { collect_sscd_logs(fd, "crashinfo_bt_", "/data/missing/"); }), "");
  EXPECT_THAT(capture.Texts("bthal.debug_central"),
              ElementsAre("collect_sscd_logs: Failed to open directory, skip crashinfo_bt_"));
}

TEST_F(DebugCentralTest, UartDebugPortFromTheSerialDeviceName) {
  struct Case {
    const char* device;
    const char* path;
    const char* log;
  } cases[] = {
      {"/dev/ttySAC18", "/dev/logbuffer_tty18", "SetBtUartDebugPort: serial debug port: /dev/logbuffer_tty18"},
      {"/dev/ttyS", "/dev/logbuffer_tty", "SetBtUartDebugPort: cannot found uart port!"},
      {"", "/dev/logbuffer_tty", "SetBtUartDebugPort: uart port is empty!"},
      {"/dev/tty4a", "/dev/logbuffer_tty4a", "SetBtUartDebugPort: serial debug port: /dev/logbuffer_tty4a"},
  };
  // The cases share one object with no reset between them, so their order matters: ttyS after
  // ttySAC18 shows that a name without a digit goes back to the plain path instead of keeping 18.
  // The suffix runs from the first digit to the end of the name, hence 4a for tty4a.
  for (const Case& c : cases) {
    platform::log::CaptureSink capture;
    central.SetBtUartDebugPort(c.device);
    EXPECT_EQ(central.uart_log_buffer_path(), c.path);
    EXPECT_THAT(capture.Texts("bthal.debug_central"), ElementsAre(c.log));
  }
}

TEST_F(DebugCentralTest, MonitorWatchersComeAndGoWithTheTransport) {
  platform::log::CaptureSink capture;
  central.StartMonitor(nullptr);
  EXPECT_THAT(capture.Texts("bthal.debug_central"), ElementsAre("StartMonitor: Invalid handle!"));
  root.MakeDirs("/data/vendor/ssrdump/coredump");
  // Opens a crash period, visible as a non-empty stamp, although no transport was ever attached.
  central.start_crash_dump("ControllerHwError");
  EXPECT_NE(central.crash_stamp(), "");
  central.StopMonitor();
  EXPECT_EQ(central.crash_stamp(), "") << "a stop after a failed start still ends the period";

  // The watchers depend on side.flow, which is destroyed at the end of the test body, before
  // TearDown(). The stop below therefore comes while the flow still exists.
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  // This event is only FF 02 58 06, a report with nothing after its id. It is held back just like
  // the full 56-byte one on the next line.
  EXPECT_FALSE(side.Deliver(testing::VendorEvent({0x58, 0x06}))) << "energy reports never reach the stack";
  EXPECT_FALSE(side.Deliver(testing::QualityReport(0x06, 56)));
  central.StopMonitor();
  EXPECT_TRUE(side.Deliver(testing::QualityReport(0x06, 56))) << "no watcher after the stop";
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
