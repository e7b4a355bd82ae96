// The interfaces across a real process boundary: this executable started again
// as the test service ("--service"), every call made through the proxy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "aidl/vendor/veltra/wifi_ext/IWifiExt.h"
#include "platform/binder_ndk/service.h"
#include "platform/binder_ndk/testing/child_process.h"
#include "platform/device/testing/scoped_device_root.h"
#include "wifiextif/testing/test_service.h"

namespace {

using aidl::vendor::veltra::wifi_ext::DscpRange;
using aidl::vendor::veltra::wifi_ext::IWifiExt;
using aidl::vendor::veltra::wifi_ext::IWifiExtDefault;
using aidl::vendor::veltra::wifi_ext::LinkStatus;
using aidl::vendor::veltra::wifi_ext::UpdatingFileInfo;
using aidl::vendor::veltra::wifi_ext::WifiLoggingInfo;
using aidl::vendor::veltra::wifi_ext::WifiSarInfo;
using aidl::vendor::veltra::wifi_ext::WifiThermalMitigationMode;
using aidl::vendor::veltra::wifi_ext::WifiTwtInfo;
using ::ndk::ScopedAStatus;
using ::ndk::SharedRefBase;
using ::ndk::SpAIBinder;
using platform::binder_ndk::testing::ChildProcess;
using platform::binder_ndk::testing::SelfPath;
namespace test = wifiextif::testing;

class RemoteWifiExt : public testing::Test {
 protected:
  void SetUp() override {
    _service_process = ChildProcess::Start({SelfPath(), "--service"});
    ASSERT_NE(_service_process, nullptr);
    _binder.set(platform::binder_ndk::testing::WaitForService(test::kServiceName));
    ASSERT_NE(_binder.get(), nullptr);
    _wifi = IWifiExt::fromBinder(_binder);
    ASSERT_NE(_wifi, nullptr);
    _probe.set(platform::binder_ndk::testing::WaitForService(test::kProbeName));
    ASSERT_NE(_probe.get(), nullptr);
  }

  platform::device::testing::ScopedDeviceRoot _root;
  std::unique_ptr<ChildProcess> _service_process;
  SpAIBinder _binder;
  std::shared_ptr<IWifiExt> _wifi;
  SpAIBinder _probe;
};

int RemoteMemFile(const char* contents) {
  int fd = memfd_create("remote_test", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, contents, strlen(contents)), static_cast<ssize_t>(strlen(contents)));
  return fd;
}

// The callback objects outlive the tests: the service's connection keeps their
// binders until the service process ends.
test::CallbackLog& Arrivals() {
  static auto* log = new test::CallbackLog;
  return *log;
}

