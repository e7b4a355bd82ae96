// wifiextif/testing/test_service.h
//
// A Wi-Fi extension test service and the client helpers that drive it, for the
// tests and the device check, which run it as a process of its own:
// - RecordingWifiExt: a BnWifiExt that writes one line of text per call it
//   receives (its arguments as they arrived) and answers with fixed behaviour:
//   the firmware configuration version is 42 until the files are removed (then
//   EX_ILLEGAL_STATE), a DTIM multiplier below 0 is a service-specific error of
//   that value, logging without an output path is EX_ILLEGAL_ARGUMENT.
// - The probe service: lets a client take the recorded lines and make the
//   service call back its registered callbacks.
// - The legacy service: an older IWifiExt that knows only the first five calls
//   and the version and hash, and counts every transaction it gets by code.
// - RunTestService(): publishes the three and serves until the process ends.
// - CallbackLog with RecordingEventCallback and RecordingChreCallback: a
//   client's callbacks, writing one line per call they receive into one log.
//
// Example:
//   // service process
//   return RunTestService(/*echo=*/true);
//   // client process
//   ndk::SpAIBinder probe(AServiceManager_waitForService(kProbeName));
//   std::vector<std::string> lines = TakeServiceLog(probe.get());
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aidl/vendor/veltra/wifi_ext/BnWifiExt.h"
#include "aidl/vendor/veltra/wifi_ext/BnWifiExtChreCallback.h"
#include "aidl/vendor/veltra/wifi_ext/BnWifiExtEventCallback.h"

namespace wifiextif::testing {

inline constexpr const char* kServiceName = "vendor.veltra.wifi_ext.IWifiExt/default";
inline constexpr const char* kProbeName = "wifiextif.test.probe";
inline constexpr const char* kLegacyName = "wifiextif.test.legacy";
inline constexpr int32_t kFirmwareConfigVersion = 42;

namespace wifi_ext = aidl::vendor::veltra::wifi_ext;

class RecordingWifiExt : public wifi_ext::BnWifiExt {
 public:
  // `onCall` sees each line as it is recorded (for printing); may be empty.
  explicit RecordingWifiExt(std::function<void(const std::string&)> onCall = {});

  ::ndk::ScopedAStatus enableWifiTxPowerLimits(bool in_enable) override;
  ::ndk::ScopedAStatus getFirmwareConfigVersionInVendor(int32_t* _aidl_return) override;
  ::ndk::ScopedAStatus registerChreCallback(
      const std::shared_ptr<wifi_ext::IWifiExtChreCallback>& in_callback) override;
  ::ndk::ScopedAStatus registerEventCallback(
      const std::shared_ptr<wifi_ext::IWifiExtEventCallback>& in_callback) override;
  ::ndk::ScopedAStatus removeFirmwareConfigFiles() override;
  ::ndk::ScopedAStatus requestWifiChreNanRtt(bool in_enable) override;
  ::ndk::ScopedAStatus resetDscpToAccessCategoryMapping() override;
  ::ndk::ScopedAStatus setDeviceIndoorState(bool in_isIndoor) override;
  ::ndk::ScopedAStatus setDscpToAccessCategoryMapping(const std::vector<wifi_ext::DscpRange>& in_dscpRanges) override;
  ::ndk::ScopedAStatus setSarCellularDataState(wifi_ext::LinkStatus in_status) override;
  ::ndk::ScopedAStatus setSarInfo(const wifi_ext::WifiSarInfo& in_sarInfo) override;
  ::ndk::ScopedAStatus setWifiCallState(wifi_ext::LinkStatus in_status) override;
  ::ndk::ScopedAStatus setWifiDtimConfig(int32_t in_multiplier) override;
  ::ndk::ScopedAStatus setWifiThermalMitigationMode(wifi_ext::WifiThermalMitigationMode in_mode,
                                                    int32_t in_completionWindowMs) override;
  ::ndk::ScopedAStatus setWifiTwtConfig(const wifi_ext::WifiTwtInfo& in_twtInfo) override;
  ::ndk::ScopedAStatus startLogging(const wifi_ext::WifiLoggingInfo& in_loggingInfo) override;
  ::ndk::ScopedAStatus stopLogging() override;
  ::ndk::ScopedAStatus updateFirmwareConfigFiles(const std::vector<wifi_ext::UpdatingFileInfo>& in_files) override;
  binder_status_t dump(int fd, const char** args, uint32_t numArgs) override;

  // The lines recorded since the last call.
  std::vector<std::string> TakeLog();
  // Calls the registered callbacks: onSarScenarioChanged with 0 .. count-1, then
  // onTwtStatusChanged(true) and onChreNanRttStateChanged(ENABLED). Returns how
  // many of the calls returned OK (every one-way call returns once it is sent).
  int FireCallbacks(int count);

 private:
  void Record(std::string line);

  std::function<void(const std::string&)> _onCall;
  std::mutex _mutex;
  std::vector<std::string> _log;
  bool _configFiles = true;
  std::shared_ptr<wifi_ext::IWifiExtChreCallback> _chre;
  std::shared_ptr<wifi_ext::IWifiExtEventCallback> _event;
};

// What a client's callbacks received, one line per call in arrival order. While
// latched, the first call to arrive blocks (up to 10 seconds) until Release(),
// so a test can show that the caller did not wait for it.
class CallbackLog {
 public:
  // `onCall` sees each line as it is added (for printing); may be empty.
  explicit CallbackLog(std::function<void(const std::string&)> onCall = {}) : _onCall(std::move(onCall)) {}

  void Add(std::string call);
  // Whether `count` lines arrived within `timeout`.
  bool WaitFor(size_t count, std::chrono::seconds timeout = std::chrono::seconds(10));
  void Latch();
  // Whether a call is blocked on the latch within `timeout`.
  bool WaitUntilBlocked(std::chrono::seconds timeout = std::chrono::seconds(10));
  void Release();
  std::vector<std::string> Calls();

 private:
  std::function<void(const std::string&)> _onCall;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<std::string> _calls;
  bool _latched = false;
  bool _blocked = false;
};

class RecordingEventCallback : public wifi_ext::BnWifiExtEventCallback {
 public:
  explicit RecordingEventCallback(CallbackLog* log) : _log(log) {}
  ::ndk::ScopedAStatus onSarScenarioChanged(wifi_ext::WifiSarScenario in_scenario) override;
  ::ndk::ScopedAStatus onTwtStatusChanged(bool in_enabled) override;

 private:
  CallbackLog* _log;
};

class RecordingChreCallback : public wifi_ext::BnWifiExtChreCallback {
 public:
  explicit RecordingChreCallback(CallbackLog* log) : _log(log) {}
  ::ndk::ScopedAStatus onChreNanRttStateChanged(wifi_ext::WifiChreNanRttState in_state) override;

 private:
  CallbackLog* _log;
};

// Publishes the test service, the probe and the legacy service under the current
// device root, then serves. With `echo`, prints every recorded line as
// "service: <line>".
int RunTestService(bool echo);

// Client side of the probe (one transaction each; STATUS_OK checked by the caller
// through the results).
std::vector<std::string> TakeServiceLog(AIBinder* probe);
int FireCallbacks(AIBinder* probe, int count);
// Transactions the legacy service has received, by code.
std::map<uint32_t, int> LegacyCounts(AIBinder* legacy);

}  // namespace wifiextif::testing
