// FakeExperimentsClient: an experiments client that answers flags from a
// table the test fills; a name it lacks reads as the default flag. A name can
// instead be answered as a failing service (the default flag at once) or a
// silent one (the default flag after the client's time limit). With `cache`
// set it keeps the real client's contract: each name is asked once and later
// reads share the answer.
//
// Example:
//   auto experiments = std::make_shared<FakeExperimentsClient>();
//   experiments->setBool("Area__on", true);
//   experiments->answers["Area__on"] = FakeExperimentsClient::Answer::kSilence;
//   // ... the code under test reads the flag ...
//   experiments->asked;    // {"Area__on"}
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dockui/shell/services/rilk_experiments_client.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeExperimentsClient final : public RilkExperimentsClient {
 public:
  using Flag = ::ferrane::experiments::Flag;
  enum class Answer { kValue, kFailure, kSilence };

  // The flags by name, and how a name is answered when not with its value.
  std::map<std::string, ferrane::Ref<Flag>> table;
  std::map<std::string, Answer> answers;
  // What getFlags answers.
  experiments::RilkFlags flags;
  // Each name is asked once, later reads sharing its answer, while set.
  bool cache = false;
  // Every name asked for (once each with `cache`).
  std::vector<std::string> asked;

  void setBool(const std::string& name, bool value) {
    ferrane::Ref<Flag> flag;
    flag.mutate()->set_boolvalue(value);
    table[name] = flag;
  }

  toolkit::Future<ferrane::Ref<experiments::RilkFlags>> getFlags() override {
    return toolkit::MakeFuture(ferrane::Ref<experiments::RilkFlags>(flags));
  }

 protected:
  toolkit::Future<ferrane::Ref<Flag>> getFlag(std::string name) override {
    if (cache) {
      auto cached = cache_.find(name);
      if (cached != cache_.end()) return cached->second;
    }
    asked.push_back(name);
    toolkit::Future<ferrane::Ref<Flag>> answer = lookUp(name);
    if (cache) cache_.emplace(name, answer);
    return answer;
  }

 private:
  toolkit::Future<ferrane::Ref<Flag>> lookUp(const std::string& name) const {
    auto how = answers.find(name);
    if (how != answers.end() && how->second == Answer::kFailure) {
      return toolkit::MakeFuture(::ferrane::experiments::defaultFlag());
    }
    if (how != answers.end() && how->second == Answer::kSilence) {
      return toolkit::Delayed(kExperimentsTimeLimit).then([] { return ::ferrane::experiments::defaultFlag(); });
    }
    auto found = table.find(name);
    return toolkit::MakeFuture(found == table.end() ? ::ferrane::experiments::defaultFlag() : found->second);
  }

  std::map<std::string, toolkit::Future<ferrane::Ref<Flag>>> cache_;
};

}  // namespace dockui::shell::testing
