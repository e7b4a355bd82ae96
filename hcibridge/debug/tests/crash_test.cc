// The fatal path in subprocesses, and the crash files of controller faults.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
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

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    central.ResetForTesting();
    root.MakeDirs("/data/vendor/ssrdump/coredump");
  }
  void TearDown() override { central.ResetForTesting(); }

  // Files of a crash folder whose names begin with `prefix`.
  std::vector<std::string> Files(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.Path(folder))) {
      std::string name = entry.path().filename();
      if (entry.is_regular_file() && name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static void InstallPrintingSink() {
    DebugCentral::Get().event_sink = [](const Bytes& event) {
      std::string hex;
      for (uint8_t b : event) hex += " " + std::to_string(b);
      fprintf(stderr, "sink:%s\n", hex.c_str());
    };
  }

  DebugCentral& central = DebugCentral::Get();
  platform::testing::ScopedDeviceRoot root;
};

TEST_F(CrashTest, ReportBqrErrorWritesTheCrashFilesTellsTheStackAndEndsTheProcess) {
  auto report = [] {
    InstallPrintingSink();
    DebugCentral::Get().ReportBqrError(BqrErrorCode::kHostOpenUart, "x");
  };
  EXPECT_EXIT(report(), ::testing::KilledBySignal(SIGABRT),
              AllOf(HasSubstr("ReportBqrError: root inflamed event with reason: Host Open Uart Port Error (144)"),
                    HasSubstr("sink: 255 4 88 5 0 144\n"),
                    HasSubstr("Bluetooth HAL crash with error code 0, vendor error code 144, extra info: x\n")));

  auto info = Files("/data/vendor/ssrdump/", "crashinfo_bt_");
  ASSERT_THAT(info, SizeIs(1));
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
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(CrashTest, FatalMessagesPerReason) {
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
    EXPECT_EXIT(DebugCentral::Get().ReportBqrError(c.code, c.extra), ::testing::KilledBySignal(SIGABRT),
                HasSubstr("Bluetooth HAL crash with error code 0, " + c.message));
  }
  EXPECT_EXIT(DebugCentral::Get().ReportBqrError(BqrErrorCode::kSocBigHammerFault, ""),
              ::testing::KilledBySignal(SIGKILL), "");
}

TEST_F(CrashTest, OneDumpPerMonitoringPeriodAndTheCountGoesOn) {
  platform::properties::Set("log.tag.bthal.debug_central", "D");
  platform::log::CaptureSink capture;
  central.start_crash_dump("ControllerHwError");
  central.start_crash_dump("ControllerRootInflammed");
  EXPECT_THAT(capture.Texts("bthal.debug_central"),
              Contains("start_crash_dump: coredump has already been generated, skipping reason: "
                       "ControllerRootInflammed"));
  EXPECT_THAT(Files("/data/vendor/ssrdump/", "crashinfo_bt_"), SizeIs(1));
  std::string first = central.crash_stamp();

  central.StopMonitor();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // stamps have seconds resolution
  central.start_crash_dump("ControllerRootInflammed");
  ASSERT_NE(central.crash_stamp(), first);
  auto info = Files("/data/vendor/ssrdump/", "crashinfo_bt_");
  ASSERT_THAT(info, SizeIs(2));
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/" + info[1]), HasSubstr("crash_count: 2\n"));
  platform::properties::Reset();
}

TEST_F(CrashTest, SimultaneousTriggersProduceOneDump) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([this] { central.start_crash_dump("ControllerHwError"); });
  for (auto& t : threads) t.join();
  EXPECT_THAT(Files("/data/vendor/ssrdump/", "crashinfo_bt_"), SizeIs(1));
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/" + Files("/data/vendor/ssrdump/", "crashinfo_bt_")[0]),
              HasSubstr("crash_count: 1\n"));
}

TEST_F(CrashTest, AMissingCrashFolderIsLoggedAndKeepsTheStamp) {
  platform::testing::ScopedDeviceRoot empty_root;
  platform::log::CaptureSink capture;
  central.start_crash_dump("ControllerHwError");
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
  EXPECT_TRUE(side.Deliver({0x10, 0x01, 0x05}));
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
    fragments.push_back(testing::VendorEvent({0x57, 0x01, 0x02, last, 0xA0, 0xA1, 0xA2, static_cast<uint8_t>(fragments.size())}));
    EXPECT_FALSE(side.Deliver(fragments.back())) << "debug-info events are kept from the stack";
  }
  EXPECT_FALSE(side.Deliver(testing::VendorEvent({0x57, 0x01, 0x02}))) << "too short: logged and ignored";
  std::string stamp = central.crash_stamp();
  central.StopMonitor();
  std::string expected;
  for (const Bytes& f : fragments) expected.append(f.begin(), f.end());
  EXPECT_EQ(root.ReadFile("/data/vendor/ssrdump/coredump/coredump_bt_socdump_" + stamp + ".bin"), expected);
  EXPECT_THAT(root.ReadFile("/data/vendor/ssrdump/crashinfo_bt_" + stamp + ".txt"),
              HasSubstr("crash_reason: Debug Info Event\n"));
}

TEST_F(CrashTest, ControllerDumpFragmentsAreCappedWithALogLine) {
  platform::log::CaptureSink capture;
  Bytes fragment = testing::VendorEvent(Bytes(255, 0x00));
  fragment[2] = 0x57;
  size_t count = kMaxDumpFragmentBytes / fragment.size() + 2;
  for (size_t i = 0; i < count; ++i) central.handle_debug_info_event(fragment);
  EXPECT_TRUE(capture.Contains("handle_debug_info_event: dump fragments exceed 4194304 bytes, fragment of 257 "
                               "bytes dropped"));
}

TEST_F(CrashTest, ControllerDebugDataBeforeAnyTriggerStartsItsOwnDump) {
  platform::log::CaptureSink capture;
  testing::StackSide side;
  central.StartMonitor(side.flow.get());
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

TEST(ControllerDebugDumpOpcode, MatchesOnlyTheLittleEndianOpcode) {
  EXPECT_TRUE(DebugCentral::IsControllerDebugDumpOpcode({0x5B, 0xFD}));
  EXPECT_TRUE(DebugCentral::IsControllerDebugDumpOpcode({0x5B, 0xFD, 0x00}));
  EXPECT_FALSE(DebugCentral::IsControllerDebugDumpOpcode({0x5B}));
  EXPECT_FALSE(DebugCentral::IsControllerDebugDumpOpcode({0xFD, 0x5B}));
  EXPECT_FALSE(DebugCentral::IsControllerDebugDumpOpcode({}));
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
