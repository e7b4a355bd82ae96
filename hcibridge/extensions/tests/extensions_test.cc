/*
 * Tests of two Bluetooth services, transmit power caps and channel avoidance, from the service
 * call down to the bytes that reach the controller. The transport fixture puts a real flow control
 * on one end of a socket pair; a test calls a service, reads the packet from the other end, then
 * injects a Command Complete and checks whether the stack sees it. The services get their
 * transport through static enable and disable calls, so the fixtures pair these around every test.
 * Log lines are captured and compared too, as they show what was requested, clamped or refused.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/extensions/bluetooth_sar.h"
#include "hcibridge/extensions/bt_channel_avoidance.h"
#include "platform/log/log.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using Bytes = std::vector<uint8_t>;
using platform::hidl::sp;
using corvane::hardware::bluetooth::hci::HciFlowControl;
using corvane::hardware::bluetooth::hci::HciPacketType;
using hardware::veltra::bluetooth::bt_channel_avoidance::V1_0::implementation::BTChannelAvoidance;
using hardware::veltra::bluetooth::sar::V1_1::implementation::BluetoothSar;

// A transport whose controller side is a packet-preserving socket, with the stack
// side recorded.
class Transport {
 public:
  // With SOCK_SEQPACKET one recv returns one packet, so a test can compare whole commands without
  // cutting a byte stream.
  Transport() {
    int fds[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
    _service = fds[0];
    _controller = fds[1];
    // The four receivers do nothing, because Complete() hands its own receiver to OnHciEventReady
    // and no test reads from the service end.
    flow = std::make_unique<HciFlowControl>(_service, [](const Bytes&) {}, [](const Bytes&) {}, [](const Bytes&) {},
                                            [](const Bytes&) {});
  }
  // The flow control was built on _service, so it is destroyed before the descriptor closes;
  // otherwise it could still use a closed or reused number.
  ~Transport() {
    flow.reset();
    close(_service);
    close(_controller);
  }
  // The next packet the controller got, without its type byte.
  // Waits up to `timeout_ms` (by default a bound that only a hang reaches).
  std::optional<Bytes> Next(int timeout_ms = 30000) {
    Bytes buffer(512);
    // Splits milliseconds into seconds and microseconds: 300 becomes {0, 300000}, 30000 becomes
    // {30, 0}.
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    setsockopt(_controller, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ssize_t n = recv(_controller, buffer.data(), buffer.size(), 0);
    // A timeout gives -1; that, an end of stream and a lone type byte all count as no packet.
    if (n <= 1) return std::nullopt;
    return Bytes(buffer.begin() + 1, buffer.begin() + n);
  }
  // A Command Complete for `opcode`; true when it reached the stack.
  bool Complete(uint16_t opcode, uint8_t status = 0) {
    bool delivered = false;
    // Length byte 0x04 matches the four bytes after it, as OnHciEventReady checks; 0x05 is the
    // credit count. The opcode goes low byte first, so 0x0C3F becomes 3F 0C.
    flow->OnHciEventReady({0x0E, 0x04, 0x05, static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8), status},
                          [&](const Bytes&) { delivered = true; });
    return delivered;
  }
  std::unique_ptr<HciFlowControl> flow;

 private:
  int _service = -1;
  int _controller = -1;
};

// Builds the expected cap command. It starts with opcode 0xFF00, low byte first, then the
// parameter length 0x0F: 15 is three fixed bytes plus twelve caps, so the header fits just a list
// of twelve.
Bytes SarCommand(std::initializer_list<uint8_t> caps) {
  Bytes command(6 + caps.size());
  const uint8_t header[6] = {0x00, 0xFF, 0x0F, 0x01, 0x02, 0x00};
  std::copy(header, header + 6, command.begin());
  std::copy(caps.begin(), caps.end(), command.begin() + 6);
  return command;
}

class SarTest : public ::testing::Test {
 protected:
  void SetUp() override { BluetoothSar::OnBluetoothEnabled(transport.flow.get()); }
  // Runs before the fixture's members are destroyed, so the service's static state lets go of the
  // transport while it still exists.
  void TearDown() override { BluetoothSar::OnBluetoothDisabled(); }
  Transport transport;
  sp<BluetoothSar> sar_service = platform::hidl::make<BluetoothSar>();
  BluetoothSar& sar = *sar_service;
};

// A request of 100 is cut to 80 in each of the twelve positions, with one clamp line per position.
// The summary line still shows the requested 100, not the value sent.
TEST_F(SarTest, ASingleCapIsClampedIntoAllTwelve) {
  platform::log::CaptureSink capture;
  sar.setBluetoothTxPowerCap(100);
  EXPECT_THAT(transport.Next(), Optional(SarCommand({80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80})));
  auto texts = capture.Texts("bthal.sar");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "scopeCap: cap 100 is greater than 80, set to 80"), 12);
  EXPECT_THAT(texts, Contains("setBluetoothTxPowerCap: Cap=100"));
}

// Three technology caps repeat over four groups, so -3 is raised to 0, and logged, four times. The
// mode-based call fills the twelve positions in argument order; there 81 goes out as 80 while the
// log keeps 81.
TEST_F(SarTest, TechnologyAndModeCaps) {
  platform::log::CaptureSink capture;
  sar.setBluetoothTechBasedTxPowerCap(10, -3, 20);
  EXPECT_THAT(transport.Next(), Optional(SarCommand({10, 0, 20, 10, 0, 20, 10, 0, 20, 10, 0, 20})));
  auto texts = capture.Texts("bthal.sar");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "scopeCap: cap -3 is smaller than 0, set to 0"), 4);
  EXPECT_THAT(texts, Contains("setBluetoothTechBasedTxPowerCap: <br=10, edr=-3, ble=20>"));
  // Answers the first command, which removes its entry from the sent list and refreshes the
  // credits before the second one.
  transport.Complete(0xFF00);

  sar.setBluetoothModeBasedTxPowerCap({1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10, 11, 81});
  EXPECT_THAT(transport.Next(), Optional(SarCommand({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 80})));
  EXPECT_THAT(capture.Texts("bthal.sar"),
              Contains("setBluetoothModeBasedTxPowerCap: Chain 0 Power Cap:<br=1, edr=2, ble=3>, Chain 1 Power "
                       "Cap:<br=4, edr=5, ble=6>, Beamforming Power Cap Chain 0: <br=7, edr=8, ble=9>, Chain "
                       "1:<br=10, edr=11, ble=81>"));
}

// Send() records a command just when its opcode is already tracked. The first answer can therefore
// go to the stack only if 0xFF00 was tracked before the service's first call; without that, it
// would match the service's entry.
TEST_F(SarTest, CompletionsGoToWhoeverSentTheCommandInSendOrder) {
  // The stack sends 0xFF00 itself, then the service does: the first answer is the
  // stack's, the second the service's.
  const Bytes stack_command = SarCommand({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  transport.flow->Send(HciPacketType::kCommand, stack_command.data(), stack_command.size());
  sar.setBluetoothTxPowerCap(5);
  EXPECT_TRUE(transport.Complete(0xFF00));
  EXPECT_FALSE(transport.Complete(0xFF00));
  // Two service calls in a row: both answers are the service's.
  sar.setBluetoothTxPowerCap(6);
  sar.setBluetoothTxPowerCap(7);
  EXPECT_FALSE(transport.Complete(0xFF00));
  // A failure status changes nothing about ownership: the answer is still kept from the stack.
  EXPECT_FALSE(transport.Complete(0xFF00, 0x01));
  // Nothing outstanding: an answer goes to the stack.
  EXPECT_TRUE(transport.Complete(0xFF00));
}

// A refused call must leave one log line and no trace in the service. ElementsAre demands exactly
// these three lines, and the second wait, after enabling again, shows that no earlier cap was
// stored and sent late.
TEST_F(SarTest, NothingIsSentOrRememberedWhileDisabled) {
  BluetoothSar::OnBluetoothDisabled();
  platform::log::CaptureSink capture;
  sar.setBluetoothTxPowerCap(10);
  sar.setBluetoothTechBasedTxPowerCap(1, 2, 3);
  sar.setBluetoothModeBasedTxPowerCap({1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10, 11, 12});
  EXPECT_EQ(transport.Next(300), std::nullopt);
  EXPECT_THAT(capture.Texts("bthal.sar"),
              ElementsAre("setBluetoothTxPowerCap: Unable to set power cap 10",
                          "setBluetoothTechBasedTxPowerCap: Unable to set power cap <br=1, edr=2, ble=3>",
                          "setBluetoothModeBasedTxPowerCap: Unable to set power cap Chain 0:<br=1, edr=2, ble=3>, "
                          "Chain 1:<br=4, edr=5, ble=6>Beamforming: Chain 0:<br=7, edr=8, ble=9>, Chain 1:<br=10, "
                          "edr=11, ble=12>"));
  BluetoothSar::OnBluetoothEnabled(transport.flow.get());
  EXPECT_EQ(transport.Next(300), std::nullopt) << "enabling sends no cap";
}

// The service object is constructed with the fixture, before SetUp() runs, so it has to pick up
// the transport from the static enable call rather than at construction.
class ChannelAvoidanceTest : public ::testing::Test {
 protected:
  void SetUp() override { BTChannelAvoidance::OnBluetoothEnabled(transport.flow.get()); }
  void TearDown() override { BTChannelAvoidance::OnBluetoothDisabled(); }
  Transport transport;
  sp<BTChannelAvoidance> ca_service = platform::hidl::make<BTChannelAvoidance>();
  BTChannelAvoidance& service = *ca_service;
};

TEST_F(ChannelAvoidanceTest, TheMapGoesOutUnchangedAndItsAnswerIsKept) {
  platform::log::CaptureSink capture;
  platform::hidl::hidl_array<uint8_t, 10> map;
  map.fill(0xFF);
  service.setBluetoothChannelStatus(map);
  // Opcode 0x0C3F low byte first, then length 0x0A for ten map bytes; resize() to 13 appends those
  // ten as 0xFF.
  Bytes expected = {0x3F, 0x0C, 0x0A};
  expected.resize(13, 0xFF);
  EXPECT_THAT(transport.Next(), Optional(expected));
  EXPECT_THAT(capture.Texts("bthal.channel_avoidance"),
              Contains("setBluetoothChannelStatus: Channel Map <[10]{255, 255, 255, 255, 255, 255, 255, 255, 255, 255}>"));
  // One command was sent, so one answer belongs to the service. It uses up the recorded entry, and
  // the next answer with the same opcode finds no owner and passes through.
  EXPECT_FALSE(transport.Complete(0x0C3F));
  EXPECT_TRUE(transport.Complete(0x0C3F)) << "the stack's own command's answer reaches it";
  EXPECT_TRUE(transport.Complete(0x0C03)) << "other opcodes are not watched";
}

// Without a transport the map is logged and dropped. The second disable call checks that disabling
// twice is harmless to this behaviour.
TEST_F(ChannelAvoidanceTest, DisabledCallsAreLoggedAndDropped) {
  BTChannelAvoidance::OnBluetoothDisabled();
  BTChannelAvoidance::OnBluetoothDisabled();  // also without a transport: nothing changes
  platform::log::CaptureSink capture;
  platform::hidl::hidl_array<uint8_t, 10> map;
  service.setBluetoothChannelStatus(map);
  EXPECT_EQ(transport.Next(300), std::nullopt);
  EXPECT_THAT(capture.Texts("bthal.channel_avoidance"),
              ElementsAre("setBluetoothChannelStatus: Unable to set channel map <[10]{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}>"));
}

}  // namespace
