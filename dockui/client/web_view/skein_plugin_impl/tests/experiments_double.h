// An experiments client for tests that keeps the real client's contract: the
// service is asked once per flag name (later reads share the answer); a
// failure, an unknown flag or no answer within 20 seconds reads as the
// declared default. The test agent's injector takes the current double.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/shell/services/rilk_experiments_client.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::web_view::testing {

class ExperimentsDouble final : public dockui::shell::RilkExperimentsClient {
 public:
  enum class Answer { kValue, kFailure, kSilence };
  struct Entry {
    Answer answer = Answer::kValue;
    Ref<experiments::Flag> flag = experiments::defaultFlag();
  };

  // The double that injectors get (none: no experiments client).
  static std::shared_ptr<ExperimentsDouble>& Current() {
    static std::shared_ptr<ExperimentsDouble> current;
    return current;
  }

  void setBool(const std::string& name, bool value) {
    Ref<experiments::Flag> flag;
    flag.mutate()->set_boolvalue(value);
    service[name] = Entry{Answer::kValue, flag};
  }

  // What the service holds; names it lacks are unknown flags.
  std::map<std::string, Entry> service;
  // Every name the service was asked for.
  std::vector<std::string> asked;

  toolkit::Future<Ref<dockui::shell::experiments::RilkFlags>> getFlags() override {
    return toolkit::MakeFuture(Ref<dockui::shell::experiments::RilkFlags>::DefaultInstance());
  }

 protected:
  toolkit::Future<Ref<experiments::Flag>> getFlag(std::string name) override {
    auto cached = cache_.find(name);
    if (cached != cache_.end()) return cached->second;
    asked.push_back(name);
    toolkit::Future<Ref<experiments::Flag>> answer = toolkit::MakeFuture(experiments::defaultFlag());
    auto entry = service.find(name);
    if (entry != service.end()) {
      switch (entry->second.answer) {
        case Answer::kValue:
          answer = toolkit::MakeFuture(entry->second.flag);
          break;
        case Answer::kFailure:
          break;
        case Answer::kSilence:
          answer = toolkit::Delayed(toolkit::Seconds(20)).then([] { return experiments::defaultFlag(); });
          break;
      }
    }
    cache_.emplace(name, answer);
    return answer;
  }

 private:
  std::map<std::string, toolkit::Future<Ref<experiments::Flag>>> cache_;
};

struct ExperimentsDoubleModule {
  std::shared_ptr<dockui::shell::RilkExperimentsClient> provide() const { return ExperimentsDouble::Current(); }
};

}  // namespace ferrane::web_view::testing
