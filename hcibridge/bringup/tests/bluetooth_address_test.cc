/*
 * Follows a Bluetooth address from its text form to the controller. The parser is checked directly
 * on strings; the other tests put the address in the device-tree file or the property of a
 * simulated device, call ApplyProvisionBDAddress on the rig's flow control, and compare the
 * command the simulator recorded, the log and the return value. A missing address ends the
 * process, so those cases run in death tests.
 */
#include "hcibridge/bringup/bluetooth_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/bringup/tests/bringup_rig.h"
#include "platform/log/log.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Optional;
using Command = hcibridge_tools::ControllerSim::Command;
using bluetooth::testing::Bytes;
using bluetooth::testing::Rig;

using Address = std::array<uint8_t, 6>;
// Bytes are in reverse order of the text: the last pair of "00:11:22:33:44:55" is element 0, here
// 0x55.
const Address kAddress = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00};

// Leading blanks are skipped, colons are optional, either letter case is accepted and text after
// the sixth pair is ignored. Fewer than six pairs, or a character that is not a hex digit, gives
// nullopt.
TEST(BdAddress, TextForms) {
  struct Case {
    const char* text;
    std::optional<Address> address;
  } cases[] = {
      {"00:11:22:33:44:55", kAddress},
      {"001122334455", kAddress},
      {"  00:11:22:33:44:55", kAddress},
      {"00:11:22:33:44:55:66", kAddress},
      {"00:11:22:33:44:55 word", kAddress},
      {"aa:BB:cc:DD:ee:FF", Address{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}},
      {"00:11:22", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"zz:11:22:33:44:55", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBdAddress(c.text), c.address) << c.text;
}

TEST(BdAddress, ReachesTheControllerFromTheDeviceTreeOrTheProperty) {
  struct Case {
    const char* tree;  // null: no device-tree file
    const char* property;
  } cases[] = {
      {"00:11:22:33:44:55\n", "66:77:88:99:aa:bb"},  // the property is not read
      {nullptr, "001122334455"},
  };
  for (const Case& c : cases) {
    platform::log::CaptureSink capture;
    // The address command goes out without the vendor sequence before it, so the simulator's
    // sequence check is off.
    Rig rig(bluetooth::testing::Unordered());
    rig.Open();
    // The property is consulted once the file is gone; with the file in place, the differing
    // property of the first case must not show up.
    if (c.tree == nullptr) std::filesystem::remove(rig.root.Path("/proc/device-tree/chosen/config/bt_addr"));
    platform::properties::Set("ro.vendor.bluetooth.evb_bdaddr", c.property);
    EXPECT_TRUE(ApplyProvisionBDAddress(rig.flow.get()));
    auto commands = rig.sim.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().opcode, 0xFC01);
    EXPECT_EQ(commands.back().params, (Bytes{0x55, 0x44, 0x33, 0x22, 0x11, 0x00}));
    EXPECT_THAT(capture.Texts("bthal.bdaddress"), Contains("Provision: BDADDR <55:44:33:22:11:00>"));
    EXPECT_TRUE(rig.to_stack.empty()) << "the answer is consumed";
  }
}

TEST(BdAddress, ARejectedOrUnansweredAddressReturnsFalse) {
  for (auto options : {bluetooth::testing::ErrorOn(0xFC01, 0x12), bluetooth::testing::SilentOn(0xFC01)}) {
    options.check_sequence = false;
    platform::log::CaptureSink capture;
    Rig rig(options);
    rig.Open();
    EXPECT_FALSE(ApplyProvisionBDAddress(rig.flow.get()));
    if (!options.silent_opcodes.empty()) {
      EXPECT_THAT(capture.Texts("bthal.bdaddress"), Contains("Apply: No answer to the address command within 2 s"));
    } else {
      // The six bytes are 14 (0x0E, Command Complete), length 4, one packet, opcode 1 + 252 * 256
      // = 0xFC01, and status 18, the 0x12 set above.
      EXPECT_TRUE(capture.Contains("OnEventReceive: Recv Failure VSE <[6]{14, 4, 1, 1, 252, 18}>"));
    }
  }
}

// An empty device-tree file does not fall back to the property: the first case dies although its
// property holds a valid address.
TEST(BdAddressDeath, NoReadableAddressEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* tree;
    const char* property;
  } cases[] = {{"", "00:11:22:33:44:55"}, {nullptr, "00:11:22"}, {nullptr, "   "}, {nullptr, ""}};
  for (const Case& c : cases) {
    auto run = [&] {
      Rig rig({}, false);
      if (c.tree == nullptr) {
        std::filesystem::remove(rig.root.Path("/proc/device-tree/chosen/config/bt_addr"));
      } else {
        rig.root.WriteFile("/proc/device-tree/chosen/config/bt_addr", c.tree);
      }
      platform::properties::Set("ro.vendor.bluetooth.evb_bdaddr", c.property);
      // The lookup fails before a controller is needed, so a pipe stands in for the transport.
      int fds[2];
      pipe(fds);
      HciFlowControl flow(fds[1], [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {});
      ApplyProvisionBDAddress(&flow);
    };
    EXPECT_DEATH(run(), HasSubstr("F/bthal.bdaddress: Provision: Can't fetch the provisioning BDA")) << c.property;
  }
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::hci
