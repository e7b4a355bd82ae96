// The HIDL stand-in and the Bluetooth interfaces across processes: this program
// starts itself again as a small HCI service ("--server").
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/hardware/bluetooth/IBluetoothHci.h"
#include "hardware/veltra/bluetooth/IBluetoothSar.h"
#include "platform/device/testing/scoped_device_root.h"

namespace {

using namespace corvane::hardware::bluetooth;
using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;
using platform::hidl::Void;

// Answers every command with an event that carries it, and ISO data with ISO data.
class EchoHci : public V1_1::IBluetoothHci {
 public:
  // The callback is stored first and then called at once, so the client gets
  // initializationComplete() while its own initialize call is still running.
  Return<void> initialize(const sp<V1_0::IBluetoothHciCallbacks>& cb) override {
    _cb = cb;
    cb->initializationComplete(V1_0::Status::SUCCESS);
    return Void();
  }
  // Keeps the 1.1 pointer for ISO data and leaves the rest to initialize(), which accepts it as a
  // 1.0 callback. The client is thus told once, not twice.
  Return<void> initialize_1_1(const sp<V1_1::IBluetoothHciCallbacks>& cb) override {
    _cb11 = cb;
    return initialize(cb);
  }
  // Builds two leading bytes plus the command: {0x03, 0x0C, 0x00} becomes the 5 bytes 0E 03 03 0C
  // 00. The second byte holds the command size, which fits up to 255.
  Return<void> sendHciCommand(const hidl_vec<uint8_t>& command) override {
    hidl_vec<uint8_t> event(command.size() + 2);
    event[0] = 0x0E;
    event[1] = static_cast<uint8_t>(command.size());
    std::copy(command.begin(), command.end(), event.begin() + 2);
    _cb->hciEventReceived(event);
    return Void();
  }
  Return<void> sendAclData(const hidl_vec<uint8_t>& data) override {
    _cb->aclDataReceived(data);
    return Void();
  }
  Return<void> sendScoData(const hidl_vec<uint8_t>&) override { return Void(); }
  Return<void> sendIsoData(const hidl_vec<uint8_t>& data) override {
    // Empty when the client used the 1.0 initialize(); the data is then dropped without an error.
    if (_cb11) _cb11->isoDataReceived(data);
    return Void();
  }
  // Ends the process inside the call, so no reply is sent and the client sees a dead service.
  Return<void> close() override { _exit(3); }
  // Writes "debug" and the options, separated by spaces, straight to the caller's descriptor.
  // Without a descriptor it does nothing.
  Return<void> debug(const platform::hidl::hidl_handle& fd, const hidl_vec<std::string>& options) override {
    if (!fd.empty()) {
      std::string text = "debug";
      for (const auto& o : options) text += " " + o;
      ssize_t n = write(fd.fds()[0], text.data(), text.size());
      (void)n;
    }
    return Void();
  }

 private:
  sp<V1_0::IBluetoothHciCallbacks> _cb;
  sp<V1_1::IBluetoothHciCallbacks> _cb11;
};

// Turns each callback into a short text with its status or size, so a test can compare the whole
// sequence at once. The mutex is needed because callbacks may arrive on a different thread from
// the test's.
class Callbacks : public V1_1::IBluetoothHciCallbacks {
 public:
  Return<void> initializationComplete(V1_0::Status status) override { return Note("init " + std::to_string(static_cast<int>(status))); }
  Return<void> hciEventReceived(const hidl_vec<uint8_t>& e) override { return Note("event " + std::to_string(e.size())); }
  Return<void> aclDataReceived(const hidl_vec<uint8_t>& d) override { return Note("acl " + std::to_string(d.size())); }
  Return<void> scoDataReceived(const hidl_vec<uint8_t>&) override { return Note("sco"); }
  Return<void> isoDataReceived(const hidl_vec<uint8_t>& d) override { return Note("iso " + std::to_string(d.size())); }

  // Waits up to five seconds for at least count notes and returns a copy of what is there. A
  // timeout gives a shorter list, which the caller's comparison then shows.
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_for(lock, std::chrono::seconds(5), [&] { return _notes.size() >= count; });
    return _notes;
  }

 private:
  Return<void> Note(std::string note) {
    std::lock_guard<std::mutex> lock(_mutex);
    _notes.push_back(std::move(note));
    _changed.notify_all();
    return Void();
  }
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<std::string> _notes;
};