TEST_F(RemoteWifiExt, EveryCallArrivesWithItsArguments) {
  ASSERT_TRUE(_wifi->isRemote());
  auto chre = SharedRefBase::make<test::RecordingChreCallback>(&Arrivals());
  WifiSarInfo sar;
  sar.sarScenario = 2;
  sar.powerBackoffDb = -6;
  std::vector<UpdatingFileInfo> files(2);
  files[0].name = "a.cfg";
  files[0].fd.set(RemoteMemFile("alpha"));
  files[1].name = "b.cfg";
  files[1].fd.set(RemoteMemFile("beta"));
  int32_t version = 0;

  const std::vector<ScopedAStatus> statuses = [&] {
    std::vector<ScopedAStatus> all;
    all.push_back(_wifi->enableWifiTxPowerLimits(true));
    all.push_back(_wifi->getFirmwareConfigVersionInVendor(&version));
    all.push_back(_wifi->registerChreCallback(chre));
    all.push_back(_wifi->registerEventCallback(nullptr));
    all.push_back(_wifi->removeFirmwareConfigFiles());
    all.push_back(_wifi->requestWifiChreNanRtt(false));
    all.push_back(_wifi->resetDscpToAccessCategoryMapping());
    all.push_back(_wifi->setDeviceIndoorState(true));
    all.push_back(_wifi->setDscpToAccessCategoryMapping({{0, 7, 1}, {8, 63, 2}}));
    all.push_back(_wifi->setSarCellularDataState(LinkStatus::CONNECTED));
    all.push_back(_wifi->setSarInfo(sar));
    all.push_back(_wifi->setWifiCallState(static_cast<LinkStatus>(9)));
    all.push_back(_wifi->setWifiDtimConfig(3));
    all.push_back(_wifi->setWifiThermalMitigationMode(WifiThermalMitigationMode::SEVERE, 1500));
    all.push_back(_wifi->setWifiTwtConfig({true, 8000, 102400}));
    all.push_back(_wifi->startLogging({1, 4096, "/data/vendor/wifi/log", true}));
    all.push_back(_wifi->stopLogging());
    all.push_back(_wifi->updateFirmwareConfigFiles(files));
    return all;
  }();
  for (size_t i = 0; i < statuses.size(); ++i) EXPECT_TRUE(statuses[i].isOk()) << i << statuses[i].getDescription();
  EXPECT_EQ(version, test::kFirmwareConfigVersion);

  const std::vector<std::string> expected = {
      "enableWifiTxPowerLimits(true)",
      "getFirmwareConfigVersionInVendor()",
      "registerChreCallback(remote)",
      "registerEventCallback(null)",
      "removeFirmwareConfigFiles()",
      "requestWifiChreNanRtt(false)",
      "resetDscpToAccessCategoryMapping()",
      "setDeviceIndoorState(true)",
      "setDscpToAccessCategoryMapping([DscpRange{start: 0, end: 7, accessCategory: 1}, "
      "DscpRange{start: 8, end: 63, accessCategory: 2}])",
      "setSarCellularDataState(CONNECTED)",
      "setSarInfo(WifiSarInfo{sarScenario: 2, headProximity: 0, bodyProximity: 0, hotspotState: 0, voiceCallState: 0, "
      "cellularDataState: 0, cellularBand: 0, nrBand: 0, bluetoothState: 0, wifiBand: 0, wifiChannel: 0, antennaMask: "
      "0, powerBackoffDb: -6})",
      "setWifiCallState(9)",
      "setWifiDtimConfig(3)",
      "setWifiThermalMitigationMode(SEVERE, 1500)",
      "setWifiTwtConfig(WifiTwtInfo{enabled: true, wakeDurationUs: 8000, wakeIntervalUs: 102400})",
      "startLogging(WifiLoggingInfo{loggingMode: 1, maxFileSizeKb: 4096, outputPath: /data/vendor/wifi/log, verbose: "
      "true})",
      "stopLogging()",
      // The service reads each file through its own copy of the descriptor.
      "updateFirmwareConfigFiles([a.cfg 'alpha' (open, close-on-exec), b.cfg 'beta' (open, close-on-exec)])",
  };
  EXPECT_EQ(test::TakeServiceLog(_probe.get()), expected);
}

TEST_F(RemoteWifiExt, OneWayCallbacksReturnWhileTheCalleeIsBlockedAndArriveInOrder) {
  test::CallbackLog arrivals;
  auto events = SharedRefBase::make<test::RecordingEventCallback>(&arrivals);
  auto chre = SharedRefBase::make<test::RecordingChreCallback>(&arrivals);
  ASSERT_TRUE(_wifi->registerEventCallback(events).isOk());
  ASSERT_TRUE(_wifi->registerChreCallback(chre).isOk());
  arrivals.Latch();
  // The service makes all seven calls and answers while our first callback is
  // still blocked on the latch: none of them waited for us.
  EXPECT_EQ(test::FireCallbacks(_probe.get(), 5), 7);
  EXPECT_TRUE(arrivals.WaitUntilBlocked());
  EXPECT_TRUE(arrivals.Calls().empty());
  arrivals.Release();
  ASSERT_TRUE(arrivals.WaitFor(7));
  EXPECT_EQ(arrivals.Calls(), (std::vector<std::string>{"onSarScenarioChanged(DEFAULT)", "onSarScenarioChanged(HEAD)",
                                                        "onSarScenarioChanged(BODY)", "onSarScenarioChanged(HOTSPOT)",
                                                        "onSarScenarioChanged(4)", "onTwtStatusChanged(true)",
                                                        "onChreNanRttStateChanged(ENABLED)"}));
  // The service drops them: no call reaches them once this test's log is gone.
  ASSERT_TRUE(_wifi->registerEventCallback(nullptr).isOk());
  ASSERT_TRUE(_wifi->registerChreCallback(nullptr).isOk());
}

