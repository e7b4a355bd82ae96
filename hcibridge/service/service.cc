// The entry point of hcibridge: the three services, the thread pools, registration
// under "default", then the main thread serves every HIDL call.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "hcibridge/activity/controller_activity_watcher.h"
#include "hcibridge/extensions/bluetooth_sar.h"
#include "hcibridge/extensions/bt_channel_avoidance.h"
#include "platform/base_utils/logging.h"
#include "platform/binder/binder.h"
#include "hcibridge/service/bluetooth_hci.h"

using corvane::hardware::bluetooth::V1_1::tolvbtlinux::BluetoothHci;
using hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation::BTChannelAvoidance;
using hardware::veltra::bluetooth::sar::V1_1::implementation::BluetoothSar;
using platform::log::Priority;

int main() {
  constexpr const char* kTag = "hcibridge";
  // A write to a pipe or socket whose reader has gone (a dump, a peer's socket)
  // fails with EPIPE instead of ending the service.
  signal(SIGPIPE, SIG_IGN);
  platform::hidl::sp<BluetoothHci> bluetooth = platform::hidl::make<BluetoothHci>();
  platform::hidl::sp<BTChannelAvoidance> channel_avoidance = platform::hidl::make<BTChannelAvoidance>();
  platform::hidl::sp<BluetoothSar> sar = platform::hidl::make<BluetoothSar>();

  platform::binder::setThreadPoolMaxThreadCount(1);
  platform::binder::startThreadPool();
  platform::hidl::configureRpcThreadpool(1, true);

  if (platform::binder::status_t status = channel_avoidance->registerAsService("default"); status != 0) {
    platform::base::LogPrintf(Priority::kWarn, kTag, "Error while registering BT Channel Avoidance service: %d", status);
  }
  if (platform::binder::status_t status = sar->registerAsService("default"); status != 0) {
    platform::base::LogPrintf(Priority::kWarn, kTag, "Error while registering Bluetooth Sar service: %d", status);
  }
  if (bluetooth->registerAsService("default") != 0) {
    platform::base::LogPrintf(Priority::kError, kTag, "Could not register as a service!");
    // The activity watcher's provider lookup is still running on its thread; ending
    // the process here keeps it from running into the teardown of static state.
    fflush(nullptr);
    _exit(0);
  }
  platform::hidl::joinRpcThreadpool();
  return 0;
}
