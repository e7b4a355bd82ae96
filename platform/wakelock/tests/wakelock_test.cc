#include "platform/wakelock/wakelock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/device/testing/scoped_device_root.h"

namespace platform::wakelock {
namespace {

using ::testing::ElementsAre;

TEST(WakeLock, CallsAreRecordedInOrderAndWrittenToTheKernelFilesWhenPresent) {
  platform::device::testing::ScopedDeviceRoot root;
  root.WriteFile("/sys/power/wake_lock", "");
  root.WriteFile("/sys/power/wake_unlock", "");
  ClearEvents();
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "bthal_wakelock"), 0);
  EXPECT_EQ(release_wake_lock("bthal_wakelock"), 0);
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "other"), 0);
  EXPECT_THAT(Events(), ElementsAre(Event{true, "bthal_wakelock"}, Event{false, "bthal_wakelock"},
                                    Event{true, "other"}));
  EXPECT_EQ(root.ReadFile("/sys/power/wake_lock"), "bthal_wakelock\nother\n");
  EXPECT_EQ(root.ReadFile("/sys/power/wake_unlock"), "bthal_wakelock\n");
}

TEST(WakeLock, BadArgumentsAreRefusedAndNotRecorded) {
  platform::device::testing::ScopedDeviceRoot root;  // no kernel files: nothing is created
  ClearEvents();
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, ""), -1);
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, nullptr), -1);
  EXPECT_EQ(acquire_wake_lock(99, "x"), -1);
  EXPECT_EQ(release_wake_lock(nullptr), -1);
  EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "x"), 0);
  EXPECT_THAT(Events(), ElementsAre(Event{true, "x"}));
  EXPECT_FALSE(root.Exists("/sys/power/wake_lock"));
}

// A singleton that releases its lock from its static destructor, as the
// Bluetooth bring-up does at exit.
struct ReleasesAtExit {
  ~ReleasesAtExit() {
    release_wake_lock("at_exit");
    std::vector<Event> events = Events();
    if (!events.empty() && events.back() == Event{false, "at_exit"}) fputs("recorded\n", stderr);
  }
};

TEST(WakeLockDeathTest, AReleaseFromAStaticDestructorAtExitIsRecorded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: statics made in this order
  EXPECT_EXIT(
      {
        static ReleasesAtExit holder;  // made before the first recorded event, so destroyed after it
        acquire_wake_lock(PARTIAL_WAKE_LOCK, "at_exit");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "recorded");
}

}  // namespace
}  // namespace platform::wakelock
