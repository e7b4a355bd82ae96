/*
 * Routes 'applet.INVOKE' client ops to the applets that registered a handler. A registration
 * stores the applet's client in a registry and then announces the op, with the names and versions
 * of the registered applets, to the client op dispatcher. An incoming op reaches the one handler
 * that init() registers with the broker, which checks the arguments, finds the applet in that same
 * registry and forwards the request. init() has to come first, because a registration passes on
 * the handle stored there.
 */
#include "dockui/shell/host/applet_invoke_dispatcher_service.h"

#include "dockui/protocol/packing.h"
#include "dockui/shell/bridge/pii_logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;
using orrindale::api::ClientOpResult;
using orrindale::api::ResponseCode;
using orrindale::api::client_op::applet::InvokeAppletArgs;
using ResultFuture = toolkit::Future<Ref<ClientOpResult>>;

constexpr char kArgumentKey[] = "invoke_applet_args";

const toolkit::Logger& Log() { return toolkit::Logger::Get("applet_invoke_dispatcher_service"); }

// Builds an answer that carries a failure status. The caller receives it as an ordinary result, so
// the call itself still succeeds.
Ref<ClientOpResult> ResultOf(ResponseCode::Status status, const std::string& message) {
  ClientOpResult result;
  result.mutable_responsecode()->set_statuscode(status);
  result.mutable_responsecode()->set_errormessage(message);
  return Ref<ClientOpResult>(std::move(result));
}

// ErrorAs gives null for an error that is not a toolkit::Error, and such an error counts as an
// ordinary failure of the applet.
bool IsProgrammingError(const toolkit::AsyncError& error) {
  const auto* own = toolkit::ErrorAs<toolkit::Error>(error.error);
  return own != nullptr && own->isProgrammingError();
}

}  // namespace

// Keeps the clients in order of registration and the versions by name. The duplicate check comes
// before both changes, so a refused name leaves the first registration untouched and the two
// containers in step.
void AppletInvokeHandlerRegistry::add(const std::string& name, liborrindale::AppletInvokeHandlerClient client,
                                      int version) {
  if (versions_.count(name) != 0) {
    throw toolkit::StateError("Applet name '" + name + "' is already registered.");
  }
  handlers_.emplace_back(name, std::move(client));
  versions_[name] = version;
}

// Returns a pointer to the entry held in handlers_, not a copy, or null for an unknown name.
const liborrindale::AppletInvokeHandlerClient* AppletInvokeHandlerRegistry::find(const std::string& name) const {
  for (const auto& [applet, client] : handlers_) {
    if (applet == name) return &client;
  }
  return nullptr;
}

// Lists the applets in order of registration. at() finds a version for each name because add()
// fills both containers.
orrindale::api::client_op::applet::InvokeAppletProperties AppletInvokeHandlerRegistry::properties() const {
  orrindale::api::client_op::applet::InvokeAppletProperties out;
  for (const auto& [name, client] : handlers_) {
    auto* applet = out.add_preinstalledapplets();
    applet->set_name(name);
    applet->set_version(versions_.at(name));
  }
  return out;
}

