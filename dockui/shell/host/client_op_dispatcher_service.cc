/*
 * Routes client operations by name to the handlers that features registered. An operation from the
 * host connection and one from the app join in dispatch(), which checks the tutorial gate, lets
 * registryDispatch() find and call the handler, and turns an answer without a status into IGNORE.
 * Registration fills the registry that those lookups read and then sends the complete list of
 * operations to the delegate. init() has to run before the delegate knows this object as its
 * handler. The gate is a variable of the process, so all dispatcher objects share it, while each
 * has its own registry.
 */
#include "dockui/shell/host/client_op_dispatcher_service.h"

#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <utility>

#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/logging/lib/app_flow_event.pb.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using orrindale::api::ClientOpResult;
using orrindale::api::ResponseCode;
using orrindale::ferrane::tidelantern::platform::corvane::logging::lib::FlowEvent;
using ResultFuture = toolkit::Future<Ref<ClientOpResult>>;

// The one process-wide welcome-tutorial gate; true while dispatch is disabled.
bool gDispatchDisabled = false;

const toolkit::Logger& Log() { return toolkit::Logger::Get("client_op_dispatcher_service"); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Compares the whole name, case included: "proactive.SYNC" is on the list, "proactive.SYNC_NOW" is
// not.
bool OnAllowList(const std::string& name) {
  return std::find(kWelcomeTutorialAllowList.begin(), kWelcomeTutorialAllowList.end(), name) !=
         kWelcomeTutorialAllowList.end();
}

// Without `message` the error message field stays unset, which differs from an empty text.
Ref<ClientOpResult> ResultOf(ResponseCode::Status status, std::optional<std::string> message = std::nullopt) {
  ClientOpResult result;
  result.mutable_responsecode()->set_statuscode(status);
  if (message.has_value()) result.mutable_responsecode()->set_errormessage(*message);
  return Ref<ClientOpResult>(std::move(result));
}

// The request that carries one app-flow event of an operation.
Ref<logging::SendAppFlowEventRequest> FlowEventOf(FlowEvent event, const liborrindale::ClientOpRequest& request) {
  // Both tags are added even when the request has no such id; the value is then empty. The
  // execution entry holds just the operation's name, so the received and the handled event of one
  // operation differ in event type and timestamp, and neither tells how the operation ended.
  logging::SendAppFlowEventRequest out;
  out.set_flowevent(event);
  auto* serverEventId = out.add_tags();
  serverEventId->set_key(orrindale::api::ORRINDALE_SERVER_EVENT_ID);
  serverEventId->set_value(request.clientopcontext().requestloggingeventid());
  auto* speechRequestId = out.add_tags();
  speechRequestId->set_key(orrindale::api::SPEECH_REQUEST_ID);
  speechRequestId->set_value(request.clientopcontext().kelthrequestid());
  out.set_timestampmicroseconds(toolkit::Isolate::Current().wallMicros());
  out.mutable_metadata()->mutable_clientopexecution()->add_results()->set_clientopname(request.clientop().clientopname());
  return Ref<logging::SendAppFlowEventRequest>(std::move(out));
}

// Sends an app-flow event without waiting; a failure is only logged, so logging
// never holds up or fails a dispatch.
void SendFlowEvent(const std::optional<logging::LoggingServiceClient>& client, FlowEvent event,
                   const liborrindale::ClientOpRequest& request) {
  if (!client.has_value()) return;
  // Built up front and captured by value, because the completion callback can run after this
  // function has returned and `request` is gone.
  const std::string what = "Could not send app-flow event " +
                           std::string(orrindale::ferrane::tidelantern::platform::corvane::logging::lib::FlowEvent_Name(event)) +
                           ": ";
  // Two ways to fail are covered: the try block catches what is thrown while the event is built or
  // sent, and the callback sees a future that fails later.
  try {
    client->sendAppFlowEvent(FlowEventOf(event, request))
        .onComplete([what](const toolkit::Future<Ref<google::protobuf::Empty>>& sent) {
          if (sent.hasError()) Log().warning(what + sent.error().text());
        });
  } catch (...) {
    Log().warning(what + toolkit::AsyncError::Current().text());
  }
}

// Whether a response code carries a status, also one whose number this build
// does not declare (kept as an unknown field and passed on unchanged).
bool HasStatus(const ResponseCode& code) {
  if (code.has_statuscode()) return true;
  const auto& unknown = code.GetReflection()->GetUnknownFields(code);
  for (int i = 0; i < unknown.field_count(); ++i) {
    // The protobuf parser puts an undeclared enum number of a closed enum among the unknown
    // fields, where has_statuscode() does not see it. Without this search dispatch() would replace
    // such an answer by IGNORE.
    if (unknown.field(i).number() == ResponseCode::kStatusCodeFieldNumber) return true;
  }
  return false;
}

}  // namespace

