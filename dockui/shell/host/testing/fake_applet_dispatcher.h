// FakeAppletDispatcher: the applet-invocation dispatcher as an agent's start
// sees it. It records every handler registration and answers it at once, held,
// or failed as the test sets (RegistrationRecorder).
//
// Example:
//   auto applets = std::make_shared<FakeAppletDispatcher>();
//   // ... the agent under test starts ...
//   applets->registrations[0].appletname();   // "notes"
#pragma once

#include "dockui/shell/host/testing/registration_recorder.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeAppletDispatcher final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherService,
      public RegistrationRecorder<
          ::orrindale::ferrane::tidelantern::system::services::liborrindale::RegisterAppletInvokeHandlerRequest> {
 public:
  using RegisterRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::RegisterAppletInvokeHandlerRequest;

  toolkit::Future<void> registerAppletInvokeHandler(ferrane::CalleeContext&, ferrane::Ref<RegisterRequest> r) override {
    return record(*r);
  }
};

}  // namespace dockui::shell::testing
