// The activity watcher with a power-statistics provider in another process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hcibridge/activity/controller_activity_watcher.h"
#include "platform/log/log.h"
#include "platform/device/testing/scoped_device_root.h"

namespace corvane::hardware::bluetooth::activitywatcher {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;
using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::Void;

// The service the watcher sends its query through; records what it gets.
class FakeHci : public V1_1::IBluetoothHci {
 public:
  // The calls below that do nothing answer at once; the watcher's query uses just sendHciCommand.
  Return<void> initialize(const sp<V1_0::IBluetoothHciCallbacks>&) override { return Void(); }
  Return<void> initialize_1_1(const sp<V1_1::IBluetoothHciCallbacks>&) override { return Void(); }
  Return<void> sendHciCommand(const hidl_vec<uint8_t>& command) override {
    // The query arrives while the test waits for the provider's output, so it runs on another
    // thread; the list is filled and counted under this lock.
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(command);
    return Void();
  }
  Return<void> sendAclData(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> sendScoData(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> sendIsoData(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> close() override { return Void(); }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return commands.size();
  }
  std::mutex mutex;
  std::vector<Bytes> commands;
};

// The provider process, driven through its standard input and output.
class Provider {
 public:
  // Starts the provider as a child process. Its standard input and output become the two pipes,
  // and DEVICE_ROOT points it at the same scratch device tree the test uses.
  explicit Provider(const std::string& root) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    _pid = fork();
    if (_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("DEVICE_ROOT", root.c_str(), 1);
      execl(POWERSTATS_PATH, "hcibridge-powerstats", nullptr);
      // Reached only when execl fails. _exit leaves without running the exit handlers the child
      // inherited from the test program.
      _exit(127);
    }
    // The parent drops the child's ends. With out[1] still open here, Line() would never see the
    // end of the output after the provider died.
    close(in[0]);
    close(out[1]);
    _input = fdopen(in[1], "w");
    _output = fdopen(out[0], "r");
  }
  ~Provider() {
    Kill();
    if (_input) fclose(_input);
    if (_output) fclose(_output);
  }
  // The next line the provider prints ("" at its end).
  std::string Line() {
    char line[256];
    if (fgets(line, sizeof(line), _output) == nullptr) return "";
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Asks the registered callback and returns the residency lines.
  std::vector<std::string> Query() {
    fputs("query\n", _input);
    // The stream to the pipe is buffered: without the flush the provider never sees the request
    // and both sides wait.
    fflush(_input);
    std::vector<std::string> lines;
    // An empty line also stops the loop, so a provider that dies before "done" ends the query
    // instead of looping on "".
    for (std::string line = Line(); !line.empty() && line != "done"; line = Line()) lines.push_back(line);
    return lines;
  }
  void Kill() {
    // The guard matters after a first Kill(): kill(-1, SIGKILL) would hit every process this user
    // may signal.
    if (_pid <= 0) return;
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
  }

 private:
  pid_t _pid = -1;
  FILE* _input = nullptr;
  FILE* _output = nullptr;
};

// A 103-byte answer to the query with four records (entries, time, last entry).
Bytes Answer(const int32_t (&records)[4][3], uint8_t status = 0, uint8_t subcode = 1) {
  // Seven header bytes and four records of 24 bytes make 7 + 4 * 24 = 103; bytes this function
  // does not set stay zero.
  Bytes event(103, 0);
  event[0] = 0x0E;
  // The length byte counts what follows the two leading bytes: 103 - 2 = 101.
  event[1] = 101;
  event[2] = 1;
  event[3] = 0x59;
  event[4] = 0xFD;
  event[5] = status;
  event[6] = subcode;
  for (int k = 0; k < 4; ++k) {
    for (int f = 0; f < 2; ++f) {
      uint32_t v = static_cast<uint32_t>(records[k][f]);
      // Record k starts at 7 + 24 * k, with the entry count first and the time four bytes later,
      // both low byte first. For k = 1 they sit at 31 and 35; a time of 250 is stored as FA 00 00
      // 00.
      for (int b = 0; b < 4; ++b) event[7 + 24 * k + 4 * f + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    uint64_t last = static_cast<uint64_t>(static_cast<int64_t>(records[k][2]));
    // The last entry is an eight-byte value at offset 8 of its record, so record 1 has it at 15 +
    // 24 = 39.
    for (int b = 0; b < 8; ++b) event[15 + 24 * k + b] = static_cast<uint8_t>(last >> (8 * b));
  }
  return event;
}

// The device root is declared first, so it exists before the watcher starts its lookup and is
// removed after the other members.
class ActivityWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    watcher = platform::binder::make<ControllerActivityWatcher>(hci);
    ASSERT_TRUE(watcher->initialize());
  }
  void TearDown() override {
    // The providers are gone; once their connections let go of the watcher, it is
    // destroyed here, ending its lookup thread before the test program exits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // One reference is the fixture's own. The deadline keeps a connection that never lets go from
    // hanging the run.
    while (watcher->strongCount() > 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    watcher = nullptr;
  }
  platform::device::testing::ScopedDeviceRoot root;
  sp<FakeHci> hci = platform::hidl::make<FakeHci>();
  sp<ControllerActivityWatcher> watcher;
};

TEST_F(ActivityWatcherTest, RegistersWhenTheProviderAppearsAndAnswersFromTheControllersReport) {
  // The start reports false but is remembered: the registration expected below comes without a
  // second call.
  EXPECT_FALSE(watcher->startWatcher()) << "no provider yet";
  Provider provider(root.Path("/"));
  ASSERT_EQ(provider.Line(), "ready");
  ASSERT_EQ(provider.Line(), "registered Bluetooth") << "registered without another start";

  // The first query answers the totals known so far, all zero, and sends the command whose answer
  // feeds the next query.
  EXPECT_THAT(provider.Query(), ElementsAre("residency 0 0 0 0", "residency 1 0 0 0", "residency 2 0 0 0",
                                            "residency 3 0 0 0"));
  ASSERT_EQ(hci->Count(), 1u);
  EXPECT_EQ(hci->commands[0], (Bytes{0x59, 0xFD, 0x01, 0x01}));
  EXPECT_TRUE(watcher->OnEventReceive(Answer({{3, 1000, 5000}, {2, 250, 6000}, {5, 40, 7000}, {7, 60, 0}})))
      << "the answer to its own query is kept from the stack";

  auto lines = provider.Query();
  ASSERT_EQ(lines.size(), 4u);
  long long id, time, count, last;
  // The provider prints id, time, count and last entry, while a record in the answer has the count
  // before the time: {3, 1000, 5000} must come back as time 1000, count 3.
  ASSERT_EQ(sscanf(lines[0].c_str(), "residency %lld %lld %lld %lld", &id, &time, &count, &last), 4);
  EXPECT_EQ(time, 1000);
  EXPECT_EQ(count, 3);
  EXPECT_GT(last, 5000) << "a positive last entry gets the boot-time offset";
  ASSERT_EQ(sscanf(lines[3].c_str(), "residency %lld %lld %lld %lld", &id, &time, &count, &last), 4);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(last, 0) << "a zero last entry stays zero";
  // The second query went out because the answer above cleared the pending mark.
  EXPECT_EQ(hci->Count(), 2u);

  // An answer nobody asked for is counted and passed on.
  watcher->query_pending = false;
  EXPECT_FALSE(watcher->OnEventReceive(Answer({{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}})));
  watcher->stopWatcher();
  EXPECT_EQ(provider.Line(), "unregistered");
}

// Each bad answer must be consumed and must clear the pending mark; a mark left set would stop the
// next round's query from going out.
TEST_F(ActivityWatcherTest, FailedOrMalformedAnswersToItsOwnQueryStayAwayAndDoNotBlockTheNext) {
  Provider provider(root.Path("/"));
  ASSERT_EQ(provider.Line(), "ready");
  watcher->startWatcher();  // registers now, or once the lookup finds the provider
  ASSERT_EQ(provider.Line(), "registered Bluetooth");

  const int32_t zero[4][3] = {};
  Bytes long_answer = Answer(zero);
  long_answer.push_back(0);
  Bytes short_answer = Answer(zero);
  short_answer.pop_back();
  struct Case {
    const char* name;
    Bytes answer;
  } cases[] = {
      {"102 bytes", short_answer},
      {"104 bytes", long_answer},
      {"failed status", Answer(zero, 0x01)},
      {"unknown sub-code", Answer(zero, 0, 2)},
      {"6 bytes", Bytes{0x0E, 0x04, 0x01, 0x59, 0xFD, 0x00}},
  };
  for (const Case& c : cases) {
    // Counted before the query, so the check holds for whichever round runs.
    size_t sent = hci->Count();
    provider.Query();
    ASSERT_EQ(hci->Count(), sent + 1) << c.name << ": a query goes out";
    EXPECT_TRUE(watcher->OnEventReceive(c.answer)) << c.name;
    EXPECT_FALSE(watcher->query_pending) << c.name;
  }
  platform::log::CaptureSink capture;
  provider.Query();
  provider.Query();  // before an answer: the second does not trigger
  EXPECT_TRUE(capture.Contains("getStateResidency: Could not trigger the activities VSC (Bluetooth: Enabled, Previous: Querying)"));
  watcher->stopWatcher();
}

// A single start has to last through the provider's death: the inner block's end kills the first
// process, and the second one must see a registration of its own.
TEST_F(ActivityWatcherTest, ARestartedProviderIsFoundAgainAfterItsDeath) {
  watcher->startWatcher();
  {
    Provider provider(root.Path("/"));
    ASSERT_EQ(provider.Line(), "ready");
    ASSERT_EQ(provider.Line(), "registered Bluetooth");
  }  // killed: the watcher looks for the provider again
  Provider restarted(root.Path("/"));
  ASSERT_EQ(restarted.Line(), "ready");
  EXPECT_EQ(restarted.Line(), "registered Bluetooth");
  watcher->stopWatcher();
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::activitywatcher