ResultFuture AppletInvokeClientOpHandler::onClientOpReceived(ferrane::CalleeContext&,
                                                             Ref<liborrindale::ClientOpRequest> request) {
  const auto& args = request->clientop().args().arg();
  // The first argument alone is examined. The test for an empty list has to come first, since the
  // others read args[0].
  if (args.empty() || args[0].key() != kArgumentKey || !args[0].has_value()) {
    co_return ResultOf(ResponseCode::INVALID_ARGUMENT, "'invoke.APPLET' does not contains 'invoke_applet_args'");
  }
  const orrindale::api::Protobuf& packed = args[0].value();
  const std::string& expected = InvokeAppletArgs::descriptor()->full_name();
  // The declared type is compared before unpacking, so bytes of another message type are refused
  // with a clear status and not parsed as InvokeAppletArgs.
  if (packed.protobuftype() != expected) {
    co_return ResultOf(ResponseCode::INVALID_ARGUMENT, "The protobuf type of 'invoke.APPLET' is '" +
                                                           packed.protobuftype() + "' instead of '" + expected + "'");
  }
  // Bytes that do not parse fail the call (answered INTERNAL by the dispatcher).
  InvokeAppletArgs invokeArgs = protocol::unpackProtobufAs<InvokeAppletArgs>(packed);
  // A copy, because invokeArgs is moved into the applet's request below while the name is still
  // needed for the log and the error texts.
  const std::string name = invokeArgs.name();
  if (name.empty()) {
    co_return ResultOf(ResponseCode::INVALID_ARGUMENT, "'name' cannot be empty in InvokeAppletArgs.");
  }
  const liborrindale::AppletInvokeHandlerClient* client = registry_->find(name);
  if (client == nullptr) {
    co_return ResultOf(ResponseCode::UNIMPLEMENTED, "No AppletInvokeHandler for '" + name + "'.");
  }
  Log().info("Dispatching 'applet.INVOKE' to applet '" + name + "'.");
  liborrindale::AppletInvokeRequest appletRequest;
  *appletRequest.mutable_args() = std::move(invokeArgs);
  *appletRequest.mutable_clientopcontext() = request->clientopcontext();
  // The client may throw before it returns a future. Turning that into a failed future sends both
  // kinds of failure through the same outcome handling below.
  ResultFuture call;
  try {
    call = client->onAppletInvokeReceived(Ref<liborrindale::AppletInvokeRequest>(std::move(appletRequest)));
  } catch (...) {
    call = ResultFuture::Failed(toolkit::AsyncError::Current());
  }
  auto outcome = co_await call.outcome();
  if (outcome.ok()) co_return outcome.value();
  // A programming error fails the call itself, whereas other failures of the applet become an
  // INTERNAL result.
  if (IsProgrammingError(outcome.error())) outcome.error().rethrow();
  // The error's own text goes to the PII log. The answer below names just the applet, so details
  // from the handler do not reach the caller.
  PIILogging::logPII(Log(),
                     "Failed to dispatch 'applet.INVOKE' to applet '" + name + "': " + outcome.error().text() + ".",
                     outcome.error());
  co_return ResultOf(ResponseCode::INTERNAL, "Failed to dispatch 'applet.INVOKE' to applet '" + name + "'.");
}

AppletInvokeDispatcherServiceImpl::AppletInvokeDispatcherServiceImpl(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher)
    : broker_(std::move(broker)), dispatcher_(std::move(dispatcher)) {}

// Registers a single handler with the broker for all applets and keeps its handle in the registry,
// where each registration picks it up. The handler shares registry_, so it also finds applets
// added later.
toolkit::Future<void> AppletInvokeDispatcherServiceImpl::init(ferrane::CalleeContext&) {
  auto handler = std::make_shared<AppletInvokeClientOpHandler>(registry_);
  registry_->setClientOpHandlerHandle(
      broker_->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(), handler)
          .as<liborrindale::ClientOpHandlerHandle>());
  return toolkit::MakeFuture();
}

// A coroutine, so that every refusal reaches the caller through the future.
toolkit::Future<void> AppletInvokeDispatcherServiceImpl::registerAppletInvokeHandler(
    ferrane::CalleeContext&, Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request) {
  const std::string name = request->appletname();
  // These three checks run before the registry is touched, so a request they refuse changes
  // nothing.
  if (name.empty()) throw toolkit::ArgumentError("Applet name should be a non-empty string");
  if (request->has_appletversion() && request->appletversion() < 0) {
    throw toolkit::ArgumentError("Invalid version: " + std::to_string(request->appletversion()));
  }
  if (!request->has_handle()) {
    throw toolkit::ArgumentError("Cannot register '" + name + "' because handle is missing.");
  }
  // A request without a version is recorded as version 0. A name that is already taken makes add()
  // throw, and the dispatcher is then not contacted.
  registry_->add(name,
                 liborrindale::AppletInvokeHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
                     broker_, request->handle().internalhandledontinspect()),
                 request->has_appletversion() ? request->appletversion() : 0);
  if (!registry_->clientOpHandlerHandle().has_value()) {
    throw toolkit::StateError("Applet " + name + " registered before the applet dispatcher was initialized.");
  }
  // Each registration announces the same op name, version and handle, but with the properties of
  // all applets so far. After applet A and then B, the second request lists both, since
  // properties() is read after add().
  liborrindale::RegisterClientOpHandlerRequest registration;
  auto* supported = registration.mutable_supportedclientop();
  supported->set_clientopname(kAppletInvokeClientOp);
  supported->set_version(kAppletInvokeClientOpVersion);
  *supported->mutable_clientopproperties() = protocol::packProtobuf(registry_->properties());
  *registration.mutable_handle() = **registry_->clientOpHandlerHandle();
  // Waiting here passes a refusal by the dispatcher on to the applet that is registering.
  co_await dispatcher_.registerClientOpHandler(
      Ref<liborrindale::RegisterClientOpHandlerRequest>(std::move(registration)));
}

std::shared_ptr<AppletInvokeDispatcherServiceImpl>
AppletInvokeDispatcherAgentModule::provideAppletInvokeDispatcherServiceImpl(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher) {
  return std::make_shared<AppletInvokeDispatcherServiceImpl>(std::move(broker), std::move(dispatcher));
}

}  // namespace dockui::shell
