// The fatal path in subprocesses, and the crash files of controller faults.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/debug/debug_central.h"
#include "hcibridge/debug/tests/debug_test_util.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using testing::Bytes;

// Gives each test a clean debug central and a device root of its own with the crash folders in
// place. Monitoring is not started here: tests that deliver events make their own `StackSide` and
// start it, the others call the debug central directly.
class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The "fast" style forks without running the binary again, so the child keeps this fixture's
    // device root and the parent can read the crash files the child wrote. The "threadsafe" style
    // would have the child set up the fixture anew.
    GTEST_FLAG_SET(death_test_style, "fast");
    central.ResetForTesting();
    root.MakeDirs("/data/vendor/ssrdump/coredump");
  }
  void TearDown() override { central.ResetForTesting(); }

  // Files of a crash folder whose names begin with `prefix`.
  std::vector<std::string> Files(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    // Throws if the folder does not exist, so a test must create it first.
    for (const auto& entry : std::filesystem::directory_iterator(root.Path(folder))) {
      std::string name = entry.path().filename();
      // `rfind` with position 0 can match only at the start of the name, which makes it a prefix
      // test.
      if (entry.is_regular_file() && name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // Directory order is unspecified. The stamps in the names run from year to second, so name
    // order is also time order, and tests rely on that to find the newer of two dumps.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes each event to stderr as decimal bytes, because stderr is what a death test can match.
  // Called inside the child process, it leaves the parent's sink alone.
  static void InstallPrintingSink() {
    DebugCentral::Get().event_sink = [](const Bytes& event) {
      std::string hex;
      for (uint8_t b : event) hex += " " + std::to_string(b);
      fprintf(stderr, "sink:%s\n", hex.c_str());
    };
  }

  DebugCentral& central = DebugCentral::Get();
  platform::device::testing::ScopedDeviceRoot root;
};

TEST_F(CrashTest, ReportBqrErrorWritesTheCrashFilesTellsTheStackAndEndsTheProcess) {
  auto report = [] {
    InstallPrintingSink();
    DebugCentral::Get().ReportBqrError(BqrErrorCode::kHostOpenUart, "x");
  };
  // The bytes are the root inflammation event made for the stack: 0xFF, length 4, 0x58, report id
  // 5, then the code 0x0090 as 0 144. All three texts come from the child's stderr, and the
  // process must end by SIGABRT, not by a normal exit.
  EXPECT_EXIT(report(), ::testing::KilledBySignal(SIGABRT),
              AllOf(HasSubstr("ReportBqrError: root inflamed event with reason: Host Open Uart Port Error (144)"),
                    HasSubstr("sink: 255 4 88 5 0 144\n"),
                    HasSubstr("Bluetooth HAL crash with error code 0, vendor error code 144, extra info: x\n")));

  auto info = Files("/data/vendor/ssrdump/", "crashinfo_bt_");
  ASSERT_THAT(info, SizeIs(1));
  // "crashinfo_bt_" has 13 characters and a stamp such as 2020-01-01_00-00-00 has 19. The same
  // stamp must appear inside the file and in the core dump's name, which ties the two files
  // together.
  std::string stamp = info[0].substr(13, 19);
  EXPECT_EQ(root.ReadFile("/data/vendor/ssrdump/" + info[0]),
            "crash_reason: Host Open Uart Port Error\ncrash_count: 1\ntimestamp: " + stamp + "\n");
  auto core = Files("/data/vendor/ssrdump/coredump/", "coredump_bt_");
  ASSERT_THAT(core, ::testing::ElementsAre("coredump_bt_" + stamp + ".bin"));
  std::string core_text = root.ReadFile("/data/vendor/ssrdump/coredump/" + core[0]);
  EXPECT_THAT(core_text, HasSubstr("DUMP REASON: Host Open Uart Port Error - occurred at " + stamp + "\n"));
  EXPECT_THAT(core_text, HasSubstr("Timestamp of x: "));  // record 78 with the extra text
  EXPECT_THAT(core_text, HasSubstr("Debugfs:dev/logbuffer_btlpm"));
  struct stat st;
  ASSERT_EQ(stat(root.Path("/data/vendor/ssrdump/coredump/" + core[0]).c_str(), &st), 0);
  // The mask strips the file type bits; what remains is read-only for owner, group and others.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(CrashTest, FatalMessagesPerReason) {
  // Each message ends in a line break, so the cases without extra text also prove that nothing
  // follows the code. The last case uses a value cast to the enum, 0x42, which is still reported
  // as 66.
  struct Case {
    BqrErrorCode code;
    std::string extra;
    std::string message;
  } cases[] = {
      {BqrErrorCode::kHostOpenUart, "", "vendor error code 144\n"},
      {BqrErrorCode::kHostTxThreadStuck, "Unable to stop TX thread",
       "vendor error code 161, extra info: Unable to stop TX thread\n"},
      {BqrErrorCode::kFwUartParsing, "", "vendor error code 1\n"},
      {static_cast<BqrErrorCode>(0x42), "odd", "vendor error code 66, extra info: odd\n"},
  };
  for (const Case& c : cases) {
    // Each case runs in a child of its own, so the limit of one dump per period cannot carry over
    // from one case to the next.
    EXPECT_EXIT(DebugCentral::Get().ReportBqrError(c.code, c.extra), ::testing::KilledBySignal(SIGABRT),
                HasSubstr("Bluetooth HAL crash with error code 0, " + c.message));
  }
  // This code ends the process by SIGKILL instead of SIGABRT; the empty pattern accepts whatever
  // was printed.
  EXPECT_EXIT(DebugCentral::Get().ReportBqrError(BqrErrorCode::kSocBigHammerFault, ""),
              ::testing::KilledBySignal(SIGKILL), "");
}

TEST_F(CrashTest, OneDumpPerMonitoringPeriodAndTheCountGoesOn) {
  // Lets debug priority lines of this tag through to the capture. Properties outlive the test
  // body's locals, so they are reset at the end.
  platform::properties::Set("log.tag.bthal.debug_central", "D");
  platform::log::CaptureSink capture;
  central.start_crash_dump("ControllerHwError");
  central.start_crash_dump("ControllerRootInflammed");
  EXPECT_THAT(capture.Texts("bthal.debug_central"),
              Contains("start_crash_dump: coredump has already been generated, skipping reason: "
                       "ControllerRootInflammed"));
  EXPECT_THAT(Files("/data/vendor/ssrdump/", "crashinfo_bt_"), SizeIs(1));
  std::string first = central.crash_stamp();

  // Stopping ends the period and allows another dump, but does not restart the crash count: the
  // second file says 2.
  central.StopMonitor();
  // A dump made within the same second would get the same stamp, and so the same file names, as
  // the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // stamps have seconds resolution
  central.start_crash_dump("ControllerRootInflammed");
  ASSERT_NE(central.crash_stamp(), first);
  auto info = Files("/data/vendor/ssrdump/", "crashinfo_bt_");
  ASSERT_THAT(info, SizeIs(2));
  // The names are sorted by stamp, so index 1 is the later dump.
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/" + info[1]), HasSubstr("crash_count: 2\n"));
  platform::properties::Reset();
}

TEST_F(CrashTest, SimultaneousTriggersProduceOneDump) {
  std::vector<std::thread> threads;
  // All eight threads race for the same period's dump. One must win, and the losers must not raise
  // the count, which is why the file has to say 1.
  for (int i = 0; i < 8; ++i) threads.emplace_back([this] { central.start_crash_dump("ControllerHwError"); });
  for (auto& t : threads) t.join();
  EXPECT_THAT(Files("/data/vendor/ssrdump/", "crashinfo_bt_"), SizeIs(1));
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/" + Files("/data/vendor/ssrdump/", "crashinfo_bt_")[0]),
              HasSubstr("crash_count: 1\n"));
}

TEST_F(CrashTest, AMissingCrashFolderIsLoggedAndKeepsTheStamp) {
  // Takes the place of the fixture's root while in scope. It has no crash folders, so opening the
  // core dump fails with ENOENT, the 2 in the logged text.
  platform::device::testing::ScopedDeviceRoot empty_root;
  platform::log::CaptureSink capture;
  central.start_crash_dump("ControllerHwError");
  // The stamp is set even though no file could be opened.
  EXPECT_NE(central.crash_stamp(), "");
  EXPECT_TRUE(capture.Contains("start_crash_dump: Failed to open coredump file: /data/vendor/ssrdump/coredump/"
                               "coredump_bt_"));
  EXPECT_TRUE(capture.Contains(", failed: No such file or directory (2)\n"));
}

TEST_F(CrashTest, HardwareErrorMakesTheFilesOnceAndStillReachesTheStack) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  EXPECT_TRUE(side.Deliver({0x10, 0x01, 0x05}));
  // The second error finds the period's dump already made: it adds no files, yet still goes on to
  // the stack.
  EXPECT_TRUE(side.Deliver({0x10, 0x01, 0x05}));
  // `side` is destroyed at the end of the test body, before `TearDown` runs, so monitoring of its
  // flow is ended here first.
  central.StopMonitor();
  auto texts = capture.Texts("bthal.debug_central");
  EXPECT_THAT(texts, Contains("Error code=05"));
  EXPECT_THAT(texts, Contains("start_crash_dump: reason: ControllerHwError"));
  EXPECT_THAT(Files("/data/vendor/ssrdump/", "crashinfo_bt_"), SizeIs(1));
}

