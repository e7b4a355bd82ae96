/*
 * Serves a Wi-Fi extension interface for tests and turns the calls it receives into text that
 * another process can fetch. A call reaches RecordingWifiExt, whose handlers record a line before
 * they answer; the probe binder points at that same object, so its transactions can drain the
 * lines or fire the callbacks clients registered. The legacy binder shares nothing with the other
 * two and keeps its counts in globals. RunTestService publishes all three before it gives its
 * thread to the binder pool. The helpers at the end are the client half of the same private
 * protocol, so each reads fields in the order its transact function writes them.
 */
#include "wifiextif/testing/test_service.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/binder/peer_fd.h"
#include "platform/binder_ndk/service.h"

namespace wifiextif::testing {
namespace {

using ::ndk::ScopedAStatus;

std::string Text(bool value) { return value ? "true" : "false"; }

// A size above 1 means something already follows the opening bracket, so the separator goes in
// front of later elements only: "a" and "b" grow as "[", "[a", "[a, b" and end as "[a, b]". No
// values give "[]".
template <typename T>
std::string List(const std::vector<T>& values, std::string (*describe)(const T&)) {
  std::string text = "[";
  for (const T& value : values) text += (text.size() > 1 ? ", " : "") + describe(value);
  return text + "]";
}

std::string DescribeRange(const wifi_ext::DscpRange& range) { return range.toString(); }

// A received file: its name, what can be read from its descriptor, and whether
// the descriptor is open here and closed on exec.
std::string DescribeFile(const wifi_ext::UpdatingFileInfo& file) {
  // At most the first 128 bytes appear in the line. pread leaves the file offset alone, so
  // describing a file does not disturb a later reader; when it fails, as on a pipe, n is -1 and
  // the text between the quotes is empty.
  char buffer[128];
  const ssize_t n = pread(file.fd.get(), buffer, sizeof(buffer), 0);
  // F_GETFD doubles as the test for an open descriptor: it gives -1 on a closed one and the
  // descriptor flags otherwise.
  const int flags = fcntl(file.fd.get(), F_GETFD);
  std::string state = flags == -1 ? "closed" : (flags & FD_CLOEXEC) != 0 ? "open, close-on-exec" : "open";
  return file.name + " '" + std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0) + "' (" + state + ")";
}

// --- The probe ----------------------------------------------------------------

constexpr const char* kProbeDescriptor = "wifiextif.test.IProbe";
// Service and client helpers both use these values, so reordering them changes the protocol on
// both sides at once.
enum : transaction_code_t { kTakeLog = FIRST_CALL_TRANSACTION, kFire };

// The pointer given to AIBinder_new becomes the binder's user data as it is. The probe does not
// own the service, which is why ProbeDestroy frees nothing and the service has to outlive the
// probe binder.
void* ProbeCreate(void* service) { return service; }
void ProbeDestroy(void*) {}

binder_status_t ProbeTransact(AIBinder* binder, transaction_code_t code, const AParcel* in, AParcel* out) {
  auto* service = static_cast<RecordingWifiExt*>(AIBinder_getUserData(binder));
  switch (code) {
    case kTakeLog: {
      std::vector<std::string> lines = service->TakeLog();
      // The reply is the number of lines and then each line, the order TakeServiceLog reads.
      // Taking the lines has already emptied the log, so the next request returns only newer ones.
      binder_status_t status = AParcel_writeInt32(out, static_cast<int32_t>(lines.size()));
      for (const std::string& line : lines) {
        // After a failed write the remaining lines are skipped and that first error is what the
        // transaction returns.
        if (status == STATUS_OK) status = ::ndk::AParcel_writeString(out, line);
      }
      return status;
    }
    case kFire: {
      int32_t count;
      if (binder_status_t status = AParcel_readInt32(in, &count); status != STATUS_OK) return status;
      // The callbacks run inside this transaction, so the client gets its reply only after they
      // have all been sent.
      return AParcel_writeInt32(out, service->FireCallbacks(count));
    }
    default: return STATUS_UNKNOWN_TRANSACTION;
  }
}

const AIBinder_Class* ProbeClass() {
  // Defined once per process, on first use. AIBinder_new and AIBinder_associateClass must be given
  // the same class pointer, so everything goes through this function.
  static const AIBinder_Class* clazz =
      AIBinder_Class_define(kProbeDescriptor, ProbeCreate, ProbeDestroy, ProbeTransact);
  return clazz;
}

// --- The legacy service -------------------------------------------------------

constexpr transaction_code_t kCounts = 100;
// The first call has code 1, so the legacy service knows codes 1 to 5. kCounts lies above that
// range and cannot be mistaken for one of them.
constexpr transaction_code_t kLegacyLastCall = FIRST_CALL_TRANSACTION + 4;

// Guards gCounts. Both are globals because the legacy binder is created without user data.
std::mutex gCountsMutex;
std::map<uint32_t, int> gCounts;

void* LegacyCreate(void*) { return nullptr; }
void LegacyDestroy(void*) {}

binder_status_t LegacyTransact(AIBinder*, transaction_code_t code, const AParcel* in, AParcel* out) {
  if (code == kCounts) {
    // Asking for the counts returns before the increment below, so the question does not appear in
    // its own answer. The reply is the number of entries and then a code and its count for each,
    // in ascending code order because the map is sorted.
    std::lock_guard<std::mutex> lock(gCountsMutex);
    binder_status_t status = AParcel_writeInt32(out, static_cast<int32_t>(gCounts.size()));
    for (const auto& [counted, times] : gCounts) {
      if (status == STATUS_OK) status = AParcel_writeInt32(out, static_cast<int32_t>(counted));
      if (status == STATUS_OK) status = AParcel_writeInt32(out, times);
    }
    return status;
  }
  {
    // Counted before the code is examined, so calls this service rejects show up too: a request
    // with code 9 is counted and then answered as unknown. The inner scope drops the lock before
    // the reply is written.
    std::lock_guard<std::mutex> lock(gCountsMutex);
    ++gCounts[code];
  }
  ScopedAStatus ok = ScopedAStatus::ok();
  // The version and hash codes are far above kLegacyLastCall, so they have to be handled before
  // the range check, which would reject them.
  if (code == wifi_ext::IWifiExt::TRANSACTION_getInterfaceVersion) {
    AParcel_writeStatusHeader(out, ok.get());
    return AParcel_writeInt32(out, 1);
  }
  if (code == wifi_ext::IWifiExt::TRANSACTION_getInterfaceHash) {
    AParcel_writeStatusHeader(out, ok.get());
    return ::ndk::AParcel_writeString(out, std::string("notfrozen"));
  }
  if (code > kLegacyLastCall) return STATUS_UNKNOWN_TRANSACTION;
  (void)in;  // the legacy calls' arguments are not looked at
  binder_status_t status = AParcel_writeStatusHeader(out, ok.get());
  // The only legacy call with a result. Its 7 differs from the 42 of RecordingWifiExt, so the
  // value shows which service answered. The status header must come first, as a proxy reads it
  // before the value.
  if (status == STATUS_OK && code == wifi_ext::IWifiExt::TRANSACTION_getFirmwareConfigVersionInVendor) {
    status = AParcel_writeInt32(out, 7);
  }
  return status;
}

}  // namespace

