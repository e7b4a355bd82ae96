// TrivialHandler: a client-operation handler that answers OK at once, for the
// benchmarks of the paths in front of a handler.
#pragma once

#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::shell::host::bench {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

class TrivialHandler final : public liborrindale::ClientOpHandler {
 public:
  ferrane::Ref<orrindale::api::ClientOpResult> result = [] {
    orrindale::api::ClientOpResult ok;
    ok.mutable_responsecode()->set_statuscode(orrindale::api::ResponseCode::OK);
    return ferrane::Ref<orrindale::api::ClientOpResult>::Frozen(ok);
  }();
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext&, ferrane::Ref<liborrindale::ClientOpRequest>) override {
    return toolkit::MakeFuture(result);
  }
};

}  // namespace dockui::shell::host::bench