TEST_F(CrashTest, DebugInfoFragmentsMakeOneControllerDumpFileBackToBack) {
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  std::vector<Bytes> fragments;
  for (uint8_t last : {0, 0, 1}) {
    // The payload follows two header bytes, so `last` lands on byte 5 of the event. The final byte
    // is the number of fragments so far, 0, 1 and 2, which would show a wrong order in the file.
    fragments.push_back(testing::VendorEvent({0x57, 0x01, 0x02, last, 0xA0, 0xA1, 0xA2, static_cast<uint8_t>(fragments.size())}));
    EXPECT_FALSE(side.Deliver(fragments.back())) << "debug-info events are kept from the stack";
  }
  // The event is only 5 bytes long and ends before the mark at byte 5. It must leave the finished
  // file unchanged.
  EXPECT_FALSE(side.Deliver(testing::VendorEvent({0x57, 0x01, 0x02}))) << "too short: logged and ignored";
  // Read before `StopMonitor`, because the stamp belongs to the monitoring period that ends there.
  std::string stamp = central.crash_stamp();
  central.StopMonitor();
  std::string expected;
  // Whole events are written, header bytes included, not just their payloads.
  for (const Bytes& f : fragments) expected.append(f.begin(), f.end());
  EXPECT_EQ(root.ReadFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + stamp + ".bin"), expected);
  // No other trigger came first, so the first fragment started the dump itself and gave it this
  // reason.
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/crashinfo_bt_" + stamp + ".txt"),
              HasSubstr("crash_reason: Debug Info Event\n"));
}