// index_ maps a name to its position in entries_. Nothing is ever removed or reordered, so a
// stored position stays valid. Registering A, then B, then A again with an equal handle overwrites
// position 0 and leaves the order A, B.
void ClientOpHandlerRegistry::put(ClientOpHandlerEntry entry) {
  const std::string name = entry.supportedClientOp.clientopname();
  auto found = index_.find(name);
  if (found == index_.end()) {
    // The size before the push is the position the new entry gets, so this line has to come before
    // push_back.
    index_.emplace(name, entries_.size());
    entries_.push_back(std::move(entry));
    return;
  }
  ClientOpHandlerEntry& existing = entries_[found->second];
  // The handles are compared by content as messages. The check comes before the assignment, so a
  // refused entry changes nothing.
  if (!ferrane::ProtoEqual()(existing.handle, entry.handle)) {
    throw toolkit::StateError("Client op " + Quoted(name) + " has been already registered by another handler.");
  }
  existing = std::move(entry);
}

// The pointer leads into the entries_ vector, and a later put() may move its elements. Use it
// before anything else can register, and do not keep it across a co_await.
const ClientOpHandlerEntry* ClientOpHandlerRegistry::find(const std::string& name) const {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : &entries_[found->second];
}

liborrindale::SupportedClientOps ClientOpHandlerRegistry::supportedClientOps() const {
  liborrindale::SupportedClientOps out;
  for (const auto& entry : entries_) *out.add_supportedclientops() = entry.supportedClientOp;
  return out;
}

ClientOpDispatcherServiceImpl::ClientOpDispatcherServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                                             liborrindale::OrrindaleDelegateServiceClient delegate,
                                                             std::optional<logging::LoggingServiceClient> logging)
    : broker_(std::move(broker)), delegate_(std::move(delegate)), logging_(std::move(logging)) {}

bool ClientOpDispatcherServiceImpl::dispatchDisabledForWelcomeTutorial() { return gDispatchDisabled; }

toolkit::Future<void> ClientOpDispatcherServiceImpl::init(ferrane::CalleeContext&) {
  // This agent's own ClientOpHandler is this object.
  Ref<liborrindale::ClientOpHandlerHandle> handle =
      broker_->resolveInterface(liborrindale::ClientOpHandlerDescriptor::instance())
          .as<liborrindale::ClientOpHandlerHandle>();
  // The returned future completes when the delegate has answered and fails if the delegate's call
  // fails; the empty reply is dropped.
  return delegate_.setClientOpHandler(handle).then([](const Ref<google::protobuf::Empty>&) {});
}

ResultFuture ClientOpDispatcherServiceImpl::onClientOpReceived(ferrane::CalleeContext&,
                                                               Ref<liborrindale::ClientOpRequest> request) {
  return dispatch(std::move(request));
}

ResultFuture ClientOpDispatcherServiceImpl::dispatchClientOpRequest(ferrane::CalleeContext&,
                                                                    Ref<liborrindale::ClientOpRequest> request) {
  return dispatch(std::move(request));
}

// True closes the gate, false opens it. An operation that has already passed the check in
// dispatch() runs on to its handler.
toolkit::Future<void> ClientOpDispatcherServiceImpl::disableDispatchForWelcomeTutorial(
    ferrane::CalleeContext&, Ref<google::protobuf::BoolValue> request) {
  gDispatchDisabled = request->value();
  return toolkit::MakeFuture();
}

