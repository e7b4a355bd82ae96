// hcibridge-powerstats: a power-statistics provider for tests. Publishes
// "power.stats-vendor", prints "registered <entity>" and "unregistered" as
// callbacks come and go, and on each "query" line of its input asks the last
// registered callback for residencies and prints them, one
// "residency <id> <time> <count> <last>" line each, then "done". "quit" ends it.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "aidl/corvane/powerstats.h"
#include "platform/binder/binder.h"

namespace {

using namespace aidl::corvane::vendor::powerstats;

class Provider : public BnMarloStateResidencyProvider {
 public:
  Status registerCallback(const std::string& entity, const sp<IMarloStateResidencyCallback>& callback) override {
    std::lock_guard<std::mutex> lock(mutex);
    this->callback = callback;
    printf("registered %s\n", entity.c_str());
    fflush(stdout);
    return Status::ok();
  }
  Status unregisterCallback(const sp<IMarloStateResidencyCallback>&) override {
    std::lock_guard<std::mutex> lock(mutex);
    callback = nullptr;
    printf("unregistered\n");
    fflush(stdout);
    return Status::ok();
  }
  std::mutex mutex;
  sp<IMarloStateResidencyCallback> callback;
};

}  // namespace

int main() {
  platform::binder::setThreadPoolMaxThreadCount(1);
  platform::binder::startThreadPool();
  sp<Provider> provider = platform::binder::make<Provider>();
  {
    // A client can find the provider as soon as it is published; holding the
    // callbacks' lock until "ready" is out keeps its "registered" line after it.
    std::lock_guard<std::mutex> lock(provider->mutex);
    if (platform::binder::addService("power.stats-vendor", provider->asBinder()) != platform::binder::OK) {
      fprintf(stderr, "hcibridge-powerstats: cannot publish the provider\n");
      return 1;
    }
    printf("ready\n");
    fflush(stdout);
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line != "query") continue;
    sp<IMarloStateResidencyCallback> callback;
    {
      std::lock_guard<std::mutex> lock(provider->mutex);
      callback = provider->callback;
    }
    if (!callback) {
      printf("no callback\n");
    } else {
      std::vector<aidl::corvane::hardware::power::stats::StateResidency> out;
      Status status = callback->getStateResidency(&out);
      if (!status.isOk()) printf("failed %s\n", status.getDescription().c_str());
      for (const auto& r : out) {
        printf("residency %d %lld %lld %lld\n", r.id, static_cast<long long>(r.totalTimeInStateMs),
               static_cast<long long>(r.totalStateEntryCount), static_cast<long long>(r.lastEntryTimestampMs));
      }
    }
    printf("done\n");
    fflush(stdout);
  }
  return 0;
}
