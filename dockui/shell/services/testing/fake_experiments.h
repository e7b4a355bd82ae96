// FakeExperiments: the experiments service as its clients see it. It records
// the flags read and answers with empty flags, or as the test sets: through a
// service it stands in front of, with an error, or never (`silent`).
//
// Example:
//   auto experiments = std::make_shared<FakeExperiments>();
//   experiments->silent = true;
//   // ... the client under test reads a flag ...
//   experiments->reads;                      // {"Area__on"}
//   experiments->unanswered[0].complete(Ref<Flag>());
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeExperiments final : public ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsService {
 public:
  using Service = ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsService;
  using Flags = ::orrindale::ferrane::tidelantern::system::services::experiments::RilkFlags;
  using Flag = ::orrindale::ferrane::services::experiments::Flag;

  // The names of the flags read, in order.
  std::vector<std::string> reads;
  // Set: every call goes on to this service, which answers it.
  std::shared_ptr<Service> behind;
  // Set: flag reads fail with this error.
  std::exception_ptr failure;
  // Set: flag reads never answer (single reads wait in `unanswered`); a
  // failure set as well still answers the read of all flags.
  bool silent = false;
  std::vector<toolkit::Completer<ferrane::Ref<Flag>>> unanswered;

  template <class E>
  void fail(E error) {
    failure = std::make_exception_ptr(std::move(error));
  }

  toolkit::Future<ferrane::Ref<Flags>> getRilkFlags(ferrane::CalleeContext& context) override {
    if (failure) return toolkit::Future<ferrane::Ref<Flags>>::Failed(toolkit::AsyncError::From(failure));
    if (silent) return toolkit::Completer<ferrane::Ref<Flags>>().future();
    if (behind) return behind->getRilkFlags(context);
    return toolkit::MakeFuture(ferrane::Ref<Flags>());
  }
  toolkit::Future<ferrane::Ref<Flag>> getRilkFlag(ferrane::CalleeContext& context,
                                                  ferrane::Ref<google::protobuf::StringValue> name) override {
    reads.push_back(name->value());
    if (silent) {
      unanswered.emplace_back();
      return unanswered.back().future();
    }
    if (failure) return toolkit::Future<ferrane::Ref<Flag>>::Failed(toolkit::AsyncError::From(failure));
    if (behind) return behind->getRilkFlag(context, name);
    return toolkit::MakeFuture(ferrane::Ref<Flag>());
  }
  toolkit::Future<void> overrideRilkFlags(ferrane::CalleeContext& context, ferrane::Ref<Flags> flags) override {
    if (behind) return behind->overrideRilkFlags(context, flags);
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> resetOverrides(ferrane::CalleeContext& context) override {
    if (behind) return behind->resetOverrides(context);
    return toolkit::MakeFuture();
  }
};

}  // namespace dockui::shell::testing
