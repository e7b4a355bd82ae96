/*
 * Sorts quality reports by the id in byte 3 and turns them into log lines, a crash dump or stored
 * energy records. DebugCentral's vendor-event handler passes the raw event to handle_bqr_event,
 * whose result says whether the report is kept from the stack. The parsers read fields at fixed
 * offsets, so each checks the event's length before its first read. Energy reports are also kept
 * in a bounded list behind a mutex, from which the state dump builds its table.
 */
#include "hcibridge/debug/bluetooth_bqr.h"

#include <unistd.h>

#include <cstring>

#include "hcibridge/debug/debug_central.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux {
namespace {

// Tag for handle_bqr_event: it is a DebugCentral method, so its messages appear under the same tag
// as the rest of that class.
constexpr const char* kCentralTag = "bthal.debug_central";
constexpr const char* kTag = "bthal.bqr";
// A latency measurement: trace id at byte 4, then ten entries of 8 bytes.
constexpr size_t kLatencyMeasurementLength = 85;
constexpr size_t kLatencyEntries = 10;

using platform::base::LogPrintf;
using platform::base::StringPrintf;
using platform::log::Priority;

// Reads a little-endian value: bytes 0x34 0x12 give 0x1234. The index is not checked, so callers
// test the event's size first.
uint16_t U16(const std::vector<uint8_t>& e, size_t at) { return static_cast<uint16_t>(e[at] | (e[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& e, size_t at) {
  // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more would overflow
  // when moved up by 24 bits.
  return static_cast<uint32_t>(e[at]) | (static_cast<uint32_t>(e[at + 1]) << 8) |
         (static_cast<uint32_t>(e[at + 2]) << 16) | (static_cast<uint32_t>(e[at + 3]) << 24);
}

}  // namespace

bool debug::DebugCentral::handle_bqr_event(const std::vector<uint8_t>& event) {
  if (event.size() < 4) {
    LogPrintf(Priority::kWarn, kCentralTag, "%s: Invalid length of BQR event!", __func__);
    return false;
  }
  switch (event[3]) {
    case bqr::kMonitoringReport:
    case bqr::kApproachingLstoReport:
    case bqr::kA2dpChoppyReport:
    case bqr::kScoChoppyReport:
      // The parser only logs; false lets the report go on to the stack.
      bqr::ParseLinkQualityRelatedEvt(event);
      return false;
    case bqr::kRootInflammationReport:
      // The error codes are bytes 4 and 5; a shorter report names none.
      if (event.size() < 6) {
        LogPrintf(Priority::kWarn, kCentralTag, "%s: Invalid length of Root Inflammation event!", __func__);
        return false;
      }
      LogPrintf(Priority::kError, kCentralTag, "%s: Received Root Inflammation event! (0x%02hhX%02hhX)",
                __func__, event[4], event[5]);
      start_crash_dump("ControllerRootInflammed");
      return false;
    // The reports the stack does not read are kept from it.
    case bqr::kEnergyMonitorReport:
      bqr::BtBqrEnergyRecoder::GetInstacne()->ParseBqrEnergyMonitorEvt(event);
      return true;
    case bqr::kControllerDebugDataReport:
      handle_bqr_fw_debug_data_dump(event);
      return true;
    case bqr::kVendorSpecificTraceReport:
      bqr::ParseVendorSpecificTraceEvt(event);
      return true;
    default:
      return false;
  }
}

namespace bqr {

// Every name is padded to 11 characters, so the fields that follow line up from one log line to
// the next.
std::string QualityReportIdToString(uint8_t id) {
  switch (id) {
    case kMonitoringReport: return "Monitoring ";
    case kApproachingLstoReport: return "Appro LSTO ";
    case kA2dpChoppyReport: return "A2DP Choppy";
    case kScoChoppyReport: return "SCO Choppy ";
    case kEnergyMonitorReport: return "Energy Mon ";
    default: return "Invalid    ";
  }
}

void ParseLinkQualityRelatedEvt(const std::vector<uint8_t>& event) {
  // The last field read is the four-byte value at 64, which ends at byte 67. A shorter report is
  // dropped without a log line.
  if (event.size() < 68) return;
  // Signed bytes go through int8_t and then int: the first cast makes 0xC4 come out as -60, the
  // second keeps the stream from printing it as a character.
  BASE_LOG_TAG(WARNING, kTag) << "ParseLinkQualityRelatedEvt" << ": " << QualityReportIdToString(event[3])
                              << StringPrintf(", Handle: 0x%04x", U16(event, 5)) << ", RSSI_C0: "
                              << static_cast<int>(static_cast<int8_t>(event[51]))
                              << ", RSSI_C1: " << static_cast<int>(static_cast<int8_t>(event[52]))
                              << ", ReTxPw: " << static_cast<int>(static_cast<int8_t>(event[53]))
                              << ", TxPkt_TTL: " << U32(event, 56) << ", TxPkt_C0: " << U32(event, 60)
                              << ", TxPkt_C1: " << U32(event, 64)
                              << StringPrintf(", Div: 0x%02x, DivReTx: 0x%02x", event[54], event[55]);
}

void ParseVendorSpecificTraceEvt(const std::vector<uint8_t>& event) {
  if (event.size() <= 4) {
    BASE_LOG_TAG(ERROR, kTag) << "ParseVendorSpecificTraceEvt"
                              << ": Invalid length of BQR vendor specific trace event!";
    return;
  }
  uint8_t trace_id = event[4];
  // Both ids share one layout and differ only in the name printed: A2DP for 0, HID for 1.
  if (trace_id == 0 || trace_id == 1) {
    ParseA2dpHidLatencyMeasurement(event);
    return;
  }
  BASE_LOG_TAG(ERROR, kTag) << "ParseVendorSpecificTraceEvt"
                            << ": Invalid vendor specific trace id: " << StringPrintf("0x%02x", trace_id);
}

void ParseA2dpHidLatencyMeasurement(const std::vector<uint8_t>& event) {
  if (event.size() < kLatencyMeasurementLength) {
    BASE_LOG_TAG(ERROR, kTag) << "ParseA2dpHidLatencyMeasurement"
                              << ": Invalid length of latency measurement: " << event.size();
    return;
  }
  const char* name = event[4] == 0 ? "A2DP" : "HID";
  uint32_t received[kLatencyEntries];
  double delay_ms[kLatencyEntries];
  for (size_t k = 0; k < kLatencyEntries; ++k) {
    // Entry k starts at 5 + 8k with the receive time, and its delay follows four bytes later. For
    // k = 9 the delay takes bytes 81 to 84, the last of the required 85.
    received[k] = U32(event, 5 + 8 * k);
    delay_ms[k] = U32(event, 9 + 8 * k) / 1000.0;
    BASE_LOG_TAG(INFO, kTag) << "ParseA2dpHidLatencyMeasurement"
                             << StringPrintf(": %s Packet[%d/%d], packet_received_time: %3d, "
                                             "packet_transmit_delay: %3.3f ms",
                                             name, static_cast<int>(k + 1), static_cast<int>(kLatencyEntries),
                                             static_cast<int>(received[k]), delay_ms[k]);
  }
  double interval_sum = 0;
  double delay_sum = 0;
  for (size_t k = 0; k < kLatencyEntries; ++k) {
    // The first entry has no predecessor. The subtraction stays in unsigned 32 bits, so a counter
    // that wraps still gives the right gap: 0xFFFFFFF0 followed by 0x10 gives 32.
    if (k > 0) interval_sum += static_cast<uint32_t>(received[k] - received[k - 1]);
    delay_sum += delay_ms[k];
  }
  // Ten entries have nine gaps, hence 9 here and 10 for the delays. Receive times 7500 apart sum
  // to 67500 and average 7.5 ms; the delays were already scaled in the first loop.
  double interval_avg = interval_sum / 9 / 1000;
  double delay_avg = delay_sum / 10;
  BASE_LOG_TAG(INFO, kTag) << "ParseA2dpHidLatencyMeasurement"
                           << StringPrintf(": %s Average, Packet_num: %d, packet_received_interval_avg: %3.3f ms, "
                                           "packet_transmit_delay_avg: %3.3f ms",
                                           name, static_cast<int>(kLatencyEntries), interval_avg, delay_avg);
}

// Built on first use, which the language makes thread-safe, and never deleted, so it stays usable
// while the process exits.
BtBqrEnergyRecoder* BtBqrEnergyRecoder::GetInstacne() {
  static BtBqrEnergyRecoder* recorder = new BtBqrEnergyRecoder();
  return recorder;
}

void BtBqrEnergyRecoder::ParseBqrEnergyMonitorEvt(const std::vector<uint8_t>& event) {
  // The packed struct of 52 bytes is filled from byte 4, so 56 bytes are the least that keeps the
  // copy inside the event.
  if (event.size() < 56) return;
  bt_energy_sector_t sector;
  sector.stamp = debug::RecordStamp();
  std::memcpy(&sector.fields, event.data() + 4, sizeof(sector.fields));
  const bt_energy_fields_t& f = sector.fields;
  LogPrintf(Priority::kInfo, kTag,
            "Avg_Cur_Pwr: %d mA, BEr_Tx_Plv: %d dBm, Le_Tx_Plv: %d dBm, Idle_Tm: %d ms, Act_Tm: %d ms, BEr_Tx_Tm: %d "
            "ms, BEr_Rx_Tm: %d ms, Le_Tx_Tm: %d ms, Le_Rx_Tm: %d ms",
            f.avg_current, f.bredr_tx_power_level, f.le_tx_power_level, static_cast<int>(f.idle_time),
            static_cast<int>(f.active_time), static_cast<int>(f.bredr_tx_time), static_cast<int>(f.bredr_rx_time),
            static_cast<int>(f.le_tx_time), static_cast<int>(f.le_rx_time));
  // Taken only for the list update, as the parsing and logging above touch just the local sector.
  // A full list loses its oldest record before the new one goes in.
  std::lock_guard<std::mutex> lock(_mutex);
  if (_records.size() >= kMaxRecords) _records.pop_front();
  _records.push_back(std::move(sector));
}

void BtBqrEnergyRecoder::dump_energy_record(int fd) {
  const std::string text = energy_record_text();
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// The columns follow the header text, not the struct: both power levels come right after the
// current, and idle_count is stored but has no column. A new column needs a change in the header
// and in the row format.
std::string BtBqrEnergyRecoder::energy_record_text() {
  const std::string rule(45, '=');
  std::string text = rule + "\nBluetooth Energy Report :\n" + rule + "\n";
  text +=
      "TimeStamp, Avg_Cur_Pwr, BEr_Tx_Plv, Le_Tx_Plv, Idle_Tm, Act_Tm, Act_Cnt, BEr_Tx_Tm, BEr_Tx_Cnt, BEr_Rx_Tm, "
      "BEr_Rx_Cnt, Le_Tx_Tm, Le_Tx_Cnt, Le_Rx_Tm, Le_Rx_Cnt\n";
  {
    // Held while the rows are built, so that a report arriving meanwhile cannot change the deque
    // under the loop.
    std::lock_guard<std::mutex> lock(_mutex);
    for (const bt_energy_sector_t& sector : _records) {
      const bt_energy_fields_t f = sector.fields;
      text += StringPrintf("%s, %u, %d, %d, %u, %u, %u, %u, %u, %u, %u, %u, %u, %u, %u\n", sector.stamp.c_str(),
                           static_cast<unsigned>(f.avg_current), f.bredr_tx_power_level, f.le_tx_power_level,
                           f.idle_time, f.active_time, f.active_count, f.bredr_tx_time, f.bredr_tx_count,
                           f.bredr_rx_time, f.bredr_rx_count, f.le_tx_time, f.le_tx_count, f.le_rx_time,
                           f.le_rx_count);
    }
  }
  return text;
}

void BtBqrEnergyRecoder::Clear() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Returning here keeps the log line for the calls that really drop records.
  if (_records.empty()) return;
  BASE_LOG_TAG(INFO, kTag) << "Clear";
  _records.clear();
}

}  // namespace bqr
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux
