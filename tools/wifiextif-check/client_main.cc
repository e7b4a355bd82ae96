// A client of the Wi-Fi extension test service, as a service's client would be:
// it looks the service up by name, makes a few calls (one of them with a file,
// one answered with an error status), registers its two callbacks, has the
// service call them back one-way, and prints what crossed. Exits 1 when
// something did not arrive as sent.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aidl/vendor/veltra/wifi_ext/IWifiExt.h"
#include "platform/binder_ndk/service.h"
#include "platform/binder_ndk/testing/child_process.h"
#include "wifiextif/testing/test_service.h"

namespace {

using namespace aidl::vendor::veltra::wifi_ext;
using ::ndk::ScopedAStatus;
using ::ndk::SharedRefBase;

bool gFailed = false;

void Report(const std::string& call, const ScopedAStatus& status, bool expect_ok = true,
            const std::string& result = "") {
  printf("client: %s -> %s%s\n", call.c_str(), status.isOk() ? "OK" : status.getDescription().c_str(),
         status.isOk() && !result.empty() ? (" " + result).c_str() : "");
  if (status.isOk() != expect_ok) gFailed = true;
}

}  // namespace

int main() {
  namespace test = wifiextif::testing;
  // A look-up that finds nothing says why: not running, or refused for room.
  ::ndk::SpAIBinder binder(platform::binder_ndk::testing::WaitForService(test::kServiceName));
  if (binder.get() == nullptr) {
    fprintf(stderr, "client: %s\n", AServiceManager_lastLookupError());
    return 1;
  }
  std::shared_ptr<IWifiExt> wifi = IWifiExt::fromBinder(binder);
  if (!wifi) {
    fprintf(stderr, "client: the service %s does not answer as %s\n", test::kServiceName, IWifiExt::descriptor);
    return 1;
  }
  ::ndk::SpAIBinder probe(AServiceManager_getService(test::kProbeName));
  if (probe.get() == nullptr) {
    fprintf(stderr, "client: %s\n", AServiceManager_lastLookupError());
    return 1;
  }
  printf("client: connected to %s (%s, %s)\n", test::kServiceName, wifi->isRemote() ? "remote" : "local",
         AIBinder_isVendorStable(binder.get()) ? "vendor-stable" : "not vendor-stable");

  int32_t version = 0;
  std::string hash;
  ScopedAStatus status = wifi->getInterfaceVersion(&version);
  Report("getInterfaceVersion", status, true, std::to_string(version));
  status = wifi->getInterfaceHash(&hash);
  Report("getInterfaceHash", status, true, "\"" + hash + "\"");
  int32_t firmware = 0;
  status = wifi->getFirmwareConfigVersionInVendor(&firmware);
  Report("getFirmwareConfigVersionInVendor", status, true, std::to_string(firmware));
  if (version != 1 || hash != "notfrozen" || firmware != test::kFirmwareConfigVersion) gFailed = true;

  WifiSarInfo sar;
  sar.sarScenario = 1;
  sar.headProximity = 1;
  sar.powerBackoffDb = -3;
  Report("setSarInfo(" + sar.toString() + ")", wifi->setSarInfo(sar));
  const WifiTwtInfo twt{true, 8192, 102400};
  Report("setWifiTwtConfig(" + twt.toString() + ")", wifi->setWifiTwtConfig(twt));
  const std::vector<DscpRange> ranges = {{0, 7, 1}, {40, 63, 3}};
  Report("setDscpToAccessCategoryMapping(2 ranges)", wifi->setDscpToAccessCategoryMapping(ranges));

  std::vector<UpdatingFileInfo> files(1);
  files[0].name = "wifi_ext.cfg";
  files[0].fd.set(memfd_create("wifi_ext.cfg", MFD_CLOEXEC));
  const char* contents = "country=DE";
  if (write(files[0].fd.get(), contents, strlen(contents)) < 0) gFailed = true;
  Report("updateFirmwareConfigFiles([wifi_ext.cfg: '" + std::string(contents) + "'])",
         wifi->updateFirmwareConfigFiles(files));
  Report("setWifiDtimConfig(-1)", wifi->setWifiDtimConfig(-1), /*expect_ok=*/false);

  static test::CallbackLog received([](const std::string& call) {
    printf("callback: %s\n", call.c_str());
    fflush(stdout);
  });
  auto events = SharedRefBase::make<test::RecordingEventCallback>(&received);
  auto chre = SharedRefBase::make<test::RecordingChreCallback>(&received);
  Report("registerEventCallback(local object)", wifi->registerEventCallback(events));
  Report("registerChreCallback(local object)", wifi->registerChreCallback(chre));
  const int fired = test::FireCallbacks(probe.get(), 2);
  printf("client: the service made %d one-way callback calls\n", fired);
  fflush(stdout);
  if (fired != 4 || !received.WaitFor(4)) {
    fprintf(stderr, "client: not every callback arrived\n");
    gFailed = true;
  }
  const std::vector<std::string> expected = {"onSarScenarioChanged(DEFAULT)", "onSarScenarioChanged(HEAD)",
                                             "onTwtStatusChanged(true)", "onChreNanRttStateChanged(ENABLED)"};
  if (received.Calls() != expected) {
    fprintf(stderr, "client: the callbacks arrived out of order\n");
    gFailed = true;
  }
  printf("client: %s\n", gFailed ? "FAILED" : "every call and callback crossed as sent");
  fflush(stdout);
  // The callback binders stay published while the process runs: end without
  // tearing down the binder threads that may still hold them.
  _exit(gFailed ? 1 : 0);
}
