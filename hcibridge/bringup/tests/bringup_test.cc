/*
 * Runs the whole bring-up against a simulated controller and checks what reached it: opcodes,
 * parameters and the line speed of each command. Most tests build a Rig, adjust its files,
 * properties or simulator options, call Bring() and compare the recorded commands and the log. The
 * short-answer test uses a socket pair and its own thread as the controller instead. Failures that
 * end the process are checked in death tests by their vendor error code. The protocol object is
 * shared by all tests, so state set on it by hand has to be cleared again.
 */
#include "hcibridge/bringup/bttolv_protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/bringup/tests/bringup_rig.h"
#include "platform/log/log.h"
#include "platform/wakelock/wakelock.h"

namespace corvane::hardware::bluetooth {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Command = hcibridge_tools::ControllerSim::Command;
using testing::Bytes;
using testing::Rig;

// The last four bytes hold the speed, low byte first: 0x003D0900 = 4000000.
const Bytes k4M = {0x00, 0x00, 0x00, 0x09, 0x3D, 0x00};
const Bytes kSleepMode = {0x01, 0x18, 0x18, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

// Commands expected for the default patch, each with its opcode, its parameters and the speed at
// which it arrives. The speed command itself still arrives at 115200; the new rate applies from
// the next command on. The three 0xFC4C entries are the patch's records, with 20, 0 and 255
// parameter bytes.
std::vector<Command> ExpectedBringUp(bool launch_sent_by_host) {
  Bytes twenty(20), full(255, 0xA5);
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(i);
  std::vector<Command> expected = {
      {0x0C03, {}, 115200},     {0xFC18, k4M, 115200},  {0xFC2E, {}, 4000000},
      {0xFC4C, twenty, 4000000}, {0xFC4C, {}, 4000000}, {0xFC4C, full, 4000000},
  };
  // Sent by the host when the patch file has no launch record of its own.
  if (launch_sent_by_host) expected.push_back({0xFC4E, {0xFF, 0xFF, 0xFF, 0xFF}, 4000000});
  // After the launch the controller is back at 115200, so reset and speed change are repeated
  // before the name and low-power commands.
  for (const Command& c : std::vector<Command>{{0x0C03, {}, 115200},
                                               {0xFC18, k4M, 115200},
                                               {0x0C14, {}, 4000000},
                                               {0xFC27, kSleepMode, 4000000}}) {
    expected.push_back(c);
  }
  return expected;
}

TEST(BringUp, DrivesTheControllerThroughTheVendorSequenceOnTheSerialLine) {
  platform::log::CaptureSink capture;
  Rig rig;
  ASSERT_TRUE(rig.Bring());
  BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
  // The comparison covers order and line speed as well as content, so a rate switched too early or
  // too late fails here.
  EXPECT_EQ(rig.sim.Commands(), ExpectedBringUp(true));
  EXPECT_THAT(rig.sim.Violations(), IsEmpty());
  EXPECT_EQ(bringup->userial_type, UserialType::SerialUartPort);
  // Writes to a controller that stopped reading must wait in poll, not in the kernel.
  EXPECT_NE(fcntl(bringup->userial_fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(bringup->local_name, "TOLV4390 B2 fw 18.5.420");
  EXPECT_EQ(rig.root.ReadFile("/sys/class/rfkill/rfkill1/state"), "1");
  EXPECT_EQ(rig.root.ReadFile("/sys/class/rfkill/rfkill0/state"), "1") << "the wlan switch is left alone";
  EXPECT_EQ(rig.root.ReadFile("/proc/bluetooth/sleep/lpm"), "1");
  // The user-channel socket is tried first; this kernel has none.
  EXPECT_TRUE(capture.Contains("userial_socket_open: Can't create Bluetooth HCI socket: ") ||
              capture.Contains("userial_socket_open: HCI User Channel Error: "));
  EXPECT_THAT(capture.Texts("bthal.tolvproto"), Contains("firmware_download: Sending Launch Ram command"));
  // Taken down by hand, since the power and low-power files must be read while the rig's root
  // still exists.
  rig.TakeDown();
  EXPECT_EQ(rig.root.ReadFile("/sys/class/rfkill/rfkill1/state"), "0");
  EXPECT_EQ(rig.root.ReadFile("/proc/bluetooth/sleep/lpm"), "0");
  EXPECT_EQ(bringup->userial_fd, -1);
  EXPECT_EQ(bringup->userial_type, UserialType::None);
}

// A patch that carries its own 0xFC4E record must not be followed by a second launch from the
// host. An empty patch is valid: it has no records, so the host's launch is the whole download.
TEST(BringUp, PatchFilesAndTheirLaunchRecord) {
  struct Case {
    const char* name;
    std::string patch;
    std::vector<uint16_t> download;  // opcodes between 0xFC2E and the second reset
  };
  std::string with_launch = testing::DefaultPatch();
  testing::AppendRecord(with_launch, 0xFC4E, {0x01, 0x02, 0x03, 0x04});
  Case cases[] = {
      {"ends with launch", with_launch, {0xFC4C, 0xFC4C, 0xFC4C, 0xFC4E}},
      {"empty", "", {0xFC4E}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.root.WriteFile("/vendor/firmware/tolv/BTFW.hcd", c.patch);
    ASSERT_TRUE(rig.Bring()) << c.name;
    std::vector<uint16_t> download;
    auto commands = rig.sim.Commands();
    // Commands 0 to 2 are the reset, the speed change and 0xFC2E, so the download starts at index
    // 3 and ends before the second reset.
    for (size_t i = 3; i < commands.size() && commands[i].opcode != 0x0C03; ++i) download.push_back(commands[i].opcode);
    EXPECT_EQ(download, c.download) << c.name;
    if (c.patch.empty()) {
      EXPECT_EQ(commands[3].params, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    }
    EXPECT_THAT(rig.sim.Violations(), IsEmpty()) << c.name;
  }
}

// A name with a folder part is refused, a missing file is passed over and a folder is rejected as
// not a regular file. Each case then loads BTFW.hcd, so the bring-up succeeds with the default
// commands.
TEST(BringUp, TheFirmwareNameFromThePropertyStaysInsideThePatchFolder) {
  struct Case {
    const char* property;
    const char* log;
  } cases[] = {
      {"../../../etc/passwd", "firmware_download: Refusing patchfile name [../../../etc/passwd] outside "
                              "/vendor/firmware/tolv/, using BTFW.hcd"},
      {"sub/BTFW.hcd", "firmware_download: Refusing patchfile name [sub/BTFW.hcd] outside /vendor/firmware/tolv/, "
                       "using BTFW.hcd"},
      {"missing.hcd", "firmware_download: Looking for the default patchfile [/vendor/firmware/tolv/BTFW.hcd]"},
      // Names of folders: the patch folder itself, and one inside it.
      {".", "firmware_download: Patchfile [/vendor/firmware/tolv/.] is not a regular file"},
      {"older", "firmware_download: Patchfile [/vendor/firmware/tolv/older] is not a regular file"},
  };
  for (const Case& c : cases) {
    platform::log::CaptureSink capture;
    Rig rig;
    // Reads as opcode 0xFC4C (low byte first), length 1 and one parameter byte, so following the
    // path would add a visible command.
    rig.root.WriteFile("/etc/passwd", std::string("\x4C\xFC\x01\x00", 4));  // would be a record if read
    std::filesystem::create_directories(rig.root.Path("/vendor/firmware/tolv/older"));
    // Set after the rig is built, because its constructor resets the properties.
    platform::properties::Set("persist.bluetooth.firmware.selection", c.property);
    ASSERT_TRUE(rig.Bring()) << c.property;
    EXPECT_THAT(capture.Texts("bthal.tolvproto"), Contains(c.log));
    EXPECT_EQ(rig.sim.Commands(), ExpectedBringUp(true)) << c.property;
  }
}

TEST(BringUp, ThePropertyNamesAnotherPatchOfTheFolder) {
  Rig rig;
  std::string other;
  testing::AppendRecord(other, 0xFC4C, {0x42});
  rig.root.WriteFile("/vendor/firmware/tolv/other.hcd", other);
  platform::properties::Set("persist.bluetooth.firmware.selection", "other.hcd");
  ASSERT_TRUE(rig.Bring());
  // Index 3 is the first record after 0xFC2E; the single byte 0x42 shows that other.hcd was
  // loaded.
  EXPECT_EQ(rig.sim.Commands()[3], (Command{0xFC4C, {0x42}, 4000000}));
}

// Finding no Bluetooth switch counts as success: power is then taken to be handled elsewhere. This
// holds both with no rfkill folder and with switches of other types.
TEST(BringUp, PowerWithoutABluetoothSwitch) {
  platform::log::CaptureSink capture;
  Rig rig;
  std::filesystem::remove_all(rig.root.Path("/sys/class/rfkill"));
  EXPECT_TRUE(BtTolvProtocol::GetInstacne()->power_control(true));
  EXPECT_THAT(capture.Texts("bthal.tolvproto"),
              Contains("power_control: Power sequence is not controlled by Bluetooth HAL"));
  // The type has to match as a whole; a prefix comparison would take this switch and write "1" to
  // its state.
  rig.root.WriteFile("/sys/class/rfkill/rfkill0/type", "bluetooth2\n");
  rig.root.WriteFile("/sys/class/rfkill/rfkill0/state", "0");
  EXPECT_TRUE(BtTolvProtocol::GetInstacne()->power_control(true));
  EXPECT_EQ(rig.root.ReadFile("/sys/class/rfkill/rfkill0/state"), "0") << "bluetooth2 is not bluetooth";
}

TEST(BringUp, BaudRateCodes) {
  Rig rig;
  rig.Open();
  BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
  // With local_only set, just the host's side of the line changes, which is read back from the
  // descriptor below. B9600 is a code the function does not accept, so it returns false.
  EXPECT_TRUE(bringup->baudrate_change(B3000000, true));
  termios settings;
  tcgetattr(bringup->userial_fd, &settings);
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B3000000));
  EXPECT_FALSE(bringup->baudrate_change(B9600, true));
  EXPECT_THAT(rig.sim.Commands(), IsEmpty()) << "local changes send nothing";
}

// The answer reports status 0 but ends there, so it is the length check, not the status, that must
// refuse it and leave the caller's string untouched.
TEST(BringUp, AShortReadLocalNameAnswerIsRefused) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  hci::HciFlowControl flow(fds[0], [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {},
                           [](const Bytes&) {});
  async::AsyncFdWatcher watcher;
  watcher.WatchFdForNonBlockingReads(fds[0], [&](int fd) { flow.OnDataReady(fd); });
  std::thread controller([&] {
    uint8_t command[4];
    // The command is four bytes: packet type, two opcode bytes and a zero parameter length.
    if (read(fds[1], command, sizeof(command)) == 4) {
      // The leading 0x04 is the packet type and is not part of the event, so the log below shows
      // six bytes, not seven.
      const uint8_t answer[] = {0x04, 0x0E, 0x04, 0x01, 0x14, 0x0C, 0x00};  // status, no name
      ssize_t n = write(fds[1], answer, sizeof(answer));
      (void)n;
    }
  });
  platform::log::CaptureSink capture;
  BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
  // Set directly because Initialize, which takes the flow control in normal use, is not run here.
  bringup->flow_control = &flow;
  std::string name = "unchanged";
  EXPECT_FALSE(bringup->read_local_name(name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(capture.Contains("bttolv_read_local_name: Read firmware version answer too short: [6]{14, 4, 1, 20, 12, 0}"));
  controller.join();
  // Watching ends before the descriptors are closed and before flow, which the callback uses, goes
  // out of scope.
  watcher.StopWatchingFileDescriptors();
  // The protocol object outlives this test's flow, so the pointer must not be left behind.
  bringup->flow_control = nullptr;
  close(fds[0]);
  close(fds[1]);
}

// The unanswered name request ends with result 0x03 instead of hanging, and the bring-up carries
// on, leaving local_name empty.
TEST(BringUp, ACommandWithoutAnAnswerFailsWithStatus3AfterTwoSeconds) {
  platform::log::CaptureSink capture;
  Rig rig(testing::SilentOn(0x0C14));
  ASSERT_TRUE(rig.Bring());  // the local name is not needed
  auto texts = capture.Texts("bthal.tolvproto");
  EXPECT_THAT(texts, Contains("bttolv_send_command_wait_complete: 0x0c14 LEN 0x00 Result 0x03"));
  EXPECT_THAT(texts, Contains("Initialize: Unable to get local name information"));
  EXPECT_EQ(BtTolvProtocol::GetInstacne()->local_name, "");
}

class BringUpDeath : public ::testing::Test {
 protected:
  // The fast style forks without starting the test program again. A fork carries over just the
  // calling thread, so each test builds its rig, with the threads it needs, inside the statement
  // that dies.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// Each stage has its own code: 144 for the serial line, 145 for power, 146 for the speed change,
// 147 for the first reset and 148 for the download, whether 0xFC2E, a record or the file itself
// fails.
TEST_F(BringUpDeath, MissingSilentOrFailingControllersTakeTheirFatalPaths) {
  struct Case {
    const char* name;
    hcibridge_tools::ControllerSim::Options options;
    bool with_sim;
    const char* fatal;
  } cases[] = {
      {"no serial line", {}, false, "vendor error code 144, extra info: Host Open Uart Port Error"},
      {"silent", testing::Silent(), true, "vendor error code 147, extra info: HCI Reset error before downloading firmware"},
      {"baud refused", testing::ErrorOn(0xFC18, 0x12), true,
       "vendor error code 146, extra info: Unable to change to 4M baud rate before downloading firmware"},
      {"download refused", testing::ErrorOn(0xFC2E, 0x01), true,
       "vendor error code 148, extra info: Unable to download firmware patchram"},
      {"patch record refused", testing::ErrorOn(0xFC4C, 0x01), true,
       "vendor error code 148, extra info: Unable to download firmware patchram"},
  };
  for (const Case& c : cases) {
    auto run = [&] {
      Rig rig(c.options, c.with_sim);
      rig.Bring();
    };
    EXPECT_DEATH(run(), HasSubstr(c.fatal)) << c.name;
  }
  auto no_power = [] {
    Rig rig;
    std::filesystem::remove(rig.root.Path("/sys/class/rfkill/rfkill1/state"));
    // A folder in place of the state file makes opening it for writing fail even for root, which
    // permission bits would not.
    std::filesystem::create_directories(rig.root.Path("/sys/class/rfkill/rfkill1/state"));
    rig.Bring();
  };
  EXPECT_DEATH(no_power(), AllOf(HasSubstr("power_control: Unable to open rfkill state {/sys/class/rfkill/rfkill1/state}"),
                                 HasSubstr("vendor error code 145, extra info: Cannot power up the controller")));
  // A missing default patch is fatal, unlike a missing file named by the property, because there
  // is nothing left to fall back to.
  auto no_patch = [] {
    Rig rig;
    std::filesystem::remove(rig.root.Path("/vendor/firmware/tolv/BTFW.hcd"));
    rig.Bring();
  };
  EXPECT_DEATH(no_patch(), AllOf(HasSubstr("firmware_download: Unable to open patchfile [/vendor/firmware/tolv/BTFW.hcd]"),
                                 HasSubstr("vendor error code 148")));
}

// A record starts with a three-byte preamble: two opcode bytes and a length. After the last whole
// record just two bytes remain, the "(2)" in the log, which is an error, whereas a file ending
// exactly between records is complete.
TEST_F(BringUpDeath, AShortPatchPreambleFailsTheDownload) {
  auto run = [] {
    Rig rig;
    rig.root.WriteFile("/vendor/firmware/tolv/BTFW.hcd", testing::DefaultPatch() + std::string("\x4C\xFC", 2));
    rig.Bring();
  };
  EXPECT_DEATH(run(), AllOf(HasSubstr("firmware_download: Failed to read patchram preamble (2)"),
                            HasSubstr("vendor error code 148")));
}

}  // namespace
}  // namespace corvane::hardware::bluetooth