// --- RecordingWifiExt -----------------------------------------------------------

RecordingWifiExt::RecordingWifiExt(std::function<void(const std::string&)> onCall) : _onCall(std::move(onCall)) {}

// Locks _mutex itself, and the mutex is not recursive, so handlers call this before they take the
// lock. _onCall runs outside the lock and sees the line before it is in the log.
void RecordingWifiExt::Record(std::string line) {
  if (_onCall) _onCall(line);
  std::lock_guard<std::mutex> lock(_mutex);
  _log.push_back(std::move(line));
}

std::vector<std::string> RecordingWifiExt::TakeLog() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Swapping under the lock puts a line that arrives meanwhile either in this batch or in the
  // next, never in both.
  return std::exchange(_log, {});
}

ScopedAStatus RecordingWifiExt::enableWifiTxPowerLimits(bool in_enable) {
  Record("enableWifiTxPowerLimits(" + Text(in_enable) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::getFirmwareConfigVersionInVendor(int32_t* _aidl_return) {
  Record("getFirmwareConfigVersionInVendor()");
  std::lock_guard<std::mutex> lock(_mutex);
  // On failure *_aidl_return stays untouched; the caller has to look at the status first. The
  // attempt is in the log either way.
  if (!_configFiles) {
    return ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "no firmware configuration files");
  }
  *_aidl_return = kFirmwareConfigVersion;
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::registerChreCallback(
    const std::shared_ptr<wifi_ext::IWifiExtChreCallback>& in_callback) {
  Record(std::string("registerChreCallback(") +
         (!in_callback              ? "null"
          : in_callback->isRemote() ? "remote"
                                    : "local") +
         ")");
  std::lock_guard<std::mutex> lock(_mutex);
  // One callback is held at a time: a new registration replaces the old one, and null clears it,
  // after which FireCallbacks skips this interface.
  _chre = in_callback;
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::registerEventCallback(
    const std::shared_ptr<wifi_ext::IWifiExtEventCallback>& in_callback) {
  Record(std::string("registerEventCallback(") +
         (!in_callback              ? "null"
          : in_callback->isRemote() ? "remote"
                                    : "local") +
         ")");
  std::lock_guard<std::mutex> lock(_mutex);
  _event = in_callback;
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::removeFirmwareConfigFiles() {
  Record("removeFirmwareConfigFiles()");
  std::lock_guard<std::mutex> lock(_mutex);
  // Makes getFirmwareConfigVersionInVendor fail until updateFirmwareConfigFiles sets the flag
  // again. Removing twice is accepted.
  _configFiles = false;
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::requestWifiChreNanRtt(bool in_enable) {
  Record("requestWifiChreNanRtt(" + Text(in_enable) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::resetDscpToAccessCategoryMapping() {
  Record("resetDscpToAccessCategoryMapping()");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setDeviceIndoorState(bool in_isIndoor) {
  Record("setDeviceIndoorState(" + Text(in_isIndoor) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setDscpToAccessCategoryMapping(const std::vector<wifi_ext::DscpRange>& in_dscpRanges) {
  Record("setDscpToAccessCategoryMapping(" + List(in_dscpRanges, DescribeRange) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setSarCellularDataState(wifi_ext::LinkStatus in_status) {
  Record("setSarCellularDataState(" + toString(in_status) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setSarInfo(const wifi_ext::WifiSarInfo& in_sarInfo) {
  Record("setSarInfo(" + in_sarInfo.toString() + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setWifiCallState(wifi_ext::LinkStatus in_status) {
  Record("setWifiCallState(" + toString(in_status) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setWifiDtimConfig(int32_t in_multiplier) {
  Record("setWifiDtimConfig(" + std::to_string(in_multiplier) + ")");
  // The rejected multiplier itself is the error code, so -3 comes back as service-specific error
  // -3. Zero is accepted.
  if (in_multiplier < 0) return ScopedAStatus::fromServiceSpecificErrorWithMessage(in_multiplier, "negative DTIM");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setWifiThermalMitigationMode(wifi_ext::WifiThermalMitigationMode in_mode,
                                                             int32_t in_completionWindowMs) {
  Record("setWifiThermalMitigationMode(" + toString(in_mode) + ", " + std::to_string(in_completionWindowMs) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::setWifiTwtConfig(const wifi_ext::WifiTwtInfo& in_twtInfo) {
  Record("setWifiTwtConfig(" + in_twtInfo.toString() + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::startLogging(const wifi_ext::WifiLoggingInfo& in_loggingInfo) {
  Record("startLogging(" + in_loggingInfo.toString() + ")");
  // Checked after recording, so a refused request still leaves its line.
  if (in_loggingInfo.outputPath.empty()) {
    return ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT, "logging needs an output path");
  }
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::stopLogging() {
  Record("stopLogging()");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingWifiExt::updateFirmwareConfigFiles(const std::vector<wifi_ext::UpdatingFileInfo>& in_files) {
  // The files are described while the call is running, when the received descriptors are at hand.
  // Only the flag changes afterwards; nothing is stored, and an empty list sets it as well.
  Record("updateFirmwareConfigFiles(" + List(in_files, DescribeFile) + ")");
  std::lock_guard<std::mutex> lock(_mutex);
  _configFiles = true;
  return ScopedAStatus::ok();
}

binder_status_t RecordingWifiExt::dump(int fd, const char** args, uint32_t numArgs) {
  std::string text = "RecordingWifiExt";
  // The arguments are echoed after the name, so "-v" produces "RecordingWifiExt -v". A dump is not
  // added to the log.
  for (uint32_t i = 0; i < numArgs; ++i) text += std::string(" ") + args[i];
  // The caller's descriptor: a pipe nobody reads, or one already closed, costs
  // this thread at most the write deadline and ends the dump with an error.
  const platform::binder::status_t written = platform::binder::WriteToPeerFd(fd, text.data(), text.size());
  return written == platform::binder::OK          ? STATUS_OK
         : written == platform::binder::TIMED_OUT ? STATUS_TIMED_OUT
                                                  : STATUS_UNKNOWN_ERROR;
}

int RecordingWifiExt::FireCallbacks(int count) {
  std::shared_ptr<wifi_ext::IWifiExtChreCallback> chre;
  std::shared_ptr<wifi_ext::IWifiExtEventCallback> event;
  {
    // The pointers are copied under the lock and called without it. A callback may then register
    // again or take long without blocking the other handlers, and the copies keep both objects
    // alive if they are replaced meanwhile.
    std::lock_guard<std::mutex> lock(_mutex);
    chre = _chre;
    event = _event;
  }
  int ok = 0;
  // Printed only: the log holds the calls this service received.
  auto sent = [&](const std::string& call, const ScopedAStatus& status) {
    ok += status.isOk();
    if (_onCall) _onCall("called back " + call + " -> " + (status.isOk() ? "OK" : status.getDescription()));
  };
  if (event) {
    // With both callbacks registered, a count of 3 makes 3 + 1 + 1 = 5 calls, the highest possible
    // result. A count of 0 or less skips the scenarios but not the calls after them.
    for (int i = 0; i < count; ++i) {
      const auto scenario = static_cast<wifi_ext::WifiSarScenario>(i);
      sent("onSarScenarioChanged(" + toString(scenario) + ")", event->onSarScenarioChanged(scenario));
    }
    sent("onTwtStatusChanged(true)", event->onTwtStatusChanged(true));
  }
  if (chre) {
    sent("onChreNanRttStateChanged(ENABLED)", chre->onChreNanRttStateChanged(wifi_ext::WifiChreNanRttState::ENABLED));
  }
  return ok;
}

// --- A client's callbacks ------------------------------------------------------------

void CallbackLog::Add(std::string call) {
  std::unique_lock<std::mutex> lock(_mutex);
  if (_latched) {
    // Set and announced before waiting, so WaitUntilBlocked learns of the call while it is held
    // here. The wait releases the mutex, which lets Release and the other methods in; if the time
    // runs out, the call goes on and is logged.
    _blocked = true;
    _changed.notify_all();
    _changed.wait_for(lock, std::chrono::seconds(10), [&] { return !_latched; });
  }
  // Runs with the mutex held, unlike in RecordingWifiExt::Record, so printed order matches log
  // order. The function must not call back into this log, or it would deadlock.
  if (_onCall) _onCall(call);
  _calls.push_back(std::move(call));
  _changed.notify_all();
}

bool CallbackLog::WaitFor(size_t count, std::chrono::seconds timeout) {
  std::unique_lock<std::mutex> lock(_mutex);
  // Counts the lines since the log was created, since nothing removes them. A test waiting for two
  // more after the first three asks for 5.
  return _changed.wait_for(lock, timeout, [&] { return _calls.size() >= count; });
}

void CallbackLog::Latch() {
  std::lock_guard<std::mutex> lock(_mutex);
  _latched = true;
}

bool CallbackLog::WaitUntilBlocked(std::chrono::seconds timeout) {
  std::unique_lock<std::mutex> lock(_mutex);
  // The flag stays set, so a call that blocked before this wait began is noticed too.
  return _changed.wait_for(lock, timeout, [&] { return _blocked; });
}

void CallbackLog::Release() {
  std::lock_guard<std::mutex> lock(_mutex);
  _latched = false;
  _changed.notify_all();
}

std::vector<std::string> CallbackLog::Calls() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Returns a copy and keeps the lines, unlike TakeLog.
  return _calls;
}

ScopedAStatus RecordingEventCallback::onSarScenarioChanged(wifi_ext::WifiSarScenario in_scenario) {
  // The log is a plain pointer the callback does not own, and a binder may keep the callback alive
  // for long, so the log has to outlive both.
  _log->Add("onSarScenarioChanged(" + toString(in_scenario) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingEventCallback::onTwtStatusChanged(bool in_enabled) {
  _log->Add("onTwtStatusChanged(" + Text(in_enabled) + ")");
  return ScopedAStatus::ok();
}

ScopedAStatus RecordingChreCallback::onChreNanRttStateChanged(wifi_ext::WifiChreNanRttState in_state) {
  _log->Add("onChreNanRttStateChanged(" + toString(in_state) + ")");
  return ScopedAStatus::ok();
}

// --- Serving and the client side of the probe --------------------------------------

int RunTestService(bool echo) {
  // A client's closed pipe or socket is an error of that write, never the end
  // of the service.
  signal(SIGPIPE, SIG_IGN);
  auto service = ::ndk::SharedRefBase::make<RecordingWifiExt>([echo](const std::string& line) {
    if (echo) {
      printf("service: %s\n", line.c_str());
      // Output to a pipe is buffered in blocks; without the flush a process reading it would see
      // the lines late.
      fflush(stdout);
    }
  });
  ::ndk::SpAIBinder probe(AIBinder_new(ProbeClass(), service.get()));
  // Carries the descriptor of IWifiExt, so clients take this binder for that interface although
  // another transact function answers.
  static AIBinder_Class* legacy_class =
      AIBinder_Class_define(wifi_ext::IWifiExt::descriptor, LegacyCreate, LegacyDestroy, LegacyTransact);
  ::ndk::SpAIBinder legacy(AIBinder_new(legacy_class, nullptr));
  // Stops at the first name that cannot be published, and the process is then expected to end with
  // the returned 1.
  if (AServiceManager_addService(service->asBinder().get(), kServiceName) != EX_NONE ||
      AServiceManager_addService(probe.get(), kProbeName) != EX_NONE ||
      AServiceManager_addService(legacy.get(), kLegacyName) != EX_NONE) {
    fprintf(stderr, "wifiext test service: could not publish its services\n");
    return 1;
  }
  // Set before joining, because this thread then stays in the pool and serves.
  ABinderProcess_setThreadPoolMaxThreadCount(1);
  ABinderProcess_joinThreadPool();
  return 0;
}

namespace {

struct ParcelDeleter {
  void operator()(AParcel* parcel) const { AParcel_delete(parcel); }
};
using Reply = std::unique_ptr<AParcel, ParcelDeleter>;

// One two-way transaction; the reply, or null when it failed.
Reply Transact(AIBinder* binder, transaction_code_t code, const std::function<void(AParcel*)>& fill) {
  AParcel* in = nullptr;
  if (AIBinder_prepareTransaction(binder, &in) != STATUS_OK) return nullptr;
  // The interface header is already in the parcel, so fill adds just the arguments. The header
  // needs a class, which callers associate beforehand.
  fill(in);
  AParcel* out = nullptr;
  const binder_status_t status = AIBinder_transact(binder, code, &in, &out, 0);
  // Owned before the status is looked at, so a reply that came with an error is freed too. The
  // request needs no such care: AIBinder_transact takes it over.
  Reply reply(out);
  return status == STATUS_OK ? std::move(reply) : nullptr;
}

}  // namespace

std::vector<std::string> TakeServiceLog(AIBinder* probe) {
  std::vector<std::string> lines;
  if (!AIBinder_associateClass(probe, ProbeClass())) return lines;
  Reply reply = Transact(probe, kTakeLog, [](AParcel*) {});
  int32_t count = 0;
  // An empty result therefore means either no new lines or a failed transaction.
  if (!reply || AParcel_readInt32(reply.get(), &count) != STATUS_OK) return lines;
  for (int32_t i = 0; i < count; ++i) {
    std::string line;
    if (::ndk::AParcel_readString(reply.get(), &line) != STATUS_OK) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

int FireCallbacks(AIBinder* probe, int count) {
  if (!AIBinder_associateClass(probe, ProbeClass())) return -1;
  Reply reply = Transact(probe, kFire, [count](AParcel* in) { AParcel_writeInt32(in, count); });
  // Stays -1 when there is no reply, which keeps a failure apart from 0, the answer when no
  // callback call succeeded.
  int32_t ok = -1;
  if (reply) AParcel_readInt32(reply.get(), &ok);
  return ok;
}

std::map<uint32_t, int> LegacyCounts(AIBinder* legacy) {
  std::map<uint32_t, int> counts;
  if (legacy == nullptr) return counts;
  // Tied to the interface's class, so the request carries its header.
  AIBinder_incStrong(legacy);
  // SpAIBinder takes over one strong reference and drops it when the temporary dies. The increment
  // above supplies that one, so the caller's own reference remains.
  if (!wifi_ext::IWifiExt::fromBinder(::ndk::SpAIBinder(legacy))) return counts;
  Reply reply = Transact(legacy, kCounts, [](AParcel*) {});
  int32_t entries = 0;
  if (!reply || AParcel_readInt32(reply.get(), &entries) != STATUS_OK) return counts;
  for (int32_t i = 0; i < entries; ++i) {
    int32_t code = 0, times = 0;
    // A pair is stored only when both halves were read, so a short reply keeps its complete pairs.
    // Entries 2 followed by 1, 3, 5, 1 gives code 1 three times and code 5 once.
    if (AParcel_readInt32(reply.get(), &code) != STATUS_OK || AParcel_readInt32(reply.get(), &times) != STATUS_OK) {
      break;
    }
    counts[static_cast<uint32_t>(code)] = times;
  }
  return counts;
}

}  // namespace wifiextif::testing
