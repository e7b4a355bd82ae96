// dockui/protocol/invoke_handler.h
//
// InvokeHandler: the one object through which a feature's invoke object
// receives both its client operations (as a ClientOpHandler) and its applet
// invocations (as an AppletInvokeHandler).
// - A client operation passes the value of the FIRST entry of its argument list
//   (an empty Protobuf when it has no `args` or the list is empty) with the
//   request's context; later entries are not passed.
// - An applet invocation passes the `appletDataPayload` of its InvokeAppletArgs
//   with the context.
// Any error (a null request, a failing or throwing invoke) is logged at SHOUT on
// "register" as "While dipatching ClientOp encountered error: <error>" (or
// "... AppletInvoke ...") and fails the call with the same error, which the
// dispatcher turns into its error result.
//
// Example:
//   auto handler = std::make_shared<InvokeHandler>(myInvokeObject);
//   broker->registerInstance(ClientOpHandlerDescriptor::instance(), handler);
#pragma once

#include <memory>

#include "dockui/framework/interface.h"
#include "orrindale/api.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::protocol {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;

// What a feature implements to be reached through an InvokeHandler.
class InvokeObject {
 public:
  virtual ~InvokeObject() = default;
  // Handles one packed argument; may complete later or fail.
  virtual toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> invoke(
      orrindale::api::Protobuf argument, liborrindale::ClientOpContext context) = 0;
};

class InvokeHandler final : public liborrindale::ClientOpHandler, public liborrindale::AppletInvokeHandler {
 public:
  explicit InvokeHandler(std::shared_ptr<InvokeObject> invokeObject);

  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  toolkit::Future<ferrane::Ref<orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::AppletInvokeRequest> request) override;

 private:
  std::shared_ptr<InvokeObject> invokeObject_;
};

}  // namespace dockui::protocol