// Records the cookie of each death report. The members are public so that a test can wait on them
// directly.
class Died : public platform::hidl::hidl_death_recipient {
 public:
  void serviceDied(uint64_t cookie, platform::hidl::IBase*) override {
    std::lock_guard<std::mutex> lock(mutex);
    cookies.push_back(cookie);
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint64_t> cookies;
};

// Runs the service in a child process for each test, so that calls really cross a process
// boundary.
class HidlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _server = fork();
    if (_server == 0) {
      // Points the child at the temporary root of this fixture, so that it registers where the
      // parent will look.
      setenv("DEVICE_ROOT", root.Path("/").c_str(), 1);
      execl("/proc/self/exe", "hidl_test", "--server", nullptr);
      // Reached only if execl() fails; _exit() keeps the child from running on as a second copy of
      // the tests.
      _exit(127);
    }
    // The child needs time to register, so the lookup is repeated up to 250 times with 20 ms
    // pauses, about five seconds in all.
    for (int i = 0; i < 250 && !hci; ++i) {
      hci = V1_1::IBluetoothHci::getService();
      if (!hci) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(hci);
  }
  void TearDown() override {
    // A server that has already exited keeps its process id until waitpid() collects it, so the
    // signal cannot hit an unrelated process.
    kill(_server, SIGKILL);
    waitpid(_server, nullptr, 0);
  }
  platform::device::testing::ScopedDeviceRoot root;
  sp<V1_1::IBluetoothHci> hci;
  pid_t _server = -1;
};

TEST_F(HidlTest, CallsAndCallbacksRoundTripBetweenProcesses) {
  sp<Callbacks> callbacks = platform::hidl::make<Callbacks>();
  EXPECT_TRUE(hci->isRemote());
  ASSERT_TRUE(hci->initialize_1_1(callbacks).isOk());
  ASSERT_TRUE(hci->sendHciCommand({0x03, 0x0C, 0x00}).isOk());
  ASSERT_TRUE(hci->sendAclData({1, 2, 3, 4, 5}).isOk());
  ASSERT_TRUE(hci->sendIsoData({9, 9}).isOk());
  // The event has 5 bytes because EchoHci adds 2 to the 3-byte command. The fixed order also shows
  // that the callbacks arrive in call order.
  EXPECT_THAT(callbacks->WaitFor(4), ::testing::ElementsAre("init 0", "event 5", "acl 5", "iso 2"));
}

TEST_F(HidlTest, DebugWritesToTheHandedDescriptor) {
  FILE* file = tmpfile();
  ASSERT_TRUE(hci->debug(platform::hidl::hidl_handle({fileno(file)}), {"-a", "-b"}).isOk());
  // The passed descriptor shares its file offset with this one, so after the server's write
  // reading has to start again from the beginning.
  rewind(file);
  char text[32] = {};
  ASSERT_NE(fgets(text, sizeof(text), file), nullptr);
  EXPECT_STREQ(text, "debug -a -b");
  fclose(file);
}

TEST_F(HidlTest, AServiceThatDiesIsReportedAndItsCallsFailVisibly) {
  sp<Died> died = platform::hidl::make<Died>();
  // Linked before close(), while the service is still alive. The cookie 77 must come back
  // unchanged in the report.
  ASSERT_TRUE(static_cast<bool>(hci->linkToDeath(died, 77)));
  Return<void> closed = hci->close();  // the server exits inside the call
  EXPECT_FALSE(closed.isOk());
  EXPECT_EQ(closed.description(), "DEAD_OBJECT");
  std::unique_lock<std::mutex> lock(died->mutex);
  // The report may come before or after this wait begins. The predicate covers both cases, since
  // the cookie stays in the list.
  ASSERT_TRUE(died->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !died->cookies.empty(); }));
  EXPECT_EQ(died->cookies[0], 77u);
}

// Uses a fresh root and starts no server, so both lookups must come back empty.
TEST(HidlLookup, NoServiceAndLocalObjects) {
  platform::device::testing::ScopedDeviceRoot root;
  EXPECT_FALSE(V1_1::IBluetoothHci::getService());
  EXPECT_FALSE(hardware::veltra::bluetooth::sar::V1_1::IBluetoothSar::getService());
  sp<Callbacks> local = platform::hidl::make<Callbacks>();
  EXPECT_FALSE(local->isRemote());
  // A local object lives and dies with this process, so there is no remote death to watch and
  // linking is refused.
  EXPECT_FALSE(static_cast<bool>(local->linkToDeath(platform::hidl::make<Died>(), 1)));
  // A local object's binder turns back into the object itself.
  EXPECT_EQ(V1_1::IBluetoothHciCallbacks::fromBinder(local->asBinder()).get(), local.get());
}

}  // namespace

// The same binary is both test runner and service; the fixture's execl() passes "--server" to
// select the second role.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--server") == 0) {
    sp<EchoHci> service = platform::hidl::make<EchoHci>();
    // The pool is set up before registration, so it is ready when the first client finds the
    // service.
    platform::hidl::configureRpcThreadpool(1, true);
    if (service->registerAsService("default") != platform::binder::OK) return 1;
    platform::hidl::joinRpcThreadpool();
    return 0;
  }
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