// A coroutine, so that every refusal reaches the caller through the future.
toolkit::Future<void> ClientOpDispatcherServiceImpl::registerClientOpHandler(
    ferrane::CalleeContext&, Ref<liborrindale::RegisterClientOpHandlerRequest> request) {
  // Reading the name before the presence check is fine: protobuf returns a default message for an
  // unset field, so the name is then empty.
  const std::string name = request->supportedclientop().clientopname();
  if (!request->has_supportedclientop() || name.empty()) {
    throw toolkit::ArgumentError("Client op name should be a non-empty string");
  }
  if (!request->has_handle()) {
    throw toolkit::ArgumentError("Cannot register " + Quoted(name) + " because handle is missing.");
  }
  Log().info("Registering client op " + Quoted(name));
  // Stored before the list is sent, because the list is built from the registry. If put() refuses
  // the handle, its error ends the coroutine here and the delegate is not called.
  registry_.put(ClientOpHandlerEntry{
      request->supportedclientop(), request->handle(),
      liborrindale::ClientOpHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
          broker_, request->handle().internalhandledontinspect())});
  // The entry stays stored even when the host connection refuses the list.
  co_await delegate_.setSupportedClientOps(Ref<liborrindale::SupportedClientOps>(registry_.supportedClientOps()));
}

// The request is taken by value, so the coroutine keeps its own reference while it waits for the
// handler. The received event is sent before the gate is checked, so an operation stopped by the
// gate has a received event and no handled event.
ResultFuture ClientOpDispatcherServiceImpl::dispatch(Ref<liborrindale::ClientOpRequest> request) {
  const std::string name = request->clientop().clientopname();
  SendFlowEvent(logging_, FlowEvent::RILK_RECEIVED_CLIENT_OP, *request);
  toolkit::TimelineTask task;
  task.start("executing clientOp " + Quoted(name));

  // The answer that stands when the gate stops the operation.
  Ref<ClientOpResult> result = ResultOf(ResponseCode::IGNORE);
  // The gate is read once, before the registry is consulted.
  if (!gDispatchDisabled || OnAllowList(name)) {
    result = co_await registryDispatch(request);
    // Also sent after an UNIMPLEMENTED or INTERNAL answer, since registryDispatch() returns those
    // as ordinary results.
    SendFlowEvent(logging_, FlowEvent::RILK_HANDLED_CLIENT_OP, *request);
  } else {
    Log().info("ClientOp dispatch disabled during Welcome Tutorial Video step.");
  }
  // The null test has to come first, because the second test reads through the reference.
  if (result.isNull() || !HasStatus(result->responsecode())) {
    // A handler's message without a status goes with it.
    result = ResultOf(ResponseCode::IGNORE);
  }
  task.finish();
  co_return result;
}

// Turns a missing handler and a failed call into results, so dispatch() has no handler error to
// deal with. A handler's own answer is returned untouched, even if null or without a status;
// dispatch() settles those cases.
ResultFuture ClientOpDispatcherServiceImpl::registryDispatch(Ref<liborrindale::ClientOpRequest> request) {
  const std::string name = request->clientop().clientopname();
  const ClientOpHandlerEntry* entry = registry_.find(name);
  if (entry == nullptr) {
    Log().warning("Skip dispatching " + Quoted(name) + " because there is no handler registered.");
    co_return ResultOf(ResponseCode::UNIMPLEMENTED, "No ClientOpHandler for " + Quoted(name) + ".");
  }
  Log().info("Dispatching client op " + Quoted(name) + ".");
  ResultFuture call;
  try {
    // This is the last use of `entry`. While the handler works, another registration may grow the
    // registry's vector and move the entry.
    call = entry->client.onClientOpReceived(request);
  } catch (...) {
    // A call that throws at once becomes a failed future, so it takes the same path below as one
    // that fails later. C++ does not allow co_await inside a catch block, which is another reason
    // to carry the error out.
    call = ResultFuture::Failed(toolkit::AsyncError::Current());
  }
  // Awaiting the outcome gives the failure as a value to inspect instead of throwing it here.
  auto outcome = co_await call.outcome();
  if (!outcome.ok()) {
    // The error text and stack trace go to the log alone; the caller gets a general message with
    // the operation's name.
    Log().log(toolkit::Level::kSevere, "Failed to dispatch " + name + ".", outcome.error().text(),
              outcome.error().stackTrace);
    co_return ResultOf(ResponseCode::INTERNAL, "Failed to dispatch " + Quoted(name) + ".");
  }
  co_return outcome.value();
}

// Creates the object without starting it. Registration and dispatchClientOpRequest work at once,
// but host operations arrive only after init() has bound it to the delegate.
std::shared_ptr<ClientOpDispatcherServiceImpl> ClientOpDispatcherServiceModule::createClientOpDispatcherService(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::OrrindaleDelegateServiceClient delegate,
    std::optional<logging::LoggingServiceClient> logging) {
  return std::make_shared<ClientOpDispatcherServiceImpl>(std::move(broker), std::move(delegate), std::move(logging));
}

}  // namespace dockui::shell
