// Low-power mode on a brought-up controller: the sleep-control files and the
// recorded wake locks.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/bringup/tests/bringup_rig.h"
#include "hcibridge/debug/debug_central.h"
#include "hcibridge/debug/testing/written_text.h"
#include "platform/log/log.h"
#include "platform/wakelock/wakelock.h"

namespace corvane::hardware::bluetooth {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using platform::wakelock::Event;
using testing::Bytes;
using testing::Rig;
namespace debug = V1_1::tolvbtlinux::debug;

const Bytes kReadVersion = {0x01, 0x10, 0x00};

// How long a test waits for what it expects: only a hang takes this long.
constexpr auto kHangGuard = std::chrono::seconds(30);

// Waits until `done()` holds; false after the hang guard.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Waits until the wake control file holds `expected`; returns what it holds.
std::string WaitForWakeFile(Rig& rig, const std::string& expected) {
  std::string text;
  WaitUntil([&] { return (text = rig.root.ReadFile("/proc/bluetooth/sleep/btwrite")) == expected; });
  return text;
}

// Waits until the last wake-lock call is a release (the release follows the
// sleep write).
bool WaitForRelease() {
  return WaitUntil([] {
    auto events = platform::wakelock::Events();
    return !events.empty() && events.back() == Event{false, "bthal_wakelock"};
  });
}

void SendCommands(Rig& rig, int count) {
  size_t before = rig.sim.Commands().size();
  for (int i = 0; i < count; ++i) rig.flow->Send(hci::HciPacketType::kCommand, kReadVersion.data(), kReadVersion.size());
  ASSERT_TRUE(rig.sim.WaitForCommands(before + count, static_cast<int>(std::chrono::milliseconds(kHangGuard).count())));
}

TEST(LowPowerMode, OneWakePerBurstAndSleepAfterTheIdlePeriod) {
  Rig rig;
  platform::wakelock::ClearEvents();
  ASSERT_TRUE(rig.Bring());
  // Set-up asserts the wake line; the sleep-mode command wakes the controller
  // (taking the wake lock) and arms the timer.
  EXPECT_EQ(rig.root.ReadFile("/proc/bluetooth/sleep/btwrite"), "11");
  EXPECT_THAT(platform::wakelock::Events(),
              ElementsAre(Event{true, "bthal_wakelock"}, Event{true, "bthal_wakelock"}, Event{false, "bthal_wakelock"}));

  auto idle_from = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForWakeFile(rig, "110"), "110");
  EXPECT_GE(std::chrono::steady_clock::now() - idle_from, std::chrono::milliseconds(700))
      << "the controller sleeps only after a whole idle period";
  EXPECT_TRUE(WaitForRelease());
  platform::wakelock::ClearEvents();

  SendCommands(rig, 3);  // one burst: one wake
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SendCommands(rig, 2);  // still awake: no wake write
  // The second burst is out, so the controller is awake now: once, or (when a busy
  // machine stretched the pause past the idle period) woken again after a sleep.
  const std::string awake = rig.root.ReadFile("/proc/bluetooth/sleep/btwrite");
  ASSERT_THAT(awake, ::testing::AnyOf("1101", "110101"));
  if (awake == "1101") {
    EXPECT_EQ(WaitForWakeFile(rig, "11010"), "11010");
    EXPECT_TRUE(WaitForRelease());
    EXPECT_THAT(platform::wakelock::Events(),
                ElementsAre(Event{true, "bthal_wakelock"}, Event{false, "bthal_wakelock"}));
  } else {
    // A busy machine let the controller sleep between the bursts: then the second
    // burst wakes it once more, and it sleeps once more; never a wake per command.
    EXPECT_EQ(WaitForWakeFile(rig, "1101010"), "1101010");
    EXPECT_TRUE(WaitForRelease());
    EXPECT_THAT(platform::wakelock::Events(),
                ElementsAre(Event{true, "bthal_wakelock"}, Event{false, "bthal_wakelock"},
                            Event{true, "bthal_wakelock"}, Event{false, "bthal_wakelock"}));
  }

  rig.TakeDown();
  EXPECT_EQ(rig.root.ReadFile("/proc/bluetooth/sleep/lpm"), "0");
  EXPECT_EQ(BtTolvProtocol::GetInstacne()->lpm_fd, -1);
}


