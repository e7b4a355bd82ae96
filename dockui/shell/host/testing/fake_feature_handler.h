// FakeFeatureHandler: a feature's handler of client operations and applet
// invocations as the two dispatchers see it. It records every request, tells
// `received` (when the test sets it) of each client operation as it arrives,
// and answers each request with what `answer` makes: the OK result unless the
// test says otherwise.
//
// Example:
//   auto handler = std::make_shared<FakeFeatureHandler>();
//   handler->answer = [] { return FakeFeatureHandler::Answer(ResponseCode::NOT_FOUND, "gone"); };
//   // ... the dispatcher under test hands it "ui.SHOW_CARD" ...
//   handler->clientOps[0]->clientop().clientopname();   // "ui.SHOW_CARD"
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::testing {

class FakeFeatureHandler final
    : public ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpHandler,
      public ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeHandler {
 public:
  using ClientOpRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpRequest;
  using AppletInvokeRequest = ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeRequest;
  using Result = ::orrindale::api::ClientOpResult;

  // The result with `status` (and `message` as its error text, when given).
  static toolkit::Future<ferrane::Ref<Result>> Answer(::orrindale::api::ResponseCode::Status status,
                                                      const std::string& message = "") {
    Result result;
    result.mutable_responsecode()->set_statuscode(status);
    if (!message.empty()) result.mutable_responsecode()->set_errormessage(message);
    return toolkit::MakeFuture(ferrane::Ref<Result>(result));
  }

  std::function<toolkit::Future<ferrane::Ref<Result>>()> answer = [] {
    return Answer(::orrindale::api::ResponseCode::OK);
  };
  std::function<void(const ClientOpRequest&)> received;
  std::vector<ferrane::Ref<ClientOpRequest>> clientOps;
  std::vector<ferrane::Ref<AppletInvokeRequest>> applets;

  toolkit::Future<ferrane::Ref<Result>> onClientOpReceived(ferrane::CalleeContext&,
                                                          ferrane::Ref<ClientOpRequest> request) override {
    if (received) received(*request);
    clientOps.push_back(request);
    return answer();
  }
  toolkit::Future<ferrane::Ref<Result>> onAppletInvokeReceived(ferrane::CalleeContext&,
                                                              ferrane::Ref<AppletInvokeRequest> request) override {
    applets.push_back(request);
    return answer();
  }
};

}  // namespace dockui::shell::testing
