// FakeClientOpDispatcher: the client-operation dispatcher as an agent's start
// and its handlers see it. It records every handler registration and every
// dispatch; registrations are answered at once, held, or failed as the test
// sets (RegistrationRecorder), dispatches with the empty result.
//
// Example:
//   auto dispatcher = std::make_shared<FakeClientOpDispatcher>();
//   // ... the agent under test starts ...
//   dispatcher->registrations[0].supportedclientop().clientopname();   // "ui.SHOW_LIST"
#pragma once

#include <google/protobuf/wrappers.pb.h>

#include <vector>

#include "dockui/shell/host/testing/registration_recorder.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeClientOpDispatcher final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherService,
      public RegistrationRecorder<
          ::orrindale::ferrane::tidelantern::system::services::liborrindale::RegisterClientOpHandlerRequest> {
 public:
  using RegisterRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::RegisterClientOpHandlerRequest;
  using DispatchRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpRequest;

  // Every dispatch and every switch of the welcome tutorial, in arrival order.
  std::vector<DispatchRequest> dispatched;
  std::vector<bool> welcomeTutorialDisables;

  toolkit::Future<void> registerClientOpHandler(ferrane::CalleeContext&, ferrane::Ref<RegisterRequest> r) override {
    return record(*r);
  }
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> dispatchClientOpRequest(
      ferrane::CalleeContext&, ferrane::Ref<DispatchRequest> request) override {
    dispatched.push_back(*request);
    return toolkit::MakeFuture(ferrane::Ref<::orrindale::api::ClientOpResult>());
  }
  toolkit::Future<void> disableDispatchForWelcomeTutorial(ferrane::CalleeContext&,
                                                          ferrane::Ref<google::protobuf::BoolValue> disable) override {
    welcomeTutorialDisables.push_back(disable->value());
    return toolkit::MakeFuture();
  }
};

}  // namespace dockui::shell::testing
