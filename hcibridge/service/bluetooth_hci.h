// hcibridge/service/bluetooth_hci.h
//
// BluetoothHci: the HCI service front the Bluetooth stack talks to (interface 1.1
// over 1.0). initialize brings the controller up and builds the transport;
// afterwards commands and data go to the controller and events and data come back
// through the stack's callbacks; close, or the stack's death, takes it all down.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "hcibridge/activity/controller_activity_watcher.h"
#include "corvane/hardware/bluetooth/IBluetoothHci.h"
#include "hcibridge/hci/async_fd_watcher.h"
#include "hcibridge/hci/hci_flow_control.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux {

using platform::hidl::hidl_handle;
using platform::hidl::hidl_string;
using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;

class BluetoothDeathRecipient : public platform::hidl::hidl_death_recipient {
 public:
  explicit BluetoothDeathRecipient(const sp<IBluetoothHci>& hci) : _hci(hci) {}
  void serviceDied(uint64_t cookie, platform::hidl::IBase* who) override;

  std::atomic_bool died{false};

 private:
  sp<IBluetoothHci> _hci;
};

// Lets a repeated warning through at most once per interval (the first always).
class WarningLimiter {
 public:
  explicit WarningLimiter(std::chrono::steady_clock::duration interval) : _interval(interval) {}
  bool Due();

 private:
  std::mutex _mutex;
  std::chrono::steady_clock::duration _interval;
  std::chrono::steady_clock::time_point _last{};
  bool _said = false;
};

class BluetoothHci : public IBluetoothHci {
 public:
  BluetoothHci();

  Return<void> initialize(const sp<V1_0::IBluetoothHciCallbacks>& cb) override;
  Return<void> sendHciCommand(const hidl_vec<uint8_t>& packet) override;
  Return<void> sendAclData(const hidl_vec<uint8_t>& data) override;
  Return<void> sendScoData(const hidl_vec<uint8_t>& data) override;
  Return<void> close() override;
  Return<void> initialize_1_1(const sp<V1_1::IBluetoothHciCallbacks>& cb) override;
  Return<void> sendIsoData(const hidl_vec<uint8_t>& data) override;
  Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) override;

 private:
  void initialize_impl(const sp<V1_0::IBluetoothHciCallbacks>& cb, const sp<V1_1::IBluetoothHciCallbacks>& cb_1_1);
  // False (and a rate-limited log line) when the packet's size disagrees with its header.
  bool sizeMatchesHeader(hci::HciPacketType type, const char* name, const hidl_vec<uint8_t>& packet);
  void sendDataPacket(hci::HciPacketType type, const char* name, uint8_t anchor_kind, const hidl_vec<uint8_t>& data);

  async::AsyncFdWatcher _fdWatcher;
  // The transport; changed on the main thread only, under the mutex, and the
  // in-process sender (the activity watcher, on the binder thread) holds the mutex
  // across its send, so close cannot destroy the transport under it.
  std::mutex _transportMutex;
  std::unique_ptr<hci::HciFlowControl> hci_handle;
  sp<BluetoothDeathRecipient> _deathRecipient;
  std::function<void(sp<BluetoothDeathRecipient>&)> _unlink;
  // A packet from the stack whose size disagrees with its header is refused; the
  // warning says so at most this often.
  WarningLimiter _lengthWarning;
  sp<activitywatcher::ControllerActivityWatcher> _activityWatcher;
};

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux
