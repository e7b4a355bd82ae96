/*
 * Adds up how long a Bluetooth controller spends in four activity states and serves the totals to
 * the PowerStats service. A background thread polls for that service and registers this object as
 * its callback once the watcher is started; if the service dies, polling begins anew.
 * getStateResidency() returns the totals so far and may send a vendor command, whose answer passes
 * through OnEventReceive() to update() and shows in a later call. _statsMutex guards totals, time
 * base and provider, while query_pending marks an outstanding query and decides whether its answer
 * is kept from the stack.
 */
#include "hcibridge/activity/controller_activity_watcher.h"

#include <time.h>

#include <chrono>
#include <set>

#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::activitywatcher {
namespace {

constexpr const char* kTag = "bthal.activitywatcher";

using platform::base::LogPrintf;
using platform::base::StringPrintf;
using platform::log::Priority;

// CLOCK_BOOTTIME goes on counting during suspend. 12 s and 345678901 ns give 12345.
int64_t BoottimeMs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int32_t I32(const std::vector<uint8_t>& e, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(e[at]) | (static_cast<uint32_t>(e[at + 1]) << 8) |
                              (static_cast<uint32_t>(e[at + 2]) << 16) | (static_cast<uint32_t>(e[at + 3]) << 24));
}

int64_t I64(const std::vector<uint8_t>& e, size_t at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(e[at + i]) << (8 * i);
  return static_cast<int64_t>(value);
}

// Needs at least two bytes, which the length check in OnEventReceive() ensures. The opcode is
// little-endian at offset 3: 59 FD reads as 0xfd59.
std::string EventText(const std::vector<uint8_t>& event) {
  uint16_t opcode = event.size() >= 5 ? static_cast<uint16_t>(event[3] | (event[4] << 8)) : 0;
  return StringPrintf("HCI EVT %#hx LEN %d CMD OP %#x", static_cast<unsigned short>(event[0]), event[1], opcode);
}

// Times and counts add up, while the last entry is the later of the two. id is left alone, so
// `into` keeps its own and the id of `from` does not matter.
void Fold(StateResidency& into, const StateResidency& from) {
  into.totalTimeInStateMs += from.totalTimeInStateMs;
  into.totalStateEntryCount += from.totalStateEntryCount;
  into.lastEntryTimestampMs = std::max(into.lastEntryTimestampMs, from.lastEntryTimestampMs);
}

// Watchers alive now: a death notice queued before a watcher went away must not
// reach it afterwards.
std::mutex& LiveMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by LiveMutex(). The set is never freed, so a watcher destroyed during process exit can
// still remove itself.
std::set<const ControllerActivityWatcher*>& Live() {
  static auto* live = new std::set<const ControllerActivityWatcher*>();
  return *live;
}

std::array<StateResidency, 4> ZeroTotals() {
  std::array<StateResidency, 4> totals;
  for (int i = 0; i < 4; ++i) totals[i] = StateResidency{i, 0, 0, 0};
  return totals;
}

}  // namespace

std::string ActivityStatText(const StateResidency& r) {
  return StringPrintf("ActivityStat{%d : totalTimeMs %lld totalEntryCount %lld lastEntryMs %lld}", r.id,
                      static_cast<long long>(r.totalTimeInStateMs), static_cast<long long>(r.totalStateEntryCount),
                      static_cast<long long>(r.lastEntryTimestampMs));
}

ControllerActivityWatcher::ControllerActivityWatcher(sp<V1_1::IBluetoothHci> hci_service)
    : HciEventWatcher("ControllerActivityWatcher", hci::kCommandComplete, 0xFD59),
      _hciService(std::move(hci_service)),
      _deathRecipient(platform::binder::make<platform::binder::FunctionDeathRecipient>(&binderDiedCallback)),
      _pastTotals(ZeroTotals()),
      _spanTotals(ZeroTotals()) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  Live().insert(this);
}

