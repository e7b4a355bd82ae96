#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hardware/veltra/bluetooth/IBluetoothSar.h"
#include "hcibridge/debug/testing/written_text.h"
#include "hcibridge/hci/hci_tx.h"
#include "hcibridge/service/tests/service_process.h"

namespace corvane::hardware::bluetooth {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;
using testing::ServiceProcess;
using testing::StackCallbacks;
using platform::hidl::sp;
namespace sar = ::hardware::veltra::bluetooth::sar::V1_1;
namespace ca = ::hardware::veltra::bluetooth::bt_channel_avoidance::V1_0;

const Bytes kReset = {0x03, 0x0C, 0x00};
const Bytes kResetComplete = {0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00};

std::string DebugDump(const sp<V1_1::IBluetoothHci>& hci) {
  return V1_1::tolvbtlinux::debug::testing::WrittenText(
      [&](int fd) { hci->debug(platform::hidl::hidl_handle({fd}), {}); });
}

// Index of `text` in the service's log, or npos.
size_t LogIndex(const ServiceProcess& service, const std::string& text) {
  return testing::ReadText(service.log).find(text);
}

TEST(HciService, RegistersItsServicesAndCarriesCommandsBetweenStackAndController) {
  ServiceProcess service;
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<sar::IBluetoothSar> power = sar::IBluetoothSar::getService();
  sp<ca::IBTChannelAvoidance> channels = ca::IBTChannelAvoidance::getService();
  ASSERT_TRUE(power);
  ASSERT_TRUE(channels);

  sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
  ASSERT_TRUE(hci->initialize_1_1(stack).isOk());
  EXPECT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
  std::string dump = DebugDump(hci);
  EXPECT_THAT(dump, HasSubstr(": initialize_impl: BT TOLV controller is ready\n"));
  EXPECT_THAT(dump, HasSubstr("Controller Firmware Information\n" + std::string(45, '=') + "\nTOLV4390 B2 fw 18.5.420\n"));

  ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
  EXPECT_THAT(stack->WaitFor(stack->events, 1), ElementsAre(kResetComplete));
  ASSERT_TRUE(hci->sendAclData({0x01, 0x20, 0x02, 0x00, 0xAB, 0xCD}).isOk());
  EXPECT_THAT(stack->WaitFor(stack->acl, 1), ElementsAre(Bytes{0x01, 0x20, 0x02, 0x00, 0xAB, 0xCD}));

  // The extension services reach the controller; their answers stay with them.
  ASSERT_TRUE(power->setBluetoothTxPowerCap(100).isOk());
  platform::hidl::hidl_array<uint8_t, 10> map;
  map.fill(0xFF);
  ASSERT_TRUE(channels->setBluetoothChannelStatus(map).isOk());
  ASSERT_TRUE(hci->sendHciCommand({0x01, 0x10, 0x00}).isOk());  // a marker after both
  auto events = stack->WaitFor(stack->events, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][3], 0x01) << "the next event the stack sees answers its own command";
  auto commands = service.device.sim.Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 3].opcode, 0xFF00);
  EXPECT_EQ(commands[commands.size() - 3].params, (Bytes{1, 2, 0, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}));
  EXPECT_EQ(commands[commands.size() - 2].opcode, 0x0C3F);
  ASSERT_TRUE(hci->close().isOk());
}

TEST(HciService, ASecondInitializeIsRefusedWhileTheFirstConnectionKeepsWorking) {
  ServiceProcess service;
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<StackCallbacks> first = platform::hidl::make<StackCallbacks>();
  sp<StackCallbacks> second = platform::hidl::make<StackCallbacks>();
  hci->initialize_1_1(first);
  ASSERT_THAT(first->WaitFor(first->statuses, 1), ElementsAre(0));
  hci->initialize(second);
  EXPECT_THAT(second->WaitFor(second->statuses, 1), ElementsAre(2));
  EXPECT_TRUE(service.WaitForLog("hci_handle != nullptr! -> Double attempt to initialize the HAL"));
  hci->sendHciCommand(kReset);
  EXPECT_THAT(first->WaitFor(first->events, 1), ElementsAre(kResetComplete));
  EXPECT_TRUE(second->events.empty());
  hci->close();
}

