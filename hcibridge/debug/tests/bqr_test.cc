/*
 * Feeds quality report events to the debug code and checks whether each goes on to the stack, what
 * it logs and what the energy recorder keeps. Most tests deliver an event through `side`, whose
 * flow the debug central monitors, and take the result of `Deliver` as "reached the stack". The
 * energy test hands its reports straight to the recorder instead. The debug central and the
 * recorder are process-wide singletons, so the fixture resets both around each test. Field offsets
 * count from the start of the whole event: byte 3 is the report id and parameters start at byte 4.
 */
#include "hcibridge/debug/bluetooth_bqr.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/debug/debug_central.h"
#include "hcibridge/debug/tests/debug_test_util.h"
#include "platform/log/log.h"
#include "platform/device/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::bqr {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using debug::testing::Bytes;
using debug::testing::QualityReport;
using debug::testing::VendorEvent;

// Stores `v` low byte first, so 1500 (0x5DC) becomes DC 05 00 00. The event must already reach to
// `at + 3`, since nothing here grows it.
void PutU32(Bytes& e, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) e[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

class QualityReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    central.ResetForTesting();
    BtBqrEnergyRecoder::GetInstacne()->Clear();
    root.MakeDirs("/data/vendor/ssrdump/coredump");
    // Monitoring starts last, once old state is gone and the folder for a crash dump exists; some
    // of the reports delivered below start a dump.
    central.StartMonitor(side.flow.get());
  }
  void TearDown() override {
    central.ResetForTesting();
    BtBqrEnergyRecoder::GetInstacne()->Clear();
  }

  debug::DebugCentral& central = debug::DebugCentral::Get();
  platform::device::testing::ScopedDeviceRoot root;
  debug::testing::StackSide side;
};

TEST_F(QualityReportTest, WhichReportsReachTheStack) {
  struct Case {
    Bytes event;
    bool reaches_stack;
  } cases[] = {
      {QualityReport(0x01, 68), true},  {QualityReport(0x02, 68), true},   {QualityReport(0x03, 68), true},
      {QualityReport(0x04, 68), true},  {QualityReport(0x03, 67), true},   {QualityReport(0x07, 10), true},
      {QualityReport(0x06, 56), false}, {QualityReport(0x06, 20), false},  {QualityReport(0x13, 8), false},
      {QualityReport(0x20, 85), false}, {QualityReport(0x20, 6), false},   {VendorEvent({0x58}), true},
      {VendorEvent({0x57, 0, 0, 1, 0, 0, 0}), false},                     {VendorEvent({}), true},
      {VendorEvent({0x42, 0x01}), true},
  };
  // Kept out of the table because its error code has to be filled in: bytes 4 and 5 hold 0x00
  // 0x90.
  Bytes root_inflammation = QualityReport(0x05, 6);
  root_inflammation[5] = 0x90;
  for (const Case& c : cases) {
    EXPECT_EQ(side.Deliver(c.event), c.reaches_stack) << ::testing::PrintToString(c.event);
  }
  EXPECT_TRUE(side.Deliver(root_inflammation));
}

TEST_F(QualityReportTest, RootInflammationLogsItsCodesAndStartsTheCrashDump) {
  platform::log::CaptureSink capture;
  Bytes report = QualityReport(0x05, 6);
  report[5] = 0x90;
  EXPECT_TRUE(side.Deliver(report));
  auto texts = capture.Texts("bthal.debug_central");
  EXPECT_THAT(texts, Contains("handle_bqr_event: Received Root Inflammation event! (0x0090)"));
  EXPECT_THAT(texts, Contains("start_crash_dump: reason: ControllerRootInflammed"));

  capture.Clear();
  // Ends the period in which the first report made its dump. The new period begins with an empty
  // stamp, so the empty stamp checked at the end proves that the short report started no dump.
  central.StopMonitor();
  central.StartMonitor(side.flow.get());
  EXPECT_TRUE(side.Deliver(QualityReport(0x05, 5))) << "too short for its codes: logged, passed on";
  EXPECT_THAT(capture.Texts("bthal.debug_central"),
              ElementsAre("handle_bqr_event: Invalid length of Root Inflammation event!"));
  EXPECT_EQ(central.crash_stamp(), "");
}

TEST_F(QualityReportTest, LinkQualityLineWithSignedAndUnsignedFields) {
  platform::log::CaptureSink capture;
  Bytes report = QualityReport(0x03, 68);
  // The handle is little-endian: 0x34 0x12 reads as 0x1234. The last counter fills bytes 64 to 67,
  // which is why 68 bytes is the shortest report that gets a line.
  report[5] = 0x34;
  report[6] = 0x12;
  report[51] = 0xF0;  // -16
  report[52] = 0x05;
  report[53] = 0xFF;  // -1
  report[54] = 0xAB;
  report[55] = 0x01;
  PutU32(report, 56, 4000000000u);
  PutU32(report, 60, 7);
  PutU32(report, 64, 9);
  side.Deliver(report);
  side.Deliver(QualityReport(0x03, 67));
  EXPECT_THAT(capture.Lines(), Contains(platform::log::Line{
                                   platform::log::Priority::kWarn, "bthal.bqr",
                                   "ParseLinkQualityRelatedEvt: A2DP Choppy, Handle: 0x1234, RSSI_C0: -16, RSSI_C1: 5, "
                                   "ReTxPw: -1, TxPkt_TTL: 4000000000, TxPkt_C0: 7, TxPkt_C1: 9, Div: 0xab, DivReTx: "
                                   "0x01"}));
  EXPECT_EQ(capture.Texts("bthal.bqr").size(), 1u) << "the 67-byte report logs nothing";
}

