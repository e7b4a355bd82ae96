// hcibridge/debug/bluetooth_bqr.h
//
// Quality reports (vendor event 0xFF, sub-event 0x58): log parsers of the fields the
// stack does not read, and BtBqrEnergyRecoder, the bounded list of energy-monitor
// reports shown in the state dump.
//
// Example:
//   QualityReportIdToString(0x03)                         // "A2DP Choppy"
//   BtBqrEnergyRecoder::GetInstacne()->ParseBqrEnergyMonitorEvt(event);  // kept
//   BtBqrEnergyRecoder::GetInstacne()->dump_energy_record(fd);          // the table
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::bqr {

// A quality report's id (byte 3 of the event).
enum QualityReportId : uint8_t {
  kMonitoringReport = 0x01,            // link quality, monitoring
  kApproachingLstoReport = 0x02,       // link quality, approaching link supervision timeout
  kA2dpChoppyReport = 0x03,            // link quality, A2DP audio choppy
  kScoChoppyReport = 0x04,             // link quality, SCO voice choppy
  kRootInflammationReport = 0x05,      // the controller failed: bytes 4 and 5 are its error codes
  kEnergyMonitorReport = 0x06,         // energy use, kept for the state dump
  kControllerDebugDataReport = 0x13,   // a fragment of the controller's memory dump
  kVendorSpecificTraceReport = 0x20,   // vendor trace, byte 4 the trace id
};

std::string QualityReportIdToString(uint8_t id);

void ParseLinkQualityRelatedEvt(const std::vector<uint8_t>& event);
void ParseVendorSpecificTraceEvt(const std::vector<uint8_t>& event);
void ParseA2dpHidLatencyMeasurement(const std::vector<uint8_t>& event);

// One energy report: its arrival stamp and report bytes 4 to 55.
struct __attribute__((packed)) bt_energy_fields_t {
  uint16_t avg_current;
  uint32_t idle_time;
  uint32_t idle_count;
  uint32_t active_time;
  uint32_t active_count;
  uint32_t bredr_tx_time;
  uint32_t bredr_tx_count;
  int8_t bredr_tx_power_level;
  uint32_t bredr_rx_time;
  uint32_t bredr_rx_count;
  uint32_t le_tx_time;
  uint32_t le_tx_count;
  int8_t le_tx_power_level;
  uint32_t le_rx_time;
  uint32_t le_rx_count;
};
static_assert(sizeof(bt_energy_fields_t) == 52);

struct bt_energy_sector_t {
  std::string stamp;
  bt_energy_fields_t fields;
};

class BtBqrEnergyRecoder {
 public:
  static constexpr size_t kMaxRecords = 1024;

  static BtBqrEnergyRecoder* GetInstacne();

  // Keeps one energy report of at least 56 bytes (shorter ones are dropped).
  void ParseBqrEnergyMonitorEvt(const std::vector<uint8_t>& event);
  void dump_energy_record(int fd);
  // The energy section of the state dump, as dump_energy_record() writes it.
  std::string energy_record_text();
  void Clear();

 private:
  BtBqrEnergyRecoder() = default;

  // The list is filled on the receive thread and dumped and cleared on binder threads.
  std::mutex _mutex;
  std::deque<bt_energy_sector_t> _records;
};

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::bqr