TEST(HciService, CloseStopsTheTransportBeforeTheDescriptorAndAllowsANewInitialize) {
  ServiceProcess service;
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
  hci->initialize_1_1(stack);
  ASSERT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
  ASSERT_TRUE(hci->close().isOk());
  EXPECT_EQ(service.device.root.ReadFile("/sys/class/rfkill/rfkill1/state"), "0");
  EXPECT_EQ(service.device.root.ReadFile("/proc/bluetooth/sleep/lpm"), "0");
  size_t close = LogIndex(service, "BluetoothHci::close()");
  size_t tx_stopped = LogIndex(service, "threadRoutine: stopped");
  size_t lpm_off = LogIndex(service, "lpm_teardown: LPM disabling");
  ASSERT_NE(close, std::string::npos);
  ASSERT_NE(tx_stopped, std::string::npos);
  ASSERT_NE(lpm_off, std::string::npos);
  EXPECT_LT(close, tx_stopped);
  EXPECT_LT(tx_stopped, lpm_off) << "the transmit thread ends before the shutdown closes the descriptor";

  sp<StackCallbacks> again = platform::hidl::make<StackCallbacks>();
  hci->initialize(again);
  EXPECT_THAT(again->WaitFor(again->statuses, 1), ElementsAre(0));
  hci->sendHciCommand(kReset);
  EXPECT_THAT(again->WaitFor(again->events, 1), ElementsAre(kResetComplete));
  hci->close();
}

TEST(HciService, AStackThatDiesTakesTheServiceThroughItsDeathPath) {
  ServiceProcess service;
  ASSERT_TRUE(service.Connect());
  pid_t stack = testing::Spawn(STACK_PATH, service.device.root.Path("/"), service.device.root.Path("/stack.log"),
                               {"--keep-open", "030c00"});
  ASSERT_TRUE(service.WaitForLog("BluetoothHci::initialize() completed"));
  EXPECT_TRUE(testing::WaitUntil(
      [&] { return testing::ReadText(service.device.root.Path("/stack.log")).find("< event") != std::string::npos; }));
  kill(stack, SIGKILL);
  waitpid(stack, nullptr, 0);
  EXPECT_TRUE(service.WaitForLog("E/bthal.tolvbtlinux: BluetoothDeathRecipient::serviceDied - Bluetooth service died"));
  EXPECT_TRUE(service.WaitForLog("I/bthal.tolvbtlinux: Skipping unlink call, service died."));
  EXPECT_TRUE(service.WaitForLog("lpm_teardown: LPM disabling"));
  // The power-off write follows the teardown's log line; on a busy machine it can
  // land a little later, so wait for it (bounded) rather than read once.
  std::string state;
  testing::WaitUntil([&] { return (state = service.device.root.ReadFile("/sys/class/rfkill/rfkill1/state")) == "0"; });
  EXPECT_EQ(state, "0");
}