TEST_F(QualityReportTest, LatencyMeasurementAveragesSurviveACounterWrap) {
  platform::log::CaptureSink capture;
  Bytes report = QualityReport(0x20, 85);
  report[4] = 0x00;  // A2DP
  // Ten entries of 8 bytes from byte 5 fill the 85 bytes exactly. The first time is 4096 below
  // 2^32, so the second wraps to 15904; unsigned subtraction still gives 20000 us. Nine intervals
  // add up to 180000 us, an average of 20.000 ms.
  for (uint32_t k = 0; k < 10; ++k) {
    PutU32(report, 5 + 8 * k, 0xFFFFF000u + 20000u * k);  // wraps past 2^32 after the first entry
    PutU32(report, 9 + 8 * k, 1500);
  }
  side.Deliver(report);
  auto texts = capture.Texts("bthal.bqr");
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_THAT(texts[0], HasSubstr("ParseA2dpHidLatencyMeasurement: A2DP Packet[1/10], packet_received_time: "));
  EXPECT_THAT(texts[0], HasSubstr("packet_transmit_delay: 1.500 ms"));
  EXPECT_EQ(texts[10],
            "ParseA2dpHidLatencyMeasurement: A2DP Average, Packet_num: 10, packet_received_interval_avg: 20.000 ms, "
            "packet_transmit_delay_avg: 1.500 ms");
}

TEST_F(QualityReportTest, BadTraceReportsAreLoggedNeverReadPastTheirEnd) {
  platform::log::CaptureSink capture;
  Bytes id2 = QualityReport(0x20, 85);
  id2[4] = 0x02;
  Bytes short_hid = QualityReport(0x20, 30);
  short_hid[4] = 0x01;
  EXPECT_FALSE(side.Deliver(id2));
  EXPECT_FALSE(side.Deliver(short_hid));
  // With 4 bytes the event ends before the trace id at byte 4, so the length must be checked
  // before the id is read.
  EXPECT_FALSE(side.Deliver(QualityReport(0x20, 4)));
  EXPECT_THAT(capture.Texts("bthal.bqr"),
              ElementsAre("ParseVendorSpecificTraceEvt: Invalid vendor specific trace id: 0x02",
                          "ParseA2dpHidLatencyMeasurement: Invalid length of latency measurement: 30",
                          "ParseVendorSpecificTraceEvt: Invalid length of BQR vendor specific trace event!"));
}

TEST_F(QualityReportTest, EnergyListKeepsTheLatest1024AndClears) {
  for (uint32_t i = 0; i < 1025; ++i) {
    Bytes report = QualityReport(0x06, 56);
    // The running number goes into the current field, low byte first; 1024 is stored as 0x00 0x04.
    // Of the 1025 reports, number 0 is pushed out and 1 to 1024 remain.
    report[4] = static_cast<uint8_t>(i);
    report[5] = static_cast<uint8_t>(i >> 8);
    BtBqrEnergyRecoder::GetInstacne()->ParseBqrEnergyMonitorEvt(report);
  }
  FILE* file = tmpfile();
  BtBqrEnergyRecoder::GetInstacne()->dump_energy_record(fileno(file));
  // The dump wrote through the descriptor, which shares its offset with `file`, so reading has to
  // go back to the start.
  rewind(file);
  std::vector<std::string> lines;
  char line[512];
  while (fgets(line, sizeof(line), file)) lines.push_back(line);
  fclose(file);
  ASSERT_EQ(lines.size(), 4u + 1024u);
  EXPECT_THAT(lines[4], HasSubstr(", 1, 0, 0, "));  // the second report (current 1) comes first
  EXPECT_THAT(lines.back(), HasSubstr(", 1024, 0, 0, "));

  platform::log::CaptureSink capture;
  BtBqrEnergyRecoder::GetInstacne()->Clear();
  // Clearing an already empty list logs nothing, hence the single line expected.
  BtBqrEnergyRecoder::GetInstacne()->Clear();
  EXPECT_THAT(capture.Texts("bthal.bqr"), ElementsAre("Clear"));
}

TEST(QualityReportIdToString, ElevenCharacterTexts) {
  EXPECT_EQ(QualityReportIdToString(0x01), "Monitoring ");
  EXPECT_EQ(QualityReportIdToString(0x02), "Appro LSTO ");
  EXPECT_EQ(QualityReportIdToString(0x03), "A2DP Choppy");
  EXPECT_EQ(QualityReportIdToString(0x04), "SCO Choppy ");
  EXPECT_EQ(QualityReportIdToString(0x06), "Energy Mon ");
  // Short texts are padded with blanks to eleven characters. Ids 0x05, 0x13 and 0x20 are handled
  // as reports elsewhere but have no text here.
  for (uint8_t id : {0x05, 0x13, 0x20, 0x00, 0xFF}) EXPECT_EQ(QualityReportIdToString(id), "Invalid    ");
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::bqr