TEST_F(CrashTest, ControllerDumpFragmentsAreCappedWithALogLine) {
  platform::log::CaptureSink capture;
  Bytes fragment = testing::VendorEvent(Bytes(255, 0x00));
  fragment[2] = 0x57;
  // 4194304 / 257 is 16320, so 16322 fragments go two past the bound. Byte 5 stays 0 throughout:
  // no fragment is marked last, and they keep piling up.
  size_t count = kMaxDumpFragmentBytes / fragment.size() + 2;
  for (size_t i = 0; i < count; ++i) central.handle_debug_info_event(fragment);
  EXPECT_TRUE(capture.Contains("handle_debug_info_event: dump fragments exceed 4194304 bytes, fragment of 257 "
                               "bytes dropped"));
}

TEST_F(CrashTest, ControllerDebugDataBeforeAnyTriggerStartsItsOwnDump) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  // A debug data report normally follows a root inflammation event. Coming alone, it logs that,
  // starts a dump under a reason of its own and is still written out whole.
  Bytes report = testing::QualityReport(0x13, 12);
  EXPECT_FALSE(side.Deliver(report));
  std::string stamp = central.crash_stamp();
  central.StopMonitor();
  EXPECT_TRUE(capture.Contains("handle_bqr_fw_debug_data_dump: did not receive Root Inflammation event before FW Dump!"));
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/crashinfo_bt_" + stamp + ".txt"),
              HasSubstr("crash_reason: ControllerDebugInfoDataDumpWithoutRootInflammed\n"));
  EXPECT_EQ(root.ReadFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + stamp + ".bin"),
            std::string(report.begin(), report.end()));
}