// A stack that dies while the controller is still being brought up for it can no
// longer be watched for its death: the transport built for it is closed at once,
// so the stack started after it initializes.
TEST(HciService, AStackThatDiesDuringItsInitializationLeavesNoTransportBehind) {
  hcibridge_tools::ControllerSim::Options options;
  options.answer_delay_ms = 50;  // a bring-up of a second or so
  ServiceProcess service(options);
  ASSERT_TRUE(service.Connect());
  pid_t stack = testing::Spawn(STACK_PATH, service.device.root.Path("/"), service.device.root.Path("/stack.log"),
                               {"--keep-open"});
  ASSERT_TRUE(service.WaitForLog("I/bthal.tolvbtlinux: BluetoothHci::initialize()\n"));
  kill(stack, SIGKILL);
  waitpid(stack, nullptr, 0);
  // The bring-up for the dead stack ends one way or the other.
  ASSERT_TRUE(testing::WaitUntil([&] {
    return LogIndex(service, "BluetoothHci::close()") != std::string::npos ||
           LogIndex(service, "BluetoothHci::initialize() completed") != std::string::npos;
  }));
  EXPECT_TRUE(service.WaitForLog("E/bthal.tolvbtlinux: initialize_impl: the stack died during its initialization, "
                                 "closing"));

  const std::string again_log = service.device.root.Path("/stack-again.log");
  pid_t again = testing::Spawn(STACK_PATH, service.device.root.Path("/"), again_log, {"030c00"});
  int status = -1;
  ASSERT_EQ(waitpid(again, &status, 0), again);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadText(again_log);
  EXPECT_THAT(testing::ReadText(again_log), HasSubstr("initializationComplete: status 0\n"));
  EXPECT_EQ(LogIndex(service, "Double attempt to initialize the HAL"), std::string::npos);
}

TEST(HciService, ShortCommandsAreRefusedAndIsoDataWithoutA11CallbackIsDropped) {
  ServiceProcess service;
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
  hci->initialize(stack);  // interface 1.0: no ISO callback
  ASSERT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
  size_t before = service.device.sim.Commands().size();
  hci->sendHciCommand({0x03, 0x0C});
  EXPECT_TRUE(service.WaitForLog("sendHciCommand: command of 2 bytes is shorter than its header, refused"));
  for (int i = 0; i < 3; ++i) service.device.sim.Send(0x05, {0x01, 0x00, 0x02, 0x00, 0x11, 0x22});
  service.device.sim.Send(0x04, {0x10, 0x01, 0x00});  // a marker behind the ISO packets
  ASSERT_EQ(stack->WaitFor(stack->events, 1).size(), 1u);
  std::string log = testing::ReadText(service.log);
  size_t first = log.find("ISO data of 6 bytes dropped: the stack has no 1.1 callback");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("ISO data of 6 bytes dropped", first + 1), std::string::npos) << "the warning is rate-limited";
  EXPECT_EQ(service.device.sim.Commands().size(), before);
  hci->close();
}

// The controller debug dump (0xFD5B) is never answered with a Command Complete
// (the controller dumps its memory instead), so it goes out without taking the
// command credit; every other command waits for one. The two halves pin both
// sides: a dump that took the credit would hold the reset behind it for good, and
// an ordinary command sent without a credit would reach the line before the ACL
// data queued after it.
TEST(HciService, TheControllerDebugDumpTakesNoCommandCreditWhereOtherCommandsWaitForOne) {
  const uint16_t kReadLocalVersion = 0x1001;
  hcibridge_tools::ControllerSim::Options options;
  options.silent_opcodes = {0xFD5B, kReadLocalVersion};
  ServiceProcess service(options);
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
  ASSERT_TRUE(hci->initialize_1_1(stack).isOk());
  ASSERT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
  auto opcodes = [&] {
    std::vector<uint16_t> seen;
    for (const auto& c : service.device.sim.Commands()) seen.push_back(c.opcode);
    return seen;
  };

  ASSERT_TRUE(hci->sendHciCommand({0x5B, 0xFD, 0x00}).isOk());
  ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
  ASSERT_THAT(stack->WaitFor(stack->events, 1), ElementsAre(kResetComplete))
      << "the reset after an unanswered debug dump must not wait for a credit";
  std::vector<uint16_t> seen = opcodes();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], 0xFD5B);
  EXPECT_EQ(seen.back(), 0x0C03);

  // An unanswered ordinary command holds the credit: the reset behind it waits,
  // and the ACL data sent after the reset overtakes it.
  const Bytes acl = {0x01, 0x20, 0x02, 0x00, 0xAB, 0xCD};
  ASSERT_TRUE(hci->sendHciCommand({0x01, 0x10, 0x00}).isOk());
  ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
  ASSERT_TRUE(hci->sendAclData(acl).isOk());
  ASSERT_THAT(stack->WaitFor(stack->acl, 1), ElementsAre(acl));
  seen = opcodes();
  EXPECT_EQ(seen.back(), kReadLocalVersion) << "the reset went out without a credit";
  // A Command Complete that answers no command gives the credit back.
  service.device.sim.Send(0x04, {0x0E, 0x03, 0x01, 0x00, 0x00});
  EXPECT_THAT(stack->WaitFor(stack->events, 2), ElementsAre(Bytes{0x0E, 0x03, 0x01, 0x00, 0x00}, kResetComplete));
  hci->close();
}

