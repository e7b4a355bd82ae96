// hcibridge/activity/controller_activity_watcher.h
//
// ControllerActivityWatcher: reports the controller's idle, active, transmit and
// receive residencies to the power-statistics provider "power.stats-vendor" under
// the entity "Bluetooth". Each residency query answers the totals known so far and
// asks the controller for fresh figures (vendor command 0xFD59); the 103-byte
// answer is decoded into the totals.
//
// Example:
//   auto watcher = make<ControllerActivityWatcher>(hci_service);
//   watcher->initialize();               // looks the provider up on a thread
//   flow->RegisterEventWatcher(watcher.get());
//   watcher->startWatcher();             // registers once the provider is known
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "aidl/corvane/powerstats.h"
#include "corvane/hardware/bluetooth/IBluetoothHci.h"
#include "hcibridge/hci/hci_flow_control.h"

namespace corvane::hardware::bluetooth::activitywatcher {

using ::aidl::corvane::hardware::power::stats::StateResidency;
using ::aidl::corvane::vendor::powerstats::IMarloStateResidencyProvider;
using platform::binder::sp;

// The provider's name and the entity the watcher registers.
inline constexpr const char* kProviderName = "power.stats-vendor";
inline constexpr const char* kEntityName = "Bluetooth";
inline constexpr size_t kActivityAnswerLength = 103;

class ControllerActivityWatcher : public ::aidl::corvane::vendor::powerstats::BnMarloStateResidencyCallback,
                                  public hci::HciEventWatcher {
 public:
  explicit ControllerActivityWatcher(sp<V1_1::IBluetoothHci> hci_service);
  ~ControllerActivityWatcher() override;

  bool initialize();
  bool startWatcher();
  bool stopWatcher();

  platform::binder::Status getStateResidency(std::vector<StateResidency>* out) override;
  bool OnEventReceive(const std::vector<uint8_t>& event) override;

  void binderDied();
  static void binderDiedCallback(void* cookie);

  void updateIdleStat(const StateResidency& record);
  void updateActiveStat(const StateResidency& record);
  void updateTxStat(const StateResidency& record);
  void updateRxStat(const StateResidency& record);

  std::atomic_bool query_pending{false};

 private:
  void registrationLoop();
  void update(int state, const char* name, const StateResidency& record);

  std::mutex _statsMutex;
  sp<V1_1::IBluetoothHci> _hciService;
  sp<IMarloStateResidencyProvider> _residencyProvider;
  sp<platform::binder::DeathRecipient> _deathRecipient;
  std::atomic_bool _watcherEnabled{true};
  std::atomic_bool _watcherStarted{false};
  std::thread _registrationThread;
  std::array<StateResidency, 4> _pastTotals;
  int64_t _boottimeMs = 0;
  std::array<StateResidency, 4> _spanTotals;
};

// send_hci_activities_vsc() / filter_hci_activities_vse()
//
// The query, and the decoding of its answer (true when it answered the watcher's
// own query and is kept from the stack).
void send_hci_activities_vsc(const sp<V1_1::IBluetoothHci>& hci_service, std::atomic_bool* query_pending);
bool filter_hci_activities_vse(const std::vector<uint8_t>& event, ControllerActivityWatcher* watcher,
                               std::atomic_bool* query_pending);

// The log form of a record: "ActivityStat{0 : totalTimeMs 10 totalEntryCount 2 lastEntryMs 7}".
std::string ActivityStatText(const StateResidency& record);

}  // namespace corvane::hardware::bluetooth::activitywatcher