// A debug-info fragment of 257 bytes (the largest event); byte 5 is the last mark.
Bytes Fragment(bool last) {
  // The length byte allows at most 255 payload bytes, and two header bytes make 257. Tests change
  // byte 8 of the 0xA5 filling when they need to tell fragments apart.
  Bytes fragment = testing::VendorEvent(Bytes(255, 0xA5));
  fragment[2] = 0x57;
  fragment[5] = last ? 1 : 0;
  return fragment;
}

// A missing file counts as size 0, the same as an empty one.
size_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// Counts the texts that contain `part`, not its occurrences, so a text holding it twice counts
// once.
size_t CountContaining(const std::vector<std::string>& texts, const std::string& part) {
  return static_cast<size_t>(
      std::count_if(texts.begin(), texts.end(),
                    [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

TEST_F(CrashTest, AControllerDumpPastItsBoundIsCountedAndDroppedWithOneLogLineNotOnePerEvent) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  const size_t fitting = kMaxDumpFragmentBytes / 257;  // 16320 fragments
  // 16320 fragments fit and 3000 do not, which gives the 3000 * 257 = 771000 bytes in the summary
  // line.
  const size_t sent = fitting + 3000;
  for (size_t i = 0; i < sent; ++i) ASSERT_FALSE(side.Deliver(Fragment(false)));
  EXPECT_TRUE(side.Deliver({0x10, 0x01, 0x05}));  // another event ends the burst of alike lines
  central.StopMonitor();

  auto central_texts = capture.Texts("bthal.debug_central");
  // Only the first dropped fragment gets a line of its own; the rest show up in the sum that
  // `StopMonitor` logs.
  EXPECT_EQ(CountContaining(central_texts, "dropped"), 2u) << "the first drop and the period's sum";
  EXPECT_THAT(central_texts, Contains("handle_debug_info_event: dump fragments exceed 4194304 bytes, fragment of 257 "
                                      "bytes dropped"));
  EXPECT_THAT(central_texts,
              Contains("StopMonitor: 3000 controller dump events (771000 bytes) of this dump were dropped"));

  // The flow control's line for each watched event: one for the burst, and one
  // line with the count of the rest (the count adds up, however the burst was cut).
  size_t lines = 0, events = 0;
  for (const std::string& text : capture.Texts("bthal.flowcontrol")) {
    if (text.rfind("hciEventWatched: HCI Event 0xff", 0) != 0) continue;
    ++lines;
    size_t more = text.find(" more times");
    if (more == std::string::npos) {
      ++events;
    } else {
      // Cuts out the number before " more times". In "x 42 more times", `more` is 4 and `space` is
      // 1, which leaves "42".
      size_t space = text.rfind(' ', more - 1);
      events += std::stoul(text.substr(space + 1, more - space - 1));
    }
  }
  // Plain lines count as one event and summary lines as their number, so together they must
  // account for all 19320 events. The number of lines is only bounded, because the burst may be
  // cut at different places.
  EXPECT_EQ(events, sent);
  EXPECT_LE(lines, 10u);
}

TEST_F(CrashTest, AControllerDumpFileStopsAtItsBound) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  Bytes report = testing::QualityReport(0x13, 257);
  // The first report starts the dump; only then are there a stamp and a file, so the path can be
  // built no earlier.
  EXPECT_FALSE(side.Deliver(report));
  const std::string path =
      root.Path("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + central.crash_stamp() + ".bin");
  // As though the controller had sent nearly the whole bound already.
  ASSERT_EQ(truncate(path.c_str(), kMaxDumpFragmentBytes - 600), 0);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(side.Deliver(report)) << "kept from the stack, written or not";
  EXPECT_EQ(FileSize(path), kMaxDumpFragmentBytes - 600 + 2 * 257);

  // Debug-info fragments of the same dump are cut there as well.
  EXPECT_FALSE(side.Deliver(Fragment(false)));
  // The last mark makes no exception: neither fragment is written. With the eight reports that
  // makes the 10 events and 2570 bytes in the summary.
  EXPECT_FALSE(side.Deliver(Fragment(true)));
  EXPECT_EQ(FileSize(path), kMaxDumpFragmentBytes - 600 + 2 * 257);
  central.StopMonitor();
  auto texts = capture.Texts("bthal.debug_central");
  // Reports and fragments share one count: the first drop is logged once for the dump, not once
  // for each kind.
  EXPECT_EQ(CountContaining(texts, "dropped"), 2u);
  EXPECT_THAT(texts, Contains("handle_bqr_fw_debug_data_dump: controller dump data exceed 4194304 bytes, report of 257 "
                              "bytes dropped"));
  EXPECT_THAT(texts, Contains("StopMonitor: 10 controller dump events (2570 bytes) of this dump were dropped"));
}

TEST_F(CrashTest, ADumpCutAtItsBoundKeepsTheFragmentsThatCameBeforeTheCut) {
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  Bytes first = Fragment(false);
  // Sets this fragment apart from the later one, so the tail comparison shows which of the two was
  // written.
  first[8] = 1;
  EXPECT_FALSE(side.Deliver(first));
  const std::string path =
      root.Path("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + central.crash_stamp() + ".bin");
  // The fragment is still queued in memory and has not been written, so the file is created here
  // for `truncate` to lengthen.
  root.WriteFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + central.crash_stamp() + ".bin", "");
  ASSERT_EQ(truncate(path.c_str(), kMaxDumpFragmentBytes - 300), 0);
  // With the queued fragment, this report does not fit: the dump is cut here.
  EXPECT_FALSE(side.Deliver(testing::QualityReport(0x13, 60)));
  EXPECT_FALSE(side.Deliver(Fragment(true)));
  central.StopMonitor();
  // The queued fragment came before the cut and is written; the report and the last fragment are
  // not.
  EXPECT_EQ(FileSize(path), kMaxDumpFragmentBytes - 300 + 257);
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(kMaxDumpFragmentBytes - 300));
  std::string tail((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(tail, std::string(first.begin(), first.end()));
}

TEST_F(CrashTest, FragmentsAfterTheLastOneNeverGrowTheFinishedDump) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  Bytes first = Fragment(false), last = Fragment(true);
  // Later fragments keep 0xA5 at byte 8, so anything taken from the second dump would differ from
  // the expected contents.
  first[8] = 1;
  last[8] = 2;
  EXPECT_FALSE(side.Deliver(first));
  EXPECT_FALSE(side.Deliver(last));
  const std::string stamp = central.crash_stamp();
  // The controller starts over: a second dump in the same period.
  EXPECT_FALSE(side.Deliver(Fragment(false)));
  EXPECT_FALSE(side.Deliver(Fragment(true)));
  EXPECT_FALSE(side.Deliver(testing::QualityReport(0x13, 40)));
  central.StopMonitor();

  std::string expected(first.begin(), first.end());
  expected.append(last.begin(), last.end());
  EXPECT_EQ(root.ReadFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + stamp + ".bin"), expected);
  auto texts = capture.Texts("bthal.debug_central");
  EXPECT_THAT(texts, Contains("handle_debug_info_event: controller dump is complete, fragment of 257 bytes dropped"));
  // The last mark of the second dump is not acted on, so the closing line appears once.
  EXPECT_EQ(CountContaining(texts, "Last soc dump fragment has been received"), 1u);
  EXPECT_THAT(texts, Contains("StopMonitor: 3 controller dump events (554 bytes) of this dump were dropped"));
}

// A controller debug-data report that comes after the dump's last fragment has
// been written finds the dump finished: it is dropped (one line for the first,
// the period's sum for all), kept from the stack, and the file stays as it was.
TEST_F(CrashTest, ControllerDebugDataAfterTheFinishedDumpIsDroppedNotAppended) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
  Bytes first = Fragment(false), last = Fragment(true);
  first[8] = 1;
  last[8] = 2;
  EXPECT_FALSE(side.Deliver(first));
  EXPECT_FALSE(side.Deliver(last));
  const std::string stamp = central.crash_stamp();
  // Two reports, so that the first drop's line and the sum (2 * 40 = 80 bytes) can be told apart.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(side.Deliver(testing::QualityReport(0x13, 40))) << "kept from the stack";
  central.StopMonitor();

  std::string expected(first.begin(), first.end());
  expected.append(last.begin(), last.end());
  EXPECT_EQ(root.ReadFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + stamp + ".bin"), expected);
  auto texts = capture.Texts("bthal.debug_central");
  EXPECT_EQ(CountContaining(texts, "dropped"), 2u) << "the first drop and the period's sum";
  EXPECT_THAT(texts,
              Contains("handle_bqr_fw_debug_data_dump: controller dump is complete, report of 40 bytes dropped"));
  EXPECT_THAT(texts, Contains("StopMonitor: 2 controller dump events (80 bytes) of this dump were dropped"));
}