TEST(HciService, PacketsWhoseSizeDisagreesWithTheirHeaderNeverReachTheLine) {
  ServiceProcess service;
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
  hci->initialize_1_1(stack);
  ASSERT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
  const size_t commands_before = service.device.sim.Commands().size();

  enum Kind { kCommand, kAcl, kSco, kIso };
  const struct {
    Kind kind;
    Bytes packet;
  } kMalformed[] = {
      {kCommand, {0x03, 0x0C, 0x00, 0xAA}},           // one byte more than its header says
      {kCommand, {0x03, 0x0C, 0x02, 0xAA}},           // one byte less
      {kAcl, {}},                                     // would go out as a bare type byte
      {kAcl, {0x01, 0x20, 0x02}},                     // shorter than the header
      {kAcl, {0x01, 0x20, 0x02, 0x00, 0xAB}},         // one byte less
      {kAcl, {0x01, 0x20, 0x00, 0x01, 0xAB}},         // length 256
      {kSco, {}},
      {kSco, {0x01, 0x00, 0x03, 0x11}},
      {kIso, {0x01, 0x00, 0x03, 0x40, 0x11, 0x22}},   // 14-bit length 3 under the flag bits
      {kIso, {0x01, 0x00}},
  };
  for (const auto& c : kMalformed) {
    switch (c.kind) {
      case kCommand: ASSERT_TRUE(hci->sendHciCommand(c.packet).isOk()); break;
      case kAcl: ASSERT_TRUE(hci->sendAclData(c.packet).isOk()); break;
      case kSco: ASSERT_TRUE(hci->sendScoData(c.packet).isOk()); break;
      case kIso: ASSERT_TRUE(hci->sendIsoData(c.packet).isOk()); break;
    }
  }
  // The controller kept its framing: it answers the next command, and saw nothing else.
  ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
  EXPECT_THAT(stack->WaitFor(stack->events, 1), ElementsAre(kResetComplete));
  EXPECT_EQ(service.device.sim.Commands().size(), commands_before + 1);
  EXPECT_TRUE(service.device.sim.AclReceived().empty());
  EXPECT_TRUE(service.device.sim.Violations().empty());
  std::string log = testing::ReadText(service.log);
  EXPECT_THAT(log, HasSubstr("sendHciCommand: packet of 4 bytes disagrees with the 3 bytes of its header, refused"));
  EXPECT_EQ(log.find("sendAclData: packet of"), std::string::npos) << "the warning is rate-limited";
  hci->close();
}

// How many times `text` occurs in the service's log.
size_t LogCount(const ServiceProcess& service, const std::string& text) {
  const std::string log = testing::ReadText(service.log);
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// The descriptors of process `pid` open on the pipe whose write end is `fd`.
size_t DescriptorsOnPipe(pid_t pid, int fd) {
  const std::string pipe = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path(), gone) == pipe) ++count;
  }
  return count;
}

