// FakeClientOpDispatcher: the client-operation dispatcher as an agent's start
// sees it. It records every handler registration and answers dispatches with
// the empty result.
#pragma once

#include <vector>

#include <google/protobuf/wrappers.pb.h>

#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::shell::testing {

class FakeClientOpDispatcher final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherService {
 public:
  using RegisterRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::RegisterClientOpHandlerRequest;
  using DispatchRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpRequest;

  std::vector<RegisterRequest> registrations;

  toolkit::Future<void> registerClientOpHandler(ferrane::CalleeContext&, ferrane::Ref<RegisterRequest> r) override {
    registrations.push_back(*r);
    return toolkit::MakeFuture();
  }
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> dispatchClientOpRequest(
      ferrane::CalleeContext&, ferrane::Ref<DispatchRequest>) override {
    return toolkit::MakeFuture(ferrane::Ref<::orrindale::api::ClientOpResult>());
  }
  toolkit::Future<void> disableDispatchForWelcomeTutorial(ferrane::CalleeContext&,
                                                          ferrane::Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
};

}  // namespace dockui::shell::testing