TEST_F(CrashTest, StartingADumpRemovesTheOldestSoThatABoundedNumberIsKept) {
  // Older dumps left by earlier periods (some without a controller dump), and
  // files of others in the same folders.
  std::vector<std::string> old_stamps;
  for (size_t i = 0; i < kMaxCrashDumps + 2; ++i) {
    // The day has a single digit after the 0, so the stamps stay well formed and in order only
    // while kMaxCrashDumps + 2 is at most 9.
    std::string stamp = "2020-01-0" + std::to_string(i + 1) + "_00-00-00";
    old_stamps.push_back(stamp);
    root.WriteFile("/data/vendor/ssrdump/crashinfo_bt_" + stamp + ".txt", "crash_reason: old\n");
    root.WriteFile("/data/vendor/ssrdump/coredump/coredump_bt_" + stamp + ".bin", "old");
    // Every second old dump has a controller dump file, so the removal must also cope with dumps
    // that lack one.
    if (i % 2 == 0) root.WriteFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + stamp + ".bin", "old");
  }
  // Near misses that must survive: another prefix, a suffix after the usual ending, and a name
  // with no stamp in it.
  const std::vector<std::string> others = {"/data/vendor/ssrdump/crashinfo_wifi_2020-01-01_00-00-00.txt",
                                           "/data/vendor/ssrdump/crashinfo_bt_2020-01-01_00-00-00.txt.old",
                                           "/data/vendor/ssrdump/coredump/coredump_bt_notes.bin"};
  for (const std::string& other : others) root.WriteFile(other, "keep");

  central.start_crash_dump("ControllerHwError");
  const std::string stamp = central.crash_stamp();

  // The new dump takes one of the kMaxCrashDumps places, so one fewer old dump stays. Of the
  // kMaxCrashDumps + 2 old ones, the three oldest go.
  std::vector<std::string> kept(old_stamps.end() - static_cast<long>(kMaxCrashDumps - 1), old_stamps.end());
  kept.push_back(stamp);
  // The ".txt.old" file also matches the prefix searched below. It carries the oldest stamp, so it
  // sorts first.
  std::vector<std::string> info = {"crashinfo_bt_2020-01-01_00-00-00.txt.old"}, core;
  for (const std::string& s : kept) {
    info.push_back("crashinfo_bt_" + s + ".txt");
    core.push_back("coredump_bt_" + s + ".bin");
  }
  EXPECT_EQ(Files("/data/vendor/ssrdump/", "crashinfo_bt_2"), info);
  std::vector<std::string> socdumps;
  for (const std::string& s : kept) {
    // The new dump was started directly, with no controller data, so it has no such file.
    if (s == stamp) continue;
    size_t index = static_cast<size_t>(std::find(old_stamps.begin(), old_stamps.end(), s) - old_stamps.begin());
    if (index % 2 == 0) socdumps.push_back("coredump_bt_socdump_" + s + ".bin");
  }
  // The 2 that begins the year keeps the controller dumps and the notes file out of this list.
  EXPECT_EQ(Files("/data/vendor/ssrdump/coredump/", "coredump_bt_2"), core);
  EXPECT_EQ(Files("/data/vendor/ssrdump/coredump/", "coredump_bt_socdump_"), socdumps);
  for (const std::string& other : others) EXPECT_TRUE(root.Exists(other)) << other;
}