// The service lives on when the reader of its dump goes away, before the dump or
// in the middle of it (a person piping the dump into a program that stops
// reading early): the dump gives up with one line, and the next calls are served.
TEST(HciService, ADumpWhoseReaderGoesAwayLeavesTheServiceServing) {
  const struct {
    const char* name;
    size_t read_before_closing;  // bytes the reader takes; 0: closed before the call
  } kReaders[] = {{"closed before the call", 0}, {"stops after 1000 bytes", 1000}};
  for (const auto& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    ServiceProcess service;
    // A crash file of 1 MiB makes the dump far larger than a pipe holds.
    service.device.root.WriteFile("/data/vendor/ssrdump/crashinfo_bt_2024-01-02_03-04-05.txt",
                                  std::string(1024 * 1024, 'c'));
    sp<V1_1::IBluetoothHci> hci = service.Connect();
    ASSERT_TRUE(hci);
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    std::thread read_some;
    if (reader.read_before_closing == 0) {
      close(pipe_fds[0]);
    } else {
      read_some = std::thread([&] {
        std::string taken(reader.read_before_closing, '\0');
        size_t got = 0;
        while (got < taken.size()) {
          const ssize_t n = read(pipe_fds[0], taken.data() + got, taken.size() - got);
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        close(pipe_fds[0]);
      });
    }
    EXPECT_TRUE(hci->debug(platform::hidl::hidl_handle({pipe_fds[1]}), {}).isOk());
    close(pipe_fds[1]);
    if (read_some.joinable()) read_some.join();

    EXPECT_TRUE(service.WaitForLog("Dump: the reader has gone after "));
    sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
    ASSERT_TRUE(hci->initialize_1_1(stack).isOk()) << "the service ended";
    EXPECT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
    ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
    EXPECT_THAT(stack->WaitFor(stack->events, 1), ElementsAre(kResetComplete));
    EXPECT_EQ(waitpid(service.pid, nullptr, WNOHANG), 0) << "the service ended";
    EXPECT_EQ(LogCount(service, "the rest of the dump is left out"), 1u) << "one line for the dump";
    hci->close();
  }
}

// Dumps into a pipe that nobody reads hold none of the threads that serve the
// calls: the stack's death notice still runs its close, so a restarted stack
// initializes; each dump gives up at its deadline, with one line.
TEST(HciService, DumpsIntoAPipeNobodyReadsHoldNeitherCallsNorTheStacksDeathNotice) {
  ServiceProcess service;
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  const std::string stack_log = service.device.root.Path("/stack.log");
  pid_t stack = testing::Spawn(STACK_PATH, service.device.root.Path("/"), stack_log, {"--keep-open", "030c00"});
  ASSERT_TRUE(service.WaitForLog("BluetoothHci::initialize() completed"));
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::ReadText(stack_log).find("< event") != std::string::npos; }));

  // A pipe already full, which nobody reads.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  while (write(pipe_fds[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, 0), 0);
  std::vector<std::thread> dumps;
  for (int i = 0; i < 2; ++i) {
    dumps.emplace_back([&] { hci->debug(platform::hidl::hidl_handle({pipe_fds[1]}), {}); });
  }
  // Both dumps are in the service, each with its descriptor on the pipe.
  ASSERT_TRUE(testing::WaitUntil([&] { return DescriptorsOnPipe(service.pid, pipe_fds[1]) >= 2; }));

  kill(stack, SIGKILL);
  waitpid(stack, nullptr, 0);
  EXPECT_TRUE(service.WaitForLog("BluetoothDeathRecipient::serviceDied - Bluetooth service died"));
  EXPECT_TRUE(service.WaitForLog("I/bthal.tolvbtlinux: Skipping unlink call, service died."));

  const std::string again_log = service.device.root.Path("/stack-again.log");
  pid_t again = testing::Spawn(STACK_PATH, service.device.root.Path("/"), again_log, {"030c00"});
  int status = -1;
  ASSERT_EQ(waitpid(again, &status, 0), again);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadText(again_log);
  EXPECT_THAT(testing::ReadText(again_log), HasSubstr("initializationComplete: status 0\n"));
  EXPECT_EQ(LogIndex(service, "Double attempt to initialize the HAL"), std::string::npos);

  EXPECT_TRUE(testing::WaitUntil([&] { return LogCount(service, "the rest of the dump is left out") == 2; }));
  EXPECT_EQ(LogCount(service, "Dump: the reader took no more before the deadline after "), 2u);
  service.Kill();  // a dump still waiting (on a service that holds it) ends with the service
  for (std::thread& dump : dumps) dump.join();
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// A controller that keeps its command credit makes every later command wait in
// the transmit queue. Past the queue's bound the stack's commands are refused, and
// the stack is told of each as a controller would tell it (a Command Status with
// Memory Capacity Exceeded and no credit free); once the credit comes back, the
// commands that waited go out in order and are answered.
TEST(HciService, PastTheTransmitQueuesBoundTheStacksCommandsAreRefusedWithACommandStatus) {
  const uint16_t kReadLocalVersion = 0x1001;
  hcibridge_tools::ControllerSim::Options options;
  options.silent_opcodes = {kReadLocalVersion};
  ServiceProcess service(options);
  sp<V1_1::IBluetoothHci> hci = service.Connect();
  ASSERT_TRUE(hci);
  sp<StackCallbacks> stack = platform::hidl::make<StackCallbacks>();
  ASSERT_TRUE(hci->initialize_1_1(stack).isOk());
  ASSERT_THAT(stack->WaitFor(stack->statuses, 1), ElementsAre(0));
  const size_t before = service.device.sim.Commands().size();
  ASSERT_TRUE(hci->sendHciCommand({0x01, 0x10, 0x00}).isOk());  // never answered: the credit stays out
  ASSERT_TRUE(service.device.sim.WaitForCommands(before + 1, testing::kHangGuardMs));

  for (size_t i = 0; i < hci::kMaxQueuedPackets; ++i) ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
  ASSERT_TRUE(hci->sendHciCommand(kReset).isOk());
  ASSERT_TRUE(hci->sendHciCommand({0x14, 0x0C, 0x00}).isOk());
  const Bytes kRefusedReset = {0x0F, 0x04, 0x07, 0x00, 0x03, 0x0C};
  const Bytes kRefusedReadName = {0x0F, 0x04, 0x07, 0x00, 0x14, 0x0C};
  EXPECT_THAT(stack->WaitFor(stack->events, 2), ElementsAre(kRefusedReset, kRefusedReadName));
  EXPECT_EQ(LogCount(service, "transmit queue full (1024 packets, 3072 bytes waiting), packet of 3 bytes (type 1) "
                              "refused"),
            1u);
  EXPECT_EQ(service.device.sim.Commands().size(), before + 1) << "nothing goes out without a credit";

  // The controller answers the command it kept, with one credit: the queued
  // resets go out one credit each, every one answered.
  service.device.sim.Send(0x04, {0x0E, 0x04, 0x01, 0x01, 0x10, 0x00});
  auto events = stack->WaitFor(stack->events, 1 + hci::kMaxQueuedPackets);
  ASSERT_EQ(events.size(), 1 + hci::kMaxQueuedPackets);
  EXPECT_EQ(events[0], (Bytes{0x0E, 0x04, 0x01, 0x01, 0x10, 0x00}));
  EXPECT_EQ(std::count(events.begin(), events.end(), kResetComplete), static_cast<long>(hci::kMaxQueuedPackets));
  EXPECT_TRUE(service.WaitForLog("Enqueue: 1 more packets were refused while the transmit queue was full"));
  hci->close();
}

TEST(HciService, RegistrationFailuresAreLogged) {
  platform::device::testing::ScopedDeviceRoot root;
  root.WriteFile("/not-a-folder", "");
  std::string log = root.Path("/hcibridge.log");
  pid_t pid = testing::Spawn(HCIBRIDGE_PATH, root.Path("/not-a-folder"), log);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string text = testing::ReadText(log);
  EXPECT_THAT(text, HasSubstr("W/hcibridge: Error while registering BT Channel Avoidance service: "));
  EXPECT_THAT(text, HasSubstr("W/hcibridge: Error while registering Bluetooth Sar service: "));
  EXPECT_THAT(text, HasSubstr("E/hcibridge: Could not register as a service!"));
}

}  // namespace
}  // namespace corvane::hardware::bluetooth
