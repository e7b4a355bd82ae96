/*
 * Receives family settings as applet invocations, stores them, and answers from the stored copy
 * whether the web is blocked. provideFamilySettingsService waits for the storage and builds the
 * service; init must then run to register it with the dispatcher as the applet's handler.
 * Invocations and status queries share no state but the storage, so a query reflects the last
 * config stored there.
 */
#include "dockui/browser/family_settings/family_settings_service.h"

#include <string>
#include <utility>

#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser::family_settings {

namespace {

using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kFamilySettingsLogger); }

// The config packed in an invocation; throws an ArgumentError when it is
// missing or its bytes do not parse, so that nothing is stored.
proto::FamilySettingsConfig ParseConfig(const liborrindale::AppletInvokeRequest& request) {
  if (!request.args().has_appletdatapayload()) {
    throw toolkit::ArgumentError(std::string(kFamilySettingsApplet) + ": the invocation carries no settings.");
  }
  proto::FamilySettingsConfig config;
  // ParseFromString reports bad bytes by returning false, so the failure has to be turned into an
  // exception here.
  if (!config.ParseFromString(request.args().appletdatapayload().protobufdata())) {
    throw toolkit::ArgumentError(std::string(kFamilySettingsApplet) + ": the settings are not a FamilySettingsConfig.");
  }
  return config;
}

// The status's text form, from its one known field: whatever else the
// runtime's bytes carried stays out of the log.
std::string StatusText(const proto::GetWebBlockStatusResponse& status) {
  // An unset field gives empty text, which keeps it distinct in the log from a field set to false,
  // logged as "blocked: false".
  if (!status.has_blocked()) return "";
  return std::string("blocked: ") + (status.blocked() ? "true" : "false") + "\n";
}

}  // namespace

// The storage is held as a plain pointer and not owned, so it must outlive the service.
FamilySettingsServiceImpl::FamilySettingsServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                                     liborrindale::AppletInvokeDispatcherServiceClient appletDispatcher,
                                                     shell::services::SimpleStorageService* storage)
    : broker_(std::move(broker)), appletDispatcher_(std::move(appletDispatcher)), storage_(storage) {}

toolkit::Future<void> FamilySettingsServiceImpl::init(ferrane::CalleeContext&) {
  // Needs the service to be owned by a shared_ptr already. The local copy keeps it alive while the
  // coroutine is suspended.
  auto self = shared_from_this();
  Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request;
  request.mutate()->set_appletname(kFamilySettingsApplet);
  request.mutate()->set_appletversion(kFamilySettingsAppletVersion);
  auto handle = self->broker_
                    ->registerInstance(liborrindale::AppletInvokeHandlerDescriptor::instance(),
                                       std::static_pointer_cast<liborrindale::AppletInvokeHandler>(self))
                    .as<liborrindale::AppletInvokeHandlerHandle>();
  *request.mutate()->mutable_handle() = *handle;
  toolkit::Future<Ref<google::protobuf::Empty>> registered = self->appletDispatcher_.registerAppletInvokeHandler(request);
  // init completes only after the dispatcher has answered the registration.
  co_await registered;
}

toolkit::Future<Ref<ClientOpResult>> FamilySettingsServiceImpl::onAppletInvokeReceived(
    ferrane::CalleeContext&, Ref<liborrindale::AppletInvokeRequest> request) {
  auto self = shared_from_this();
  // Parsing comes before logging and storing, so a rejected invocation leaves the earlier settings
  // in place.
  const proto::FamilySettingsConfig config = ParseConfig(*request);
  Log().info("Setting FamilySettingsConfig using SimpleStorageService:\n" + ferrane::redact(config.DebugString()));
  self->storage_->setFamilySettingsConfig(config);
  co_return Ref<ClientOpResult>::DefaultInstance();
}

toolkit::Future<Ref<proto::GetWebBlockStatusResponse>> FamilySettingsServiceImpl::getWebBlockStatus(
    ferrane::CalleeContext&) {
  auto self = shared_from_this();
  const proto::FamilySettingsConfig config = self->storage_->getFamilySettingsConfig();
  // Tests whether a response was stored, not its value: a stored one is returned as it is, even
  // with blocked unset.
  if (config.has_webblockstatusresponse()) {
    Log().info("GetWebBlockStatusResponse found:\n" + StatusText(config.webblockstatusresponse()));
    co_return Ref<proto::GetWebBlockStatusResponse>(config.webblockstatusresponse());
  }
  Log().info("GetWebBlockStatusResponse not found, defaulting to false.");
  Ref<proto::GetWebBlockStatusResponse> response;
  // Set explicitly, so has_blocked() is true for the caller, which a default response would not
  // give.
  response.mutate()->set_blocked(false);
  co_return response;
}

// The arguments are taken by value because they are used only after the wait for the storage.
// make_shared is required, since the service's methods call shared_from_this.
toolkit::Future<std::shared_ptr<FamilySettingsServiceImpl>> FamilySettings::provideFamilySettingsService(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::AppletInvokeDispatcherServiceClient appletDispatcher) {
  toolkit::Future<shell::services::SimpleStorageService*> instance = shell::services::SimpleStorageService::getInstance();
  shell::services::SimpleStorageService* storage = co_await instance;
  co_return std::make_shared<FamilySettingsServiceImpl>(std::move(broker), std::move(appletDispatcher), storage);
}

}  // namespace dockui::browser::family_settings