TEST_F(CrashTest, ALogBufferIsCopiedIntoTheCoreDumpUpToItsBound) {
  platform::log::CaptureSink capture;
  central.SetBtUartDebugPort("/dev/ttySAC18");
  // 6 MiB is more than the bound of one log buffer (1 MiB) and more than the bound checked for the
  // whole core dump (4 MiB). The buffer's name takes the number from the port: ttySAC18 gives
  // tty18.
  root.WriteFile("/dev/logbuffer_tty18", std::string(6 * 1024 * 1024, 'L'));
  central.start_crash_dump("ControllerHwError");
  const std::string core = root.ReadFile("/data/vendor/ssrdump/coredump/coredump_bt_" + central.crash_stamp() + ".bin");
  EXPECT_LE(core.size(), kMaxDumpFragmentBytes);
  EXPECT_NE(core.find(std::string(kMaxLogBufferBytes, 'L') + "\n\n"), std::string::npos);
  // The two searches together fix the length exactly: a run of 1048576 is there, and one byte more
  // is not.
  EXPECT_EQ(core.find(std::string(kMaxLogBufferBytes + 1, 'L')), std::string::npos);
  EXPECT_TRUE(capture.Contains("dump_debugfs_to_fd: /dev/logbuffer_tty18 holds more than 1048576 bytes, the rest is "
                               "left out"));
}

TEST(ControllerDebugDumpOpcode, MatchesOnlyTheLittleEndianOpcode) {
  EXPECT_TRUE(DebugCentral::IsControllerDebugDumpOpcode({0x5B, 0xFD}));
  // The opcode is 0xFD5B, sent low byte first. Only the first two bytes are compared, so
  // parameters may follow, while input of fewer than two bytes never matches.
  EXPECT_TRUE(DebugCentral::IsControllerDebugDumpOpcode({0x5B, 0xFD, 0x00}));
  EXPECT_FALSE(DebugCentral::IsControllerDebugDumpOpcode({0x5B}));
  EXPECT_FALSE(DebugCentral::IsControllerDebugDumpOpcode({0xFD, 0x5B}));
  EXPECT_FALSE(DebugCentral::IsControllerDebugDumpOpcode({}));
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