TEST_F(RemoteWifiExt, ErrorStatusesCrossUnchanged) {
  ScopedAStatus dtim = _wifi->setWifiDtimConfig(-3);
  EXPECT_EQ(dtim.getExceptionCode(), EX_SERVICE_SPECIFIC);
  EXPECT_EQ(dtim.getServiceSpecificError(), -3);
  EXPECT_STREQ(dtim.getMessage(), "negative DTIM");

  ScopedAStatus logging = _wifi->startLogging({});
  EXPECT_EQ(logging.getExceptionCode(), EX_ILLEGAL_ARGUMENT);
  EXPECT_STREQ(logging.getMessage(), "logging needs an output path");

  ASSERT_TRUE(_wifi->removeFirmwareConfigFiles().isOk());
  int32_t version = 99;
  ScopedAStatus missing = _wifi->getFirmwareConfigVersionInVendor(&version);
  EXPECT_EQ(missing.getExceptionCode(), EX_ILLEGAL_STATE);
  EXPECT_STREQ(missing.getMessage(), "no firmware configuration files");
  EXPECT_EQ(version, 99);  // no result is read after an error status
}

TEST_F(RemoteWifiExt, TheServiceIsVendorStableAndAnswersItsVersionAndHash) {
  EXPECT_TRUE(AIBinder_isVendorStable(_binder.get()));
  int32_t version = 0;
  std::string hash;
  ASSERT_TRUE(_wifi->getInterfaceVersion(&version).isOk());
  ASSERT_TRUE(_wifi->getInterfaceHash(&hash).isOk());
  EXPECT_EQ(version, 1);
  EXPECT_EQ(hash, "notfrozen");
  // A binder of another interface gives no IWifiExt.
  EXPECT_EQ(IWifiExt::fromBinder(_probe), nullptr);
}

// Answers every call the remote lacks with a status of its own.
class WifiDefault : public IWifiExtDefault {
 public:
  ScopedAStatus setDeviceIndoorState(bool in_isIndoor) override {
    return ScopedAStatus::fromServiceSpecificErrorWithMessage(in_isIndoor ? 1 : 0, "answered by the default");
  }
};