TEST(LowPowerMode, AHeldWakeLockIsNotTakenTwice) {
  Rig rig;
  ASSERT_TRUE(rig.Bring());
  EXPECT_EQ(WaitForWakeFile(rig, "110"), "110");  // asleep, the lock released
  ASSERT_TRUE(WaitForRelease());
  debug::DebugCentral::Get().ResetForTesting();
  platform::wakelock::ClearEvents();
  // From here the wake line takes no byte (a full device): the wake-up takes the
  // lock but the controller stays asleep, so the next wake-up finds the lock
  // held and records that it does not take it again.
  BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ASSERT_EQ(dup2(full, bringup->lpm_fd), bringup->lpm_fd);
  close(full);
  EXPECT_FALSE(bringup->LpmWakeUp());
  EXPECT_FALSE(bringup->LpmWakeUp());
  EXPECT_THAT(platform::wakelock::Events(), ElementsAre(Event{true, "bthal_wakelock"}));
  const std::string timeline = debug::testing::Timeline();
  for (const char* record : {"LpmWakeUp", "wakelock_acquire", "skip duplicated wakelock_acquire",
                             "LpmWakeUp: Unable to wake up LPM, No space left on device (28)"}) {
    EXPECT_NE(timeline.find(std::string("Timestamp of ") + record + ":"), std::string::npos) << record << "\n"
                                                                                          << timeline;
  }
  rig.TakeDown();  // teardown releases it once
  EXPECT_THAT(platform::wakelock::Events(), ElementsAre(Event{true, "bthal_wakelock"}, Event{false, "bthal_wakelock"}));
  platform::wakelock::ClearEvents();
  bringup->LpmWakeUp();  // off: nothing happens
  EXPECT_TRUE(platform::wakelock::Events().empty());
}

// Brings the controller up where no pending signal may be queued, so the kernel
// refuses the wake timer; 0 when the mode was left off, logged and recorded.
int BringUpWithoutSignalQueue() {
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_SIGPENDING, &none) != 0) return 2;
  platform::log::CaptureSink capture;
  Rig rig;
  bool ok = rig.Bring();
  const auto texts = capture.Texts("bthal.tolvproto");
  ok = ok && std::find(texts.begin(), texts.end(), "lpm_setup: cannot create lpm_wake_timer") != texts.end();
  ok = ok && BtTolvProtocol::GetInstacne()->lpm_fd == -1;
  ok = ok && debug::testing::Timeline().find("Timestamp of lpm_setup: cannot create lpm_wake_timer:") != std::string::npos;
  ok = ok && rig.sim.Commands().back().opcode != 0xFC27;  // no sleep-mode command
  return ok ? 0 : 1;
}

TEST(LowPowerModeDeath, AWakeTimerThatCannotBeCreatedLeavesTheModeOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(BringUpWithoutSignalQueue()), ::testing::ExitedWithCode(0), "");
}

TEST(LowPowerMode, SetupFailuresLeaveTheModeOff) {
  struct Case {
    const char* missing;
    const char* log;
  } cases[] = {
      {"/proc/bluetooth/sleep/btwrite",
       "lpm_setup: Unable to open LPM control port (/proc/bluetooth/sleep/btwrite): No such file or directory (2)"},
      {"/proc/bluetooth/sleep/lpm",
       "lpm_setup: Unable to open LPM driver (/proc/bluetooth/sleep/lpm): No such file or directory (2)"},
  };
  for (const Case& c : cases) {
    platform::log::CaptureSink capture;
    Rig rig;
    std::filesystem::remove(rig.root.Path(c.missing));
    ASSERT_TRUE(rig.Bring());
    EXPECT_THAT(capture.Texts("bthal.tolvproto"), Contains(c.log));
    EXPECT_EQ(BtTolvProtocol::GetInstacne()->lpm_fd, -1);
    EXPECT_NE(rig.sim.Commands().back().opcode, 0xFC27) << "no sleep-mode command without the mode";
  }
}

TEST(LowPowerMode, AMissingModeFileAtTeardownStillStopsTheTimerAndReleasesTheLock) {
  platform::log::CaptureSink capture;
  Rig rig;
  ASSERT_TRUE(rig.Bring());
  std::filesystem::remove(rig.root.Path("/proc/bluetooth/sleep/lpm"));
  platform::wakelock::ClearEvents();
  rig.TakeDown();
  EXPECT_THAT(capture.Texts("bthal.tolvproto"),
              Contains("lpm_teardown: Unable to close LPM driver (/proc/bluetooth/sleep/lpm): No such file or "
                       "directory (2)"));
  EXPECT_THAT(platform::wakelock::Events(), ElementsAre(Event{false, "bthal_wakelock"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(rig.root.ReadFile("/proc/bluetooth/sleep/btwrite"), "11") << "no expiry after teardown";
}

}  // namespace
}  // namespace corvane::hardware::bluetooth

