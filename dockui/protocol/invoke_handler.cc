/*
 * Adapts client operations and applet invocations to a single invoke object. Each entry point
 * wraps its argument extraction and its invoke() call in a lambda, and Guarded() runs that lambda,
 * awaits the outcome and logs failures. Null requests, immediate throws and later failures
 * therefore all take one path.
 */
#include "dockui/protocol/invoke_handler.h"

#include <string>
#include <utility>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::protocol {

namespace {

using orrindale::api::ClientOpResult;
using ResultFuture = toolkit::Future<ferrane::Ref<ClientOpResult>>;

const toolkit::Logger& Log() { return toolkit::Logger::Get("register"); }

// Runs `start` and hands its result on; a throw or a failure is logged with
// `what` and passed on unchanged.
template <class Start>
ResultFuture Guarded(std::string what, Start start) {
  ResultFuture result;
  try {
    result = start();
  } catch (...) {
    // A throw from start becomes a failed future because co_await is not allowed inside a catch
    // handler; the code below then treats it like an asynchronous failure.
    result = ResultFuture::Failed(toolkit::AsyncError::Current());
  }
  if (!result.valid()) {
    result = ResultFuture::Failed(toolkit::StateError("invoke returned no result"));
  }
  auto outcome = co_await result.outcome();
  if (!outcome.ok()) {
    Log().log(toolkit::Level::kShout, "While dipatching " + what + " encountered error: " + outcome.error().text());
    // Rethrowing ends the coroutine with the original error, so outcome.value() is read only on
    // success.
    outcome.error().rethrow();
  }
  co_return outcome.value();
}

}  // namespace

InvokeHandler::InvokeHandler(std::shared_ptr<InvokeObject> invokeObject) : invokeObject_(std::move(invokeObject)) {
  // Tests the member, since the parameter has already been moved from. The lambdas below rely on
  // this check and dereference without their own.
  if (invokeObject_ == nullptr) throw toolkit::ArgumentError::NotNull("invokeObject");
}

ResultFuture InvokeHandler::onClientOpReceived(ferrane::CalleeContext&,
                                               ferrane::Ref<liborrindale::ClientOpRequest> request) {
  // Captured by value: the coroutine keeps its own copy of the lambda, so the invoke object stays
  // alive even if this handler is destroyed while the call is pending.
  return Guarded("ClientOp", [invokeObject = invokeObject_, request] {
    if (request.isNull()) throw toolkit::ArgumentError::NotNull("request");
    const auto& args = request->clientop().args().arg();
    orrindale::api::Protobuf argument = args.empty() ? orrindale::api::Protobuf() : args[0].value();
    return invokeObject->invoke(std::move(argument), request->clientopcontext());
  });
}

ResultFuture InvokeHandler::onAppletInvokeReceived(ferrane::CalleeContext&,
                                                   ferrane::Ref<liborrindale::AppletInvokeRequest> request) {
  return Guarded("AppletInvoke", [invokeObject = invokeObject_, request] {
    if (request.isNull()) throw toolkit::ArgumentError::NotNull("request");
    return invokeObject->invoke(request->args().appletdatapayload(), request->clientopcontext());
  });
}

}  // namespace dockui::protocol