TEST_F(RemoteWifiExt, AnOlderServiceAnswersWhatItKnowsAndTheDefaultTheRest) {
  SpAIBinder legacy_binder(AServiceManager_getService(test::kLegacyName));
  std::shared_ptr<IWifiExt> legacy = IWifiExt::fromBinder(legacy_binder);
  ASSERT_NE(legacy, nullptr);

  // The meta transactions: one each, then the proxy's caches answer.
  for (int i = 0; i < 3; ++i) {
    int32_t version = 0;
    std::string hash;
    ASSERT_TRUE(legacy->getInterfaceVersion(&version).isOk());
    ASSERT_TRUE(legacy->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(version, 1);
    EXPECT_EQ(hash, "notfrozen");
  }

  EXPECT_TRUE(legacy->enableWifiTxPowerLimits(true).isOk());
  // Any default set earlier in this process is the built-in one, which answers as
  // a missing default would.
  ScopedAStatus lacking = legacy->setDeviceIndoorState(true);
  EXPECT_EQ(lacking.getExceptionCode(), EX_TRANSACTION_FAILED);
  EXPECT_EQ(lacking.getStatus(), STATUS_UNKNOWN_TRANSACTION);

  auto fallback = SharedRefBase::make<WifiDefault>();
  ASSERT_TRUE(IWifiExt::setDefaultImpl(fallback));
  EXPECT_FALSE(IWifiExt::setDefaultImpl(nullptr));
  ScopedAStatus answered = legacy->setDeviceIndoorState(true);
  EXPECT_EQ(answered.getServiceSpecificError(), 1);
  EXPECT_STREQ(answered.getMessage(), "answered by the default");
  IWifiExt::setDefaultImpl(SharedRefBase::make<IWifiExtDefault>());

  const std::map<uint32_t, int> counts = test::LegacyCounts(legacy_binder.get());
  EXPECT_EQ(counts, (std::map<uint32_t, int>{{IWifiExt::TRANSACTION_enableWifiTxPowerLimits, 1},
                                             {IWifiExt::TRANSACTION_setDeviceIndoorState, 2},
                                             {IWifiExt::TRANSACTION_getInterfaceHash, 1},
                                             {IWifiExt::TRANSACTION_getInterfaceVersion, 1}}));
}

// Fills the pipe behind `write_end` through a description of its own, so the
// one the service receives still waits when it writes.
void FillPipe(int write_end) {
  const int own = open(("/proc/self/fd/" + std::to_string(write_end)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(own, 0);
  const std::string block(4096, 'x');
  while (write(own, block.data(), block.size()) > 0) {
  }
  close(own);
}

// A dump whose descriptor is a pipe that takes nothing (it is full and nobody
// reads it, or its reader has gone): the dump ends with an error of its own,
// and the service lives on and answers on the same connection. Each case meets
// a service of its own.
TEST(RemoteDump, ADumpToAPipeThatTakesNothingEndsAndTheServiceGoesOn) {
  struct Case {
    const char* what;
    bool closeReader;
  } cases[] = {{"full, and nobody reads it", false}, {"the reader has gone", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::device::testing::ScopedDeviceRoot root;
    auto service_process = ChildProcess::Start({SelfPath(), "--service"});
    ASSERT_NE(service_process, nullptr);
    SpAIBinder binder(platform::binder_ndk::testing::WaitForService(test::kServiceName));
    std::shared_ptr<IWifiExt> wifi = IWifiExt::fromBinder(binder);
    ASSERT_NE(wifi, nullptr);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    if (c.closeReader) {
      close(ends[0]);
      ends[0] = -1;
    } else {
      FillPipe(ends[1]);
    }
    // On a thread of its own: a dump that never ends must not hold the test.
    auto result = std::make_shared<std::promise<binder_status_t>>();
    std::future<binder_status_t> done = result->get_future();
    AIBinder* raw = binder.get();
    AIBinder_incStrong(raw);
    std::thread([raw, fd = ends[1], result] {
      const char* args[] = {"--all"};
      result->set_value(AIBinder_dump(raw, fd, args, 1));
      AIBinder_decStrong(raw);
    }).detach();
    const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the dump holds its caller";
    if (returned) {
      const binder_status_t status = done.get();
      EXPECT_NE(status, STATUS_OK);
      EXPECT_NE(status, STATUS_DEAD_OBJECT) << "the service ended";
      int32_t version = 0;
      EXPECT_TRUE(wifi->getFirmwareConfigVersionInVendor(&version).isOk());
      EXPECT_EQ(version, test::kFirmwareConfigVersion);
      EXPECT_EQ(waitpid(service_process->pid(), nullptr, WNOHANG), 0) << "the service ended";
    }
    close(ends[1]);
    if (ends[0] >= 0) close(ends[0]);
  }
}

}  // namespace