// The order matters: leaving Live() keeps later death notices out, clearing _watcherEnabled ends
// the polling loop, and the join comes before the services are dropped because the thread uses the
// provider. The loop sleeps for a second at a time, so the join can take about that long.
ControllerActivityWatcher::~ControllerActivityWatcher() {
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    Live().erase(this);
  }
  _watcherEnabled = false;
  {
    std::lock_guard<std::mutex> lock(_statsMutex);
    if (_residencyProvider) _residencyProvider->asBinder()->unlinkToDeath(_deathRecipient, this);
  }
  if (_registrationThread.joinable()) _registrationThread.join();
  _residencyProvider = nullptr;
  _hciService = nullptr;
}

bool ControllerActivityWatcher::initialize() {
  {
    std::lock_guard<std::mutex> lock(_statsMutex);
    if (_residencyProvider) {
      LogPrintf(Priority::kWarn, kTag, "%s: Renewing PowerStats service", __func__);
      _residencyProvider = nullptr;
    } else {
      LogPrintf(Priority::kDebug, kTag, "%s: Fetching PowerStats service", __func__);
    }
  }
  // Assigning to a thread that is still joinable would terminate the process. The lock is already
  // released here, since the loop may need it to finish.
  if (_registrationThread.joinable()) _registrationThread.join();
  try {
    _registrationThread = std::thread([this] { registrationLoop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Asks for the service once a second until it appears or the watcher is disabled. `this` is the
// cookie that binderDiedCallback() gets back.
void ControllerActivityWatcher::registrationLoop() {
  while (_watcherEnabled) {
    sp<platform::binder::IBinder> binder = platform::binder::getService(kProviderName);
    if (binder) {
      binder->linkToDeath(_deathRecipient, this);
      sp<IMarloStateResidencyProvider> provider = IMarloStateResidencyProvider::fromBinder(binder);
      std::unique_lock<std::mutex> lock(_statsMutex);
      _residencyProvider = provider;
      // A set flag means that a start was asked for before the service was there, or that the
      // former service died. It is cleared first because startWatcher() returns at once when it is
      // set, and the lock is released because startWatcher() takes it again.
      if (_watcherStarted.exchange(false)) {
        lock.unlock();
        startWatcher();
      } else {
        LogPrintf(Priority::kDebug, kTag, "%s: Wait for controller enabled before registering to PowerStats service",
                  "operator()");
      }
      return;
    }
    LogPrintf(Priority::kDebug, kTag, "%s: Waiting for PowerStats service ready...", "operator()");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  LogPrintf(Priority::kDebug, kTag, "%s: PowerStats service unavailable", "operator()");
}

bool ControllerActivityWatcher::startWatcher() {
  if (!_watcherEnabled) {
    LogPrintf(Priority::kInfo, kTag, "%s: ActivityWatcher not enabled", __func__);
    return true;
  }
  if (_watcherStarted.exchange(true)) return true;
  sp<IMarloStateResidencyProvider> provider;
  {
    std::lock_guard<std::mutex> lock(_statsMutex);
    // Kept when the service is replaced between start and stop, so timestamps keep one base;
    // stopWatcher() resets it to 0.
    if (_boottimeMs == 0) _boottimeMs = BoottimeMs();
    if (!_residencyProvider) {
      LogPrintf(Priority::kInfo, kTag, "%s: PowerStats service not ready", __func__);
      // _watcherStarted stays set, so registrationLoop() completes the registration when the
      // service turns up.
      return false;
    }
    // The binder call is made on a local copy with the mutex released, as getStateResidency()
    // would block on it if the service called back meanwhile.
    provider = _residencyProvider;
  }
  LogPrintf(Priority::kInfo, kTag, "%s: Registering to PowerStats service", __func__);
  if (!provider->registerCallback(kEntityName, sp<IMarloStateResidencyCallback>(this)).isOk()) {
    LogPrintf(Priority::kError, kTag, "%s: Failed to register", __func__);
    return false;
  }
  return true;
}

bool ControllerActivityWatcher::stopWatcher() {
  if (!_watcherEnabled) {
    LogPrintf(Priority::kInfo, kTag, "%s: ActivityWatcher not enabled", __func__);
    return true;
  }
  if (!_watcherStarted.exchange(false)) return true;
  sp<IMarloStateResidencyProvider> provider;
  {
    std::lock_guard<std::mutex> lock(_statsMutex);
    // Moves the current span into the past totals under one lock, so a reader sees it neither
    // twice nor not at all. With 100 ms past and 40 ms in the span, the sum is 140 ms before and
    // after.
    for (int i = 0; i < 4; ++i) Fold(_pastTotals[i], _spanTotals[i]);
    _spanTotals = ZeroTotals();
    query_pending = false;
    _boottimeMs = 0;
    if (!_residencyProvider) {
      LogPrintf(Priority::kInfo, kTag, "%s: PowerStats service not ready", __func__);
      return false;
    }
    provider = _residencyProvider;
  }
  LogPrintf(Priority::kInfo, kTag, "%s: Unregistering to PowerStats service", __func__);
  if (!provider->unregisterCallback(sp<IMarloStateResidencyCallback>(this)).isOk()) {
    LogPrintf(Priority::kError, kTag, "%s: Failed to unregister", __func__);
    return false;
  }
  return true;
}

// Appends four entries with ids 0 to 3 to `out` without clearing it, and does not wait for the
// answer to the query it sends.
platform::binder::Status ControllerActivityWatcher::getStateResidency(std::vector<StateResidency>* out) {
  {
    std::lock_guard<std::mutex> lock(_statsMutex);
    for (int i = 0; i < 4; ++i) {
      StateResidency total = _pastTotals[i];
      Fold(total, _spanTotals[i]);
      total.id = i;
      out->push_back(total);
      LogPrintf(Priority::kInfo, kTag, "%s: %s", __func__, ActivityStatText(total).c_str());
    }
  }
  if (!_watcherStarted || query_pending) {
    LogPrintf(Priority::kWarn, kTag, "%s: Could not trigger the activities VSC (Bluetooth: %s, Previous: %s)",
              __func__, _watcherStarted ? "Enabled" : "Disabled", query_pending ? "Querying" : "Finished");
  } else {
    send_hci_activities_vsc(_hciService, &query_pending);
  }
  LogPrintf(Priority::kVerbose, kTag, "%s: Done", __func__);
  return platform::binder::Status::ok();
}

// The flag goes up before the command is sent, as the answer may arrive on another thread before
// sendHciCommand() returns and would then be passed on to the stack. A failed send lowers it
// again, or no further query would go out.
void send_hci_activities_vsc(const sp<V1_1::IBluetoothHci>& hci_service, std::atomic_bool* query_pending) {
  *query_pending = true;
  // Opcode 0xFD59 with its low byte first, the parameter length 1 and one parameter byte.
  const platform::hidl::hidl_vec<uint8_t> command = {0x59, 0xFD, 0x01, 0x01};
  platform::hidl::Return<void> sent = hci_service->sendHciCommand(command);
  if (!sent.isOk()) {
    LogPrintf(Priority::kError, kTag, "%s: Failed to send VSC: %s", __func__,
              sent.description().c_str());
    *query_pending = false;
    return;
  }
  LogPrintf(Priority::kInfo, kTag, "%s: Sent VSC <%s>", __func__, hci::PacketText(command).c_str());
}

// Returns true to keep the event from the stack. Byte 5 is the status and byte 6 the subcode
// checked later, hence the minimum of seven bytes.
bool ControllerActivityWatcher::OnEventReceive(const std::vector<uint8_t>& event) {
  if (!_watcherEnabled) return false;
  if (event.size() <= 6) {
    LogPrintf(Priority::kWarn, kTag, "%s: Ignore shorter HCI_Command_Complete LEN %zu", __func__, event.size());
    // A short answer to the watcher's own query ends the query (and stays away
    // from the stack, which never asked), so the next query can go out.
    return query_pending.exchange(false);
  }
  if (event[5] != 0) {
    LogPrintf(Priority::kWarn, kTag, "%s: %s Status %#hx unsucceeded", __func__, EventText(event).c_str(),
              static_cast<unsigned short>(event[5]));
    // A failed answer to the watcher's own query ends the query as well: the
    // stack never asked, so it is kept from it, and the next query can go out.
    return query_pending.exchange(false);
  }
  return filter_hci_activities_vse(event, this, &query_pending);
}

bool filter_hci_activities_vse(const std::vector<uint8_t>& event, ControllerActivityWatcher* watcher,
                               std::atomic_bool* query_pending) {
  if (event.size() != kActivityAnswerLength) {
    LogPrintf(Priority::kDebug, kTag, "%s: %s parameters size unmatched", __func__,
              EventText(event).c_str());
    // An answer of the wrong length to the watcher's own query ends the query,
    // kept from the stack that never asked, so the next query can go out.
    return query_pending->exchange(false);
  }
  if (event[6] != 1) {
    LogPrintf(Priority::kWarn, kTag, "%s: %s Subcode %#hx unknown", __func__, EventText(event).c_str(),
              static_cast<unsigned short>(event[6]));
    // Likewise an answer with an unknown subcode: the query ends, the stack does
    // not see it, and the next query can go out.
    return query_pending->exchange(false);
  }
  // Records start at byte 7 and are 24 bytes apart, with the count, the time and the 64-bit last
  // entry in their first 16 bytes; for k = 1 these are at 31, 35 and 39. The last read ends at
  // byte 94, so kActivityAnswerLength must be at least 95.
  for (size_t k = 0; k < 4; ++k) {
    StateResidency record;
    record.id = 0;
    record.totalStateEntryCount = I32(event, 7 + 24 * k);
    record.totalTimeInStateMs = I32(event, 11 + 24 * k);
    record.lastEntryTimestampMs = I64(event, 15 + 24 * k);
    switch (k) {
      case 0: watcher->updateIdleStat(record); break;
      case 1: watcher->updateActiveStat(record); break;
      case 2: watcher->updateTxStat(record); break;
      default: watcher->updateRxStat(record); break;
    }
  }
  // An answer that arrives with no query pending still counts in the totals but is passed on to
  // the stack.
  bool was_pending = query_pending->exchange(false);
  LogPrintf(Priority::kInfo, kTag, "%s: %s <%s>", __func__, was_pending ? "Filtered" : "Unfilterd",
            hci::PacketText(event).c_str());
  return was_pending;
}

void ControllerActivityWatcher::update(int state, const char* name, const StateResidency& record) {
  std::lock_guard<std::mutex> lock(_statsMutex);
  StateResidency adjusted = record;
  // The record's timestamp is taken as relative to the base set at start: 500 with _boottimeMs
  // 120000 becomes 120500. 0 is left alone, as adding the base would make up an entry time.
  if (adjusted.lastEntryTimestampMs > 0) adjusted.lastEntryTimestampMs += _boottimeMs;
  Fold(_spanTotals[state], adjusted);
  LogPrintf(Priority::kVerbose, kTag, "%s: %s boottime %lld", name, ActivityStatText(_spanTotals[state]).c_str(),
            static_cast<long long>(_boottimeMs));
}

void ControllerActivityWatcher::updateIdleStat(const StateResidency& r) { update(0, "updateIdleStat", r); }
void ControllerActivityWatcher::updateActiveStat(const StateResidency& r) { update(1, "updateActiveStat", r); }
void ControllerActivityWatcher::updateTxStat(const StateResidency& r) { update(2, "updateTxStat", r); }
void ControllerActivityWatcher::updateRxStat(const StateResidency& r) { update(3, "updateRxStat", r); }

// _watcherStarted is left as it was, so the new polling thread registers again if the watcher was
// started. The totals are kept.
void ControllerActivityWatcher::binderDied() {
  LogPrintf(Priority::kWarn, kTag, "%s: PowerStats service died", __func__);
  initialize();
}

void ControllerActivityWatcher::binderDiedCallback(void* cookie) {
  auto* watcher = static_cast<ControllerActivityWatcher*>(cookie);
  // Declared outside the locked block: if this becomes the last reference, its release runs the
  // destructor, which takes LiveMutex() itself.
  sp<ControllerActivityWatcher> alive;
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    // The cookie is not dereferenced until it is found in Live(). tryIncStrong() fails for a
    // watcher whose last reference is gone but whose destructor has not yet removed it.
    if (Live().count(watcher) == 0 || !watcher->tryIncStrong()) return;
    alive = sp<ControllerActivityWatcher>(watcher);
    watcher->decStrong();
  }
  alive->binderDied();
}

}  // namespace corvane::hardware::bluetooth::activitywatcher
